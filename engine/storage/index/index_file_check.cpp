// The consistency check and the repair of an index file's header and definitions. Both run
// the same checks in the same order; the check raises 8961 at the first finding, the repair
// logs every finding and, unless it only verifies, mends it. Then the leftovers of a killed
// change, which only a repair looks for.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/storage/cache/buffer_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/file_section_guard.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/text/data_type_text.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/date_part_text.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

const std::string FIXED = ", error fixed";
const std::string FIELD_REMOVED = ", error fixed and field removed from index";
const std::string INDEX_REMOVED = ", error fixed and index removed";

std::string WithUnderscore(const std::string& Name) {
  return ("_" + Name).substr(0, INDEX_NAME_CAPACITY);
}

bool SameIndexName(const std::string& A, const std::string& B) {
  return zplat::CompareNoCase(TrimText(A), TrimText(B)) == 0;
}

bool IsTextIndexDefinition(const TIndexDefinition& Definition) {
  return zplat::CompareNoCase(Definition.IndexName, TEXT_INDEX_NAME) == 0 &&
         Definition.KeySize == TEXT_INDEX_KEY_SIZE &&
         Definition.KeyCompressionType == KEY_COMPRESSION_BOTH && Definition.NoKeyStatistics;
}

}  // namespace

void TIndexFile::CheckHeader() { CheckDefinitions(nullptr, true, true); }

bool TIndexFile::RepairHeader(TBufferCursor* DataCursor, bool VerifyOnly) {
  const TRepairLog log = [DataCursor](const std::string& LogMessage) {
    if (DataCursor != nullptr) DataCursor->DoLog(LogMessage);
  };
  return CheckDefinitions(&log, false, VerifyOnly);
}

bool TIndexFile::RepairHeader(const TRepairLog& Log, bool VerifyOnly) {
  return CheckDefinitions(&Log, false, VerifyOnly);
}

