#include "util/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Format, WritesTextOfAnyLengthAndAppends) {
  EXPECT_EQ(util::Format("%s %03d %c", "COM", 7, '!'), "COM 007 !");
  EXPECT_EQ(util::Format("%s", ""), "");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(util::Format("<%s>", long_text.c_str()), "<" + long_text + ">");

  std::string out = "head ";
  EXPECT_TRUE(util::AppendFormat(out, "%d%%", 50));
  EXPECT_EQ(out, "head 50%");
  // A NUL written by %c is part of the text, as many bytes as printf counts.
  out.clear();
  EXPECT_TRUE(util::AppendFormat(out, "a%cb", 0));
  EXPECT_EQ(out, std::string("a\0b", 3));
}

}  // namespace
