#include "transfer/break_guards.h"

#include "host/break_signals.h"
#include "pc/pc.h"

namespace plov {

namespace {

// Each saved vector in a place of its own.
pc::Vector savedCtrlBreak = nullptr;
pc::Vector savedCtrlC = nullptr;
bool installed = false;
host::BreakSignalHold signalHold;

void IgnoreBreak() {}

}  // namespace

void InstallBreakGuards() {
  if (installed) return;
  pc::Pc& machine = pc::ThePc();
  savedCtrlBreak = machine.GetVector(kCtrlBreakVector);
  savedCtrlC = machine.GetVector(kCtrlCVector);
  machine.SetVector(kCtrlBreakVector, IgnoreBreak);
  machine.SetVector(kCtrlCVector, IgnoreBreak);
  signalHold.Hold();
  installed = true;
}

void RemoveBreakGuards() {
  if (!installed) return;
  pc::Pc& machine = pc::ThePc();
  machine.SetVector(kCtrlBreakVector, savedCtrlBreak);
  machine.SetVector(kCtrlCVector, savedCtrlC);
  signalHold.Release();
  installed = false;
}

bool BreakGuardsInstalled() {
  return installed;
}

}  // namespace plov
