// The soak's table and its rows: the schema (a unique code, a grouped number, an AUTOINC
// sequence, a memo and a compressed BLOB), rows as values that are written to and read from
// record buffers through a cursor, and their one-line text form for the processes' logs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltim::soak {

inline constexpr const char* SOAK_TABLE = "soak";
// Field numbers.
inline constexpr uint16_t FIELD_ID = 1;
inline constexpr uint16_t FIELD_CODE = 2;
inline constexpr uint16_t FIELD_GRP = 3;
inline constexpr uint16_t FIELD_SEQ = 4;
inline constexpr uint16_t FIELD_NOTE = 5;
inline constexpr uint16_t FIELD_PIC = 6;
inline constexpr uint16_t CODE_LENGTH = 16;
// Index slots: the unique code, the repeating group.
inline constexpr uint8_t BY_CODE = 1;
inline constexpr uint8_t BY_GRP = 2;
inline constexpr int32_t GROUPS = 10;

// One row. Id is the row's identity, unique over the whole run; the memo and the BLOB are
// made from seeds, so that a log line names them in a few numbers. Seq and RecordID are
// given by the table on append (0 while unknown).
struct TSoakRow {
  int32_t Id = 0;
  std::string Code;
  int32_t Grp = 0;
  uint32_t NoteSeed = 0;
  int32_t NoteLength = 0;
  uint32_t PicSeed = 0;
  int32_t PicLength = 0;
  int32_t Seq = 0;
  int32_t RecordID = 0;

  // The fields a change writes (not Seq and RecordID).
  bool SameValues(const TSoakRow& Other) const;
  std::string Text() const;
  static bool FromText(const std::string& Text, TSoakRow& Row);
};

// The values a row's seeds stand for.
std::string NoteText(uint32_t Seed, int32_t Length);
std::string PicBytes(uint32_t Seed, int32_t Length);

// Creates the table in Directory (and closes it again).
void CreateSoakTable(TDataDirectory& Directory);

// A new record buffer holding Row (memo and BLOB open in the cursor).
std::vector<uint8_t> MakeRecord(TDataCursor& Cursor, const TSoakRow& Row);
// Writes Row's values into a record read for an edit.
void FillRecord(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, const TSoakRow& Row);

// A stored row as read back: its values, the memo and the BLOB as they are (not as seeds).
struct TStoredRow {
  TSoakRow Row;
  std::string Note;
  std::string Pic;
  int32_t Number = 0;
  // The first BLOB-file blocks of the memo's and the BLOB's chains as the record names them
  // (0: none).
  int32_t NoteBlock = 0;
  int32_t PicBlock = 0;
  // Whether the memo and the BLOB are the values Row's seeds stand for.
  bool BlobsMatch() const;
};
TStoredRow ReadRow(TDataCursor& Cursor, const uint8_t* Record, int32_t Number);

// Every live record of the open cursor's table, in physical order.
std::vector<TStoredRow> ReadAllRows(TDataCursor& Cursor);

// Each index walked in key order against the live records' keys sorted; empty when every
// index holds exactly one right key per live record in the right order, else what differs.
std::string CheckIndexOrder(TDataCursor& Cursor);

}  // namespace zeltim::soak
