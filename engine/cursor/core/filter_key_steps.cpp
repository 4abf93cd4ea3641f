// Key bytes in the order of the cursor's current index: the field type and direction of each
// key byte, the lowest and highest keys, filling a key's tail, and stepping a key one place
// up or down in key order, which turns strict comparisons into key bounds.
#include <algorithm>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Where one key field lies: its flag byte, its key form's size, type and direction.
struct TKeyFieldSpan {
  int32_t Start = 0;
  int32_t Size = 0;  // key form, without the flag byte
  uint8_t DataType = 0;
  bool Descending = false;
};

int32_t KeyFormBytes(const TCursorKeyPath& Path, int32_t Index) {
  const TFieldDefinition* field = Path.FKeyFieldDefinitions[static_cast<size_t>(Index)];
  if (field != nullptr) return FieldKeySize(*field);
  const uint16_t number = Path.FKeyFields[static_cast<size_t>(Index)];
  if (number == RECORD_ID_FIELD_NUM) return RECORD_ID_KEY_BYTES - 1;
  if (number == RECORD_HASH_FIELD_NUM) return RECORD_HASH_KEY_BYTES - 1;
  return 0;
}

// The key fields that lie wholly inside the key (before a non-unique key's record-ID tail).
template <typename TVisit>
void ForEachKeyField(const TCursorKeyPath& Path, TVisit&& Visit) {
  const int32_t room = Path.FKeySize - (Path.FKeyUnique ? 0 : KEY_RECORD_ID_SIZE);
  const int32_t fields = std::min<int32_t>(Path.FKeyFieldCount, MAX_KEY_FIELDS);
  int32_t offset = 0;
  for (int32_t i = 0; i < fields; ++i) {
    const int32_t size = KeyFormBytes(Path, i);
    if (size == 0 || offset + size + 1 > room) return;
    const TFieldDefinition* field = Path.FKeyFieldDefinitions[static_cast<size_t>(i)];
    TKeyFieldSpan span{offset, size, field != nullptr ? field->DataType : uint8_t(dtInteger),
                       Path.FKeyDescendingFields[static_cast<size_t>(i)]};
    if (!Visit(span)) return;
    offset += size + 1;
  }
}

// The end of the key fields: bytes from here on are the record-ID tail or padding.
int32_t KeyFieldsEnd(const TCursorKeyPath& Path) {
  int32_t end = 0;
  ForEachKeyField(Path, [&end](const TKeyFieldSpan& Span) {
    end = Span.Start + Span.Size + 1;
    return true;
  });
  return end;
}

bool IsTextIndex(const TCursorKeyPath& Path) { return Path.FIndexPos == TEXT_INDEX_POS; }

}  // namespace

uint8_t TDataCursor::KeyByteDataType(int32_t Position) const {
  if (IsTextIndex(*this)) {
    if (Position < TEXT_KEY_WORD_AT) return dtWord;
    if (Position < TEXT_KEY_RECORD_ID_AT) return dtString;
    return dtInteger;
  }
  uint8_t type = 0;
  ForEachKeyField(*this, [&](const TKeyFieldSpan& Span) {
    if (Position > Span.Start + Span.Size) return true;
    if (Position >= Span.Start) type = Span.DataType;
    return false;
  });
  return type;
}

bool TDataCursor::KeyByteDescending(int32_t Position) const {
  if (IsTextIndex(*this)) return false;
  bool descending = false;
  ForEachKeyField(*this, [&](const TKeyFieldSpan& Span) {
    if (Position > Span.Start + Span.Size) return true;
    if (Position >= Span.Start) descending = Span.Descending;
    return false;
  });
  return descending;
}

uint8_t TDataCursor::LowestCollationChar() const {
  return FCharMap != nullptr ? static_cast<uint8_t>((*FCharMap)[0]) : 0;
}

uint8_t TDataCursor::HighestCollationChar() const {
  return FCharMap != nullptr ? static_cast<uint8_t>((*FCharMap)[255]) : 0xFF;
}

void TDataCursor::FillKeyTailFrom(uint8_t* Key, int32_t Position, bool High) const {
  const int32_t keySize = FKeySize;
  if (IsTextIndex(*this)) {
    // Field number, then the word, then the record ID; nothing is descending.
    for (int32_t i = std::max(Position, 0); i < keySize; ++i) {
      if (i >= TEXT_KEY_WORD_AT && i < TEXT_KEY_RECORD_ID_AT) {
        Key[i] = High ? HighestCollationChar() : LowestCollationChar();
      } else {
        Key[i] = High ? 0xFF : 0;
      }
    }
    return;
  }
  const uint8_t highestChar = HighestCollationChar();
  ForEachKeyField(*this, [&](const TKeyFieldSpan& Span) {
    const int32_t end = Span.Start + Span.Size + 1;
    if (Position >= end) return true;
    // Bottom and top of the field in key order: a descending field runs from its highest
    // value down to NULL.
    const bool top = High != Span.Descending;
    const bool text = Span.DataType == dtString;
    for (int32_t i = std::max(Position, Span.Start); i < end; ++i) {
      if (i == Span.Start) {
        Key[i] = top ? FIELD_HAS_VALUE : 0;
      } else {
        Key[i] = top ? (text ? highestChar : 0xFF) : 0;
      }
    }
    return true;
  });
  for (int32_t i = std::max(Position, KeyFieldsEnd(*this)); i < keySize; ++i) {
    Key[i] = High ? 0xFF : 0;
  }
}

void TDataCursor::SetLowestKey(uint8_t* Key) const { FillKeyTailFrom(Key, 0, false); }

