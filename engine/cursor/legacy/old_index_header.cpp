/*
 * Reads the header of an old index file into current index definitions. DecodeOldIndexHeader picks
 * the layout by version, checks the index count, then has DecodeDefinition read the primary slot
 * and each secondary slot in turn. One damaged slot rejects the whole header. The flag for a
 * missing primary index and the full-text part are read afterwards, and only for the versions that
 * have them.
 */
#include "engine/cursor/legacy/old_index_header.h"

#include "engine/cursor/legacy/old_formats.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/short_string_image.h"

namespace zeltim {

namespace {

constexpr uint8_t TEXT_INDEX_VERSION = 5;
constexpr size_t SMALL_HEADER_SIZE = 2560;
constexpr size_t LARGE_HEADER_SIZE = 4096;

constexpr size_t INDEX_COUNT_AT = 13;
constexpr size_t DEFINITIONS_AT = 14;
constexpr size_t TEXT_FIELD_COUNT_AT = 3891;
constexpr size_t TEXT_FIELDS_AT = 3908;
constexpr size_t TEXT_PARAMS_PAGE_AT = 3950;
constexpr size_t NO_PRIMARY_INDEX_AT = 3978;

constexpr size_t OLD_INDEX_NAME_CAPACITY = 30;

// One definition's layout in each header size.
struct TOldIndexLayout {
  size_t Size;
  size_t KeySize;
  bool WideKeySize;
  size_t Descending, CaseInsensitive, Unique, Compression, KeyFieldCount, KeyFields;
};
// Versions 0 to 2 kept no compression type.
constexpr size_t NONE = 0;
// The key size follows the 31 bytes of the name. It takes one byte here and two in the large
// layout, which is why the flags start at 32 here and at 33 there.
constexpr TOldIndexLayout SMALL_INDEX_LAYOUT{76, 31, false, 32, 33, 34, NONE, 35, 36};
constexpr TOldIndexLayout LARGE_INDEX_LAYOUT{120, 31, true, 33, 34, 35, 36, 37, 54};

bool DecodeDefinition(const uint8_t* p, const TOldIndexLayout& Layout, TIndexDefinition& Definition) {
  if (p[0] > OLD_INDEX_NAME_CAPACITY) return false;
  Definition = TIndexDefinition{};
  Definition.IndexName = GetShortString(p, OLD_INDEX_NAME_CAPACITY);
  Definition.KeySize =
      Layout.WideKeySize ? GetNativeValue<uint16_t>(p + Layout.KeySize) : p[Layout.KeySize];
  Definition.KeyDescending = p[Layout.Descending] != 0;
  Definition.KeyCaseInsensitive = p[Layout.CaseInsensitive] != 0;
  Definition.KeyUnique = p[Layout.Unique] != 0;
  // Offset 0 is the name's length byte, so as NONE it cannot clash with a real place for the
  // compression type.
  Definition.KeyCompressionType =
      Layout.Compression == NONE ? KEY_COMPRESSION_NONE : p[Layout.Compression];
  Definition.KeyFieldCount = p[Layout.KeyFieldCount];
  if (Definition.KeyFieldCount > OLD_MAX_KEY_FIELDS) return false;
  for (size_t k = 0; k < OLD_MAX_KEY_FIELDS; ++k) {
    // The current list ends at its first 0, so nothing past the count may be left in it.
    Definition.KeyFields[k] =
        k < Definition.KeyFieldCount ? GetNativeValue<uint16_t>(p + Layout.KeyFields + 2 * k) : 0;
    // An old definition has one direction for the whole key, so all 16 entries take it, even those
    // past the count.
    Definition.KeyDescendingFields[k] = Definition.KeyDescending;
  }
  Definition.NoKeyStatistics = false;
  return true;
}

}  // namespace

size_t OldIndexHeaderSize(uint8_t Version) {
  return Version >= FIRST_LARGE_VERSION ? LARGE_HEADER_SIZE : SMALL_HEADER_SIZE;
}

bool DecodeOldIndexHeader(std::span<const uint8_t> Image, uint8_t Version,
                          TOldIndexHeader& Header) {
  if (Image.size() < OldIndexHeaderSize(Version)) return false;
  const bool large = Version >= FIRST_LARGE_VERSION;
  const TOldIndexLayout& layout = large ? LARGE_INDEX_LAYOUT : SMALL_INDEX_LAYOUT;
  const uint8_t* p = Image.data();
  Header = TOldIndexHeader{};
  Header.UpdateStamp = GetNativeValue<int32_t>(p + UPDATE_STAMP_AT);
  Header.IndexCount = p[INDEX_COUNT_AT];
  // This limit keeps the slots inside the image: 31 of them end at 14 + 31 * 120 = 3734 in a large
  // header and at 14 + 31 * 76 = 2370 in a small one. The asserts repeat the layouts' sizes as
  // literals, so both must change together.
  if (Header.IndexCount > OLD_MAX_INDEX_COUNT) return false;
  static_assert(DEFINITIONS_AT + (OLD_MAX_INDEX_COUNT + 1) * 120 <= TEXT_FIELD_COUNT_AT);
  static_assert(DEFINITIONS_AT + (OLD_MAX_INDEX_COUNT + 1) * 76 <= SMALL_HEADER_SIZE);
  // One more than the count, for the primary slot, which is decoded even when there are no
  // secondary indexes.
  Header.Definitions.resize(size_t{Header.IndexCount} + 1);
  for (size_t slot = 0; slot < Header.Definitions.size(); ++slot) {
    if (!DecodeDefinition(p + DEFINITIONS_AT + slot * layout.Size, layout,
                          Header.Definitions[slot])) {
      // Header is left partly filled here, so its contents count only after a true return.
      return false;
    }
  }
  // Byte 3978 lies past the end of a small header, so versions 0 to 2 keep the default of false.
  if (large) Header.NoPrimaryIndex = p[NO_PRIMARY_INDEX_AT] != 0;
  if (Version == TEXT_INDEX_VERSION) {
    Header.TextFieldCount = p[TEXT_FIELD_COUNT_AT];
    if (Header.TextFieldCount > OLD_MAX_KEY_FIELDS) return false;
    for (size_t k = 0; k < OLD_MAX_KEY_FIELDS; ++k) {
      Header.TextFields[k] =
          k < Header.TextFieldCount ? GetNativeValue<uint16_t>(p + TEXT_FIELDS_AT + 2 * k) : 0;
    }
    Header.TextParamsPage = GetNativeValue<int32_t>(p + TEXT_PARAMS_PAGE_AT);
  }
  return true;
}

}  // namespace zeltim
