// Copying a record's values into a new record of another table.
#include "engine/cursor/maintenance/record_copy.h"

#include <vector>

#include "engine/cursor/core/blob_field_read.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

// Works by position: with SourceFields {3, 1}, source field 3 goes to target field 1 and source
// field 1 to target field 2. Each field is first asked only whether it is blank, then read by the
// path that suits its type.
void CopyRecordValues(TDataCursor& Source, uint8_t* SourceRecord, bool SourcePhysical,
                      std::span<const uint16_t> SourceFields, TDataCursor& Target,
                      uint8_t* TargetRecord) {
  // Shared by all fields to reuse its storage; it is zeroed again before each read, so no bytes of
  // an earlier value remain.
  std::vector<uint8_t> value;
  for (size_t i = 0; i < SourceFields.size(); ++i) {
    const auto targetField = static_cast<uint16_t>(i + 1);
    const uint16_t sourceField = SourceFields[i];
    const TFieldDefinition* definition = SourcePhysical
                                             ? Source.GetPhysicalFieldDefinitionByPos(sourceField)
                                             : Source.GetFieldDefinition(sourceField);
    bool blank = true;
    if (SourcePhysical) {
      Source.GetPhysicalField(sourceField, SourceRecord, nullptr, blank);
    } else {
      Source.GetField(sourceField, SourceRecord, nullptr, blank);
    }
    if (blank) {
      // A null value pointer stores NULL.
      Target.PutPhysicalField(targetField, TargetRecord, nullptr, false);
      continue;
    }
    // The source's type alone decides here, so the target field at this position must be a BLOB as
    // well.
    if (definition->DataType == dtBlob) {
      const std::vector<uint8_t> bytes =
          ReadBlobValue(Source, sourceField, SourceRecord, SourcePhysical, false);
      TBlobValues blobs(Target);
      int32_t size = 0;
      // The target field is set to NULL before the BLOB is opened on it, so the open starts from a
      // field without a value and not from the source's reference.
      Target.PutPhysicalField(targetField, TargetRecord, nullptr, false);
      blobs.OpenBlob(targetField, TargetRecord, BLOB_OPEN_READ_WRITE, true, false, size);
      blobs.PutBlob(targetField, TargetRecord, 0, bytes.data(), static_cast<int32_t>(bytes.size()),
                    true);
      continue;
    }
    // Room for the largest native value of the field, with a string's terminating zero.
    value.assign(static_cast<size_t>(definition->DataSize) + 16, 0);
    // The same accessor as in the blank check has to be used, since physical and visible field
    // numbers are looked up differently.
    if (SourcePhysical) {
      Source.GetPhysicalField(sourceField, SourceRecord, value.data(), blank);
    } else {
      Source.GetField(sourceField, SourceRecord, value.data(), blank);
    }
    Target.PutPhysicalField(targetField, TargetRecord, value.data(), false);
  }
}

}  // namespace zeltim
