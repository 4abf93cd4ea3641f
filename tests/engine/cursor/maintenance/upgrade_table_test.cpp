// Upgrading tables of the older formats, against files laid out by an independent writer:
// Python's struct module builds the old data, index and BLOB files (scrambling them itself
// for an encrypted table), the engine upgrades them, and the result must open, hold the
// writer's values, verify clean and keep the old files byte for byte; damaged old files must
// be refused with the old files left as they were and no temporary left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/currency_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/engine/cursor/maintenance/old_table_writer.h"
#include "tests/support/blob_value.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// One-based field numbers as the upgraded table uses them with GetField and BlobValueOf. They have
// to follow the field order of the table the Python writer lays out; if that order changes, the
// reads below pick up the wrong column.
constexpr uint16_t ID_FIELD = 1;
constexpr uint16_t REF_FIELD = 2;
constexpr uint16_t AMOUNT_FIELD = 3;
constexpr uint16_t BODY_FIELD = 7;
constexpr uint8_t BY_REF_INDEX = 1;
// Handed to the writer for every old table, where the Encrypted flag decides whether it matters.
// The session gets it only in the first test; the "password missing" case depends on it not being
// added there.
const std::string PASSWORD = "sesame";

// A file that cannot be opened reads as an empty vector, so equal results alone do not prove that
// a file exists; AllFiles covers presence.
std::vector<uint8_t> FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists one level only, so a subfolder appears as a plain name. A missing folder gives an empty
// list.
std::vector<std::string> FolderListing(const std::string& Folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(Folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting makes listings taken before and after an
  // upgrade comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The memo the writer gives record I.
std::string WriterBody(int32_t I) {
  // Must match the Python writer's text exactly. Record 1 gets 40 words, "w1x0 w1x1 ... w1x39",
  // which is 229 characters; record 3 gets 60 words and 349 characters. The differing lengths and
  // prefixes reveal memos that were swapped, cut or joined wrongly.
  std::string text;
  for (int32_t j = 0; j < 30 + 10 * I; ++j) {
    if (j > 0) text += ' ';
    text += "w" + std::to_string(I) + "x" + std::to_string(j);
  }
  return text;
}

// ClientData is the vector given to SetLogCallback together with this function, so that vector has
// to outlive any logging by the cursor.
void CollectLine(void* ClientData, const std::string& Line) {
  static_cast<std::vector<std::string>*>(ClientData)->push_back(Line);
}

// The usual path of a test is WriteOldTable, then snapshots through Files and AllFiles, then
// Upgrade, then the same snapshots again for comparison. The snapshots must be taken after writing
// and before upgrading, or they would not describe the untouched old table.
class UpgradeTableTest : public MaintenanceTest {
 protected:
  // The session's temporaries go to a folder of the test's own, so that nothing another test
  // leaves in the shared one is counted.
  void SetUp() override {
    MaintenanceTest::SetUp();
    std::filesystem::create_directories(FDir.File("private"));
    Directory()->DataSession()->SetPrivateDirectory(FDir.File("private"));
  }

  // Writes the old table Name; Extra adds JSON members (damage) to the description.
  void WriteOldTable(const std::string& Name, int32_t Version, bool Encrypted,
                     const std::string& Extra = {}) {
    if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
    std::string output;
    ASSERT_TRUE(WriteOldLettersTable(FDir.File(Name), Version, output, Encrypted, PASSWORD, Extra))
        << output;
  }

  // Results follow the order of Extensions, so two calls with matching lists, such as
  // .dat/.idx/.blb and .dup/.iup/.bup, can be compared as whole vectors, file against file.
  std::vector<std::vector<uint8_t>> Files(const std::string& Name,
                                          const std::vector<std::string>& Extensions) const {
    std::vector<std::vector<uint8_t>> result;
    for (const std::string& extension : Extensions) {
      result.push_back(FileBytes(FDir.File(Name + extension)));
    }
    return result;
  }

  // Upgrades Name through a new cursor; the log lines go to Log.
  uint16_t Upgrade(const std::string& Name, std::vector<std::string>& Log) {
    TDataCursor& cursor = TableCursor(Name);
    // The callback is set before the upgrade starts, so that the opening line is caught as well.
    // The error code is returned instead of an exception, with 0 for success.
    cursor.SetLogCallback(&Log, CollectLine);
    return ErrorCodeOf([&] { cursor.UpgradeTable(true, true); });
  }

  // The memo of every record of Name, in physical order.
  std::vector<std::string> Bodies(const std::string& Name) {
    TDataCursor& cursor = TableCursor(Name);
    cursor.OpenCursor(false);
    // Physical order follows the stored records rather than a key, so the result lines up with the
    // writer's records 1, 2, 3.
    cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    cursor.RefreshRangeAndFilters();
    // Sized only after OpenCursor, because the record length belongs to the opened table.
    std::vector<uint8_t> record(cursor.RecordSize());
    std::vector<std::string> bodies;
    cursor.SetToBegin();
    // Any nonzero result ends the loop, whether end of table or an error; a read that stops early
    // shows up as a shorter list in the caller's comparison.
    while (cursor.GetNextRecord(record.data()) == 0) {
      bodies.push_back(BlobValueOf(cursor, BODY_FIELD, record.data()));
    }
    cursor.CloseCursor(false);
    return bodies;
  }

  // Every file of the test's folder and of the session's private folder.
  std::vector<std::string> AllFiles() {
    std::vector<std::string> names = FolderListing(FDir.Path());
    for (const std::string& name : FolderListing(FDir.File("private"))) {
      // The prefix keeps a temporary in the private folder distinct from a file of the same name
      // beside the tables.
      names.push_back("private/" + name);
    }
    return names;
  }
};

TEST_F(UpgradeTableTest, OldVersionsBecomeWorkingTablesThatKeepTheirValues) {
  // OLD and KEPT are parallel: the old .dat must come back as .dup, .idx as .iup and .blb as .bup.
  const std::vector<std::string> OLD = {".dat", ".idx", ".blb"};
  const std::vector<std::string> KEPT = {".dup", ".iup", ".bup"};
  struct TCase {
    int32_t Version;
    bool Encrypted;
  };
  for (const TCase& c :
       {TCase{1, false}, TCase{3, true}, TCase{4, false}, TCase{5, false}, TCase{5, true}}) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + (c.Encrypted ? " encrypted" : ""));
    // All cases share one folder, so the name carries version and encryption: version 5 gives
    // "letters5" and "letters5e".
    const std::string name = "letters" + std::to_string(c.Version) + (c.Encrypted ? "e" : "");
    WriteOldTable(name, c.Version, c.Encrypted);
    if (c.Encrypted) Directory()->DataSession()->AddPassword(PASSWORD);
    const auto old = Files(name, OLD);
    // An earlier upgrade's copy is replaced.
    std::ofstream(FDir.File(name + ".dup")) << "earlier";

    std::vector<std::string> log;
    ASSERT_EQ(Upgrade(name, log), 0);
    // Also proves that the planted "earlier" text is gone from the .dup file, since the old data
    // file's bytes must stand there instead.
    EXPECT_EQ(Files(name, KEPT), old);
    const std::string tail = " of " + name + " upgraded to latest table version 4.00";
    const std::vector<std::string> expected = {
        "Field name 'RecordID' is a reserved field name and has been changed to '_RecordID'",
        "Field definitions" + tail,
        "3 records" + tail,
        "Index definitions" + tail,
        "BLOB header" + tail,
        "12 BLOB blocks" + tail};
    // The 2 allows for the start and completion lines, making at least 8 with the six expected
    // ones. It is an ASSERT because the range built from log.begin() below would otherwise run
    // past the end.
    ASSERT_GE(log.size(), expected.size() + 2);
    // Only the beginning is compared, as the line goes on with the time of the run.
    EXPECT_TRUE(
        log.front().starts_with("Upgrade of table " + name + " to version 4.00 started at "))
        << log.front();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 1 + expected.size()),
              expected);
    EXPECT_TRUE(
        log.back().starts_with("Upgrade of table " + name + " to version 4.00 completed at "))
        << log.back();

    TDataCursor& verify = TableCursor(name);
    EXPECT_TRUE(verify.RepairTable(true, false, false, false, false, false));

    TDataCursor& cursor = TableCursor(name);
    cursor.OpenCursor(false);
    EXPECT_EQ(cursor.VersionNum(), "4.00");
    EXPECT_EQ(cursor.Description(), "Old letters");
    // Looking up "_RecordID" confirms the rename. An empty string here is an expectation too: that
    // default or maximum must be empty after the upgrade.
    const struct {
      const char* Name;
      const char* Default;
      const char* Maximum;
    } texts[] = {{"_RecordID", "", ""},        {"Amount", "", "1000.5"},
                 {"Sent", "CURRENT_DATE", ""}, {"Stamp", "CURRENT_TIMESTAMP", ""},
                 {"Due", "2020-12-25", ""},    {"Rate", "2.5", ""}};
    for (const auto& t : texts) {
      const TFieldDefinition* field = cursor.GetFieldDefinitionByName(t.Name);
      // Fatal on purpose, because the pointer is dereferenced right after.
      ASSERT_NE(field, nullptr) << t.Name;
      EXPECT_EQ(field->Default, t.Default) << t.Name;
      EXPECT_EQ(field->Maximum, t.Maximum) << t.Name;
    }
    if (c.Version == 5) {
      EXPECT_EQ(cursor.TextStopWords().Count(), 400);
    }

    // Every index reaches all three records; physical order checks the values.
    for (uint8_t slot : {PRIMARY_INDEX_POS, BY_REF_INDEX}) {
      cursor.SelectIndexPos(slot);
      cursor.RefreshRangeAndFilters();
      // The braces turn the uint8_t into an int; streamed as it is, the slot would print as a
      // character.
      EXPECT_EQ(cursor.RecordCount(), 3) << int{slot};
    }
    cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    cursor.RefreshRangeAndFilters();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    // Reads exactly three records; an extra one would be caught by the RecordCount checks above
    // and by the Bodies comparison below.
    for (int32_t i = 1; i <= 3; ++i) {
      // Fatal, since after a failed read the buffer could not be relied on to hold the record
      // being checked.
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      bool blank = true;
      int32_t id = 0;
      cursor.GetField(ID_FIELD, record.data(), &id, blank);
      EXPECT_EQ(id, 10 * i);
      // Zero-filled, so the string built from it ends after at most 20 copied characters.
      char ref[21] = {};
      cursor.GetField(REF_FIELD, record.data(), ref, blank);
      EXPECT_EQ(std::string(ref), "ref-" + std::to_string(i));
      TNativeBCD amount{};
      cursor.GetField(AMOUNT_FIELD, record.data(), &amount, blank);
      // The currency is compared as a scaled integer: 12345000, 24690000 and 37035000 for the
      // three records.
      EXPECT_EQ(NativeBCDToCurrency(amount), 12345000 * i);
    }
    cursor.CloseCursor(false);
    EXPECT_EQ(Bodies(name),
              (std::vector<std::string>{WriterBody(1), WriterBody(2), WriterBody(3)}));
  }
}

