// Creating a table from the component's definitions and reading them back, and restructuring
// a table with data: which data each field keeps, what is reported lost, and a restructuring
// the program declines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

using zplat::TFieldType;
using zplat::TIndexOptions;

// One field as FieldDefs().Add takes it, with what it should read back as. Brace lists may stop
// early: {"Gun", ftDate} leaves Size 0, Required false and both Read members at their "as given"
// values.
struct TFieldSpec {
  std::string Name{};
  TFieldType DataType{};
  int Size = 0;
  bool Required = false;
  // What reads back: the type (ftUnknown: as given) and size (-1: as given).
  TFieldType ReadType = zplat::ftUnknown;
  // The marker is -1 because 0 is a real size, the one most field types here are given.
  int ReadSize = -1;
};

// Serves both ways: as an index to define and, in ReadIndexes, as the definition expected back.
struct TIndexSpec {
  std::string Name{};
  std::string Fields{};
  TIndexOptions Options = 0;
  std::string DescFields{};
  TIndexCompression Compression = TIndexCompression::icNone;
};

// One round of CreatedDefinitionsReadBack. With Error set the round ends once creation is refused,
// so nothing is compared with ReadIndexes.
struct TDefinitionSet {
  std::string Title{};
  std::vector<TFieldSpec> Fields{};
  std::vector<TIndexSpec> Indexes{};
  std::string TextIndexFields{};
  // What IndexDefs reads back, in order; empty with Error set.
  std::vector<TIndexSpec> ReadIndexes{};
  // The exact message expected from CreateTable; empty means creation must go through.
  std::string Error{};
};

// Shared by the sets that differ in their indexes. It holds a string and a memo field, so that a
// full-text index over "Konu;Notlar" has both kinds to work on.
const std::vector<TFieldSpec> REGISTER_FIELDS = {
    {"No", zplat::ftInteger, 0, true},
    {"Konu", zplat::ftString, 40},
    {"Tarih", zplat::ftDate},
    {"Notlar", zplat::ftMemo},
};

// A primary index defined with ixPrimary alone reads back with ixUnique added, so this value
// appears in expectations and not in the definitions given.
constexpr TIndexOptions PRIMARY = zplat::ixPrimary | zplat::ixUnique;

class TableStructureTest : public TableTest {
 protected:
  // Adds to whatever definitions Table already holds, so it needs a newly made component. The
  // order of Set.Fields becomes the field numbering that the test checks as i + 1.
  static void Define(TZELTIMTable& Table, const TDefinitionSet& Set) {
    for (const TFieldSpec& f : Set.Fields)
      Table.FieldDefs().Add(f.Name, f.DataType, f.Size, f.Required);
    for (const TIndexSpec& i : Set.Indexes)
      Table.IndexDefs().Add(i.Name, i.Fields, i.Options, i.DescFields, i.Compression);
  }

  // The register table "Gelen" (No, Konu, Adet, Kod) with rows 1 to 6; the model maps each
  // record's RecordID to its values.
  struct TAlterRow {
    int32_t No;
    std::string Konu;
    int32_t Adet;
    std::string Kod;
  };
  // The key is the RecordID and not a field value, so a row can still be matched after its fields
  // are renamed, retyped or dropped. Row 3, for example, holds No 3, Adet 6 and Kod "K3".
  std::map<int32_t, TAlterRow> MakeAlterTable() {
    auto table = NewTable();
    table->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    table->FieldDefs().Add("Konu", zplat::ftString, 30);
    table->FieldDefs().Add("Adet", zplat::ftSmallint);
    table->FieldDefs().Add("Kod", zplat::ftString, 10);
    table->IndexDefs().Add("", "No", zplat::ixPrimary);
    table->CreateTable();
    std::map<int32_t, TAlterRow> model;
    table->Open();
    for (int32_t no = 1; no <= 6; ++no) {
      const TAlterRow row{no, KonuOf(no), no * 2, "K" + std::to_string(no)};
      table->Append();
      table->FieldByName("No")->SetAsInteger(row.No);
      table->FieldByName("Konu")->SetAsString(row.Konu);
      table->FieldByName("Adet")->SetAsInteger(row.Adet);
      table->FieldByName("Kod")->SetAsString(row.Kod);
      table->Post();
      // Read after Post, while the cursor is still on the record just stored.
      model[table->RecordID()] = row;
    }
    return model;
  }
};

