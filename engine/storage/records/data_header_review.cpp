#include "engine/storage/records/data_header_review.h"

#include <string>
#include <vector>

#include "engine/storage/records/data_header.h"
#include "engine/storage/records/default_value_check.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/date_part_text.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

constexpr const char* IN_HEADER = " in table header";
constexpr uint16_t MAX_STRING_LENGTH = 512;
constexpr uint16_t MAX_WIDE_STRING_LENGTH = 256;

std::string CutName(std::string Name) {
  if (Name.size() > FIELD_NAME_CAPACITY) Name.resize(FIELD_NAME_CAPACITY);
  return Name;
}

bool HasDeclaredLength(uint8_t DataType) {
  return DataType == dtString || DataType == dtBytes || DataType == dtVarBytes;
}

// The review works on copies of the header and definitions and mends the copies whatever the
// mode, so that the checks after a problem see what a repair would leave; only a repair
// hands the copies back.
class TReview {
 public:
  TReview(TDataHeaderReview Review, const TRepairLog& Log) : FReview(Review), FLog(Log) {}

  bool Repairing() const { return FReview == TDataHeaderReview::Repair; }
  bool Sound() const { return FSound; }

  void Finding(const std::string& Line, bool CanBeFixed = true) {
    FSound = false;
    LogRepairFinding(FLog, Line, !Repairing(), CanBeFixed);
  }

 private:
  TDataHeaderReview FReview;
  const TRepairLog& FLog;
  bool FSound = true;
};

