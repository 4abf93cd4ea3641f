// Feeds hostile bytes as a table's three files to the table repair: a verification, a
// repair and a verification again. Opening may refuse the files with a documented error; a
// repair that ran must end, and the table must then verify clean, but for the auto-increment
// value or record identifier at its limit that a record may hold. Input: the data file's and the
// index file's sizes (32-bit little-endian each), the data file, the index file, then the rest as
// the BLOB file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t SIZE_BYTES = 4;

TDataDirectory& ScratchDirectory() {
  static TDataDirectory* directory = [] {
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    return session->OpenDataDirectory("fuzz", zeltim::fuzz::ScratchFolder(), false, false, true);
  }();
  return *directory;
}

uint32_t ReadSize(const uint8_t* Data) {
  return static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
         static_cast<uint32_t>(Data[2]) << 16 | static_cast<uint32_t>(Data[3]) << 24;
}

// The errors with which an opening refuses files that are no sound table, and those a run
// may meet in what it cannot mend (a damaged field definition keeps the record layout unknown).
const std::initializer_list<uint16_t> REFUSALS = {
    ZELTIM_HEADERCORRUPT,   ZELTIM_FILECORRUPT, ZELTIM_MEMOCORRUPT,  ZELTIM_INDEXCORRUPT,
    ZELTIM_READERR,         ZELTIM_OLDVERSION,  ZELTIM_BADSIGNATURE, ZELTIM_NOTSUFFTABLERIGHTS,
    ZELTIM_CANNOTLOADLDDRV, ZELTIM_RECTOOBIG,   ZELTIM_FLDLIMIT,     ZELTIM_BLOBLIMIT,
    ZELTIM_INDEXLIMIT,      ZELTIM_OSENOENT};

// A record may hold the largest auto-increment value or the largest record identifier: the
// table then has no next one, which verification reports and no repair can change without
// changing the record.
const std::string AUTO_INC_AT_LIMIT = "Invalid next available auto-increment value of 2147483647";
const std::string RECORD_ID_AT_LIMIT = "Invalid next available record ID of 2147483647";

// The findings of a run: its log lines, the first and the last of which frame them.
struct TFindings {
  std::vector<std::string> Lines;
  bool OnlyCountersAtLimit() const {
    return Lines.size() >= 3 &&
           std::all_of(Lines.begin() + 1, Lines.end() - 1, [](const auto& Line) {
             return Line == AUTO_INC_AT_LIMIT || Line == RECORD_ID_AT_LIMIT;
           });
  }
};

bool Run(TDataDirectory& Directory, bool VerifyOnly, bool& Result, TFindings* Findings = nullptr) {
  TDataCursor cursor(&Directory);
  cursor.SetTableName("t");
  cursor.SetExclusive(true);
  if (Findings != nullptr) {
    cursor.SetLogCallback(Findings, [](void* Client, const std::string& Line) {
      static_cast<TFindings*>(Client)->Lines.push_back(Line);
    });
  }
  const uint16_t code = ExpectEngineErrors("RepairTable", REFUSALS, [&] {
    Result = cursor.RepairTable(VerifyOnly, false, true, true, false, false);
  });
  Require(!cursor.IsOpen() && !cursor.Repairing(), "a run left the cursor open");
  return code == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2 * SIZE_BYTES) return 0;
  zeltim::fuzz::PrepareEngine();
  TDataDirectory& directory = ScratchDirectory();
  size_t rest = Size - 2 * SIZE_BYTES;
  const size_t dataSize = std::min<size_t>(ReadSize(Data), rest);
  rest -= dataSize;
  const size_t indexSize = std::min<size_t>(ReadSize(Data + SIZE_BYTES), rest);
  rest -= indexSize;
  const uint8_t* bytes = Data + 2 * SIZE_BYTES;
  const std::string& folder = zeltim::fuzz::ScratchFolder();
  zeltim::fuzz::WriteWholeFile(folder + "t.dat", bytes, dataSize);
  zeltim::fuzz::WriteWholeFile(folder + "t.idx", bytes + dataSize, indexSize);
  zeltim::fuzz::WriteWholeFile(folder + "t.blb", bytes + dataSize + indexSize, rest);

  bool result = false;
  if (!Run(directory, true, result)) return 0;
  const bool repaired = Run(directory, false, result);
  if (!repaired) return 0;
  bool clean = false;
  TFindings findings;
  Require(Run(directory, true, clean, &findings), "a repaired table could not be verified");
  Require(clean || findings.OnlyCountersAtLimit(), "a repaired table did not verify clean");
  return 0;
}