TEST_F(UpgradeTableTest, BlockSizesOffEightAreRoundedUpWithEveryValueLaidAnew) {
  // Old blocks of 60 bytes hold 42 bytes of a value, the new ones of 64 hold 46: the third
  // memo (about 360 bytes) needs a block less and leaves an empty one linked behind it.
  struct TCase {
    int32_t Version;
    int32_t Block;
  };
  for (const TCase& c : {TCase{1, 100}, TCase{3, 250}, TCase{5, 60}}) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + ", blocks of " + std::to_string(c.Block));
    const std::string name = "odd" + std::to_string(c.Block);
    // Extra is spliced into the writer's JSON description after existing members, hence the
    // leading comma.
    WriteOldTable(name, c.Version, false, ", \"block\": " + std::to_string(c.Block));
    std::vector<std::string> log;
    ASSERT_EQ(Upgrade(name, log), 0);
    TDataCursor& verify = TableCursor(name);
    // Collected only to be printed if verification fails, showing what it found.
    std::vector<std::string> findings;
    verify.SetLogCallback(&findings, CollectLine);
    EXPECT_TRUE(verify.RepairTable(true, false, false, false, false, false))
        << testing::PrintToString(findings);

    EXPECT_EQ(Bodies(name),
              (std::vector<std::string>{WriterBody(1), WriterBody(2), WriterBody(3)}));
    TDataCursor& cursor = TableCursor(name);
    cursor.OpenCursor(false);
    // Rounds up to a multiple of eight by integer division: 100 becomes 107 / 8 * 8 = 104, 250
    // becomes 256 and 60 becomes 64.
    EXPECT_EQ(cursor.BlobBlockSize(), (c.Block + 7) / 8 * 8);
    cursor.CloseCursor(false);
  }
}

