// Prints the rows of one register of a period folder, one line each in the order of REF_ID:
// "REF_ID|SN|YER|NOSU", NULL as empty. The desktop run reads with it what the program stored,
// through the dataset components (shared opens, so the program may still be running).
// Usage: register_rows <period folder> <Gelen|Giden>
#include <exception>
#include <iostream>
#include <string>

#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"

namespace {

int PrintRows(const std::string& Folder, const std::string& Table) {
  zeltim::TZELTIMQuery rows;
  rows.SetDatabaseName(Folder);
  rows.SQL().SetText("select REF_ID, SN, YER, NOSU from " + Table + " order by REF_ID");
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (const char* field : {"REF_ID", "SN", "YER", "NOSU"}) {
      if (!line.empty()) line += '|';
      line += rows.FieldByName(field)->AsString();
    }
    std::cout << line << '\n';
  }
  rows.Close();
  return 0;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3 || (std::string(Argv[2]) != "Gelen" && std::string(Argv[2]) != "Giden")) {
    std::cerr << "usage: register_rows <period folder> <Gelen|Giden>\n";
    return 2;
  }
  zeltim::InitializeZELTIMComponents();
  int status = 1;
  try {
    status = PrintRows(Argv[1], Argv[2]);
  } catch (const std::exception& Error) {
    std::cerr << "register_rows: " << Error.what() << '\n';
  }
  zeltim::FinalizeZELTIMComponents();
  return status;
}
