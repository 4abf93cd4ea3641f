// Index keys: the byte-comparable key form of a field value, the key of a record for an
// index, the 68-byte key of the full-text index, and the comparison of two keys under a
// cursor's current index.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

struct TFieldDefinition;

// A key is zero-filled to KeySize bytes; each key field takes a flag byte (1 with a value, 0
// blank) and its key form of FieldKeySize bytes. A non-unique index appends the record ID in
// the 4-byte integer sort form, which makes its keys distinct.
//
// The full-text key: the flag byte 1, the field number big-endian, the word upper-cased under
// the table's locale (zero-terminated, or filling its 61 bytes), the record ID in the integer
// sort form.
constexpr int32_t TEXT_KEY_FIELD_NUM_AT = 1;
constexpr int32_t TEXT_KEY_WORD_AT = 3;
constexpr int32_t TEXT_KEY_WORD_SIZE = 61;
constexpr int32_t TEXT_KEY_RECORD_ID_AT = 64;
static_assert(TEXT_KEY_RECORD_ID_AT + KEY_RECORD_ID_SIZE == TEXT_INDEX_KEY_SIZE);

// Writes the key form of the native value at Value to KeyPosition + 1 (the caller writes the
// flag byte at KeyPosition): strings as their text (upper-cased under LocaleID for a
// case-insensitive index), integers, dates, times, floats, timestamps and BCD values in their
// sort forms, anything else as its bytes. The key form takes FieldKeySize bytes.
void FieldValueToKey(const TFieldDefinition& FieldDefinition, const uint8_t* Value,
                     uint8_t* KeyPosition, int32_t LocaleID, bool CaseInsensitive);

// The key of the record image RecordBuffer for the index of KeyPath (its key fields, their
// definitions, case-insensitivity and locale), in KeySize bytes at Key. A key field that
// would pass KeySize is left out.
void BuildRecordKey(const TCursorKeyPath& KeyPath, const uint8_t* RecordBuffer, uint8_t* Key);

// The full-text key of one word of field FieldNum in the record with RecordID, in
// TEXT_INDEX_KEY_SIZE bytes at Key. A word longer than 61 characters is cut.
void BuildTextIndexKey(uint16_t FieldNum, std::string_view Word, int32_t RecordID, int32_t LocaleID,
                       uint8_t* Key);

// -1, 0 or 1 as Key1 sorts below, equal to or above Key2 in the index of KeyPath, over the
// first Length bytes; a search passes KeySize - 4 to ignore the record-ID tail of a
// non-unique key. String fields compare under the locale, each key field in its direction,
// a blank field below any value; the full-text index compares field number, word and record
// ID whatever the Length.
int32_t CompareKeys(const TCursorKeyPath& KeyPath, const uint8_t* Key1, const uint8_t* Key2,
                    int32_t Length);

// Whether CompareKeys of the index of KeyPath is the plain order of the key bytes over any
// Length: no key field descends, none is text compared under a locale, and it is not the
// full-text index. A search over many keys asks once and then compares by CompareKeyBytes.
bool KeysCompareAsBytes(const TCursorKeyPath& KeyPath);

// -1, 0 or 1 as the first Length bytes of Key1 sort below, equal to or above those of Key2.
inline int32_t CompareKeyBytes(const uint8_t* Key1, const uint8_t* Key2, int32_t Length) {
  if (Length <= 0) return 0;
  const int result = std::memcmp(Key1, Key2, static_cast<size_t>(Length));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// -1, 0 or 1.
inline int32_t CompareIntegers(int32_t A, int32_t B) { return A < B ? -1 : (A > B ? 1 : 0); }

}  // namespace zeltim
