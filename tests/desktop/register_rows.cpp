// Prints the rows of one register of a period folder, one line each in the order of REF_ID:
// "REF_ID|SN|YER|NOSU", then the further fields named (dates as yyyy-mm-dd), NULL as empty.
// The desktop run reads with it what the program stored, through the dataset components
// (shared opens, so the program may still be running).
// With "add N" it instead appends N letters to the register after its highest serial number,
// as a colleague's program would: "Ankara Valiliği Şube <n>.", number "R-<n>", a date and a
// summary each.
// Usage: register_rows <period folder> <Gelen|Giden> [field... | add <N>]
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "platform/rtl/date_time_format.h"

namespace {

int PrintRows(const std::string& Folder, const std::string& Table,
              const std::vector<std::string>& Fields) {
  zeltim::TZELTIMQuery rows;
  rows.SetDatabaseName(Folder);
  std::string names;
  for (const std::string& field : Fields) names += (names.empty() ? "" : ", ") + field;
  rows.SQL().SetText("select " + names + " from " + Table + " order by REF_ID");
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (const std::string& name : Fields) {
      if (!line.empty()) line += '|';
      const zplat::TField* field = rows.FieldByName(name);
      // A date reads the same whatever the format settings.
      line += field->DataType() == zplat::ftDate && !field->IsNull()
                  ? zplat::FormatDateTime("yyyy-mm-dd", field->AsDateTime())
                  : field->AsString();
    }
    std::cout << line << '\n';
  }
  rows.Close();
  return 0;
}

int AddRows(const std::string& Folder, const std::string& Table, int Count) {
  int highest = 0;
  {
    zeltim::TZELTIMQuery serials;
    serials.SetDatabaseName(Folder);
    serials.SQL().SetText("select SN from " + Table);
    serials.Open();
    for (serials.First(); !serials.Eof(); serials.Next())
      highest = std::max(highest, int(serials.FieldByName("SN")->AsFloat()));
    serials.Close();
  }
  for (int n = highest + 1; n <= highest + Count; ++n) {
    const std::string day = std::to_string(10 + n % 18);
    zeltim::TZELTIMQuery insert;
    insert.SetDatabaseName(Folder);
    insert.SQL().SetText("insert into " + Table + " (SN, YER, NOSU, TARIH, OZU) values (" +
                         std::to_string(n) + ", 'Ankara Valiliği Şube " + std::to_string(n) +
                         ".', 'R-" + std::to_string(n) + "', '2026-11-" + day +
                         "', 'Öğrenci işleri çağrısı " + std::to_string(n) + "')");
    insert.ExecSQL();
  }
  return 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  const bool adding = Argc == 5 && std::string(Argv[3]) == "add";
  const int count = adding ? std::atoi(Argv[4]) : 0;
  if (Argc < 3 || (adding && count <= 0) ||
      (std::string(Argv[2]) != "Gelen" && std::string(Argv[2]) != "Giden")) {
    std::cerr << "usage: register_rows <period folder> <Gelen|Giden> [field... | add <N>]\n";
    return 2;
  }
  std::vector<std::string> fields = {"REF_ID", "SN", "YER", "NOSU"};
  fields.insert(fields.end(), Argv + 3, Argv + Argc);
  zeltim::InitializeZELTIMComponents();
  int status = 1;
  try {
    status = adding ? AddRows(Argv[1], Argv[2], count) : PrintRows(Argv[1], Argv[2], fields);
  } catch (const std::exception& Error) {
    std::cerr << "register_rows: " << Error.what() << '\n';
  }
  zeltim::FinalizeZELTIMComponents();
  return status;
}
