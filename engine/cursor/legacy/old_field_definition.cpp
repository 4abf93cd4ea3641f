/*
 * Decodes one field definition of the older table formats into the current form and works out how
 * many bytes the field takes in an old record. The version picks one of two fixed layouts, which
 * agree up to the decimals and differ after them. Decoding leaves DataSize unset, so it has to be
 * computed before OldFieldStoredSize is asked.
 */
#include "engine/cursor/legacy/old_field_definition.h"

#include <algorithm>

#include "engine/cursor/legacy/old_formats.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

constexpr size_t SMALL_DEFINITION_SIZE = 265;
constexpr size_t LARGE_DEFINITION_SIZE = 768;
// The first version with a character case.
constexpr uint8_t FIRST_CHAR_CASE_VERSION = 4;
// An old DECIMAL value: a flag and a scaled 64-bit number.
constexpr uint32_t OLD_DECIMAL_SIZE = 9;

constexpr size_t FIELD_NUM_AT = 0;
constexpr size_t NAME_AT = 2;
constexpr size_t FIELD_DESCRIPTION_AT = 33;
constexpr size_t DATA_TYPE_AT = 84;
constexpr size_t SUB_TYPE_AT = 85;
constexpr size_t LENGTH_AT = 86;
constexpr size_t DECIMALS_AT = 87;
constexpr size_t NAME_CAPACITY = 30;
// Capacities leave out the length byte: a name of 30 characters fills bytes 2 to 32 and the
// description starts at 33, which with 50 characters ends at 83, just before the data type.
constexpr size_t TEXT_CAPACITY = 50;

// Where the parts after the decimals lie in each size of definition.
struct TOldFieldLayout {
  size_t Offset, Required, CharCase, Minimum, Maximum, Default;
};
// The 0 for the character case is a filler that is not read, since small definitions have none.
constexpr TOldFieldLayout SMALL_FIELD_LAYOUT{88, 90, 0, 92, 143, 194};
constexpr TOldFieldLayout LARGE_FIELD_LAYOUT{90, 92, 93, 94, 145, 196};

// The text of a slot; false when its length byte passes the slot.
bool ReadText(std::span<const uint8_t> Image, size_t At, size_t Capacity, std::string& Text) {
  if (Image[At] > Capacity) return false;
  Text = GetShortString(Image.data() + At, Capacity);
  return true;
}

}  // namespace

size_t OldFieldDefinitionSize(uint8_t Version) {
  return Version >= FIRST_LARGE_VERSION ? LARGE_DEFINITION_SIZE : SMALL_DEFINITION_SIZE;
}

bool DecodeOldFieldDefinition(std::span<const uint8_t> Image, uint8_t Version,
                              TOldFieldDefinition& Field) {
  const bool large = Version >= FIRST_LARGE_VERSION;
  const TOldFieldLayout& layout = large ? LARGE_FIELD_LAYOUT : SMALL_FIELD_LAYOUT;
  // Keeps the fixed offsets below inside Image and the next subtraction from wrapping. A small
  // definition leaves 265 - 194 - 1 = 70 characters for the default; a large one leaves 571, cut
  // to 255.
  if (Image.size() < OldFieldDefinitionSize(Version)) return false;
  // The default runs to the end of the definition; a length byte reaches 255 at most.
  const size_t defaultCapacity = std::min<size_t>(Image.size() - layout.Default - 1, 255);
  Field = TOldFieldDefinition{};
  TFieldDefinition& d = Field.Definition;
  const uint8_t* p = Image.data();
  d.FieldNum = GetNativeValue<uint16_t>(p + FIELD_NUM_AT);
  // A false return from here leaves Field partly filled.
  if (!ReadText(Image, NAME_AT, NAME_CAPACITY, d.FieldName) ||
      !ReadText(Image, FIELD_DESCRIPTION_AT, TEXT_CAPACITY, d.Description) ||
      !ReadText(Image, layout.Minimum, TEXT_CAPACITY, d.Minimum) ||
      !ReadText(Image, layout.Maximum, TEXT_CAPACITY, d.Maximum) ||
      !ReadText(Image, layout.Default, defaultCapacity, d.Default)) {
    return false;
  }
  d.DataType = p[DATA_TYPE_AT];
  d.SubType = p[SUB_TYPE_AT];
  // A BLOB subtype other than memo or graphic becomes a plain BLOB instead of failing the decode.
  if (d.DataType == dtBlob && d.SubType != stNone && d.SubType != stMemo &&
      d.SubType != stGraphic) {
    d.SubType = stNone;
  }
  d.Length = p[LENGTH_AT];
  d.Decimals = p[DECIMALS_AT];
  Field.OldOffset = GetNativeValue<uint16_t>(p + layout.Offset);
  d.Required = p[layout.Required] != 0;
  // Version 3 already has the large layout but no character case, so it gets fcNoChange as the
  // small ones do.
  d.CharCase = large && Version >= FIRST_CHAR_CASE_VERSION ? p[layout.CharCase] : fcNoChange;
  d.Compression = 0;
  return true;
}

uint32_t OldFieldStoredSize(const TFieldDefinition& Definition, uint8_t Version) {
  if (Definition.DataType == dtInteger && Definition.SubType == stAutoInc) {
    return Definition.DataSize;
  }
  // Five bytes whatever DataSize says, since there is no signature yet; version 4 references fall
  // through to the general rule at the end.
  if (Definition.DataType == dtBlob && Version < FIRST_BLOB_SIGNATURE_VERSION) return 1 + 4;
  if (Definition.DataType == dtBCD && Version < FIRST_CURRENT_RECORD_VERSION) {
    return OLD_DECIMAL_SIZE;
  }
  return uint32_t{Definition.DataSize} + 1;
}

}  // namespace zeltim
