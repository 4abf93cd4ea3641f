// A rollback file left under a table's name by an earlier table of that name, whose files were
// removed by hand, is no part of a table made anew: played on the new files, it would cut them
// back to the old lengths it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/rollback/rollback_image.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

TEST(LeftoverRollbackFileTest, ATableMadeAnewIgnoresTheOldTablesRollbackFile) {
  TTempDir dir;
  {
    TFolderSession session(dir.Path());
    session.Change("CREATE TABLE t (k INTEGER, s VARCHAR(20), PRIMARY KEY (k))");
    session.Change("INSERT INTO t VALUES (1, 'old')");
  }
  // The old table's files go by hand; a rollback file saying the data file was empty stays.
  for (const char* name : {"t.dat", "t.idx"}) std::filesystem::remove(dir.File(name));
  TRollbackHeader header;
  header.Lengths = {0, 0, ROLLBACK_NO_FILE};
  const auto image = EncodeRollbackHeader(header);
  std::ofstream(dir.File("t.rbk"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

  TFolderSession session(dir.Path());
  session.Change("CREATE TABLE t (k INTEGER, s VARCHAR(20), PRIMARY KEY (k))");
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.rbk")));
  for (int k = 1; k <= 3; ++k) {
    session.Change("INSERT INTO t VALUES (" + std::to_string(k) + ", 'new')");
  }
  EXPECT_EQ(session.Rows("SELECT k, s FROM t ORDER BY k"),
            (std::vector<std::string>{"1|new", "2|new", "3|new"}));
}

}  // namespace
}  // namespace zeltim::test
