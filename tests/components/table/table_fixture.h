// Set-up of the table component tests: a folder as the database, the register table "Gelen"
// (a numbered primary key, a subject under a case-insensitive index, a date and a memo)
// made through the component and filled through it, and readers of its rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/table/zeltim_table.h"
#include "tests/components/components_fixture.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::table_test {

struct TGelenRow {
  int32_t No = 0;
  std::string Konu;

  bool operator==(const TGelenRow&) const = default;
};

inline std::string KonuOf(int32_t No) {
  static const char* const words[] = {"Tayin", "izin", "Rapor", "Genelge", "Dilekce"};
  return std::string(words[No % 5]) + " " + std::to_string(No);
}

class TableTest : public test::DataFolderTest {
 protected:
  // A closed table component on Name in the test's folder. It bears a component name, as a
  // form's tables do, so that the messages that name it show.
  std::unique_ptr<TZELTIMTable> NewTable(const std::string& Name = "Gelen") {
    auto table = std::make_unique<TZELTIMTable>();
    table->SetName("Table1");
    table->SetDatabaseName(FFolder);
    table->SetTableName(Name);
    return table;
  }

  // The definitions of "Gelen": No, Konu, Tarih, Notlar; the primary index on No and
  // "ByKonu" on Konu ignoring case.
  static void DefineGelen(TZELTIMTable& Table) {
    Table.FieldDefs().Add("No", zplat::ftInteger, 0, true);
    Table.FieldDefs().Add("Konu", zplat::ftString, 30);
    Table.FieldDefs().Add("Tarih", zplat::ftDate);
    Table.FieldDefs().Add("Notlar", zplat::ftMemo);
    Table.IndexDefs().Add("", "No", zplat::ixPrimary);
    Table.IndexDefs().Add("ByKonu", "Konu", zplat::ixCaseInsensitive);
  }

  // "Gelen" made with Rows rows numbered 1 to Rows.
  void MakeGelen(int Rows) {
    auto table = NewTable();
    DefineGelen(*table);
    table->CreateTable();
    AppendRows(*table, 1, Rows);
  }

  static void AppendRows(TZELTIMTable& Table, int32_t From, int32_t To) {
    const bool wasOpen = Table.Active();
    Table.Open();
    for (int32_t no = From; no <= To; ++no) {
      Table.Append();
      Table.FieldByName("No")->SetAsInteger(no);
      Table.FieldByName("Konu")->SetAsString(KonuOf(no));
      Table.Post();
    }
    if (!wasOpen) Table.Close();
  }

  // The rows from the current record on to the end.
  static std::vector<TGelenRow> RowsFromHere(TZELTIMTable& Table) {
    std::vector<TGelenRow> rows;
    for (; !Table.Eof(); Table.Next())
      rows.push_back({Table.FieldByName("No")->AsInteger(), Table.FieldByName("Konu")->AsString()});
    return rows;
  }

  static std::vector<TGelenRow> AllRows(TZELTIMTable& Table) {
    Table.First();
    return RowsFromHere(Table);
  }

  std::string FilePath(const std::string& Name) const { return FFolder + "/" + Name; }
};

}  // namespace zeltim::table_test