TEST_F(UpgradeTableTest, TablesAtOrAboveTheCurrentVersionAreOnlyLogged) {
  // Starts as a valid version 5 table; setting the byte at offset 8 of the data file to 7 makes
  // the engine take it for a version above its own.
  WriteOldTable("later", 5, false, ", \"poke\": {\".dat\": [[8, 7]]}");
  TDataCursor& maker = TableCursor();
  TDefinitionSet set = SimpleSet();
  Create(maker, set);
  struct TCase {
    std::string Name;
    std::string Line;
  };
  for (const TCase& c :
       {TCase{SAMPLE_TABLE,
              std::string(SAMPLE_TABLE) +
                  " is already at the highest table version of 4.00, upgrade aborted"},
        TCase{"later",
              "later is already at a higher table version then the current engine "
              "version, upgrade aborted"}}) {
    const std::vector<std::string> before = AllFiles();
    const auto files = Files(c.Name, {".dat", ".idx"});
    std::vector<std::string> log;
    // Having nothing to upgrade is not an error: the code is 0 and the log holds this single line,
    // without the usual start and completion lines.
    EXPECT_EQ(Upgrade(c.Name, log), 0);
    EXPECT_EQ(log, std::vector<std::string>{c.Line});
    EXPECT_EQ(Files(c.Name, {".dat", ".idx"}), files);
    // Shows that neither kept copies nor temporaries were made.
    EXPECT_EQ(AllFiles(), before);
  }
}

