#pragma once
// BIOS key codes (scan code x 256 + character) of the keys the kit, the
// program and the host's key decoding name. Keys that type a character
// carry it in the low byte; extended keys carry 00h there (E0h for the grey
// cursor keys), and keys of the separate keypad E0h in the high byte.

#include <cstdint>

namespace pc::key {

inline constexpr uint16_t kEscape = 0x011B;
inline constexpr uint16_t kAltEscape = 0x0100;
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kCtrlEnter = 0x1C0A;
inline constexpr uint16_t kAltEnter = 0x1C00;
inline constexpr uint16_t kPadEnter = 0xE00D;
inline constexpr uint16_t kCtrlPadEnter = 0xE00A;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kShiftTab = 0x0F00;
inline constexpr uint16_t kCtrlTab = 0x9400;
inline constexpr uint16_t kAltTab = 0xA500;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kCtrlBackspace = 0x0E7F;
inline constexpr uint16_t kAltBackspace = 0x0E00;
inline constexpr uint16_t kSpace = 0x3920;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kGreyUp = 0x48E0;
inline constexpr uint16_t kGreyDown = 0x50E0;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kInsert = 0x5200;
inline constexpr uint16_t kDelete = 0x5300;
inline constexpr uint16_t kCtrlUp = 0x8D00;
inline constexpr uint16_t kCtrlDown = 0x9100;
inline constexpr uint16_t kCtrlLeft = 0x7300;
inline constexpr uint16_t kCtrlRight = 0x7400;
inline constexpr uint16_t kCtrlHome = 0x7700;
inline constexpr uint16_t kCtrlEnd = 0x7500;
inline constexpr uint16_t kCtrlR = 0x1312;
inline constexpr uint16_t kCtrlT = 0x1414;
inline constexpr uint16_t kCtrlU = 0x1615;
inline constexpr uint16_t kCtrlY = 0x1519;
inline constexpr uint16_t kF1 = 0x3B00;
inline constexpr uint16_t kF2 = 0x3C00;
inline constexpr uint16_t kF3 = 0x3D00;
inline constexpr uint16_t kF4 = 0x3E00;
inline constexpr uint16_t kF5 = 0x3F00;
inline constexpr uint16_t kF6 = 0x4000;
inline constexpr uint16_t kF7 = 0x4100;
inline constexpr uint16_t kF8 = 0x4200;
inline constexpr uint16_t kF9 = 0x4300;
inline constexpr uint16_t kF10 = 0x4400;
inline constexpr uint16_t kF11 = 0x8500;
inline constexpr uint16_t kF12 = 0x8600;

}  // namespace pc::key
