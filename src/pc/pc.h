#pragma once
// The virtual PC that the system runs on: video buffer, BIOS keyboard and
// tick, the HLT-style idle, the interrupt vector table and the "interrupts
// disabled" lock. Devices that only some subsystems use (the I/O port space
// with the devices on it, printer BIOS, disk services, CPU, mouse driver)
// are attached by pointer.
//
// One Pc is the program's (ThePc()); tests install their own with ScopedPc.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/platform.h"
#include "pc/scoped.h"
#include "pc/video.h"

namespace pc {

class PortSpace;
class PrinterBios;
class DiskServices;
class DosFileServices;
class Cpu;
class MouseDriver;

// What DOS's get-date call answers: year (CX), month (DH), day (DL) and day
// of the week (AL, 0 for Sunday).
struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int dayOfWeek = 2;
};

// An interrupt handler as installed on a vector. Handlers keep their state in
// their subsystem's process-wide object, as real-mode handlers do.
using Vector = void (*)();

// The vectors the keyboard's break keys reach: Ctrl-Break (BIOS) and Ctrl-C
// (DOS). The host raises them for the terminal's interrupt and quit keys.
inline constexpr uint8_t kCtrlBreakVector = 0x1B;
inline constexpr uint8_t kCtrlCVector = 0x23;

class Pc {
 public:
  Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  VideoBuffer video;
  Keyboard keyboard;

  BiosClock* clock = nullptr;
  Platform* platform = nullptr;
  PortSpace* ports = nullptr;
  PrinterBios* printers = nullptr;
  DiskServices* disk = nullptr;
  DosFileServices* files = nullptr;
  Cpu* cpu = nullptr;
  MouseDriver* mouse = nullptr;

  // int 1Ah function 0.
  TickReading ReadTime();
  // int 21h function 2Ah: today's date from the clock; a PC without a clock
  // answers 1 January 1980.
  DosDate GetDate();

  // The HLT of this PC: shows the screen, takes in input and sleeps until the
  // next interrupt or key, or until the given number of ticks has passed (one
  // by default). Every wait of the system goes through here; a wait that
  // knows when it is due sleeps until then instead of waking on every tick.
  void Idle(uint32_t ticks = 1);
  // A wait for input (keys, mouse) has nothing else to watch, and input or a
  // raised interrupt wakes the sleep itself: such a wait sleeps without a
  // time-out. The tick count is read from the clock, so it is right
  // whenever it is read, however long the sleep.
  static constexpr uint32_t kUntilInput = 0xFFFFFFFF;

  // Shows the screen and takes in waiting input without sleeping.
  void Poll();

  // Sounds the PC speaker once.
  void Beep();

  // int 16h: function 1 (is a key waiting), function 0 (wait for a key and
  // read it) and the shift-flags byte.
  bool KeyWaiting();
  uint16_t ReadKey();
  uint8_t ShiftFlags() const { return keyboard.shiftFlags; }

  // int 21h functions 35h and 25h. GetVector may be called from a signal
  // handler. Setting a vector drops a raise of it not yet run: a break that
  // came under one handler is not handed to the next.
  Vector GetVector(uint8_t number) const;
  void SetVector(uint8_t number, Vector handler);

  // Marks an interrupt as raised; its handler runs on the main line at the
  // next Idle or Poll. Safe from a signal handler and from any thread.
  void RaiseInterrupt(uint8_t number);

  // Held while "interrupts are disabled"; interrupt handlers run under it.
  std::recursive_mutex& interruptLock() { return interruptLock_; }

 private:
  // Runs the handlers of the interrupts raised since the last call.
  void RunRaisedInterrupts();

  std::array<std::atomic<Vector>, 256> vectors_{};
  std::array<std::atomic<uint64_t>, 4> raised_{};
  std::recursive_mutex interruptLock_;
};

// The "cli ... sti" of the main line: interrupts stay off while it lives.
class InterruptsOff {
 public:
  explicit InterruptsOff(Pc& pc) : lock_(pc.interruptLock()) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// The installed Pc (the one the I/O threads see), or the program's own.
Pc& ThePc();

// Makes a Pc the process-wide one for the lifetime of this object.
using ScopedPc = Scoped<Pc>;

}  // namespace pc