TEST_F(UpgradeTableTest, DamagedOrLockedOldFilesAreRefusedAndLeftAsTheyWere) {
  // Version 3 definitions are 768 bytes from 127 on; the index header's definitions 120
  // bytes from 14; version 5's chain runs from page 2 to page 1.
  const int32_t def2 = 127 + 768;
  // Extra describes the damage: a poke entry names a file and gives pairs of offset and new byte
  // value. For example, [51, 17] in the .idx file changes byte 37 of the first index definition,
  // which begins at 14.
  struct TCase {
    const char* What;
    int32_t Version;
    bool Encrypted;
    std::string Extra;
    uint16_t Code;
  };
  // Broken structure gives ZELTIM_HEADERCORRUPT. The last three cases have other causes and need
  // their own codes: a record that grows too long in conversion, a default that does not fit, and
  // an encrypted table without its password.
  const TCase cases[] = {
      {"no fields", 3, false, ", \"field_count\": 0", ZELTIM_HEADERCORRUPT},
      {"too many fields", 3, false, ", \"field_count\": 1025", ZELTIM_HEADERCORRUPT},
      {"records past the end", 3, false, ", \"next_ending\": 40", ZELTIM_HEADERCORRUPT},
      {"definitions cut", 3, false, ", \"cut\": \".dat\", \"cut_to\": 2000", ZELTIM_HEADERCORRUPT},
      {"field outside the record", 3, false,
       ", \"poke\": {\".dat\": [[" + std::to_string(def2 + 91) + ", 127]]}", ZELTIM_HEADERCORRUPT},
      {"name length past its slot", 1, false, ", \"poke\": {\".dat\": [[129, 200]]}",
       ZELTIM_HEADERCORRUPT},
      {"block size 0", 3, false, ", \"poke\": {\".dat\": [[4, 0]]}", ZELTIM_HEADERCORRUPT},
      {"31 indexes", 3, false, ", \"poke\": {\".idx\": [[13, 31]]}", ZELTIM_HEADERCORRUPT},
      {"17 key fields", 3, false, ", \"poke\": {\".idx\": [[51, 17]]}", ZELTIM_HEADERCORRUPT},
      {"BLOB blocks past the end", 3, false, ", \"blob_next_ending\": 10912", ZELTIM_HEADERCORRUPT},
      {"BLOB end off a block", 3, false, ", \"blob_next_ending\": 668", ZELTIM_HEADERCORRUPT},
      {"cyclic chain", 5, false, ", \"poke\": {\".idx\": [[4103, 2]]}", ZELTIM_HEADERCORRUPT},
      {"chain past the file", 5, false, ", \"poke\": {\".idx\": [[3950, 9]]}",
       ZELTIM_HEADERCORRUPT},
      {"converted record too long", 3, false, ", \"wide\": true", ZELTIM_RECTOOBIG},
      {"default too long", 3, false, ", \"long_default\": true", ZELTIM_INVALIDVCHKSTRUCT},
      {"password missing", 3, true, "", ZELTIM_NOTSUFFTABLERIGHTS},
  };
  int32_t n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh name for each case, because the earlier damaged tables stay in the folder and are
    // part of the next listing.
    const std::string name = "damaged" + std::to_string(++n);
    WriteOldTable(name, c.Version, c.Encrypted, c.Extra);
    const auto files = Files(name, {".dat", ".idx", ".blb"});
    const std::vector<std::string> before = AllFiles();
    std::vector<std::string> log;
    EXPECT_EQ(Upgrade(name, log), c.Code);
    EXPECT_EQ(Files(name, {".dat", ".idx", ".blb"}), files);
    EXPECT_EQ(AllFiles(), before);
  }
}