// Each set passes through three components: maker creates the table, table reads the definitions
// and restructures with them, and again reads the result. No component is checked against
// definitions it was given by the program.
TEST_F(TableStructureTest, CreatedDefinitionsReadBack) {
  // Three types come back as another one: ftWideString as ftString, ftFmtMemo as ftMemo and
  // ftTypedBinary as ftBlob. The others must return unchanged.
  std::vector<TFieldSpec> allTypes = {
      {"No", zplat::ftAutoInc},
      {"Ad", zplat::ftString, 25, true},
      {"Genis", zplat::ftWideString, 12, false, zplat::ftString},
      {"Sabit", zplat::ftFixedChar, 5},
      {"Kimlik", zplat::ftGuid, 38},
      {"Kucuk", zplat::ftSmallint},
      {"Isaretsiz", zplat::ftWord},
      {"Buyuk", zplat::ftLargeint},
      {"Oran", zplat::ftFloat},
      {"Tutar", zplat::ftCurrency},
      {"Ondalik", zplat::ftBCD, 2},
      {"Evet", zplat::ftBoolean},
      {"Gun", zplat::ftDate},
      {"Saat", zplat::ftTime},
      {"An", zplat::ftDateTime},
      {"Bayt", zplat::ftBytes, 8},
      {"Degisken", zplat::ftVarBytes, 10},
      {"Metin", zplat::ftMemo},
      {"Bicimli", zplat::ftFmtMemo, 0, false, zplat::ftMemo},
      {"Veri", zplat::ftBlob},
      {"Resim", zplat::ftGraphic},
      {"Turlu", zplat::ftTypedBinary, 0, false, zplat::ftBlob},
  };
  // The index expectations differ from the input by rule. A table without indexes gets a primary
  // one on RecordID, and the primary index reads back first wherever it was defined. Descending
  // order shows in both places: "ByTarih" names only DescFields and gains ixDescending, while
  // "Ters" gives only ixDescending and gains DescFields "Konu".
  const std::vector<TDefinitionSet> sets = {
      {"every field type, no index", allTypes, {}, {}, {{"", "RecordID", PRIMARY}}},
      {"primary index not first",
       REGISTER_FIELDS,
       {{"ByKonu", "Konu", zplat::ixCaseInsensitive}, {"", "No", zplat::ixPrimary}},
       {},
       {{"", "No", PRIMARY}, {"ByKonu", "Konu", zplat::ixCaseInsensitive}}},
      {"descending, unique and case-insensitive indexes, full-text fields",
       REGISTER_FIELDS,
       {{"", "No", zplat::ixPrimary, {}, TIndexCompression::icDuplicateByte},
        {"ByTarih", "Tarih;Konu", zplat::ixCaseInsensitive, "Tarih"},
        {"Ters",
         "Konu",
         zplat::TIndexOptions(zplat::ixDescending | zplat::ixUnique),
         {},
         TIndexCompression::icFull}},
       "Konu;Notlar",
       {{"", "No", PRIMARY, {}, TIndexCompression::icDuplicateByte},
        {"ByTarih", "Tarih;Konu",
         zplat::TIndexOptions(zplat::ixCaseInsensitive | zplat::ixDescending), "Tarih"},
        {"Ters", "Konu", zplat::TIndexOptions(zplat::ixDescending | zplat::ixUnique), "Konu",
         TIndexCompression::icFull}}},
      {"two primary indexes",
       REGISTER_FIELDS,
       {{"ByKonu", "Konu", 0}, {"", "No", zplat::ixPrimary}, {"Ikinci", "Konu", zplat::ixPrimary}},
       {},
       {},
       "Only one primary index allowed per table"},
  };
  for (const TDefinitionSet& set : sets) {
    SCOPED_TRACE(set.Title);
    // Every set creates the same table, and creation over an existing one is refused, so the
    // previous round's files must go first. In the first round there are none, which remove()
    // reports by returning false, not by throwing.
    std::filesystem::remove(FilePath("Gelen.dat"));
    std::filesystem::remove(FilePath("Gelen.idx"));
    std::filesystem::remove(FilePath("Gelen.blb"));
    {
      auto maker = NewTable();
      maker->SetName("Gelen");
      Define(*maker, set);
      const std::string error = test::DatabaseErrorOf(
          [&] { maker->CreateTable(0, 1, 0, false, {}, {}, 4096, 512, -1, set.TextIndexFields); });
      EXPECT_EQ(error, set.Error);
      // Checked before the branch on Error, so the flags must be zero after a refused creation as
      // well as a successful one.
      EXPECT_EQ(maker->DBFlags(), 0);
      if (!set.Error.empty()) {
        EXPECT_FALSE(maker->Exists());
        continue;
      }
    }

    auto table = NewTable();
    table->FieldDefs().Update();
    // Must stop the test on a mismatch: the loop indexes set.Fields by the table's count and would
    // run past its end if more fields came back.
    ASSERT_EQ(table->FieldDefs().Count(), int(set.Fields.size()));
    for (int i = 0; i < table->FieldDefs().Count(); ++i) {
      const TFieldSpec& want = set.Fields[size_t(i)];
      const TZELTIMFieldDef* got = table->FieldDefs().Items(i);
      SCOPED_TRACE(want.Name);
      EXPECT_EQ(got->FieldNo(), i + 1);
      EXPECT_EQ(got->Name(), want.Name);
      // For "Genis", given as ftWideString with size 12, this expects ftString, and the next check
      // still expects 12.
      EXPECT_EQ(got->DataType(), want.ReadType == zplat::ftUnknown ? want.DataType : want.ReadType);
      EXPECT_EQ(got->Size(), want.ReadSize < 0 ? want.Size : want.ReadSize);
      EXPECT_EQ(got->Required(), want.Required);
    }
    table->IndexDefs().Update();
    ASSERT_EQ(table->IndexDefs().Count(), int(set.ReadIndexes.size()));
    for (int i = 0; i < table->IndexDefs().Count(); ++i) {
      const TIndexSpec& want = set.ReadIndexes[size_t(i)];
      const TZELTIMIndexDef* got = table->IndexDefs().Items(i);
      SCOPED_TRACE(want.Name);
      EXPECT_EQ(got->Name(), want.Name);
      EXPECT_EQ(got->Fields(), want.Fields);
      EXPECT_EQ(got->Options(), want.Options);
      EXPECT_EQ(got->DescFields(), want.DescFields);
      EXPECT_EQ(got->Compression(), want.Compression);
    }
    EXPECT_EQ(table->TextIndexFields(), set.TextIndexFields);
    // Read from the engine, not set by the program.
    EXPECT_FALSE(table->StoreDefs());
    EXPECT_EQ(table->DBFlags(), 0);

    // The definitions read back restructure the table into itself.
    table->AlterTable(0, 1, 0, false, {}, {}, 4096, 512, -1, set.TextIndexFields);
    // A new component, so the comparison is between what is stored after AlterTable and what table
    // read before it.
    auto again = NewTable();
    again->FieldDefs().Update();
    again->IndexDefs().Update();
    ASSERT_EQ(again->FieldDefs().Count(), table->FieldDefs().Count());
    for (int i = 0; i < again->FieldDefs().Count(); ++i) {
      EXPECT_EQ(again->FieldDefs().Items(i)->Name(), table->FieldDefs().Items(i)->Name());
      EXPECT_EQ(again->FieldDefs().Items(i)->DataType(), table->FieldDefs().Items(i)->DataType());
    }
    ASSERT_EQ(again->IndexDefs().Count(), table->IndexDefs().Count());
    for (int i = 0; i < again->IndexDefs().Count(); ++i) {
      EXPECT_EQ(again->IndexDefs().Items(i)->Name(), table->IndexDefs().Items(i)->Name());
      EXPECT_EQ(again->IndexDefs().Items(i)->Fields(), table->IndexDefs().Items(i)->Fields());
      EXPECT_EQ(again->IndexDefs().Items(i)->Options(), table->IndexDefs().Items(i)->Options());
    }
    EXPECT_EQ(again->TextIndexFields(), set.TextIndexFields);
  }
}

