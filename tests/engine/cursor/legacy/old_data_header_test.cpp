// The older formats' data header against an image laid out by Python's struct module, so
// that the offsets are checked by a reader nobody here wrote.
#include "engine/cursor/legacy/old_data_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/python_check.h"

namespace zeltim {
namespace {

// Distinct values in nearly every field make a misplaced offset show up as a wrong number.
TEST(OldDataHeaderTest, DecodesTheImageStructLaysOut) {
  std::string output;
  // The "<" means little-endian without alignment padding, so the double starts at byte 27 and the
  // last integer, after one skipped byte, at 112.
  const std::string script =
      "import struct, sys\n"
      "img = struct.pack('<iiBiiiHHHd51sB16sHHHHxi11x', 5, 256, 4, 3, 12, 900, 48, 3, 1, -2.25,\n"
      "    bytes([6]) + b'Ledger', 0, bytes([0]), 0x0409, 2, 6, 7, 4242)\n"
      "assert len(img) == 127\n"
      "sys.stdout.write(img.hex())\n";
  if (test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  ASSERT_TRUE(test::RunPython(script, output)) << output;
  // Two hex digits stand for each byte, so 127 bytes give 254 characters; stopping here on another
  // length keeps the substr calls below within the text.
  ASSERT_EQ(output.size(), 2 * OLD_DATA_HEADER_SIZE);
  std::array<uint8_t, OLD_DATA_HEADER_SIZE> image{};
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>(std::stoi(output.substr(2 * i, 2), nullptr, 16));
  }
  TOldDataHeader header;
  DecodeOldDataHeader(image, header);
  EXPECT_EQ(header.UpdateStamp, 5);
  EXPECT_EQ(header.BlobBlockSize, 256);
  EXPECT_EQ(header.VersionNum, 4);
  EXPECT_EQ(header.NextFreeRecord, 3);
  EXPECT_EQ(header.NextEndingRecord, 12);
  EXPECT_EQ(header.LastID, 900);
  EXPECT_EQ(header.RecordLength, 48);
  EXPECT_EQ(header.FieldCount, 3);
  EXPECT_EQ(header.BlobFieldCount, 1);
  EXPECT_DOUBLE_EQ(header.LastUpdated, -2.25);
  // The leading byte 6 is the length; the 44 zero bytes struct pads the 51-byte field with must
  // not reach the string.
  EXPECT_EQ(header.Description, "Ledger");
  EXPECT_FALSE(header.Encrypted);
  EXPECT_EQ(header.LanguageID, 0x0409);
  EXPECT_EQ(header.SortID, 2);
  EXPECT_EQ(header.UserMajorVersion, 6);
  EXPECT_EQ(header.UserMinorVersion, 7);
  EXPECT_EQ(header.LastBlobSignature, 4242);
  // The sort goes above the 16 language bits: 2 << 16 | 0x0409.
  EXPECT_EQ(ConvertOldDataHeader(header).LocaleID, 0x00020409);
}

}  // namespace
}  // namespace zeltim
