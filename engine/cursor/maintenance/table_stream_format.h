// The byte image of a table stream: a signature digest, a version, the field list and the
// records, written through a 64 KB staging buffer and read back with every length checked
// against the bytes left, since a stream comes from outside the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/crypto/md5.h"

namespace zeltim {

// The version value (version x 10000) streams are written with.
constexpr int64_t STREAM_VERSION = 44000;
// Below this value a field's data size takes one byte instead of two.
constexpr int64_t STREAM_WIDE_SIZES_VERSION = 40200;
// From this value on, record headers carry the record hash.
constexpr int64_t STREAM_HASHES_VERSION = 41800;
constexpr size_t STREAM_STAGING_SIZE = 65536;
constexpr uint16_t MAX_STREAM_FIELD_COUNT = 1024;
// The three kinds of stream: plain appends, appends keeping the record header, and the
// changes of a cached-updates copy.
constexpr uint8_t STREAM_MODE_APPEND = 0;
constexpr uint8_t STREAM_MODE_COPY = 1;
constexpr uint8_t STREAM_MODE_CHANGES = 2;

struct TStreamField {
  uint8_t DataType = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  std::string Name;
};

struct TStreamHeader {
  TMD5Digest Signature;
  int64_t Version = STREAM_VERSION;
  std::vector<TStreamField> Fields;
};

struct TStreamRecordHeader {
  int32_t RecordNumber = 0;
  int32_t RecordID = 0;
  bool HasHash = false;
  TMD5Digest Hash;
  uint8_t Status = 0;
};

// What is wrong with a stream; each has its fixed message.
enum class TStreamFault : uint8_t {
  Signature,
  Version,
  FieldCount,
  FieldDefinitions,
  NullByte,
  DataValue,
  BlobSize,
  BlobDataValue,
};
const char* StreamFaultMessage(TStreamFault Fault);

// Thrown by the reader; the cursor turns it into its load error with the table's names.
struct TStreamFaultError {
  TStreamFault Fault;
  std::string FieldName;
};

// Whether a field of that type may have that data size: the fixed sizes of the fixed types,
// the declared-length limits of strings and byte fields, and a known type code.
bool StreamFieldSizeSuitsType(uint8_t DataType, uint16_t DataSize);

// Builds a stream. Items are staged; the output grows by the staged bytes whenever the next
// item would not fit the staging buffer. A stream that would pass 2,147,483,647 bytes
// raises 11016 before anything is added.
class TStreamWriter {
 public:
  TStreamWriter();
  void PutU8(uint8_t Value);
  void PutU16(uint16_t Value);
  void PutI32(int32_t Value);
  void PutI64(int64_t Value);
  void PutDigest(const TMD5Digest& Value);
  void PutBytes(const void* Data, size_t Count);
  // Flushes the staged bytes and copies Data straight into the output (BLOB contents).
  void PutDirect(const void* Data, size_t Count);
  void PutHeader(const TStreamHeader& Header);
  // The record header of modes 1 and 2, as written at the current version.
  void PutRecordHeader(const TStreamRecordHeader& Header);
  // Bytes written so far, staged ones included.
  int32_t Size() const { return static_cast<int32_t>(FOutput.size() + FStaged); }
  // The whole stream; the writer is empty afterwards.
  std::vector<uint8_t> Finish();

 private:
  void Stage(const void* Data, size_t Count);
  void Flush();
  void CheckRoom(size_t Count) const;

  std::vector<uint8_t> FOutput;
  std::vector<uint8_t> FStaging;
  size_t FStaged = 0;
};

// Reads a stream in place. Every shortage throws TStreamFaultError.
class TStreamReader {
 public:
  explicit TStreamReader(std::span<const uint8_t> Source) : FSource(Source) {}
  // Signature (one of Accepted), version, field count and field definitions. A field count
  // of 0 with bytes left is refused: such records would take no bytes at all.
  void ReadHeader(std::span<const TMD5Digest> Accepted, TStreamHeader& Header);
  void ReadRecordHeader(int64_t Version, TStreamRecordHeader& Header);
  // One field entry. Value is empty for NULL (IsNull set), else the native value of
  // Field.DataSize bytes or a BLOB's contents.
  void ReadFieldEntry(const TStreamField& Field, bool& IsNull, std::span<const uint8_t>& Value);
  bool AtEnd() const { return FPosition >= FSource.size(); }
  size_t Position() const { return FPosition; }
  size_t Remaining() const { return FSource.size() - FPosition; }

 private:
  // Count bytes, or Fault when fewer are left.
  std::span<const uint8_t> Take(size_t Count, TStreamFault Fault, const std::string& Field = {});
  uint32_t TakeU32(TStreamFault Fault, const std::string& Field = {});

  std::span<const uint8_t> FSource;
  size_t FPosition = 0;
};

}  // namespace zeltim