TEST_F(UpgradeTableTest, ADefaultThatIsNoNumberStopsTheUpgradeAndRestoresTheLocaleSettings) {
  WriteOldTable("rates", 3, false, ", \"float_default\": true");
  const auto files = Files("rates", {".dat", ".idx", ".blb"});
  const std::vector<std::string> before = AllFiles();
  // A copy, not a reference, so the original settings survive the change on the next line.
  const zplat::TFormatSettings settings = zplat::FormatSettings();
  // Picks a separator that differs from the current one, so the check after the failure can tell
  // the caller's own setting from one the upgrade put in place.
  zplat::FormatSettings().DecimalSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  const char mine = zplat::FormatSettings().DecimalSeparator;
  TDataCursor& cursor = TableCursor("rates");
  // Called directly rather than through Upgrade, because the exception type is what counts here.
  EXPECT_THROW(cursor.UpgradeTable(false, false), zplat::EConvertError);
  EXPECT_EQ(zplat::FormatSettings().DecimalSeparator, mine);
  // These settings are shared beyond this test, so they are put back once the separator has been
  // checked. The checks before this are non-fatal, so it runs even when one fails.
  zplat::FormatSettings() = settings;
  // The locale section was left: another conversion can take it.
  { TLocaleSettingsGuard again(*GetDataEngine(), 0); }
  EXPECT_EQ(Files("rates", {".dat", ".idx", ".blb"}), files);
  EXPECT_EQ(AllFiles(), before);
}

TEST(UpgradeValueTextTest, OldTextsBecomeCanonical) {
  // Held for the whole test and taken before the separator and date format are read, so the sample
  // texts are built with the same settings the conversion uses.
  TLocaleSettingsGuard locale(*GetDataEngine(), 0);
  const std::string sep(1, zplat::FormatSettings().DecimalSeparator);
  const std::string date =
      zplat::FormatDateTime(zplat::FormatSettings().ShortDateFormat, zplat::EncodeDate(1999, 2, 3));
  // Inputs follow the active locale, outputs do not: with a comma as separator, "1,25" becomes
  // "1.25". The words date, time and now match in any letter case, but only for date and time
  // types; a dtString "NOW" stays as it is. Date text that cannot be read is kept unchanged.
  const struct {
    std::string Text;
    uint8_t Type;
    std::string Expected;
  } cases[] = {
      {"", dtDate, ""},
      {"Date", dtDate, "CURRENT_DATE"},
      {date, dtDate, "1999-02-03"},
      {"someday", dtDate, "someday"},
      {"time", dtTime, "CURRENT_TIME"},
      {"now", dtTimestamp, "CURRENT_TIMESTAMP"},
      {"DATE", dtTimestamp, "CURRENT_DATE"},
      {"TIME", dtTimestamp, "CURRENT_TIME"},
      {date, dtTimestamp, "1999-02-03"},
      {"1" + sep + "25", dtFloat, "1.25"},
      {"-3" + sep + "5", dtBCD, "-3.5"},
      {"NOW", dtString, "NOW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TDataCursor::UpgradeValueText(c.Text, c.Type), c.Expected) << c.Text;
  }
  // Unlike an unreadable date, an unreadable number is not passed through; this exception is what
  // stops the upgrade in the test above.
  EXPECT_THROW(TDataCursor::UpgradeValueText("abc", dtBCD), zplat::EConvertError);
}

}  // namespace
}  // namespace zeltim::test
