// Deleting and renaming tables through a cursor: the files that go or move, and the tables
// that are refused: open, encrypted without their password, or no table at all.
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

using DeleteTableTest = MaintenanceTest;

TEST_F(DeleteTableTest, RenameMovesEveryFileAndDeleteRemovesThem) {
  TDefinitionSet set = SimpleSet();
  Create(TableCursor(), set);
  const std::vector<std::string> images = FileImages();

  TableCursor().RenameTable("renamed");
  EXPECT_FALSE(AnyTableFile());
  const std::vector<std::string> moved = TableFiles("renamed");
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(ReadFileContents(moved[i]), images[i]);

  TableCursor("renamed").DeleteTable();
  EXPECT_FALSE(AnyTableFile("renamed"));
}

TEST_F(DeleteTableTest, RefusesAnOpenCursorATableWithoutItsPasswordAndNoTable) {
  TDefinitionSet set = SimpleSet();
  set.Encrypted = true;
  set.Password = "gizli";
  Create(TableCursor(), set);
  const std::vector<std::string> images = FileImages();

  TDataCursor& open = TableCursor();
  open.OpenCursor(false);
  EXPECT_EQ(ErrorCodeOf([&] { open.DeleteTable(); }), ZELTIM_TABLEOPEN);
  EXPECT_EQ(ErrorCodeOf([&] { open.RenameTable("other"); }), ZELTIM_TABLEOPEN);
  open.CloseCursor(false);

  // A session that does not hold the password and has nobody to ask.
  TDataDirectory* stranger = OpenDirectory(NewSession());
  EXPECT_EQ(ErrorCodeOf([&] { TableCursor(SAMPLE_TABLE, stranger).DeleteTable(); }),
            ZELTIM_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(ErrorCodeOf([&] { TableCursor(SAMPLE_TABLE, stranger).RenameTable("other"); }),
            ZELTIM_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(FileImages(), images);
  EXPECT_FALSE(AnyTableFile("other"));

  WriteFileContents(FDir.File("junk.dat"), std::string(600, 'j'));
  EXPECT_EQ(ErrorCodeOf([&] { TableCursor("junk").DeleteTable(); }), ZELTIM_BADSIGNATURE);
  EXPECT_TRUE(PlainFileExists(FDir.File("junk.dat")));
}

}  // namespace
}  // namespace zeltim::test
