// The table's delimited import and export and table streams: a table written out and read
// into an empty copy comes back whole, the engine's progress reaches only the events that are
// assigned, a header line decides the columns by itself, and overlong field lists are refused
// before the engine is asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"
#include "tests/components/table/table_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::table_test {
namespace {

// A row with its date, which the export writes in the caller's format.
struct TDatedRow {
  int32_t No = 0;
  std::string Konu;
  std::string Tarih;

  bool operator==(const TDatedRow&) const = default;
};

class TableImportExportTest : public TableTest {
 protected:
  // "Gelen" with rows 1 to 12, dates on the even ones, and a subject that needs quoting.
  void MakeDatedGelen() {
    MakeGelen(12);
    auto table = NewTable();
    table->Open();
    for (table->First(); !table->Eof(); table->Next()) {
      const int32_t no = table->FieldByName("No")->AsInteger();
      if (no % 2 != 0 && no != 7) continue;
      table->Edit();
      if (no % 2 == 0) table->FieldByName("Tarih")->SetAsDateTime(zplat::EncodeDate(2024, 1, no));
      if (no == 7) table->FieldByName("Konu")->SetAsString("Şube, \"acil\" işler");
      table->Post();
    }
  }

  // A closed, empty table with Gelen's definitions.
  std::unique_ptr<TZELTIMTable> NewCopy(const std::string& Name = "Kopya") {
    auto copy = NewTable(Name);
    DefineGelen(*copy);
    copy->CreateTable();
    return copy;
  }

  static std::vector<TDatedRow> DatedRows(TZELTIMTable& Table) {
    const bool wasOpen = Table.Active();
    Table.Open();
    std::vector<TDatedRow> rows;
    for (Table.First(); !Table.Eof(); Table.Next()) {
      zplat::TField* tarih = Table.FieldByName("Tarih");
      rows.push_back({Table.FieldByName("No")->AsInteger(), Table.FieldByName("Konu")->AsString(),
                      tarih->IsNull() ? std::string() : tarih->AsString()});
    }
    if (!wasOpen) Table.Close();
    return rows;
  }

