#include "tests/soak/soak_damage.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_block.h"
#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "tests/soak/soak_rows.h"
#include "tests/soak/soak_run.h"

namespace zeltim::soak {
namespace {

constexpr int CASE_KEPT = 0;
constexpr int CASE_REFUSED = 10;           // the repair raised an engine error
constexpr int CASE_NOT_CLEAN = 11;         // repaired, yet not clean
constexpr int CASE_SECONDS = 120;          // a case still running then hangs
constexpr int32_t CHANGE_ID = 2100000000;  // the row a case appends, above every soak Id
const char* const EXTENSIONS[] = {".dat", ".idx", ".blb"};

using TClock = std::chrono::steady_clock;

std::string ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// A row's values as a line, the memo and the BLOB left out when WithBlobs is false; they are
// written whole, as hexadecimal bytes, so that lines compare them byte for byte.
std::string RowLine(const TStoredRow& Row, bool WithBlobs) {
  std::ostringstream out;
  out << Row.Row.Id << " " << Row.Row.Code << " " << Row.Row.Grp << " " << Row.Row.Seq;
  if (WithBlobs) {
    static const char* const DIGITS = "0123456789abcdef";
    for (const std::string* value : {&Row.Note, &Row.Pic}) {
      out << " ";
      for (const char c : *value) out << DIGITS[uint8_t(c) >> 4] << DIGITS[uint8_t(c) & 15];
    }
  }
  return out.str();
}

// The byte ranges of a chain's blocks in the BLOB file's image, from its first block; empty
// for none, and a range from 0 when the chain does not read whole (every damage touches it).
std::vector<std::pair<size_t, size_t>> ChainBytes(const std::string& Blob, int32_t BlockSize,
                                                  int32_t First) {
  std::vector<std::pair<size_t, size_t>> ranges;
  std::set<int32_t> visited;
  for (int32_t block = First; block > 0;) {
    const size_t at = BLOB_HEADER_SIZE + size_t(block - 1) * size_t(BlockSize);
    if (!visited.insert(block).second || at + BLOCK_HEADER_IMAGE_SIZE > Blob.size()) {
      return {{0, Blob.size()}};
    }
    ranges.emplace_back(at, at + size_t(BlockSize));
    TBlockHeader header;
    DecodeBlockHeader(
        std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE>(
            reinterpret_cast<const uint8_t*>(Blob.data()) + at, BLOCK_HEADER_IMAGE_SIZE),
        header);
    block = header.NextNumber;
  }
  return ranges;
}

// The session a case works in.
struct TCaseSession {
  explicit TCaseSession(const std::string& Folder) {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.SetReadLockRetries(3);
    engine.SetWriteLockRetries(3);
    engine.StartDataSession(Session);
    Session->SetLockRetries(2);
    Directory = Session->OpenDataDirectory("Case", Folder, false, false, true);
  }
  ~TCaseSession() { GetDataEngine()->CloseDataSession(Session); }
  TCaseSession(const TCaseSession&) = delete;
  TCaseSession& operator=(const TCaseSession&) = delete;
  TDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;
};

bool Repair(TDataDirectory& Directory, bool VerifyOnly) {
  TDataCursor cursor(&Directory);
  cursor.SetTableName(SOAK_TABLE);
  cursor.SetExclusive(true);
  return cursor.RepairTable(VerifyOnly, false, false, false, false, false);
}

// Reads and changes the damaged table as a program would; engine errors are its answers.
void UseDamaged(TDataDirectory& Directory) {
  try {
    TDataCursor cursor(&Directory);
    cursor.SetTableName(SOAK_TABLE);
    cursor.OpenCursor(false);
    try {
      ReadAllRows(cursor);
    } catch (const EZELTIMEngineError&) {
    }
    for (uint8_t index : {BY_CODE, BY_GRP}) {
      try {
        cursor.SetIndexPos(index);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(nullptr) == 0) {
        }
      } catch (const EZELTIMEngineError&) {
      }
    }
    TSoakRow row;
    row.Id = CHANGE_ID;
    row.Code = "damage";
    row.NoteLength = 900;
    row.PicLength = 3000;
    std::vector<uint8_t> buffer = MakeRecord(cursor, row);
    cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    const int32_t number = TDataCursor::GetRecordNo(buffer.data());
    cursor.SetCurrentRecord(number);
    if (cursor.GetCurrentRecord(buffer.data(), true) == 0) {
      row.Grp = 3;
      row.NoteLength = 100;
      FillRecord(cursor, buffer, row);
      cursor.ModifyRecord(buffer.data(), true, true, false);
    }
  } catch (const EZELTIMEngineError&) {
  }
}

}  // namespace