TEST_F(TableStructureTest, CreationParametersAndLimits) {
  {
    auto table = NewTable();
    DefineGelen(*table);
    zplat::TStringList stopWords;
    stopWords.Add("ve");
    stopWords.Add("ile");
    table->CreateTable(1055, 3, 7, false, {}, "Gelen evrak", 8192, 1024, 100, "Konu", &stopWords,
                       " -", "_");
    // True here because the program supplied the definitions; after a mere Update() the flag stays
    // false.
    EXPECT_TRUE(table->StoreDefs());
  }
  // The properties down to the include characters are read with the table closed; two are then
  // read with it open, to cover both states.
  auto table = NewTable();
  EXPECT_EQ(table->UserMajorVersion(), 3);
  EXPECT_EQ(table->UserMinorVersion(), 7);
  EXPECT_EQ(table->Description(), "Gelen evrak");
  EXPECT_EQ(table->IndexPageSize(), 8192);
  EXPECT_EQ(table->BlobBlockSize(), 1024);
  EXPECT_EQ(table->LastAutoIncValue(), 100);
  EXPECT_EQ(table->LocaleID(), 1055);
  EXPECT_FALSE(table->Encrypted());
  const zplat::TStringList& words = table->TextIndexStopWords();
  EXPECT_EQ(words.Count(), 2);
  // Comparing addresses shows that repeated calls return the same list object, so a reference kept
  // by the caller is not replaced by the next call.
  EXPECT_EQ(&words, &table->TextIndexStopWords());
  EXPECT_EQ(table->TextIndexSpaceChars(), " -");
  EXPECT_EQ(table->TextIndexIncludeChars(), "_");
  table->Open();
  EXPECT_EQ(table->IndexPageSize(), 8192);
  EXPECT_EQ(table->TextIndexFields(), "Konu");
  table->Close();
  EXPECT_EQ(table->DBFlags(), 0);

  // Too many fields or secondary indexes are refused before anything is built.
  auto wide = NewTable("Genis");
  // The inclusive bound makes 1025 fields, F0 to F1024.
  for (int i = 0; i <= 1024; ++i) wide->FieldDefs().Add("F" + std::to_string(i), zplat::ftInteger);
  EXPECT_EQ(test::ErrorCodeOf([&] { wide->CreateTable(); }), ZELTIM_FLDLIMIT);
  auto indexed = NewTable("Dizinli");
  indexed->FieldDefs().Add("A", zplat::ftInteger);
  for (int i = 0; i < 31; ++i) indexed->IndexDefs().Add("I" + std::to_string(i), "A", 0);
  EXPECT_EQ(test::ErrorCodeOf([&] { indexed->CreateTable(); }), ZELTIM_INDEXLIMIT);
  // Turns one of the 31 secondary indexes into the primary, leaving 30. The same 31 definitions
  // are then accepted, so the limit counts secondary indexes only.
  indexed->IndexDefs().Items(0)->SetOptions(zplat::ixPrimary);
  indexed->CreateTable();
  EXPECT_EQ(indexed->DBFlags(), 0);
  EXPECT_FALSE(wide->Exists());
  EXPECT_TRUE(indexed->Exists());

  // Creating over an existing table is the engine's refusal.
  auto again = NewTable();
  DefineGelen(*again);
  EXPECT_EQ(test::ErrorCodeOf([&] { again->CreateTable(); }), ZELTIM_TABLEEXISTS);
  again->Open();
  // With the table open a different check answers: a message about the open dataset, prefixed with
  // the component's name, in place of the ZELTIM_TABLEEXISTS code.
  EXPECT_EQ(test::DatabaseErrorOf([&] { again->CreateTable(); }),
            "Table1: Cannot perform this operation on an open dataset");
}

