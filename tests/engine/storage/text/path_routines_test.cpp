/*
 * Pins the text-only handling of folder delimiters, memory folder names and file extensions. Both
 * slash and backslash count as delimiters on input, and a delimiter that has to be added is a
 * forward slash. Outer blanks are trimmed in several of the routines.
 */
#include "engine/storage/text/path_routines.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

TEST(PathRoutines, Delimiters) {
  EXPECT_EQ(ForwardToBackslashes("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(AddTrailingBackslash(" /data "), "/data/");
  EXPECT_EQ(AddTrailingBackslash("data\\"), "data\\");
  // Blank input stays empty; adding a delimiter would turn "no folder" into the root folder.
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("  \t"), "");
  // Only one delimiter goes, after the blank is trimmed; the Strip routines below remove the whole
  // run.
  EXPECT_EQ(DropTrailingBackslash("data// "), "data/");
  EXPECT_EQ(DropLeadingBackslash("\\\\data"), "\\data");
  EXPECT_EQ(StripTrailingBackslashes("data/\\/"), "data");
  EXPECT_EQ(StripLeadingBackslashes(" //data/"), "data/");
  EXPECT_EQ(StripBackslashes("\\data\\"), "data");
  EXPECT_EQ(StripBackslashes("//"), "");
}

TEST(PathRoutines, NamesAndPaths) {
  EXPECT_FALSE(HasPathPart("customer"));
  EXPECT_TRUE(HasPathPart("data\\customer"));
  EXPECT_TRUE(HasPathPart("data/customer"));
  EXPECT_TRUE(HasPathPart("c:customer"));
  EXPECT_TRUE(IsMemoryDirectory("\\memory\\"));
  EXPECT_TRUE(IsMemoryDirectory(" /MEMORY/ "));
  EXPECT_TRUE(IsMemoryDirectory("Memory"));
  EXPECT_FALSE(IsMemoryDirectory("Memory2"));
  EXPECT_FALSE(IsMemoryDirectory("/data/Memory"));
}

TEST(PathRoutines, Extensions) {
  struct Case {
    const char *Name, *Ext, *Expected;
  };
  // An empty Ext removes whatever extension is last, a given one only itself, ignoring case. A dot
  // in a folder name starts no extension.
  const Case removeCases[] = {
      {"C:\\data.old\\table", "", "C:\\data.old\\table"},
      {"/data.old/table", "", "/data.old/table"},
      {"table.DAT", ".dat", "table"},
      {"table.DAT", ".idx", "table.DAT"},
      {"a.b.c", "", "a.b"},
      {"table", ".dat", "table"},
  };
  for (const auto& c : removeCases) EXPECT_EQ(RemoveFileExt(c.Name, c.Ext), c.Expected) << c.Name;

  EXPECT_EQ(BareFileName("/data/customer.dat", ".dat"), "customer");
  EXPECT_EQ(BareFileName("c:\\data\\customer.dat", ""), "customer");
  EXPECT_EQ(BareFileName("c:customer.idx", ".dat"), "customer.idx");

  EXPECT_EQ(ForceFileExt("  customer  ", ".dat", ".dat"), "customer.dat");
  EXPECT_EQ(ForceFileExt("customer.dat", ".dat", ".tmp"), "customer.tmp");
  EXPECT_EQ(ForceFileExt("Customer.DAT", ".dat", ".idx"), "Customer.idx");
  // ".b" is not the extension to be replaced, so it counts as part of the name and the new one is
  // appended.
  EXPECT_EQ(ForceFileExt("a.b", ".dat", ".dat"), "a.b.dat");
  EXPECT_EQ(ForceFileExt("x.dir/table", ".dir", ".dat"), "x.dir/table.dat");
}

}  // namespace
}  // namespace zeltim