  void WriteFile(const std::string& Name, const std::string& Text) const {
    std::ofstream(FilePath(Name), std::ios::binary) << Text;
  }
};

// Written out with a header line and read back into an empty copy by that header: the same
// rows, dates and quoted subjects; Python's csv module reads the file the same way.
TEST_F(TableImportExportTest, ExportThenImportGivesTheTableBack) {
  MakeDatedGelen();
  auto gelen = NewTable();
  const std::vector<TDatedRow> expected = DatedRows(*gelen);
  ASSERT_EQ(expected.size(), 12u);

  // Closed, the table exports through a cursor of its own.
  gelen->ExportTable(FilePath("gelen.txt"), ',', true, nullptr, "dd.mm.yyyy", "hh:mm", '.');
  EXPECT_FALSE(gelen->Active());

  if (!test::PythonCommand().empty()) {
    std::string output;
    ASSERT_TRUE(
        test::RunPython("import csv\n"
                        "with open('" +
                            FilePath("gelen.txt") +
                            "', encoding='cp1254', newline='') as f:\n"
                            "    rows = list(csv.reader(f))\n"
                            "print(rows[0])\n"
                            "print(len(rows) - 1)\n"
                            "print([r[1] for r in rows if r[0] == '7'] == "
                            "['Şube, \"acil\" işler'])\n"
                            "print([r[2] for r in rows if r[0] == '4'])\n",
                        output))
        << output;
    EXPECT_EQ(output, "['No', 'Konu', 'Tarih', 'Notlar']\n12\nTrue\n['04.01.2024']\n");
  }

  auto kopya = NewCopy();
  kopya->Open();
  std::vector<uint16_t> percents;
  kopya->OnImportProgress = [&](zplat::TDataSet* Sender, uint16_t PercentDone) {
    EXPECT_EQ(Sender, kopya.get());
    percents.push_back(PercentDone);
  };
  kopya->ImportTable(FilePath("gelen.txt"), ',', true, nullptr, "dd.mm.yyyy", "hh:mm", '.');
  // The open table shows the imported rows without being refreshed.
  EXPECT_EQ(kopya->RecordCount(), 12);
  EXPECT_EQ(DatedRows(*kopya), expected);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
}

// Each kind of report goes to its own event, and only while that event is assigned.
TEST_F(TableImportExportTest, ProgressGoesOnlyToAssignedEvents) {
  MakeGelen(30);
  auto gelen = NewTable();
  gelen->Open();
  std::vector<uint16_t> imports;
  std::vector<uint16_t> exports;
  gelen->OnImportProgress = [&](zplat::TDataSet*, uint16_t PercentDone) {
    imports.push_back(PercentDone);
  };
  gelen->ExportTable(FilePath("a.txt"), ';', false, nullptr, "dd.mm.yyyy", "hh:mm", ',');
  EXPECT_TRUE(imports.empty());

  gelen->OnExportProgress = [&](zplat::TDataSet*, uint16_t PercentDone) {
    exports.push_back(PercentDone);
  };
  gelen->ExportTable(FilePath("b.txt"), ';', false, nullptr, "dd.mm.yyyy", "hh:mm", ',');
  EXPECT_TRUE(imports.empty());
  ASSERT_FALSE(exports.empty());
  EXPECT_EQ(exports.back(), 100);

  // Saving and loading streams report through their own two events.
  std::vector<uint16_t> saves;
  std::vector<uint16_t> loads;
  gelen->OnSaveToStreamProgress = [&](zplat::TDataSet*, uint16_t PercentDone) {
    saves.push_back(PercentDone);
  };
  zplat::TMemoryStream stream;
  gelen->SaveToStream(stream);
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back(), 100);
  auto kopya = NewCopy();
  kopya->LoadFromStream(stream);
  EXPECT_TRUE(loads.empty());
  auto third = NewCopy("Ucuncu");
  third->OnLoadFromStreamProgress = [&](zplat::TDataSet*, uint16_t PercentDone) {
    loads.push_back(PercentDone);
  };
  third->LoadFromStream(stream);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.back(), 100);
  EXPECT_EQ(exports.back(), 100);
  EXPECT_TRUE(imports.empty());
}

// A stream saved from the open table (old contents of the stream dropped) and loaded into an
// open, empty copy: the copy shows the same rows at once; a damaged stream changes nothing.
TEST_F(TableImportExportTest, SaveThenLoadGivesTheTableBack) {
  MakeDatedGelen();
  auto gelen = NewTable();
  gelen->Open();
  gelen->Next();
  zplat::TMemoryStream stream;
  const std::string junk(100000, 'x');
  stream.WriteBuffer(junk.data(), int64_t(junk.size()));
  gelen->SaveToStream(stream);
  const int64_t saved = stream.Size();
  EXPECT_LT(saved, int64_t(junk.size()));
  // The table stays on its record.
  EXPECT_EQ(gelen->FieldByName("No")->AsInteger(), 2);

  auto kopya = NewCopy();
  kopya->Open();
  EXPECT_EQ(kopya->RecordCount(), 0);
  kopya->LoadFromStream(stream);
  EXPECT_EQ(kopya->RecordCount(), 12);
  EXPECT_FALSE(kopya->Eof());
  EXPECT_EQ(DatedRows(*kopya), DatedRows(*gelen));

  // A damaged stream fails in the engine, and the table is as it was.
  zplat::TMemoryStream damaged;
  damaged.WriteBuffer(stream.Memory(), saved / 2);
  EXPECT_NE(test::ErrorCodeOf([&] { kopya->LoadFromStream(damaged); }), 0);
  EXPECT_EQ(kopya->State(), zplat::TDataSetState::dsBrowse);
}

