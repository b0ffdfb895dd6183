// Any script error shows on the page (and in the DOM for the tests): a page
// that silently lacks its charts would otherwise look merely empty.
"use strict";
window.addEventListener("error", function (event) {
  var message = (event && event.message) || "script error";
  document.documentElement.setAttribute("data-script-error", message);
  var box = document.getElementById("script-error");
  if (!box && document.body) {
    box = document.createElement("div");
    box.id = "script-error";
    box.className = "error";
    document.body.insertBefore(box, document.body.firstChild);
  }
  if (box) box.textContent = "The page failed: " + message;
});
window.addEventListener("unhandledrejection", function (event) {
  var message = String((event && event.reason) || "request failed");
  document.documentElement.setAttribute("data-script-error", message);
});
