/*
 * Checks posix::IsJournalStream against a real file's descriptor. A value matches only when it is
 * exactly that descriptor's fstat device and inode joined by a colon. A null value, an empty
 * string, other text, another inode or trailing characters all give false.
 */
#include "posix/journal_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(JournalStream, MatchesOnlyTheStreamItNames) {
  testing_pc::TempDir dir;
  const std::string file = dir.File("log");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  const std::string device = std::to_string(st.st_dev);
  const std::string inode = std::to_string(st.st_ino);
  EXPECT_FALSE(posix::IsJournalStream(nullptr, fd));
  const struct {
    std::string value;
    bool journal;
  } cases[] = {
      {"", false},
      {"nonsense", false},
      {device + ":" + inode, true},
      {device + ":" + std::to_string(st.st_ino + 1), false},  // stderr redirected elsewhere
      {device + ":" + inode + "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::IsJournalStream(c.value.c_str(), fd), c.journal) << c.value;
  }
  ::close(fd);
}

}  // namespace
