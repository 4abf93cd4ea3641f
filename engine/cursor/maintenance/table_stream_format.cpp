/*
 * Writes and reads the byte stream that carries a table: a header with signature, version and
 * field definitions, then for each record a record header and its field entries. The writer
 * gathers small pieces in a staging buffer and appends them to the output, which Finish hands
 * over. The reader walks a span, checks each piece against what is left and throws a
 * TStreamFaultError, whose fault StreamFaultMessage turns into text. Numbers are stored low byte
 * first, and the version decides the width of field sizes and whether records carry hashes, so the
 * caller passes the header's version on to ReadRecordHeader.
 */
#include "engine/cursor/maintenance/table_stream_format.h"

#include <cstring>
#include <limits>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// The longest declared lengths: wide strings take two bytes a character plus the terminator.
constexpr uint16_t MAX_STRING_DATA_SIZE = 513;
constexpr uint16_t MAX_BYTES_DATA_SIZE = 512;

}  // namespace

// The switch has no default, so a compiler can warn when a new fault lacks its text; a value
// outside the enumeration falls through to the empty string.
const char* StreamFaultMessage(TStreamFault Fault) {
  switch (Fault) {
    case TStreamFault::Signature:
      return "Invalid signature in stream data";
    case TStreamFault::Version:
      return "Invalid engine version number in stream data";
    case TStreamFault::FieldCount:
      return "Invalid field count in stream data";
    case TStreamFault::FieldDefinitions:
      return "Invalid field definitions in stream data";
    case TStreamFault::NullByte:
      return "Invalid NULL byte in stream data";
    case TStreamFault::DataValue:
      return "Invalid data value in stream data";
    case TStreamFault::BlobSize:
      return "Invalid BLOB field size in stream data";
    case TStreamFault::BlobDataValue:
      return "Invalid BLOB data value in stream data";
  }
  return "";
}

// Strings and byte fields have a declared length and are checked against a range; other types must
// have exactly their fixed size.
bool StreamFieldSizeSuitsType(uint8_t DataType, uint16_t DataSize) {
  switch (DataType) {
    case dtString:
      return DataSize >= 2 && DataSize <= MAX_STRING_DATA_SIZE;
    case dtBytes:
    case dtVarBytes:
      return DataSize >= 1 && DataSize <= MAX_BYTES_DATA_SIZE;
    default: {
      const uint16_t fixed = FixedDataSize(DataType);
      // The test for zero refuses a type without a fixed size even when the stream declares size
      // 0, which the comparison alone would accept.
      return fixed != 0 && DataSize == fixed;
    }
  }
}

// ---- Writer ----

TStreamWriter::TStreamWriter() : FStaging(STREAM_STAGING_SIZE) {}

// Keeps output and staged bytes together within 2147483647. Since each addition passes here first,
// the subtraction can't wrap, whereas adding Count to the used size could: with 2147483640 bytes
// used, 7 more fit and 8 raise the error.
void TStreamWriter::CheckRoom(size_t Count) const {
  const size_t limit = std::numeric_limits<int32_t>::max();
  const size_t used = FOutput.size() + FStaged;
  if (Count > limit - used) RaiseEngineError(ZELTIM_OSENOMEM);
}

void TStreamWriter::Flush() {
  FOutput.insert(FOutput.end(), FStaging.begin(), FStaging.begin() + FStaged);
  FStaged = 0;
}

// Puts bytes behind those already staged, emptying the buffer first when they don't fit.
void TStreamWriter::Stage(const void* Data, size_t Count) {
  CheckRoom(Count);
  if (FStaged + Count > STREAM_STAGING_SIZE) Flush();
  // A piece larger than the buffer goes straight to the output. The line above has then flushed
  // already, so the order of the bytes is kept.
  if (Count > STREAM_STAGING_SIZE) {
    const auto* bytes = static_cast<const uint8_t*>(Data);
    FOutput.insert(FOutput.end(), bytes, bytes + Count);
    return;
  }
  // memcpy must not be given a null pointer even for zero bytes, as the data of an empty value may
  // be.
  if (Count > 0) std::memcpy(FStaging.data() + FStaged, Data, Count);
  FStaged += Count;
}

