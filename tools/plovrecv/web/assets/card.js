// One card in full, from /api/registrations/ID; values put in as text.
"use strict";

(function () {
  var labels = {
    productName: "Product", firstName: "First name", lastName: "Last name",
    address1: "Address", address2: "Address (2nd line)", city: "City", state: "State",
    zip: "ZIP", country: "Country", phone: "Phone", age: "Age", sex: "Sex",
    onlineService: "Online service", emailUser: "E-mail (user)", emailDomain: "E-mail (domain)",
    purchaseDate: "Date purchased", cpu: "CPU", memoryMb: "Memory (MB)", videoCard: "Video card",
    soundCard: "Sound card", windows: "Windows", modem: "Modem", cdRom: "CD-ROM drive",
    joystick: "Joystick", hardDiskMb: "Hard disk (MB)", gameTypes: "Favourite types of games",
    gamesPurchased: "Games purchased last month", platforms: "Platforms owned",
  };

  function addRow(body, label, value) {
    var row = document.createElement("tr");
    var th = document.createElement("th");
    th.textContent = label;
    var td = document.createElement("td");
    td.textContent = value === null || value === undefined ? "—" : String(value);
    row.appendChild(th);
    row.appendChild(td);
    body.appendChild(row);
  }

  var id = new URLSearchParams(window.location.search).get("id") || "";
  if (!/^[0-9]+$/.test(id)) throw new Error("no card number in the address");
  document.getElementById("card-id").textContent = "#" + id;
  document.getElementById("raw").href = "/api/registrations/" + id + "/raw";

  fetch("/api/registrations/" + id, { credentials: "same-origin" })
    .then(function (response) {
      if (!response.ok) throw new Error("card " + id + ": " + response.status);
      return response.json();
    })
    .then(function (card) {
      var received = document.querySelector("#received tbody");
      addRow(received, "Received (UTC)", card.receivedAt);
      addRow(received, "Customer code", card.customerCode);
      addRow(received, "Card version", card.version);
      addRow(received, "Protocol / block size", card.protocolType + " / " + card.blockSize);
      addRow(received, "File well formed", card.wellFormed ? "yes" : "no");
      addRow(received, "Re-sends", card.resendCount);
      if (card.lastResentAt) addRow(received, "Last re-sent", card.lastResentAt);

      var fields = document.querySelector("#fields tbody");
      Object.keys(labels).forEach(function (key) {
        var value = card.fields[key];
        if (key === "phone" && card.phoneDisplay) value = card.phoneDisplay;
        if (key === "purchaseDate" && card.purchaseDateIso) value = card.purchaseDateIso;
        if (key === "gameTypes") value = card.gameTypeNames.join(", ") || "none";
        if (key === "platforms") value = card.platformNames.join(", ") || "none";
        addRow(fields, labels[key], value);
      });
      document.documentElement.setAttribute("data-ready", "1");
    });
})();