int RunDamageCase(const std::string& Folder) {
  TCaseSession session(Folder);
  UseDamaged(*session.Directory);
  try {
    Repair(*session.Directory, true);
    Repair(*session.Directory, false);
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(Folder + "error.txt") << E.what() << "\n";
    return CASE_REFUSED;
  }
  std::vector<TStoredRow> rows;
  std::string indexReport;
  try {
    if (!Repair(*session.Directory, true)) {
      std::ofstream(Folder + "error.txt") << "the repaired table does not verify clean\n";
      return CASE_NOT_CLEAN;
    }
    TDataCursor cursor(session.Directory);
    cursor.SetTableName(SOAK_TABLE);
    cursor.OpenCursor(false);
    rows = ReadAllRows(cursor);
    indexReport = CheckIndexOrder(cursor);
    UseDamaged(*session.Directory);
  } catch (const EZELTIMEngineError& E) {
    std::ofstream(Folder + "error.txt") << "after the repair: " << E.what() << "\n";
    return CASE_NOT_CLEAN;
  }
  if (!indexReport.empty()) {
    std::ofstream(Folder + "error.txt") << "after the repair: " << indexReport << "\n";
    return CASE_NOT_CLEAN;
  }
  std::ofstream out(Folder + "rows.txt");
  for (const TStoredRow& row : rows)
    out << RowLine(row, true) << "\n" << RowLine(row, false) << "\n";
  return CASE_KEPT;
}

