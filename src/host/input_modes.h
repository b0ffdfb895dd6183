#pragma once
// The terminal's input modes the card switches on and must switch off again
// on every way out (normal end, signal, crash): the kitty keyboard protocol
// (disambiguated keys, every key as a report with its text, so that Shift,
// Ctrl, Alt and Caps Lock come apart), xterm's modifyOtherKeys, and SGR
// mouse reports (only while a menu runs). Terminals that know none of them
// ignore them.

namespace host {

// Pushed after the alternate screen is entered; the reset of attributes
// after it undoes the underline a terminal that misreads the modifyOtherKeys
// request as colours would set.
inline constexpr char kKeyModesOn[] = "\x1b[>25u\x1b[>4;1m\x1b[m";
inline constexpr char kKeyModesOff[] = "\x1b[>4;0m\x1b[<u";
inline constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";

}  // namespace host
