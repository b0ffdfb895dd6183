#include "support/card_typing.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace testing_pc {

namespace {

struct Step {
  const char* waitFor;            // nullptr: type at once
  std::vector<std::string> keys;  // tmux key names; "=text" types text literally
};

// The card as typed. Fields with pick lists take the list's hot key; the
// check boxes take Space and Tab.
const std::vector<Step>& Script() {
  static const std::vector<Step> steps = {
      {"Register Later", {"Enter"}},
      {"Please provide the information below.",
       {"=john",  "Tab",  "=smith",       "Tab",         "=12 Main St, Apt 4",
        "Tab",    "Tab",  "=Springfield", "Tab",         "=il",
        "=62701", "Tab",  "Tab",          "=5550123456", "i",
        "=john",  "Tab",  "=example.com", "Tab",         "=42",
        "m",      "Enter"}},
      {"Is this information correct?", {"Enter"}},
      {"Please provide the following information about",
       {"C-u", "=80486", "Tab", "C-u", "=16", "Tab", "v", "=Sound Blaster", "Tab", "y", "y", "n",
        "n", "C-u", "=540", "Enter"}},
      {"Is this information correct?", {"Enter"}},
      {"What are your favorite types of games?",
       {"Space", "Tab", "Space", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "2"}},
      {"Is this information correct?", {"Enter"}},
  };
  return steps;
}

}  // namespace

std::string TodayMMDDYY() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02u%02u%02u", static_cast<unsigned>(local.tm_mon + 1) % 100u,
                static_cast<unsigned>(local.tm_mday) % 100u,
                static_cast<unsigned>(local.tm_year) % 100u);
  return text;
}

bool TypeCompleteCard(const TmuxSession& tmux, std::string* failure) {
  auto send = [&](const std::string& key) {
    if (!key.empty() && key[0] == '=')
      tmux.Send(ShellQuote(key.substr(1)), true);
    else
      tmux.Send(key);
  };
  for (const Step& step : Script()) {
    if (step.keys.empty()) continue;
    if (step.waitFor != nullptr && !tmux.WaitFor(step.waitFor)) {
      *failure = std::string("no screen with \"") + step.waitFor + "\":\n" + tmux.Capture();
      return false;
    }
    for (const std::string& key : step.keys) send(key);
  }
  // The platforms form: 3DO, then sixteen boxes on to Other, which Space
  // checks and which ends the form.
  if (!tmux.WaitFor("that you own.  Check all that apply.")) {
    *failure = "no platforms form:\n" + tmux.Capture();
    return false;
  }
  send("Space");
  for (int i = 0; i < 16; ++i) send("Tab");
  send("Space");
  if (!tmux.WaitFor("Is this information correct?")) {
    *failure = "no confirmation after the platforms:\n" + tmux.Capture();
    return false;
  }
  send("Enter");
  // The choice drops keys typed ahead once its text is up; its buttons are
  // drawn after that, so a key sent once they show is taken.
  if (!tmux.WaitFor("Please choose your preferred registration method:") ||
      !tmux.WaitFor("Bypass")) {
    *failure = "no method choice:\n" + tmux.Capture();
    return false;
  }
  return true;
}

std::string ExpectedCardData(const std::string& purchaseDate) {
  auto pad = [](std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
  };
  std::vector<std::string> fields = {
      "SKYRIFT",
      pad("John", 21),
      pad("Smith", 21),
      pad("12 Main St  Apt 4", 21),  // the comma is blanked
      pad("", 21),
      pad("Springfield", 21),
      "IL",
      pad("62701", 10),
      pad("USA", 21),
      pad("5550123456", 15),
      "42",
      "Male  ",
      "Internet",
      "john",
      "example.com",
      pad(purchaseDate, 8),
      pad("80486", 7),
      pad("16", 4),
      pad("VGA", 8),
      pad("Sound Blaster", 21),
      "Yes",
      "Yes",
      "No ",
      "No ",
      pad("540", 4),
      "X X" + std::string(12, ' '),
      "2",
      "X" + std::string(16, ' ') + "X  ",
  };
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i)
    line += fields[i] + (i + 1 < fields.size() ? "\t" : "\r\n");
  return line;
}

}  // namespace testing_pc
