/*
 * Points the Ctrl-Break and Ctrl-C vectors at a handler that does nothing, and later puts back the
 * handlers it saved. The installed flag turns a second install or remove into a no-op, so the
 * saved vectors are never overwritten with the ignoring handler.
 */
#include "transfer/break_guards.h"

#include "pc/pc.h"

namespace plov {

namespace {

// Each saved vector in a place of its own.
pc::Vector savedCtrlBreak = nullptr;
pc::Vector savedCtrlC = nullptr;
bool installed = false;

void IgnoreBreak() {}

}  // namespace

void InstallBreakGuards() {
  if (installed) return;
  pc::Pc& machine = pc::ThePc();
  savedCtrlBreak = machine.GetVector(pc::kCtrlBreakVector);
  savedCtrlC = machine.GetVector(pc::kCtrlCVector);
  machine.SetVector(pc::kCtrlBreakVector, IgnoreBreak);
  machine.SetVector(pc::kCtrlCVector, IgnoreBreak);
  installed = true;
}

void RemoveBreakGuards() {
  if (!installed) return;
  pc::Pc& machine = pc::ThePc();
  machine.SetVector(pc::kCtrlBreakVector, savedCtrlBreak);
  machine.SetVector(pc::kCtrlCVector, savedCtrlC);
  installed = false;
}

bool BreakGuardsInstalled() {
  return installed;
}

}  // namespace plov
