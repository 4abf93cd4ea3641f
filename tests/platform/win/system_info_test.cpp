/*
 * Checks the GUID text, version numbers, folders and names reported for the system. GUIDs are
 * matched against a layout string, and the temporary folder is tested by changing TMPDIR for the
 * whole process and then putting it back.
 */
#include "platform/win/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace zplat {
namespace {

// Whether Text has the registry form: braces, upper-case hex in groups of 8-4-4-4-12, the
// version digit 4 and an RFC 4122 variant digit.
bool IsVersion4GUIDText(const std::string& Text) {
  // X takes an upper-case hex digit and V one of 8, 9, A or B; other characters, the 4 included,
  // must match literally.
  const std::string layout = "{XXXXXXXX-XXXX-4XXX-VXXX-XXXXXXXXXXXX}";
  if (Text.size() != layout.size()) return false;
  for (size_t i = 0; i < layout.size(); ++i) {
    const char c = Text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    switch (layout[i]) {
      case 'X':
        if (!hex) return false;
        break;
      case 'V':
        if (c != '8' && c != '9' && c != 'A' && c != 'B') return false;
        break;
      default:
        if (c != layout[i]) return false;
    }
  }
  return true;
}

TEST(SystemInfo, GUIDTextIsARandomVersion4GUID) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string guid = NewGUIDText();
    EXPECT_TRUE(IsVersion4GUIDText(guid)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
  // Fails on its lower-case letters alone; the layout is otherwise met.
  EXPECT_FALSE(IsVersion4GUIDText("{0123abcd-0000-4000-8000-000000000000}"));
}

TEST(SystemInfo, VersionValues) {
  EXPECT_EQ(VersionValueOf(4, 0), 40000);
  // The minor number counts as decimal digits after the point, so 10 gives the 1000 that 1 gives
  // in 6.1.
  EXPECT_EQ(VersionValueOf(4, 10), 41000);  // 4.1, not 4.10
  EXPECT_EQ(VersionValueOf(6, 1), 61000);
  EXPECT_EQ(VersionValueOf(10, 0), 100000);
  EXPECT_EQ(OSVersionValue(), 100000);
  EXPECT_EQ(OSPlatformCode(), PLATFORM_WIN32_NT);
}

TEST(SystemInfo, FoldersAndNames) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(TempDirectoryText(), "/var/tmp/");
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TempDirectoryText(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempDirectoryText(), "/tmp/");
  if (saved) setenv("TMPDIR", savedValue.c_str(), 1);

  EXPECT_FALSE(CurrentDirectoryText().empty());
  EXPECT_LE(ComputerNameText().size(), 15u);
  EXPECT_FALSE(ComputerNameText().empty());
  EXPECT_EQ(BackslashText() + SlashText() + ColonText() + DotText(), "\\/:.");
  EXPECT_NE(CurrentProcessNumber(), 0u);
  EXPECT_NE(CurrentThreadNumber(), 0u);
}

}  // namespace
}  // namespace zplat
