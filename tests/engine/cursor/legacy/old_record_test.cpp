// Old records into current ones where the fixtures of the upgrade tests do not reach: two
// BLOB fields of a version 1 record, whose byte offsets become block numbers (or 0 when they
// point at no block) and whose signatures count through the records.
#include "engine/cursor/legacy/old_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {
namespace {

constexpr int32_t BLOCK = 104;

TEST(OldRecordTest, BlobOffsetsBecomeBlocksWithSignaturesInRecordOrder) {
  std::vector<TOldFieldDefinition> fields(2);
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDefinition& d = fields[i].Definition;
    d.DataType = dtBlob;
    CalcFieldDataSize(d);
    fields[i].OldOffset = static_cast<uint16_t>(OLD_RECORD_HEADER_SIZE + 5 * i);
    d.Offset = static_cast<uint16_t>(RECORD_HEADER_SIZE + 9 * i);
  }
  const TOldRecordLayout layout{.Version = 1,
                                .Fields = fields,
                                .BlobFieldCount = 2,
                                .OldBlobBlockSize = BLOCK,
                                .NewRecordLength = 48};
  const struct {
    int32_t Offset;
    int32_t Block;
  } cases[] = {{0, 0}, {100, 0}, {512, 1}, {512 + 3 * BLOCK, 4}, {512 + BLOCK / 2, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> old(OLD_RECORD_HEADER_SIZE + 10, 0);
    old[OLD_RECORD_HEADER_SIZE] = FIELD_HAS_VALUE;
    PutNativeValue<int32_t>(old.data() + OLD_RECORD_HEADER_SIZE + 1, c.Offset);
    std::vector<uint8_t> converted(layout.NewRecordLength, 0xEE);
    ConvertOldRecord(layout, old.data(), 7, converted.data());
    const uint8_t* first = converted.data() + fields[0].Definition.Offset;
    const uint8_t* second = converted.data() + fields[1].Definition.Offset;
    EXPECT_EQ(first[0], FIELD_HAS_VALUE);
    EXPECT_EQ(GetNativeValue<int32_t>(first + 1), c.Block) << c.Offset;
    // Record 7 of a table with two BLOB fields: signatures 13 and 14.
    EXPECT_EQ(GetNativeValue<int32_t>(first + 5), 13);
    EXPECT_EQ(GetNativeValue<int32_t>(second + 5), 14);
    EXPECT_EQ(GetNativeValue<int32_t>(second + 1), 0);
    EXPECT_EQ(converted.back(), 0);
  }
}

}  // namespace
}  // namespace zeltim