void TStreamWriter::PutU8(uint8_t Value) { Stage(&Value, 1); }

void TStreamWriter::PutU16(uint16_t Value) {
  // Shifts fix the byte order whatever the machine's own: 0x1234 is written as 34 12.
  const uint8_t bytes[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Stage(bytes, sizeof bytes);
}

void TStreamWriter::PutI32(int32_t Value) {
  // The unsigned copy keeps the bit pattern of negative numbers: -2 becomes FE FF FF FF.
  const auto v = static_cast<uint32_t>(Value);
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  Stage(bytes, sizeof bytes);
}

void TStreamWriter::PutI64(int64_t Value) {
  const auto v = static_cast<uint64_t>(Value);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  Stage(bytes, sizeof bytes);
}

void TStreamWriter::PutDigest(const TMD5Digest& Value) {
  Stage(Value.Bytes.data(), Value.Bytes.size());
}

void TStreamWriter::PutBytes(const void* Data, size_t Count) { Stage(Data, Count); }

void TStreamWriter::PutDirect(const void* Data, size_t Count) {
  CheckRoom(Count);
  // Staged bytes are older than Data and must reach the output before it.
  Flush();
  const auto* bytes = static_cast<const uint8_t*>(Data);
  FOutput.insert(FOutput.end(), bytes, bytes + Count);
}

void TStreamWriter::PutHeader(const TStreamHeader& Header) {
  PutDigest(Header.Signature);
  PutI64(Header.Version);
  PutU16(static_cast<uint16_t>(Header.Fields.size()));
  for (const TStreamField& field : Header.Fields) {
    PutU8(field.DataType);
    // ReadHeader makes the same comparison to choose the width, so the two must change together.
    if (Header.Version < STREAM_WIDE_SIZES_VERSION) {
      PutU8(static_cast<uint8_t>(field.DataSize));
    } else {
      PutU16(field.DataSize);
    }
    PutU8(field.DataDecimals);
    // Names are at most 60 characters; the length byte cannot say more than 255.
    const size_t length = field.Name.size() < 255 ? field.Name.size() : 255;
    // The name follows without a terminator, so this byte must equal the number of bytes written:
    // a name of 300 bytes is cut to 255 in both places.
    PutU8(static_cast<uint8_t>(length));
    PutBytes(field.Name.data(), length);
  }
}

// Writes 4 + 4 + 16 + 1 = 25 bytes, the layout ReadRecordHeader expects from STREAM_HASHES_VERSION
// on.
void TStreamWriter::PutRecordHeader(const TStreamRecordHeader& Header) {
  PutI32(Header.RecordNumber);
  PutI32(Header.RecordID);
  PutDigest(Header.Hash);
  PutU8(Header.Status);
}

std::vector<uint8_t> TStreamWriter::Finish() {
  Flush();
  std::vector<uint8_t> result;
  // The swap hands the bytes over without copying and leaves the writer empty.
  result.swap(FOutput);
  return result;
}

// ---- Reader ----

std::span<const uint8_t> TStreamReader::Take(size_t Count, TStreamFault Fault,
                                             const std::string& Field) {
  // Comparing with the remainder avoids a sum that a huge Count could overflow. The position moves
  // only on success.
  if (Count > Remaining()) throw TStreamFaultError{Fault, Field};
  // The result is a view into the source, not a copy, so it is valid only while the source bytes
  // are.
  const std::span<const uint8_t> result = FSource.subspan(FPosition, Count);
  FPosition += Count;
  return result;
}

uint32_t TStreamReader::TakeU32(TStreamFault Fault, const std::string& Field) {
  const std::span<const uint8_t> b = Take(4, Fault, Field);
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
  // fit after shifting by 24.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Fills Header as it goes, so after a fault it may be partly filled and must not be used.
void TStreamReader::ReadHeader(std::span<const TMD5Digest> Accepted, TStreamHeader& Header) {
  const std::span<const uint8_t> signature = Take(16, TStreamFault::Signature);
  std::memcpy(Header.Signature.Bytes.data(), signature.data(), 16);
  bool known = false;
  // An empty Accepted list refuses every stream.
  for (const TMD5Digest& digest : Accepted) known = known || SameDigest(digest, Header.Signature);
  if (!known) throw TStreamFaultError{TStreamFault::Signature, {}};

  const std::span<const uint8_t> version = Take(8, TStreamFault::Version);
  uint64_t v = 0;
  // Starts at the highest byte, stored last: 01 02 followed by six zero bytes gives 513.
  for (int i = 7; i >= 0; --i) v = v << 8 | version[i];
  Header.Version = static_cast<int64_t>(v);

  const std::span<const uint8_t> count = Take(2, TStreamFault::FieldCount);
  const uint16_t fieldCount = static_cast<uint16_t>(count[0] | count[1] << 8);
  // Checked before the reserve below, so the count read can't ask for more than the limit.
  if (fieldCount > MAX_STREAM_FIELD_COUNT) throw TStreamFaultError{TStreamFault::FieldCount, {}};

  Header.Fields.clear();
  Header.Fields.reserve(fieldCount);
  const bool narrowSizes = Header.Version < STREAM_WIDE_SIZES_VERSION;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    TStreamField field;
    field.DataType = Take(1, TStreamFault::FieldDefinitions)[0];
    const std::span<const uint8_t> size = Take(narrowSizes ? 1 : 2, TStreamFault::FieldDefinitions);
    field.DataSize = narrowSizes ? size[0] : static_cast<uint16_t>(size[0] | size[1] << 8);
    field.DataDecimals = Take(1, TStreamFault::FieldDefinitions)[0];
    const uint8_t nameLength = Take(1, TStreamFault::FieldDefinitions)[0];
    const std::span<const uint8_t> name = Take(nameLength, TStreamFault::FieldDefinitions);
    field.Name.assign(name.begin(), name.end());
    // ReadFieldEntry later takes DataSize bytes as declared, so an unsuitable size is refused
    // here. The name has been read by now and can go into the fault.
    if (!StreamFieldSizeSuitsType(field.DataType, field.DataSize)) {
      throw TStreamFaultError{TStreamFault::FieldDefinitions, field.Name};
    }
    Header.Fields.push_back(std::move(field));
  }
  // Without fields there can be no record data, so such a stream must end with its header.
  if (fieldCount == 0 && !AtEnd()) throw TStreamFaultError{TStreamFault::FieldCount, {}};
}

void TStreamReader::ReadRecordHeader(int64_t Version, TStreamRecordHeader& Header) {
  // A cut record header has no message of its own; its bytes are the record's data.
  Header.RecordNumber = static_cast<int32_t>(TakeU32(TStreamFault::DataValue));
  Header.RecordID = static_cast<int32_t>(TakeU32(TStreamFault::DataValue));
  Header.HasHash = Version >= STREAM_HASHES_VERSION;
  // Cleared so that a header reused for the next record doesn't keep the previous hash.
  Header.Hash = {};
  if (Header.HasHash) {
    const std::span<const uint8_t> hash = Take(16, TStreamFault::DataValue);
    std::memcpy(Header.Hash.Bytes.data(), hash.data(), 16);
  }
  Header.Status = Take(1, TStreamFault::DataValue)[0];
}

// A zero byte marks NULL and ends the entry; any other value means data follows. An empty BLOB
// also gives an empty Value, so callers must look at IsNull to tell them apart.
void TStreamReader::ReadFieldEntry(const TStreamField& Field, bool& IsNull,
                                   std::span<const uint8_t>& Value) {
  IsNull = Take(1, TStreamFault::NullByte, Field.Name)[0] == 0;
  Value = {};
  if (IsNull) return;
  if (Field.DataType == dtBlob) {
    // Compared unsigned with what is left, before anybody allocates for it.
    const uint32_t length = TakeU32(TStreamFault::BlobSize, Field.Name);
    // A length of 10 with 6 bytes left raises BlobDataValue, while a cut length itself raises
    // BlobSize above.
    Value = Take(length, TStreamFault::BlobDataValue, Field.Name);
  } else {
    // The full declared size is taken, however little of it the value uses.
    Value = Take(Field.DataSize, TStreamFault::DataValue, Field.Name);
  }
}

}  // namespace zeltim
