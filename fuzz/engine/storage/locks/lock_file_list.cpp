// Feeds hostile bytes to the reader of a lock file's table list: once as the list a directory
// finds when it opens, once as a list another process rewrote under a directory that already
// knows some tables. Input: the whole lock file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/directory_locks.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

const std::string ADDED_TABLE = "FUZZ_ADDED";

std::vector<std::string> NamesOf(const TDataDirectoryLocks& Locks) {
  std::vector<std::string> names;
  for (const auto& entry : Locks.DataTableLocksList()) {
    Require(entry->TableID() == static_cast<int32_t>(names.size()) + 1, "TableIDs out of order");
    names.push_back(entry->TableName());
  }
  Require(names.size() <= static_cast<size_t>(MAX_TABLE_LIST_COUNT),
          "more names than the list holds");
  return names;
}

// A sound list must survive being extended and read back by another directory.
void OpenFoundList(const std::string& Folder) {
  TDataDirectoryLocks locks(nullptr, Folder, false);
  if (ExpectEngineErrors("Open", {ZELTIM_HEADERCORRUPT}, [&] { locks.Open(); }) != 0) {
    Require(locks.DataTableLocksList().empty(), "a corrupt list left names behind");
    return;
  }
  ExpectEngineErrors("AddDataTable", {ZELTIM_DATABASEFULL},
                     [&] { locks.AddDataTable(ADDED_TABLE); });
  TDataDirectoryLocks again(nullptr, Folder, false);
  ExpectEngineErrors("Open of a list just written", {}, [&] { again.Open(); });
  Require(NamesOf(again) == NamesOf(locks), "a list written does not read back");
}

// Known entries keep their names whatever the file says; a corrupt list changes nothing.
void ReadRewrittenList(const std::string& Folder, const uint8_t* Data, size_t Size) {
  const std::string path = Folder + "zeltim.lck";
  static const uint8_t KNOWN[] = {1,   0,   0,   0,   15, 0,   0,   0,   5,  'a',
                                  'l', 'p', 'h', 'a', 4,  'b', 'e', 't', 'a'};
  zeltim::fuzz::WriteWholeFile(path, KNOWN, sizeof KNOWN);
  TDataDirectoryLocks locks(nullptr, Folder, false);
  ExpectEngineErrors("Open of a sound list", {}, [&] { locks.Open(); });
  const std::vector<std::string> known = NamesOf(locks);
  Require(known == std::vector<std::string>{"alpha", "beta"}, "the sound list read wrong");

  zeltim::fuzz::WriteWholeFile(path, Data, Size);
  const uint16_t code = ExpectEngineErrors("AddDataTable after a rewrite",
                                           {ZELTIM_HEADERCORRUPT, ZELTIM_DATABASEFULL},
                                           [&] { locks.AddDataTable(ADDED_TABLE); });
  const std::vector<std::string> names = NamesOf(locks);
  if (code == ZELTIM_HEADERCORRUPT) {
    Require(names == known, "a corrupt list changed the known names");
  } else {
    Require(names.size() >= known.size() && std::equal(known.begin(), known.end(), names.begin()),
            "a rewritten list renamed known tables");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  const std::string& folder = zeltim::fuzz::ScratchFolder();
  zeltim::fuzz::WriteWholeFile(folder + "zeltim.lck", Data, Size);
  OpenFoundList(folder);
  ReadRewrittenList(folder, Data, Size);
  return 0;
}
