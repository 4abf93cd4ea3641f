// The byte images of the index header, the index definitions and the page header: every
// field at its documented offset, little-endian, and read back unchanged.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_page.h"

namespace zeltim {
namespace {

// Pins the file format from both sides. Most tests fill a struct with distinctive values, encode
// it, compare single bytes with literal offsets, then decode the same bytes and compare the result
// with the start values, so an encoder and decoder that agree on a wrong layout still fail.
// Int32At assembles four bytes, lowest first, without using the code under test. It widens the top
// byte to unsigned before shifting, so that FE FF FF FF comes back as -2 without overflowing an
// int. The tests share no state.
int32_t Int32At(const uint8_t* Image, size_t At) {
  return static_cast<int32_t>(Image[At] | Image[At + 1] << 8 | Image[At + 2] << 16 |
                              uint32_t(Image[At + 3]) << 24);
}

TEST(IndexImagesTest, HeaderFieldsSitAtTheirOffsets) {
  TIndexHeader header;
  header.UpdateStamp = 0x01020304;
  header.VersionNum = 6;
  header.FileSignature.Bytes.fill(0xAB);
  header.NextFreePage = 7;
  header.NextEndingPage = 9;
  header.IndexCount = 30;
  header.RootPages[0] = 3;
  header.RootPages[31] = -2;
  header.DataRootPages[31] = 5;
  header.IsDirty = true;
  std::array<uint8_t, INDEX_HEADER_SIZE> image{};
  // The non-zero fill makes the zero checks below count: bytes 4 to 7 and the tail from 291 can
  // only be zero if the encoder wrote them.
  image.fill(0xEE);
  EncodeIndexHeader(header, image);

  EXPECT_EQ(Int32At(image.data(), 0), 0x01020304);
  EXPECT_EQ(Int32At(image.data(), 4), 0);
  EXPECT_EQ(image[8], 6);
  EXPECT_EQ(image[9], 0xAB);
  EXPECT_EQ(image[24], 0xAB);
  EXPECT_EQ(Int32At(image.data(), 25), 7);
  EXPECT_EQ(Int32At(image.data(), 29), 9);
  EXPECT_EQ(image[33], 30);
  EXPECT_EQ(Int32At(image.data(), 34), 3);
  // The last of 32 four-byte root pages starts at 34 + 124 = 158 and ends at 161, so the data root
  // pages begin at 162 with no gap.
  EXPECT_EQ(Int32At(image.data(), 34 + 4 * 31), -2);
  EXPECT_EQ(Int32At(image.data(), 162 + 4 * 31), 5);
  EXPECT_EQ(image[290], 1);  // written as it is
  for (size_t i = 291; i < INDEX_HEADER_SIZE; ++i) ASSERT_EQ(image[i], 0) << "byte " << i;

  TIndexHeader back;
  DecodeIndexHeader(image, back);
  EXPECT_EQ(back.UpdateStamp, header.UpdateStamp);
  EXPECT_EQ(back.FileSignature, header.FileSignature);
  EXPECT_EQ(back.NextEndingPage, 9);
  EXPECT_EQ(back.RootPages, header.RootPages);
  EXPECT_EQ(back.DataRootPages, header.DataRootPages);
  EXPECT_FALSE(back.IsDirty);  // ignored on read
}

TEST(IndexImagesTest, DefinitionFieldsSitAtTheirOffsets) {
  TIndexDefinition definition;
  definition.IndexName = "ByCustomer";
  definition.KeySize = 0x0102;
  definition.KeyDescending = true;
  definition.KeyCaseInsensitive = true;
  definition.KeyUnique = true;
  definition.KeyCompressionType = 3;
  definition.KeyFieldCount = 2;
  definition.KeyDescendingFields[1] = true;
  definition.KeyFields[0] = 4;
  definition.KeyFields[1] = 0xFFFF;
  definition.KeyFields[127] = 0x0A0B;
  definition.NoKeyStatistics = true;
  definition.RemoveIndex = true;
  std::array<uint8_t, INDEX_DEFINITION_SIZE> image{};
  EncodeIndexDefinition(definition, image);

  EXPECT_EQ(image[0], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[1]), 10), "ByCustomer");
  EXPECT_EQ(image[61], 0x02);
  EXPECT_EQ(image[62], 0x01);
  EXPECT_EQ(image[63], 0);  // foreign key fields stay empty
  EXPECT_EQ(image[65], 0);
  EXPECT_EQ(image[126], 1);
  EXPECT_EQ(image[127], 1);
  EXPECT_EQ(image[128], 1);
  EXPECT_EQ(image[129], 3);
  EXPECT_EQ(image[130], 2);
  EXPECT_EQ(image[131], 0);
  EXPECT_EQ(image[132], 1);
  EXPECT_EQ(image[259], 4);
  EXPECT_EQ(image[261], 0xFF);
  EXPECT_EQ(image[262], 0xFF);
  // Entry 127 is the last two-byte field number: 259 + 2 * 127 = 513 holds its low byte and 514
  // its high byte, just before the flag at 515.
  EXPECT_EQ(image[259 + 254], 0x0B);
  EXPECT_EQ(image[259 + 255], 0x0A);
  EXPECT_EQ(image[515], 1);
  EXPECT_EQ(image[516], 0);
  EXPECT_EQ(image[517], 1);
  for (size_t i = 518; i < INDEX_DEFINITION_SIZE; ++i) ASSERT_EQ(image[i], 0) << "byte " << i;

