// Feeds hostile bytes as an old table's three files to the upgrade. Every check of the old
// files comes before anything is replaced: a refusal must leave the three files as they were
// and no other file behind; an upgrade that swapped the files in keeps the old ones under the
// upgrade extensions, and a table it completed must verify clean. Input: the data file's and
// the index file's sizes (32-bit little-endian each), the data file, the index file, then the
// rest as the BLOB file. The seeds are old tables of versions 1, 3 (encrypted), 4 and 5 as
// the upgrade tests' independent writer lays them out; the engine cannot make such files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t SIZE_BYTES = 4;

TDataDirectory& ScratchDirectory() {
  static TDataDirectory* directory = [] {
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    // Encrypted inputs with the seeds' password get through to their conversion.
    session->AddPassword("sesame");
    session->SetPrivateDirectory(zeltim::fuzz::ScratchFolder());
    return session->OpenDataDirectory("fuzz", zeltim::fuzz::ScratchFolder(), false, false, true);
  }();
  return *directory;
}

uint32_t ReadSize(const uint8_t* Data) {
  return static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
         static_cast<uint32_t>(Data[2]) << 16 | static_cast<uint32_t>(Data[3]) << 24;
}

std::vector<uint8_t> FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Listing(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The refusals of the old files, and the errors of the repair that ends an upgrade.
const std::initializer_list<uint16_t> ERRORS = {
    ZELTIM_HEADERCORRUPT,   ZELTIM_FILECORRUPT, ZELTIM_MEMOCORRUPT,      ZELTIM_INDEXCORRUPT,
    ZELTIM_READERR,         ZELTIM_OLDVERSION,  ZELTIM_BADSIGNATURE,     ZELTIM_NOTSUFFTABLERIGHTS,
    ZELTIM_CANNOTLOADLDDRV, ZELTIM_RECTOOBIG,   ZELTIM_FLDLIMIT,         ZELTIM_BLOBLIMIT,
    ZELTIM_INDEXLIMIT,      ZELTIM_OSENOENT,    ZELTIM_INVALIDVCHKSTRUCT};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2 * SIZE_BYTES) return 0;
  zeltim::fuzz::PrepareEngine();
  TDataDirectory& directory = ScratchDirectory();
  const std::string& folder = zeltim::fuzz::ScratchFolder();
  for (const std::string& name : Listing(folder)) std::filesystem::remove_all(folder + name);

  size_t rest = Size - 2 * SIZE_BYTES;
  const size_t dataSize = std::min<size_t>(ReadSize(Data), rest);
  rest -= dataSize;
  const size_t indexSize = std::min<size_t>(ReadSize(Data + SIZE_BYTES), rest);
  rest -= indexSize;
  const uint8_t* bytes = Data + 2 * SIZE_BYTES;
  const std::vector<std::vector<uint8_t>> old = {
      {bytes, bytes + dataSize},
      {bytes + dataSize, bytes + dataSize + indexSize},
      {bytes + dataSize + indexSize, bytes + dataSize + indexSize + rest}};
  const std::vector<std::string> extensions = {".dat", ".idx", ".blb"};
  for (size_t i = 0; i < old.size(); ++i) {
    zeltim::fuzz::WriteWholeFile(folder + "t" + extensions[i], old[i].data(), old[i].size());
  }
  const std::vector<std::string> before = Listing(folder);

  TDataCursor cursor(&directory);
  cursor.SetTableName("t");
  cursor.SetExclusive(true);
  bool converted = false;
  const uint16_t code = ExpectEngineErrors("UpgradeTable", ERRORS, [&] {
    try {
      cursor.UpgradeTable(false, false);
    } catch (const zplat::EConvertError&) {
      // A limit or default text that is no number: the documented refusal.
      converted = true;
    }
  });
  Require(!cursor.IsOpen(), "an upgrade left the cursor open");
  const bool swapped = std::filesystem::exists(folder + "t.dup");
  if (code != 0 || converted) {
    // Refused before the swap: nothing changed; after it: the old files kept.
    const std::vector<std::string> kept =
        swapped ? std::vector<std::string>{".dup", ".iup", ".bup"} : extensions;
    for (size_t i = 0; i < old.size(); ++i) {
      if (!swapped || std::filesystem::exists(folder + "t" + kept[i])) {
        Require(FileBytes(folder + "t" + kept[i]) == old[i], "a refused upgrade changed a file");
      }
    }
    if (!swapped) Require(Listing(folder) == before, "a refused upgrade left a file behind");
    return 0;
  }
  if (!swapped) return 0;  // at the current version or above: nothing to do
  bool clean = false;
  ExpectEngineErrors("RepairTable", ERRORS,
                     [&] { clean = cursor.RepairTable(true, false, false, false, false, false); });
  Require(clean, "an upgraded table did not verify clean");
  return 0;
}
