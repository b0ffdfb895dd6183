// The overview, the survey's charts and the registrations list, from the
// JSON of /api/stats and /api/registrations. Every value from a card is put
// in as text (textContent), never as markup.
"use strict";

(function () {
  var root = document.documentElement;
  var chartsExpected = 0;
  var chartsDrawn = 0;
  var state = { page: 1, q: "" };
  var drawn = [];  // the charts on the page, destroyed before they are drawn again
  var knownId = 0;  // the newest registration the page shows
  var updates = 0;
  var palette = ["#2f6fb5", "#d9822b", "#5a9e4b", "#a23b72", "#6c757d", "#c9a227"];

  function getJson(url) {
    return fetch(url, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Error(url.split("?")[0] + " answered " + response.status);
      return response.json();
    });
  }

  function cell(row, text, className) {
    var td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  // Marks a canvas once Chart.js has drawn it, so that a test can tell.
  var drawnMarker = {
    id: "drawnMarker",
    afterRender: function (chart) {
      var canvas = chart.canvas;
      if (canvas.getAttribute("data-drawn") === "1") return;
      canvas.setAttribute("data-drawn", "1");
      chartsDrawn += 1;
      root.setAttribute("data-charts-drawn", String(chartsDrawn));
    },
  };

  function drawChart(canvas, type, labels, series, horizontal) {
    chartsExpected += 1;
    root.setAttribute("data-charts-expected", String(chartsExpected));
    if (typeof Chart === "undefined") {
      canvas.parentNode.textContent = "Charts are not available (chart.js missing).";
      return;
    }
    drawn.push(new Chart(canvas, {
      type: type,
      data: {
        labels: labels,
        datasets: series.map(function (s, i) {
          return {
            label: s.name,
            data: s.counts,
            backgroundColor: palette[i % palette.length],
            borderColor: palette[i % palette.length],
            pointRadius: 0,
          };
        }),
      },
      options: {
        animation: false,
        responsive: true,
        maintainAspectRatio: false,
        indexAxis: horizontal ? "y" : "x",
        plugins: { legend: { display: series.length > 1 } },
        scales: horizontal
          ? {
              x: { stacked: series.length > 1, beginAtZero: true, ticks: { precision: 0 } },
              y: { stacked: series.length > 1, ticks: { autoSkip: false } },
            }
          : {
              x: { stacked: series.length > 1, ticks: { autoSkip: true } },
              y: { stacked: series.length > 1, beginAtZero: true, ticks: { precision: 0 } },
            },
      },
      plugins: [drawnMarker],
    }));
  }

  function showStats(stats) {
    drawn.forEach(function (chart) {
      chart.canvas.removeAttribute("data-drawn");
      chart.destroy();
    });
    drawn = [];
    chartsExpected = 0;
    chartsDrawn = 0;
    document.getElementById("total").textContent = String(stats.total);
    document.getElementById("today").textContent = String(stats.today);
    document.getElementById("resends").textContent = String(stats.resends);

    drawChart(
      document.getElementById("chart-days"),
      "bar",
      stats.days.map(function (d) { return d.day; }),
      [{ name: "Registrations", counts: stats.days.map(function (d) { return d.count; }) }],
      false
    );

    var ways = document.querySelector("#ways tbody");
    ways.textContent = "";
    stats.ways.forEach(function (w) {
      var row = document.createElement("tr");
      cell(row, String(w.protocolType), "number");
      cell(row, String(w.blockSize), "number");
      cell(row, String(w.count), "number");
      ways.appendChild(row);
    });

    var charts = document.getElementById("charts");
    charts.textContent = "";
    stats.survey.forEach(function (chart) {
      var box = document.createElement("div");
      var title = document.createElement("h3");
      title.textContent = chart.title;
      var frame = document.createElement("div");
      frame.className = chart.labels.length > 12 ? "chart tall" : "chart";
      var canvas = document.createElement("canvas");
      canvas.id = "chart-" + chart.key;
      canvas.setAttribute("aria-label", chart.title);
      frame.appendChild(canvas);
      box.appendChild(title);
      box.appendChild(frame);
      charts.appendChild(box);
      drawChart(canvas, "bar", chart.labels, chart.series, chart.labels.length > 6);
    });
  }

  function showPage(result) {
    var body = document.querySelector("#list tbody");
    body.textContent = "";
    result.registrations.forEach(function (r) {
      var row = document.createElement("tr");
      var idCell = cell(row, "");
      var link = document.createElement("a");
      link.href = "/card.html?id=" + encodeURIComponent(String(r.id));
      link.textContent = String(r.id);
      idCell.appendChild(link);
      cell(row, r.receivedAt);
      cell(row, (r.firstName + " " + r.lastName).trim());
      cell(row, r.city);
      cell(row, r.state || r.country);
      cell(row, r.zip);
      cell(row, r.email);
      cell(row, r.customerCode);
      cell(row, String(r.resendCount), "number");
      body.appendChild(row);
    });
    if (result.registrations.length === 0) {
      var empty = document.createElement("tr");
      var td = cell(empty, state.q ? "No registration matches." : "No registrations yet.");
      td.colSpan = 9;
      body.appendChild(empty);
    }
    document.getElementById("pageno").textContent = "page " + result.page;
    document.getElementById("newer").disabled = result.page <= 1;
    document.getElementById("older").disabled = !result.more;
  }

  function loadPage() {
    var url = "/api/registrations?page=" + state.page;
    if (state.q) url += "&q=" + encodeURIComponent(state.q);
    return getJson(url).then(function (result) {
      showPage(result);
      return result;
    });
  }

  document.getElementById("search").addEventListener("submit", function (event) {
    event.preventDefault();
    state.q = document.getElementById("q").value.trim();
    state.page = 1;
    loadPage();
  });
  document.getElementById("newer").addEventListener("click", function () {
    if (state.page > 1) state.page -= 1;
    loadPage();
  });
  document.getElementById("older").addEventListener("click", function () {
    state.page += 1;
    loadPage();
  });

  function refresh() {
    return Promise.all([getJson("/api/stats").then(showStats), loadPage()]);
  }

  // Live updates: the server tells the newest registration's id; when it is
  // newer than what the page shows, the page fetches its figures again. A
  // stream that is refused or lost leaves the page as it is. "?live=0" asks
  // for a page that stays as loaded (for a print or a picture).
  function listen() {
    if (typeof EventSource === "undefined" || /[?&]live=0(&|$)/.test(location.search)) return;
    var source = new EventSource("/api/events");
    var busy = false;
    var wanted = 0;
    function pump() {
      if (busy || !(wanted > knownId)) return;
      busy = true;
      var target = wanted;
      var done = function () {
        knownId = target;
        busy = false;
        pump();
      };
      refresh().then(function () {
        updates += 1;
        root.setAttribute("data-live-updates", String(updates));
        done();
      }, done);
    }
    source.addEventListener("stored", function (event) {
      var lastId = JSON.parse(event.data).lastId;
      if (lastId > wanted) wanted = lastId;
      pump();
    });
    source.addEventListener("open", function () { root.setAttribute("data-live", "on"); });
    source.addEventListener("error", function () {
      if (source.readyState === EventSource.CLOSED) root.setAttribute("data-live", "off");
    });
  }

  Promise.all([getJson("/api/stats").then(showStats), loadPage()]).then(function (results) {
    var first = results[1];
    knownId = first && first.registrations.length ? first.registrations[0].id : 0;
    root.setAttribute("data-ready", "1");
    listen();
  });
})();