void TDataCursor::SetHighestKey(uint8_t* Key) const { FillKeyTailFrom(Key, 0, true); }

void TDataCursor::FillKeyTailLow(uint8_t* Key, int32_t Position) const {
  FillKeyTailFrom(Key, Position, false);
}

void TDataCursor::FillKeyTailHigh(uint8_t* Key, int32_t Position) const {
  FillKeyTailFrom(Key, Position, true);
}

uint8_t TDataCursor::NextCollationChar(uint8_t Char) const {
  if (FCharMap == nullptr || FLocaleID == 0) return Char == 0xFF ? Char : uint8_t(Char + 1);
  const TLocaleCharMap& map = *FCharMap;
  int32_t at = 0;
  while (at < 256 && static_cast<uint8_t>(map[static_cast<size_t>(at)]) != Char) ++at;
  // Characters that sort equal to this one are passed over.
  for (int32_t i = at + 1; i < 256; ++i) {
    const char next = map[static_cast<size_t>(i)];
    if (CompareLocaleChar(FLocaleID, next, static_cast<char>(Char)) != 0) {
      return static_cast<uint8_t>(next);
    }
  }
  return Char;
}

uint8_t TDataCursor::PriorCollationChar(uint8_t Char) const {
  if (FCharMap == nullptr || FLocaleID == 0) return Char == 0 ? Char : uint8_t(Char - 1);
  const TLocaleCharMap& map = *FCharMap;
  int32_t at = 255;
  while (at >= 0 && static_cast<uint8_t>(map[static_cast<size_t>(at)]) != Char) --at;
  for (int32_t i = at - 1; i >= 0; --i) {
    const char prior = map[static_cast<size_t>(i)];
    if (CompareLocaleChar(FLocaleID, prior, static_cast<char>(Char)) != 0) {
      return static_cast<uint8_t>(prior);
    }
  }
  return Char;
}

bool TDataCursor::StepKeyByte(uint8_t* Key, int32_t Position, int32_t Length, bool Up) const {
  // Only the key form steps: a carry never runs into the flag byte of the field, since a key
  // of another flag holds NULL, not a neighbouring value.
  int32_t first = 1;
  if (!IsTextIndex(*this)) {
    ForEachKeyField(*this, [&](const TKeyFieldSpan& Span) {
      if (Position > Span.Start + Span.Size) return true;
      first = Span.Start + 1;
      return false;
    });
  }
  const int32_t last = std::min(Position, Length - 1);
  for (int32_t i = last; i >= first; --i) {
    const bool text = KeyByteDataType(i) == dtString;
    // A step up in a descending field is a step down in value.
    const bool valueUp = Up != KeyByteDescending(i);
    const uint8_t top = text ? HighestCollationChar() : 0xFF;
    const uint8_t bottom = text ? LowestCollationChar() : 0;
    const uint8_t limit = valueUp ? top : bottom;
    const bool atLimit =
        text && FLocaleID != 0
            ? CompareLocaleChar(FLocaleID, static_cast<char>(Key[i]), static_cast<char>(limit)) == 0
            : Key[i] == limit;
    if (!atLimit) {
      if (text) {
        Key[i] = valueUp ? NextCollationChar(Key[i]) : PriorCollationChar(Key[i]);
      } else {
        Key[i] = static_cast<uint8_t>(valueUp ? Key[i] + 1 : Key[i] - 1);
      }
      return true;
    }
    // This byte wraps to the other end and the step moves one byte left.
    Key[i] = valueUp ? bottom : top;
  }
  return false;
}

bool TDataCursor::IncrementKey(uint8_t* Key, int32_t Position, int32_t Length) const {
  return StepKeyByte(Key, Position, Length, true);
}

bool TDataCursor::DecrementKey(uint8_t* Key, int32_t Position, int32_t Length) const {
  return StepKeyByte(Key, Position, Length, false);
}

bool TDataCursor::StepKeyTo(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length,
                            uint8_t DataType, bool Above) {
  std::memcpy(Key, ReferenceKey, FKeySize);
  const bool localeText = DataType == dtString && FLocaleID != 0;
  if (!localeText) {
    // Byte order: one step at the last compared byte is the next key of that length.
    return Above ? IncrementKey(Key, Length - 1, Length) : DecrementKey(Key, Length - 1, Length);
  }
  // Under a locale characters may sort equal, and bytes after the text's end do not count:
  // the step starts right after the text and repeats until the order changes. A bound keeps
  // a damaged key from stepping for ever.
  const auto* text = reinterpret_cast<const char*>(ReferenceKey + 1);
  const int32_t position =
      std::min<int32_t>(Length - 1, 1 + static_cast<int32_t>(strnlen(text, size_t(Length - 1))));
  for (int32_t tries = 0; tries < 256 * std::max(Length, 1); ++tries) {
    const bool moved =
        Above ? IncrementKey(Key, position, Length) : DecrementKey(Key, position, Length);
    if (!moved) return false;
    const int32_t order = CompareKeys(*this, Key, ReferenceKey, Length);
    if (Above ? order > 0 : order < 0) return true;
  }
  return false;
}

bool TDataCursor::StepKeyAbove(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length,
                               uint8_t DataType) {
  return StepKeyTo(Key, ReferenceKey, Length, DataType, true);
}

bool TDataCursor::StepKeyBelow(uint8_t* Key, const uint8_t* ReferenceKey, int32_t Length,
                               uint8_t DataType) {
  return StepKeyTo(Key, ReferenceKey, Length, DataType, false);
}

}  // namespace zeltim