bool TIndexFile::CheckDefinitions(const TRepairLog* Log, bool Raise, bool VerifyOnly) {
  const bool mending = !Raise && !VerifyOnly;
  bool clean = true;
  // Reports one finding; true when it is to be mended.
  auto found = [&](const std::string& Message, const std::string& FixedText) {
    clean = false;
    if (Raise) RaiseIndexError(ZELTIM_HEADERCORRUPT);
    if (Log != nullptr && *Log) (*Log)(VerifyOnly ? Message : Message + FixedText);
    return mending;
  };
  // The key fields of one slot: every entry that names no usable field, then the count.
  auto checkKeyFields = [&](TIndexDefinition& Definition, bool TextIndex) {
    const TKeyFieldWalk walk = WalkKeyFields(Definition, *FLayout, TextIndex);
    std::vector<int32_t> removals;
    for (const TKeyFieldFinding& finding : walk.Findings) {
      std::string message;
      if (finding.Fault == TKeyFieldFault::WrongType) {
        const TFieldDefinition& field = *finding.Field;
        message =
            "Invalid field type " +
            DataTypeSQLText(field.DataType, field.SubType, field.DataSize, field.DataDecimals) +
            " in index " + Definition.IndexName;
      } else {
        message = "Invalid field number " + std::to_string(finding.FieldNum) + " in index " +
                  Definition.IndexName;
      }
      if (found(message, FIELD_REMOVED)) removals.push_back(finding.Position);
    }
    // From the last, so the earlier positions stay where they were.
    for (auto position = removals.rbegin(); position != removals.rend(); ++position) {
      RemoveKeyField(Definition, *position);
    }
    return walk;
  };
  auto checkFieldCount = [&](TIndexDefinition& Definition, const TKeyFieldWalk& Walk) {
    if (Raise || Definition.KeyFieldCount == Walk.FieldCount) return;
    if (found("Invalid key field count of " + std::to_string(Definition.KeyFieldCount) +
                  " for index " + Definition.IndexName,
              FIXED)) {
      Definition.KeyFieldCount = static_cast<uint8_t>(Walk.FieldCount);
    }
  };
  // Page pointers are only reported: the table repair rebuilds the indexes afterwards.
  auto checkPages = [&](size_t Slot) {
    const std::string& name = FIndexDefinitions[Slot].IndexName;
    if (!ValidPageNumber(FHeader.RootPages[Slot])) {
      found("Invalid root page pointer for index " + name, FIXED);
    }
    if (!ValidPageNumber(FHeader.DataRootPages[Slot])) {
      found("Invalid data root page pointer for index " + name, FIXED);
    }
  };

  if (!Raise) {
    for (TIndexDefinition& definition : FIndexDefinitions) definition.RemoveIndex = false;
  }
  // A repair opens the file whatever its version and signature say (the data file's are what
  // the table is known by): bytes damaged there are stamped again, the version below.
  if (!Raise && (FHeader.VersionNum != CURRENT_TABLE_VERSION ||
                 !GetDataEngine()->KnowsFileSignature(FHeader.FileSignature))) {
    if (found("Invalid version or signature in index header", FIXED)) {
      FHeader.FileSignature = GetDataEngine()->SignatureDigest();
    }
  }
  // The count the definitions showed is already in use (index_file.cpp); mending writes it.
  if (FDamagedIndexCount &&
      found("Invalid index count of " + std::to_string(*FDamagedIndexCount), FIXED)) {
    FDamagedIndexCount.reset();
  }
  if (!ValidPageNumber(FHeader.NextFreePage)) found("Invalid free index page pointer", FIXED);

  const int32_t pageRoom = BufferSize() / 3;
  const uint8_t indexCount = std::min<uint8_t>(FHeader.IndexCount, MAX_SECONDARY_INDEXES);
  for (uint8_t slot = 0; slot <= indexCount; ++slot) {
    TIndexDefinition& definition = FIndexDefinitions[slot];
    if (slot > PRIMARY_INDEX_POS) {
      std::string& name = definition.IndexName;
      if (name.empty() || !IsIdentStartChar(name[0])) {
        if (found("Invalid index name for index " + name, FIXED)) name = WithUnderscore(name);
      }
      const size_t length = Raise ? name.size() : TrimText(name).size();
      if (length > INDEX_NAME_CAPACITY) {
        if (found("Invalid index name (too long) for index " + name, FIXED)) {
          name = name.substr(0, INDEX_NAME_CAPACITY);
        }
      }
      const auto takenBefore = [&](const std::string& Name) {
        for (uint8_t other = 1; other < slot; ++other) {
          if (SameIndexName(FIndexDefinitions[other].IndexName, Name)) return true;
        }
        return false;
      };
      if (takenBefore(name) && found("Duplicate index name for index " + name, FIXED)) {
        // One underscore is not always enough: blank names all become "_", the second "__",
        // and the third would then take the second's. The name is unique once no earlier
        // slot has it, or as unique as 60 characters allow.
        for (std::string next = WithUnderscore(name); next != name && takenBefore(name);
             next = WithUnderscore(name)) {
          name = next;
        }
      }
    } else if (!definition.IndexName.empty() || !definition.KeyUnique ||
               definition.KeyFields[0] == 0) {
      if (found("Invalid primary index definition", FIXED)) {
        if (definition.KeyFields[0] == 0) {
          definition = MakeAutoPrimaryIndex();
        } else {
          definition.IndexName.clear();
          definition.KeyUnique = true;
        }
      }
    }
    if (Raise && (definition.KeyFieldCount < 1 || definition.KeyFieldCount > MAX_KEY_FIELDS)) {
      found({}, {});
    }

    const TKeyFieldWalk walk = checkKeyFields(definition, false);
    const int32_t sum = walk.KeySize;
    if (sum == 0 || sum > MAX_KEY_SIZE || sum > pageRoom) {
      if (found("Invalid key size of " + std::to_string(sum) + " for index " + definition.IndexName,
                INDEX_REMOVED)) {
        definition.RemoveIndex = true;
      }
    } else if (!Raise) {
      const int32_t expected = sum + (definition.KeyUnique ? 0 : KEY_RECORD_ID_SIZE);
      if (definition.KeySize != expected &&
          found("Invalid key size of " + std::to_string(definition.KeySize) + " for index " +
                    definition.IndexName,
                FIXED)) {
        definition.KeySize = static_cast<uint16_t>(expected);
      }
    }
    checkFieldCount(definition, walk);
    // No page of a known kind has another; the index is rebuilt after any finding anyway.
    if (definition.KeyCompressionType > KEY_COMPRESSION_BOTH &&
        found("Invalid key compression type of " + std::to_string(definition.KeyCompressionType) +
                  " for index " + definition.IndexName,
              FIXED)) {
      definition.KeyCompressionType = KEY_COMPRESSION_NONE;
    }
    checkPages(slot);
  }

  TIndexDefinition& text = FIndexDefinitions[TEXT_INDEX_POS];
  if (Raise && text.KeyFieldCount > MAX_KEY_FIELDS) found({}, {});
  if (!IsTextIndexDefinition(text)) {
    if (found("Invalid index definition for index " + text.IndexName, FIXED)) {
      text.IndexName = TEXT_INDEX_NAME;
      text.KeySize = TEXT_INDEX_KEY_SIZE;
      text.KeyCompressionType = KEY_COMPRESSION_BOTH;
      text.NoKeyStatistics = true;
    }
  }
  const TKeyFieldWalk textWalk = checkKeyFields(text, true);
  checkFieldCount(text, textWalk);
  checkPages(TEXT_INDEX_POS);

  if (mending) {
    for (int32_t slot = indexCount; slot >= 0; --slot) {
      if (FIndexDefinitions[slot].RemoveIndex) DeleteIndex(static_cast<uint8_t>(slot), true);
    }
    FHeader.VersionNum = CURRENT_TABLE_VERSION;
    SetDirty();
    FIndexesAreDirty = true;
  }
  return clean;
}

bool TIndexFile::RepairLeftovers(const TRepairLog& Log, bool VerifyOnly) {
  bool clean = true;
  const auto report = [&](const std::string& Message) {
    clean = false;
    if (Log) Log(VerifyOnly ? Message : Message + FIXED);
    return !VerifyOnly;
  };
  const int64_t end = FileSize();
  if (GetSize() > end && report("Index file holds data past its last index page")) {
    TFileSectionGuard section(*this);
    Seek(end, 0);
    // A write of no bytes ends the file where it stands.
    Write(nullptr, 0);
  }
  for (size_t slot = PRIMARY_INDEX_POS + 1; slot < TEXT_INDEX_POS; ++slot) {
    if ((FLeftoverSlots & (uint32_t{1} << slot)) == 0) continue;
    if (report("Unused index definition slot " + std::to_string(slot) + " is not empty")) {
      FLeftoverSlots &= ~(uint32_t{1} << slot);
      // Unused slots are written as zeros.
      FIndexesAreDirty = true;
    }
  }
  return clean;
}

}  // namespace zeltim
