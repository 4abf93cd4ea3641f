/*
 * Builds index keys from records or words, and orders them. A record key is laid out field by
 * field as a flag byte and a key form, and the comparison walks the same layout with the same
 * field sizes, so a change to one side has to be made in the other. The values' sort forms let
 * most fields compare as raw bytes; strings under a locale and the full-text word need a locale
 * comparison instead. The byte-order test tells a search when it can skip the field walk, and must
 * follow every special case the comparison gains.
 */
#include "engine/storage/index/index_keys.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/sort_keys.h"
#include "platform/win/locale_case.h"
#include "platform/win/locale_compare.h"

namespace zeltim {

namespace {

// Upper-cases the text at Text in place up to its terminator, but never past Count bytes.
void UpperKeyText(int32_t LocaleID, uint8_t* Text, size_t Count) {
  const zplat::TCaseTables* tables = zplat::LocaleCaseTables(LocaleID);
  // Without case tables for the locale the text keeps its case.
  if (tables == nullptr) return;
  for (size_t i = 0; i < Count && Text[i] != 0; ++i) Text[i] = tables->Upper[Text[i]];
}

// Compares two key texts of at most Count characters each, neither needing a terminator.
int32_t CompareKeyText(int32_t LocaleID, const uint8_t* Text1, const uint8_t* Text2, size_t Count) {
  if (Count == 0) return 0;  // a Length of 0 would compare the whole texts
  const auto* a = reinterpret_cast<const char*>(Text1);
  const auto* b = reinterpret_cast<const char*>(Text2);
  int32_t result = zplat::CompareLocaleText(LocaleID, a, b, Count, false);
  // A locale the engine cannot serve compares in byte order rather than failing.
  if (result == -2) result = zplat::CompareLocaleText(0, a, b, Count, false);
  return result;
}

// Key bytes of a key field besides its flag byte; 0 for a field the key has no definition of.
int32_t KeyFormSize(const TFieldDefinition* Field, uint16_t FieldNum) {
  // The definition decides when there is one. The record ID and record hash can also be sized from
  // their numbers alone, as 4 and 16 bytes.
  if (Field != nullptr) return FieldKeySize(*Field);
  if (FieldNum == RECORD_ID_FIELD_NUM) return RECORD_ID_KEY_BYTES - 1;
  if (FieldNum == RECORD_HASH_FIELD_NUM) return RECORD_HASH_KEY_BYTES - 1;
  return 0;
}

// The order of Count bytes of a key field, turned for a descending one: memcmp compares
// unsigned bytes as CompareBytes does, but many at a time.
int32_t CompareFieldBytes(const uint8_t* Key1, const uint8_t* Key2, size_t Count, bool Descending) {
  const int result = std::memcmp(Key1, Key2, Count);
  if (result == 0) return 0;
  // The inequality flips the sign for a descending field: Key1 below Key2 gives true != true,
  // which is false, so the result is 1.
  return (result < 0) != Descending ? -1 : 1;
}

int32_t CompareTextIndexKeys(int32_t LocaleID, const uint8_t* Key1, const uint8_t* Key2) {
  // The first three bytes, flag and big-endian field number, group the keys by field before the
  // words are compared. The record ID decides between equal words.
  int32_t result = CompareBytes(Key1, Key2, TEXT_KEY_WORD_AT, false);
  if (result == 0) {
    result = CompareKeyText(LocaleID, Key1 + TEXT_KEY_WORD_AT, Key2 + TEXT_KEY_WORD_AT,
                            TEXT_KEY_WORD_SIZE);
  }
  if (result == 0) {
    result = CompareBytes(Key1 + TEXT_KEY_RECORD_ID_AT, Key2 + TEXT_KEY_RECORD_ID_AT,
                          KEY_RECORD_ID_SIZE, false);
  }
  return result;
}

}  // namespace

void FieldValueToKey(const TFieldDefinition& FieldDefinition, const uint8_t* Value,
                     uint8_t* KeyPosition, int32_t LocaleID, bool CaseInsensitive) {
  uint8_t* target = KeyPosition + 1;
  switch (FieldDefinition.DataType) {
    case dtString: {
      const size_t room = FieldKeySize(FieldDefinition);
      // A string that fills its room has no terminator, so the scan is bounded by the room.
      const size_t length = strnlen(reinterpret_cast<const char*>(Value), room);
      std::memcpy(target, Value, length);
      // Just one zero is written; the bytes after it keep what the caller had there.
      // BuildRecordKey clears the key beforehand, so equal strings also give equal bytes, which a
      // byte comparison relies on.
      if (length < room) target[length] = 0;
      if (CaseInsensitive) UpperKeyText(LocaleID, target, length);
      break;
    }
    case dtDate:
    case dtInteger:
    case dtTime:
      IntegerToSortKey(GetNativeValue<int32_t>(Value), target);
      break;
    case dtBoolean:
    case dtWord:
      WordToSortKey(GetNativeValue<uint16_t>(Value), target);
      break;
    case dtSmallInt:
      SmallIntToSortKey(GetNativeValue<int16_t>(Value), target);
      break;
    case dtFloat:
    case dtTimestamp:
      FloatToSortKey(GetNativeValue<double>(Value), target);
      break;
    case dtBCD: {
      TNativeBCD bcd;
      std::memcpy(&bcd, Value, sizeof(bcd));
      // A malformed value keys as 0, so that its record keeps one stable key that can be
      // found and removed again.
      TCurrency amount = 0;
      if (!TryNativeBCDToCurrency(bcd, amount)) amount = 0;
      CurrencyToSortKey(amount, target);
      break;
    }
    case dtLargeInt:
      LargeIntToSortKey(GetNativeValue<int64_t>(Value), target);
      break;
    default:
      // Copies DataSize bytes while the callers advance by FieldKeySize, so for the types that
      // land here DataSize must not be the larger.
      std::memcpy(target, Value, FieldDefinition.DataSize);
      break;
  }
}

void BuildRecordKey(const TCursorKeyPath& KeyPath, const uint8_t* RecordBuffer, uint8_t* Key) {
  const int32_t keySize = KeyPath.FKeySize;
  // Zero-filling also makes the blank fields: their flag and key form are skipped below and stay
  // 0, so two blanks compare equal.
  std::memset(Key, 0, static_cast<size_t>(keySize));
  const int32_t tail = KeyPath.FKeyUnique ? 0 : KEY_RECORD_ID_SIZE;
  const int32_t room = keySize - tail;
  const int32_t fields = std::min<int32_t>(KeyPath.FKeyFieldCount, MAX_KEY_FIELDS);
  int32_t offset = 0;
  for (int32_t i = 0; i < fields; ++i) {
    const TFieldDefinition* field = KeyPath.FKeyFieldDefinitions[i];
    if (field == nullptr) break;
    const int32_t bytes = FieldKeySize(*field) + 1;
    // Stops at the first field that does not fit instead of trying shorter ones after it. In a
    // non-unique key of 30 bytes the room is 26: fields taking 21 and 5 bytes fill it, and a third
    // is left out along with those behind it.
    if (offset + bytes > room) break;
    if (FieldHasValue(RecordBuffer, *field)) {
      Key[offset] = FIELD_HAS_VALUE;
      FieldValueToKey(*field, FieldValue(RecordBuffer, *field), Key + offset, KeyPath.FLocaleID,
                      KeyPath.FKeyCaseInsensitive);
    }
    offset += bytes;
  }
  if (tail > 0 && keySize >= tail) {
    // The record ID sits in the last 4 bytes whatever the fields used, so a search can leave it
    // out by shortening the length.
    IntegerToSortKey(GetRecordID(RecordBuffer), Key + keySize - tail);
  }
}

void BuildTextIndexKey(uint16_t FieldNum, std::string_view Word, int32_t RecordID, int32_t LocaleID,
                       uint8_t* Key) {
  std::memset(Key, 0, TEXT_INDEX_KEY_SIZE);
  Key[0] = FIELD_HAS_VALUE;
  // The high byte goes first so that byte order is number order: field 255 gives 0, 255 and sorts
  // below field 256 with 1, 0.
  Key[TEXT_KEY_FIELD_NUM_AT] = static_cast<uint8_t>(FieldNum >> 8);
  Key[TEXT_KEY_FIELD_NUM_AT + 1] = static_cast<uint8_t>(FieldNum);
  const size_t length = std::min(Word.size(), static_cast<size_t>(TEXT_KEY_WORD_SIZE));
  std::memcpy(Key + TEXT_KEY_WORD_AT, Word.data(), length);
  UpperKeyText(LocaleID, Key + TEXT_KEY_WORD_AT, length);
  IntegerToSortKey(RecordID, Key + TEXT_KEY_RECORD_ID_AT);
}

int32_t CompareKeys(const TCursorKeyPath& KeyPath, const uint8_t* Key1, const uint8_t* Key2,
                    int32_t Length) {
  const int32_t locale = KeyPath.FLocaleID;
  if (KeyPath.FIndexPos == TEXT_INDEX_POS) return CompareTextIndexKeys(locale, Key1, Key2);

  const int32_t fields = std::min<int32_t>(KeyPath.FKeyFieldCount, MAX_KEY_FIELDS);
  int32_t offset = 0;
  for (int32_t i = 0; i < fields && offset < Length; ++i) {
    const TFieldDefinition* field = KeyPath.FKeyFieldDefinitions[i];
    const int32_t size = KeyFormSize(field, KeyPath.FKeyFields[i]);
    // A field of unknown size makes the later offsets unknown too, so the rest of the key is
    // compared as plain bytes after the loop.
    if (size == 0) break;
    const bool descending = KeyPath.FKeyDescendingFields[i];
    int32_t result = 0;
    if (locale != 0 && field != nullptr && field->DataType == dtString) {
      // The flag is compared apart from the text, in the field's direction. A blank therefore
      // comes first in an ascending field and last in a descending one.
      result = CompareFieldBytes(Key1 + offset, Key2 + offset, 1, descending);
      if (result != 0) return result;
      // The loop condition keeps this at 0 or more. It is 0 when Length ends right after the flag
      // byte, and the texts then count as equal.
      const int32_t count = std::min(size, Length - offset - 1);
      result =
          CompareKeyText(locale, Key1 + offset + 1, Key2 + offset + 1, static_cast<size_t>(count));
      if (result != 0) return descending ? -result : result;
      offset += count + 1;
    } else {
      const int32_t count = std::min(size + 1, Length - offset);
      result =
          CompareFieldBytes(Key1 + offset, Key2 + offset, static_cast<size_t>(count), descending);
      if (result != 0) return result;
      offset += count;
    }
  }
  // What is left after the fields, such as the record-ID tail, compares ascending even when the
  // fields descend. With one descending 5-byte field and a Length of 9, bytes 5 to 8 are compared
  // here.
  if (offset < Length) {
    return CompareFieldBytes(Key1 + offset, Key2 + offset, static_cast<size_t>(Length - offset),
                             false);
  }
  return 0;
}

bool KeysCompareAsBytes(const TCursorKeyPath& KeyPath) {
  if (KeyPath.FIndexPos == TEXT_INDEX_POS) return false;
  const int32_t fields = std::min<int32_t>(KeyPath.FKeyFieldCount, MAX_KEY_FIELDS);
  for (int32_t i = 0; i < fields; ++i) {
    if (KeyPath.FKeyDescendingFields[i]) return false;
    const TFieldDefinition* field = KeyPath.FKeyFieldDefinitions[i];
    // With locale 0 CompareKeys sends strings through its byte branch, so they do not rule out
    // byte order.
    if (KeyPath.FLocaleID != 0 && field != nullptr && field->DataType == dtString) return false;
  }
  return true;
}

}  // namespace zeltim