TEST_F(TableStructureTest, AlterTableKeepsRenamesRetypesDropsAndAdds) {
  std::map<int32_t, TAlterRow> model = MakeAlterTable();
  auto table = NewTable();
  table->FieldDefs().Update();
  TZELTIMFieldDefs& defs = table->FieldDefs();
  ASSERT_EQ(defs.Count(), 4);
  // Definitions read by Update() carry their field numbers, so "Konu" stays field 2 under its new
  // name and its values must turn up in "Baslik".
  defs.Items(1)->SetName("Baslik");
  // Widening from ftSmallint: the Adet values, 2 to 12, all fit, so the change itself costs no
  // data.
  defs.Items(2)->SetDataType(zplat::ftInteger);
  // The last field goes and a new one comes: it must not take over the dropped one's data.
  defs.Delete(3);
  // Same type and size as the dropped "Kod", so values carried over by mistake would fit and show
  // up as "K1" to "K6" in the null check below.
  defs.Add("Yeni", zplat::ftString, 10);
  std::vector<std::pair<TDataLossCause, std::string>> losses;
  table->OnDataLost = [&](zplat::TDataSet*, TDataLossCause Cause, const std::string& Context,
                          bool& Continue, bool&) {
    losses.emplace_back(Cause, Context);
    // Continue arrives as true, so a handler that leaves it alone lets the restructuring go on.
    EXPECT_TRUE(Continue);
  };
  table->AlterTable();
  EXPECT_EQ(table->DBFlags(), 0);
  ASSERT_FALSE(losses.empty());
  EXPECT_EQ(losses.front(), std::make_pair(dlFieldDeletion, std::string("Kod")));

  table->Open();
  EXPECT_EQ(table->FindField("Kod"), nullptr);
  int rows = 0;
  for (table->First(); !table->Eof(); table->Next(), ++rows) {
    // at() throws for an unknown key, so a RecordID changed by the restructuring fails the test.
    const TAlterRow& want = model.at(table->RecordID());
    EXPECT_EQ(table->FieldByName("No")->AsInteger(), want.No);
    EXPECT_EQ(table->FieldByName("Baslik")->AsString(), want.Konu);
    EXPECT_EQ(table->FieldByName("Adet")->DataType(), zplat::ftInteger);
    EXPECT_EQ(table->FieldByName("Adet")->AsInteger(), want.Adet);
    EXPECT_TRUE(table->FieldByName("Yeni")->IsNull()) << table->FieldByName("Yeni")->AsString();
  }
  // The loop checks only the rows it meets; the count catches rows that went missing.
  EXPECT_EQ(rows, int(model.size()));
  table->Close();
  table->FieldDefs().Update();
  ASSERT_EQ(table->FieldDefs().Count(), 4);
  EXPECT_EQ(table->FieldDefs().Items(3)->Name(), "Yeni");
  // "Yeni" ends up with number 4, which "Kod" had, though it took none of its data.
  EXPECT_EQ(table->FieldDefs().Items(3)->FieldNo(), 4);
}