// Whether a field other than the one at Position has the name, ignoring case.
bool NameIsTaken(const std::vector<TFieldDefinition>& Fields, size_t Position,
                 const std::string& Name) {
  for (size_t j = 0; j < Fields.size(); ++j) {
    if (j != Position && zplat::CompareNoCase(TrimText(Fields[j].FieldName), Name) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool ReviewDataHeader(TDataHeaderReview Review, TDataHeader& Header,
                      std::span<TFieldDefinition* const> Definitions, int64_t& FileSize,
                      const TRepairLog& Log) {
  TReview review(Review, Log);
  TDataHeader header = Header;
  std::vector<TFieldDefinition> fields;
  fields.reserve(Definitions.size());
  for (const TFieldDefinition* definition : Definitions) fields.push_back(*definition);

  uint32_t running = RECORD_HEADER_SIZE;
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDefinition& field = fields[i];
    const auto position = static_cast<uint16_t>(i + 1);
    const std::string number = std::to_string(field.FieldNum);
    // Lines name the field as it stands: mended so far when repairing, as stored otherwise.
    auto name = [&] { return review.Repairing() ? field.FieldName : Definitions[i]->FieldName; };
    CalcFieldDataSize(field);
    CalcFieldDataDecimals(field);

    if (field.FieldName.empty()) {
      review.Finding("Invalid field name (blank) for field # " + number + IN_HEADER);
      field.FieldName = "Repaired_Fld" + number;
    } else {
      if (!IsIdentStartChar(field.FieldName.front())) {
        review.Finding("Invalid field name (first character) for field " + name() + IN_HEADER);
        field.FieldName = CutName("_" + field.FieldName);
      }
      if (field.FieldName.size() > FIELD_NAME_CAPACITY) {
        review.Finding("Invalid field name (too long) for field " + name() + IN_HEADER);
        field.FieldName = CutName(field.FieldName);
      }
    }
    if (NameIsTaken(fields, i, field.FieldName)) {
      review.Finding("Invalid field name (duplicate) for field " + name() + IN_HEADER);
      // The number goes after a "_", so that the new name starts as a name must. Should that
      // name belong to another field too, a counter follows until it is unique: a field
      // checked before this one would otherwise be left with the same name. The counter
      // stands before the old name, so cutting to the name's length keeps it.
      const std::string old = field.FieldName;
      field.FieldName = CutName("_" + number + old);
      for (int attempt = 1; NameIsTaken(fields, i, field.FieldName); ++attempt) {
        field.FieldName = CutName("_" + number + "_" + std::to_string(attempt) + old);
      }
    }

    if (field.DataType == 0) {
      review.Finding("Invalid field data type (Unknown) for field " + name() + IN_HEADER, false);
    }

    if (HasDeclaredLength(field.DataType)) {
      const uint16_t limit =
          field.SubType == stWideChar ? MAX_WIDE_STRING_LENGTH : MAX_STRING_LENGTH;
      if (field.Length > limit || field.Length == 0) {
        review.Finding("Invalid field length for field " + name() + IN_HEADER + " (" +
                           std::to_string(field.Length) + ")",
                       field.Length != 0);
        if (field.Length != 0) field.Length = limit;
        CalcFieldDataSize(field);
      }
    } else if (field.Length != 0) {
      review.Finding("Invalid field length for field " + name() + IN_HEADER);
      field.Length = 0;
      CalcFieldDataSize(field);
    }

    if (!IsValidDefaultValue(field.Default, field.DataType)) {
      review.Finding("Invalid default value for field " + name() + IN_HEADER);
      field.Default.clear();
    }
    if (!IsValidDefaultValue(field.Minimum, field.DataType)) {
      review.Finding("Invalid minimum value for field " + name() + IN_HEADER);
      field.Minimum.clear();
    }
    if (!IsValidDefaultValue(field.Maximum, field.DataType)) {
      review.Finding("Invalid maximum value for field " + name() + IN_HEADER);
      field.Maximum.clear();
    }

    if (field.DataType != dtBCD && field.Decimals != 0) {
      review.Finding("Invalid field decimals for field " + name() + IN_HEADER);
      field.Decimals = 0;
      CalcFieldDataDecimals(field);
    }

    if (field.Offset != running) {
      // An offset past 65,535 cannot be stored; the record is too long for any table then.
      const bool fits = running <= UINT16_MAX;
      review.Finding("Invalid field offset for field " + name() + IN_HEADER, fits);
      if (fits) field.Offset = static_cast<uint16_t>(running);
    }
    running += uint32_t{field.DataSize} + 1;

    if (field.FieldNum != position) {
      review.Finding("Invalid field number for field " + name() + IN_HEADER);
      field.FieldNum = position;
    }
  }

  const uint32_t recordLength = RecordLengthFor(running);
  if (header.RecordLength != recordLength) {
    // A length past the largest record would wrap in the header's 16 bits.
    const bool fits = recordLength <= MAX_RECORD_LENGTH;
    review.Finding("Invalid physical record length in table header", fits);
    if (fits) header.RecordLength = static_cast<uint16_t>(recordLength);
  }

  int64_t size = FileSize;
  const int64_t headerSize = DataHeaderSize(header.FieldCount);
  // With no usable record length the records cannot be counted; that problem is reported
  // above.
  if (header.RecordLength > 0) {
    if (size > headerSize) {
      const int64_t partial = (size - headerSize) % header.RecordLength;
      if (partial != 0) {
        review.Finding("Physical records not aligned on even record size boundaries");
        size -= partial;
      }
    }
    const int64_t records = size > headerSize ? (size - headerSize) / header.RecordLength : 0;
    if (header.NextEndingRecord != records + 1) {
      review.Finding("Physical record count not correct");
      header.NextEndingRecord = static_cast<int32_t>(records + 1);
    }
    if (header.NextFreeRecord < 0 || header.NextFreeRecord > records) {
      review.Finding("Invalid next free record pointer");
      header.NextFreeRecord = 0;
    }
  }

  if (Review != TDataHeaderReview::Check) {
    uint16_t blobFields = 0;
    for (const TFieldDefinition& field : fields) {
      if (field.DataType == dtBlob) ++blobFields;
    }
    if (header.BlobFieldCount != blobFields) {
      review.Finding("Invalid BLOB field count in table header");
      header.BlobFieldCount = blobFields;
    }
  }

  switch (Review) {
    case TDataHeaderReview::Check:
      if (review.Sound()) {
        for (size_t i = 0; i < fields.size(); ++i) {
          Definitions[i]->DataSize = fields[i].DataSize;
          Definitions[i]->DataDecimals = fields[i].DataDecimals;
        }
      }
      break;
    case TDataHeaderReview::Verify:
      break;
    case TDataHeaderReview::Repair:
      header.VersionNum = CURRENT_TABLE_VERSION;
      header.NextFreeRecord = 0;
      header.IsDirty = true;
      Header = header;
      for (size_t i = 0; i < fields.size(); ++i) *Definitions[i] = fields[i];
      FileSize = size;
      break;
  }
  return review.Sound();
}

}  // namespace zeltim
