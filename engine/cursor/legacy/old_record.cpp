/*
 * Rewrites one old record as a current record image, field by field. Each field is read at its old
 * offset and written at its new one, and its type and the table version decide whether the bytes
 * are copied or converted. Both buffers belong to the caller and must not overlap.
 */
#include "engine/cursor/legacy/old_record.h"

#include <cstring>

#include "engine/cursor/legacy/old_formats.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

// With blocks of 1024 bytes, offset 512 gives block 1 and 1536 gives block 2, while 1000 is off a
// boundary and gives 0. The test of BlockSize also prevents a division by zero.
int32_t OldBlobOffsetToBlock(int64_t Offset, int32_t BlockSize) {
  if (Offset == 0 || BlockSize <= 0 || Offset < OLD_BLOB_FIRST_BLOCK_AT) return 0;
  if ((Offset - OLD_BLOB_FIRST_BLOCK_AT) % BlockSize != 0) return 0;
  return static_cast<int32_t>((Offset - OLD_BLOB_FIRST_BLOCK_AT) / BlockSize + 1);
}

void ConvertOldRecord(const TOldRecordLayout& Layout, const uint8_t* Old, int32_t RecordNumber,
                      uint8_t* New) {
  // Conversion relies on this clearing: a blank DECIMAL, for one, gets only its flag byte written.
  std::memset(New, 0, Layout.NewRecordLength);
  std::memcpy(New, Old, OLD_RECORD_HEADER_SIZE);
  int32_t blobIndex = 0;
  for (const TOldFieldDefinition& field : Layout.Fields) {
    const TFieldDefinition& d = field.Definition;
    const uint8_t* from = Old + field.OldOffset;
    uint8_t* to = New + d.Offset;
    // Tested before the other types and for every version, because the old value starts right at
    // the field's offset with no flag to copy.
    if (d.DataType == dtInteger && d.SubType == stAutoInc) {
      to[0] = FIELD_HAS_VALUE;
      std::memcpy(to + 1, from, d.DataSize);
    } else if (d.DataType == dtBlob && Layout.Version < FIRST_CURRENT_RECORD_VERSION) {
      ++blobIndex;
      to[0] = from[0];
      const int32_t block =
          OldBlobOffsetToBlock(GetNativeValue<int32_t>(from + 1), Layout.OldBlobBlockSize);
      PutNativeValue<int32_t>(to + 1, block);
      int32_t signature = 0;
      if (Layout.Version < FIRST_BLOB_SIGNATURE_VERSION) {
        // The signatures the old format never kept: distinct for every reference, in record
        // order, so that the repair can hand them to the first blocks.
        signature = static_cast<int32_t>(static_cast<uint32_t>(RecordNumber - 1) *
                                             uint32_t{Layout.BlobFieldCount} +
                                         static_cast<uint32_t>(blobIndex));
      } else {
        signature = GetNativeValue<int32_t>(from + 5);
      }
      PutNativeValue<int32_t>(to + 5, signature);
    } else if (d.DataType == dtBCD && Layout.Version < FIRST_CURRENT_RECORD_VERSION) {
      to[0] = from[0];
      if (from[0] != FIELD_BLANK) {
        TNativeBCD bcd{};
        CurrencyToNativeBCD(d.DataDecimals, bcd,
                            DecodeScaledNumber(GetNativeValue<int64_t>(from + 1)));
        static_assert(sizeof(bcd) == 34);
        std::memcpy(to + 1, &bcd, sizeof(bcd));
      }
    } else {
      if (d.DataType == dtBlob) ++blobIndex;
      std::memcpy(to, from, size_t{d.DataSize} + 1);
    }
  }
}

}  // namespace zeltim
