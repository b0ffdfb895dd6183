#pragma once
// A raw queue PLOVRAW on the local CUPS server whose jobs land in a file,
// and where the PDF printer backend is installed a queue PLOVPDF whose jobs
// land as PDF files (scripts/cups-test-setup.sh). Tests using it are skipped where no
// scheduler can be had; one test at a time owns the queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/unique_fd.h"
#include "support/temp_dir.h"

namespace testing_pc {

// A loopback socket that listens and never answers; its port.
int SilentListener(posix::UniqueFd& fd);

class CupsQueue : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static int Script(const std::string& args, const std::string& err);
  static void Run(const std::string& command);
  // The capture once it holds at least size bytes (30 s at the most).
  std::string Captured(size_t size);
  // Whether the PDF queue could be set up.
  static bool HasPdfQueue();
  // The PDF files of PLOVPDF, oldest first, once there are at least count
  // and no job is left on the queue (60 s at the most).
  std::vector<std::string> PdfFiles(size_t count);

  posix::UniqueFd lock_;  // released last, after the queue is gone
  TempDir dir_;
  std::string state_;
  std::string capture_;
  bool started_ = false;
};

}  // namespace testing_pc