  TIndexDefinition back;
  DecodeIndexDefinition(image, back);
  EXPECT_EQ(back.IndexName, "ByCustomer");
  EXPECT_EQ(back.KeySize, 0x0102);
  EXPECT_TRUE(back.KeyDescending && back.KeyCaseInsensitive && back.KeyUnique);
  EXPECT_EQ(back.KeyFields, definition.KeyFields);
  EXPECT_EQ(back.KeyDescendingFields, definition.KeyDescendingFields);
  EXPECT_TRUE(back.NoKeyStatistics);
  EXPECT_TRUE(back.RemoveIndex);
}

// The encoder cuts a 70-character name to 60, but the decoder believes the length byte. With 200
// there it reads on through the bytes after the name field, so a bad length stays visible in the
// decoded name's size.
TEST(IndexImagesTest, NamesAreCutTo60AndALongerLengthByteReadsOnForTheCheckToSee) {
  TIndexDefinition definition;
  definition.IndexName = std::string(70, 'N');
  std::array<uint8_t, INDEX_DEFINITION_SIZE> image{};
  EncodeIndexDefinition(definition, image);
  EXPECT_EQ(image[0], 60);

  image[0] = 200;
  TIndexDefinition back;
  DecodeIndexDefinition(image, back);
  EXPECT_EQ(back.IndexName.size(), 200u);
  EXPECT_EQ(back.IndexName.substr(0, 60), std::string(60, 'N'));
}

// The key is the single field number 0xFFFF, with the next entry left at 0. The empty name is part
// of what is expected here.
TEST(IndexImagesTest, AutomaticPrimaryIndexIsTheUniqueRecordIDKey) {
  const TIndexDefinition primary = MakeAutoPrimaryIndex();
  EXPECT_TRUE(primary.IndexName.empty());
  EXPECT_TRUE(primary.KeyUnique);
  EXPECT_EQ(primary.KeyFieldCount, 1);
  EXPECT_EQ(primary.KeyFields[0], 0xFFFF);
  EXPECT_EQ(primary.KeyFields[1], 0);
  EXPECT_EQ(primary.KeySize, 5);
  EXPECT_EQ(primary.KeyCompressionType, 0);
  EXPECT_TRUE(IsAutoPrimaryIndex(primary));
}

TEST(IndexImagesTest, PageHeaderIsThirteenLittleEndianBytes) {
  // Each byte of the multi-byte values differs, apart from the -1, so a swapped or shifted byte
  // shows. The sizes add up as 1 + 2 + 4 + 4 + 2 = 13.
  TPageHeader header{3, 0x0201, 0x06050403, -1, 0x0C0B};
  std::array<uint8_t, PAGE_HEADER_IMAGE_SIZE> image{};
  EncodePageHeader(header, image);
  const std::array<uint8_t, 13> expected = {3,    1,    2,    3,    4,    5,   6,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0C};
  EXPECT_EQ(image, expected);
  TPageHeader back;
  DecodePageHeader(image, back);
  EXPECT_EQ(back.NumberOfKeys, 0x0201);
  EXPECT_EQ(back.LeftNumber, 0x06050403);
  EXPECT_EQ(back.RightNumber, -1);
  EXPECT_EQ(back.CompressedSize, 0x0C0B);
}

}  // namespace
}  // namespace zeltim
