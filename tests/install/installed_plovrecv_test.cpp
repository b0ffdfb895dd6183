// One whole call from the independent sender to plovrecv, stored and exported.
// The package test runs it against the installed program (PLOV_RECV_PROGRAM);
// in the plain suite it runs against the build's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/plov_caller.h"

namespace {

using testing_pc::CardFile;
using testing_pc::RecvProcess;

TEST(InstalledPlovrecv, StoresACallAndExportsIt) {
  RecvProcess recv;
  ASSERT_TRUE(recv.started()) << recv.Log();
  std::vector<std::string> fields(28, "x");
  fields[0] = "SKYRIFT";
  fields[2] = "Installcheck";
  ASSERT_TRUE(testing_pc::Register(recv.port(), CardFile(fields), 128)) << recv.Log();
  // The end block is acknowledged once the row is stored: export at once.
  int status = -1;
  const std::string exported = testing_pc::RunExport(recv.dbPath(), status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(exported.find("Installcheck"), std::string::npos) << exported;
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
}

}  // namespace