void RunDamage(const std::string& Self, const std::string& Source, const std::string& Work,
               double Seconds, TDamageFigures& Figures) {
  // The rows of the sound table, and where each record's image lies in the data file.
  std::vector<TStoredRow> rows;
  int32_t recordSize = 0;
  int32_t blockSize = 0;
  {
    TCaseSession session(Source);
    TDataCursor cursor(session.Directory);
    cursor.SetTableName(SOAK_TABLE);
    cursor.OpenCursor(false);
    rows = ReadAllRows(cursor);
    recordSize = cursor.PhysicalRecordSize();
    blockSize = cursor.DataTable()->BlobBlockSize();
  }
  std::map<std::string, std::string> files;
  for (const char* extension : EXTENSIONS) {
    files[extension] = ReadBytes(Source + SOAK_TABLE + extension);
  }
  const std::string& data = files[".dat"];
  // Each record's image, found by its status, number and record ID (bytes 0 to 8): where
  // records lie one after another, at the place its number gives, else by a search.
  std::vector<size_t> offsets;
  size_t firstRecord = data.size();
  std::optional<size_t> base;
  for (const TStoredRow& row : rows) {
    std::string head(9, '\0');
    for (int i = 0; i < 4; ++i) {
      head[size_t(1 + i)] = char(uint32_t(row.Number) >> (8 * i));
      head[size_t(5 + i)] = char(uint32_t(row.Row.RecordID) >> (8 * i));
    }
    const size_t stride = size_t(row.Number - 1) * size_t(recordSize);
    size_t at = base && *base + stride + head.size() <= data.size() &&
                        data.compare(*base + stride, head.size(), head) == 0
                    ? *base + stride
                    : data.find(head);
    if (at != std::string::npos && !base && at >= stride) base = at - stride;
    offsets.push_back(at == std::string::npos ? 0 : at);
    firstRecord = std::min(firstRecord, at == std::string::npos ? data.size() : at);
  }
  // Where each row's memo and BLOB lie in the BLOB file.
  std::vector<std::vector<std::pair<size_t, size_t>>> chains;
  for (const TStoredRow& row : rows) {
    chains.push_back(ChainBytes(files[".blb"], blockSize, row.NoteBlock));
    for (const auto& range : ChainBytes(files[".blb"], blockSize, row.PicBlock))
      chains.back().push_back(range);
  }

  std::mt19937 random(4242);
  const auto end = TClock::now() + std::chrono::microseconds(int64_t(Seconds * 1e6));
  for (int32_t number = 0; number == 0 || TClock::now() < end; ++number) {
    const std::string folder = Work + "case" + std::to_string(number) + "/";
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> damaged = files;
    const std::string extension = EXTENSIONS[random() % 3];
    std::string& file = damaged[extension];
    std::vector<size_t> flips;
    size_t cut = std::string::npos;
    if (file.empty()) continue;
    if (random() % 4 == 0) {
      cut = random() % file.size();
      file.resize(cut);
    } else {
      for (uint32_t i = 0, count = 1 + random() % 8; i < count; ++i) {
        flips.push_back(random() % file.size());
        file[flips.back()] = char(file[flips.back()] ^ (1 + random() % 255));
      }
    }
    for (const auto& [name, bytes] : damaged) WriteBytes(folder + SOAK_TABLE + name, bytes);

    ++Figures.Cases;
    const pid_t child = StartSelf(Self, {"--damage", folder});
    int status = 0;
    const auto deadline = TClock::now() + std::chrono::seconds(CASE_SECONDS);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (TClock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string what =
        "damage case " + std::to_string(number) + " (" + extension +
        (cut != std::string::npos ? " cut at " + std::to_string(cut)
                                  : " " + std::to_string(flips.size()) + " bytes flipped") +
        ")";
    const int code = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    // The data file's header (with the field and index definitions) is all there is to know
    // the table by: a repair may refuse it.
    bool header = extension == ".dat" && cut != std::string::npos && cut < firstRecord;
    for (size_t flip : flips) header = header || (extension == ".dat" && flip < firstRecord);
    if (code == CASE_REFUSED && header) {
      ++Figures.HeaderRefused;
    } else if (code != CASE_KEPT) {
      ++Figures.Faults;
      std::cerr << "soak: " << what << " ended with " << code << ": "
                << ReadBytes(folder + "error.txt") << "\n";
    } else {
      // Rows the damage did not touch must be there with their values. Damage in the index
      // file touches no row; in the BLOB file, only the memos and BLOBs whose chains it hit;
      // in the data file, the records whose bytes it hit, and every record when it hit the
      // file's header.
      std::set<std::string> kept;
      std::istringstream lines(ReadBytes(folder + "rows.txt"));
      for (std::string line; std::getline(lines, line);) kept.insert(line);
      int64_t lost = 0;
      for (size_t i = 0; i < rows.size(); ++i) {
        bool hit = false;
        if (extension == ".dat") {
          const size_t from = offsets[i], to = offsets[i] + size_t(recordSize);
          hit = from == 0 || (cut != std::string::npos && cut < to);
          for (size_t flip : flips) hit = hit || (flip >= from && flip < to) || flip < firstRecord;
        }
        bool chainHit = false;
        if (extension == ".blb") {
          for (const auto& [from, to] : chains[i]) {
            chainHit = chainHit || (cut != std::string::npos && cut < to);
            for (size_t flip : flips) chainHit = chainHit || (flip >= from && flip < to);
          }
        }
        if (!hit && !kept.count(RowLine(rows[i], !chainHit))) {
          if (++lost <= 3)
            std::cerr << "soak: " << what << " lost " << RowLine(rows[i], true) << "\n";
        }
      }
      Figures.RowsLost += lost;
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace zeltim::soak
