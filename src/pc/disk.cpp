/*
 * Fills the process-wide CriticalError and lets the handler on vector 24h leave its answer in it,
 * as DOS does for a disk error.
 */
#include "pc/disk.h"

#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace pc {

CriticalError& TheCriticalError() {
  return Scoped<CriticalError>::Current();
}

uint8_t RaiseCriticalError(Pc& pc, uint8_t driveIndex, uint16_t errorCode) {
  CriticalError& e = TheCriticalError();
  e.driveIndex = driveIndex;
  e.errorCode = errorCode;
  // Reset before each call, so a missing handler, or one that leaves action unchanged, answers
  // kCriticalFail.
  e.action = kCriticalFail;
  Vector handler = pc.GetVector(kCriticalErrorVector);
  if (handler != nullptr) handler();
  return e.action;
}

}  // namespace pc

template class pc::Scoped<pc::CriticalError>;