// Without a header line the names pick the columns (a name the table lacks skips its
// column); with one, the header decides and the list is not handed on.
TEST_F(TableImportExportTest, HeaderOrNamesChooseTheColumns) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool ReadHeaders;
    std::vector<std::string> Names;  // empty: none given
    std::vector<TGelenRow> Expected;
  };
  const std::vector<TCase> cases = {
      {"all fields in order",
       "1,\"Bir\",,\r\n2,\"Iki\",,\r\n",
       false,
       {},
       {{1, "Bir"}, {2, "Iki"}}},
      {"named columns", "\"Bir\",x,1\r\n", false, {"Konu", "Yok", "No"}, {{1, "Bir"}}},
      {"names in another case", "\"Uc\",3\r\n", false, {"konu", "NO"}, {{3, "Uc"}}},
      {"header beats names",
       "\"Konu\",\"No\"\r\n\"Dort\",4\r\n",
       true,
       {"No", "Konu"},
       {{4, "Dort"}}},
      {"header without names", "\"No\",\"Konu\"\r\n5,\"Bes\"\r\n", true, {}, {{5, "Bes"}}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "K" + std::to_string(++n);
    auto table = NewCopy(name);
    WriteFile(name + ".txt", c.Text);
    zplat::TStringList names;
    for (const std::string& field : c.Names) names.Add(field);
    table->ImportTable(FilePath(name + ".txt"), ',', c.ReadHeaders,
                       c.Names.empty() ? nullptr : &names, "dd.mm.yyyy", "hh:mm", '.');
    table->Open();
    EXPECT_EQ(AllRows(*table), c.Expected);
  }
}

// More names than a table may have fields are refused with the engine's field-limit error
// before anything is read or written; a full list of 1,024 is handed on. Failures in the
// engine leave the open table in browse mode with what was appended.
TEST_F(TableImportExportTest, OverlongFieldListsAreRefused) {
  MakeGelen(3);
  auto gelen = NewTable();
  gelen->Open();
  WriteFile("in.txt", "9,\"Dokuz\"\r\n");
  zplat::TStringList names;
  names.Add("No");
  names.Add("Konu");
  while (names.Count() < 1025) names.Add("Yok" + std::to_string(names.Count()));

  EXPECT_EQ(test::ErrorCodeOf(
                [&] { gelen->ImportTable(FilePath("in.txt"), ',', false, &names, "", "", '.'); }),
            ZELTIM_FLDLIMIT);
  EXPECT_EQ(test::ErrorCodeOf(
                [&] { gelen->ExportTable(FilePath("out.txt"), ',', false, &names, "", "", '.'); }),
            ZELTIM_FLDLIMIT);
  EXPECT_FALSE(std::ifstream(FilePath("out.txt")).good());
  EXPECT_EQ(gelen->RecordCount(), 3);

  names.Delete(names.Count() - 1);
  gelen->ImportTable(FilePath("in.txt"), ',', false, &names, "", "", '.');
  EXPECT_EQ(gelen->RecordCount(), 4);
  EXPECT_TRUE(gelen->FindKey({int32_t(9)}));
  EXPECT_EQ(gelen->FieldByName("Konu")->AsString(), "Dokuz");

  // A line that does not read fails the import; the lines before it stay in the table.
  WriteFile("bad.txt", "20,\"Yirmi\"\r\n21,\"Yirmibir\"\r\nx,\"Bozuk\"\r\n");
  EXPECT_NE(test::ErrorCodeOf(
                [&] { gelen->ImportTable(FilePath("bad.txt"), ',', false, nullptr, "", "", '.'); }),
            0);
  EXPECT_EQ(gelen->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(gelen->RecordCount(), 6);
  EXPECT_TRUE(gelen->FindKey({int32_t(21)}));

  // Export names a field the table lacks: the engine's field error.
  zplat::TStringList wrong;
  wrong.Add("Yok");
  EXPECT_NE(test::ErrorCodeOf(
                [&] { gelen->ExportTable(FilePath("out.txt"), ',', false, &wrong, "", "", '.'); }),
            0);
}

}  // namespace
}  // namespace zeltim::table_test
