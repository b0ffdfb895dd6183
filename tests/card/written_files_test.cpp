// Every file the card writes replaces a symbolic link at its place with a
// file of its own; the link's target is never written.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "card/card_data_file.h"
#include "card/card_text_file.h"
#include "card/record.h"
#include "card/work_buffer.h"
#include "driver/settings_file.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::TempDir;

// Each case links the destination name to a file in a second temporary directory, then writes. It
// checks that the target kept its bytes, that the name now holds a regular file with the expected
// text, and that nothing else appeared beside it.
TEST(WrittenFiles, ALinkAtTheDestinationIsReplacedNotFollowed) {
  // The two card writers need the work buffer, which is released only after the loop; the last
  // name set here is the text both card files are searched for.
  ASSERT_TRUE(plov::AllocateWorkBuffer());
  plov::TheRecord().lastName.Set("Lovelace");
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> write;
    const char* expected;  // a piece of what the file then holds
  };
  const Case cases[] = {
      {"PLOVCARD.TXT", [](const std::string& p) { return plov::WriteCardTextFile(p.c_str()) == 0; },
       "Lovelace"},
      {"PLOVAA.AAA", [](const std::string& p) { return plov::WriteCardDataFile(p.c_str()) == 0; },
       "Lovelace"},
      {"PLOVCARD.INI",
       [](const std::string& p) { return plov::WriteStamp(p.c_str(), "counts", "1 0 1") == 0; },
       "counts=1 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh directories for each case keep the listing check to this case's single file.
    TempDir outside;
    TempDir dir;
    const std::string target = outside.File("precious");
    const std::string precious = "[STAMP]\r\nsomeone else's file\r\n";
    TempDir::WriteBytes(target, precious);
    const std::string path = dir.File(c.name);
    std::filesystem::create_symlink(target, path);

    ASSERT_TRUE(c.write(path));
    EXPECT_EQ(TempDir::ReadBytes(target), precious);
    // symlink_status does not follow a link, so a link still in place fails this check.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_NE(TempDir::ReadBytes(path).find(c.expected), std::string::npos);
    EXPECT_EQ(dir.Listing(), c.name) << "no copy left behind";
  }
  plov::ReleaseWorkBuffer();
}

}  // namespace
