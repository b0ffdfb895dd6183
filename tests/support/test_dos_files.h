#pragma once
// The DOS file services of the tests' PCs: the host's own, on the tests'
// temporary directories (a test that wants a failing disk installs its own
// device on its PC).

#include "host/dos_files.h"
#include "pc/dos_files.h"

namespace testing_pc {

inline pc::DosFileServices& TestDosFiles() {
  static host::HostDosFiles files;
  return files;
}

}  // namespace testing_pc