// Covers two ways a restructuring can come to nothing: the handler declines the loss, and an index
// names a field that does not exist.
TEST_F(TableStructureTest, DeclinedLossLeavesTheTableAsItWas) {
  std::map<int32_t, TAlterRow> model = MakeAlterTable();
  auto table = NewTable();
  table->FieldDefs().Update();
  table->FieldDefs().Delete(1);
  int asked = 0;
  table->OnDataLost = [&](zplat::TDataSet*, TDataLossCause, const std::string&, bool& Continue,
                          bool&) {
    ++asked;
    Continue = false;
  };
  table->AlterTable();
  // One refusal is enough: the handler is not asked again, and AlterTable returns without
  // throwing.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(table->DBFlags(), 0);

  // A separate component is used because table's own definitions still lack "Konu".
  auto check = NewTable();
  check->Open();
  ASSERT_NE(check->FindField("Konu"), nullptr);
  int rows = 0;
  for (check->First(); !check->Eof(); check->Next(), ++rows) {
    const TAlterRow& want = model.at(check->RecordID());
    EXPECT_EQ(check->FieldByName("Konu")->AsString(), want.Konu);
    EXPECT_EQ(check->FieldByName("Kod")->AsString(), want.Kod);
  }
  EXPECT_EQ(rows, int(model.size()));
  check->Close();

  // A restructuring that fails leaves the new fields new: no number stays given to them.
  auto failing = NewTable();
  failing->FieldDefs().Update();
  failing->FieldDefs().Add("Ek", zplat::ftString, 10);
  failing->IndexDefs().Update();
  failing->IndexDefs().Add("Yok", "Olmayan", 0);
  EXPECT_EQ(test::DatabaseErrorOf([&] { failing->AlterTable(); }),
            "Table1: Field 'Olmayan' not found");
  // Number 0 marks a definition as not yet stored. A number left behind by the failed attempt
  // would make "Ek" look like an existing field on the next try.
  EXPECT_EQ(failing->FieldDefs().Find("Ek")->FieldNo(), 0);
  EXPECT_EQ(failing->DBFlags(), 0);
}

}  // namespace
}  // namespace zeltim::table_test
