#pragma once
// The terminal's input modes the card switches on and must switch off again
// on every way out (normal end, signal, crash): the kitty keyboard protocol
// (disambiguated keys, every key as a report with its text, so that Shift,
// Ctrl, Alt and Caps Lock come apart) where the terminal answered its query,
// else xterm's modifyOtherKeys at level 2 (every key typed with a modifier
// as a report), and SGR mouse reports (only while a menu runs). Terminals
// that know none of them ignore them.

namespace host {

inline constexpr char kKittyKeysOn[] = "\x1b[>25u";
inline constexpr char kKittyKeysOff[] = "\x1b[<u";
// The reset of attributes after it undoes the underline a terminal that
// misreads the request as colours would set.
inline constexpr char kOtherKeysOn[] = "\x1b[>4;2m\x1b[m";
inline constexpr char kOtherKeysOff[] = "\x1b[>4;0m";
inline constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

}  // namespace host
