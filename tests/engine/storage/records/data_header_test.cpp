/*
 * Holds the data file header to a fixed byte layout. One sample header and one image written by
 * hand serve both directions: encoding the sample must give the image, and decoding the image must
 * give the sample, so an error shared by encoder and decoder cannot cancel itself out. Further
 * tests cover the limit on the description, the size of header plus field definitions, and the
 * conversion of the update time.
 */
#include "engine/storage/records/data_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zeltim {
namespace {

using TImage = std::array<uint8_t, DATA_HEADER_SIZE>;

// Sixteen different bytes in a row, 0x10 to 0x1F for a start of 0x10, so a shifted or reversed
// digest shows.
TMD5Digest Counting(uint8_t First) {
  TMD5Digest d;
  for (size_t i = 0; i < d.Bytes.size(); ++i) d.Bytes[i] = uint8_t(First + i);
  return d;
}

// The values are chosen so that most bytes differ within a number and between fields. A wrong byte
// order or two swapped fields then changes the image.
TDataHeader SampleHeader() {
  TDataHeader h;
  h.UpdateStamp = 0x01020304;
  h.VersionNum = 6;
  h.FileSignature = Counting(0x10);
  h.NextFreeRecord = 0x11121314;
  h.NextEndingRecord = 0x21222324;
  h.LastRecordID = 0x31323334;
  h.LastAutoIncID = 0x41424344;
  h.RecordCount = 0x51525354;
  h.RecordLength = 0x6162;
  h.FieldCount = 0x0304;
  h.BlobFieldCount = 0x0102;
  h.BlobBlockSize = 0x00010000;
  h.LastBlobSignature = -2;
  h.IndexPageSize = 0x4000;
  h.LastUpdated = -1234.5;
  h.Description = "Orders";
  h.Encrypted = true;
  h.Digest = Counting(0xA0);
  h.LocaleID = 0x0000041F;
  h.UserMajorVersion = 0x0708;
  h.UserMinorVersion = 0x090A;
  h.IsDirty = true;
  return h;
}

// The expected image, written out byte by byte (the double checked against Python's
// struct.pack('<d', -1234.5)).
TImage ExpectedImage() {
  TImage image{};
  // Writes bytes from the given offset on. Whatever is never put stays zero, such as bytes 4 to 7,
  // and the encoder has to produce those zeros too.
  auto put = [&](size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) image[at + i] = bytes[i];
  };
  put(0, {0x04, 0x03, 0x02, 0x01});
  put(8, {6});
  for (int i = 0; i < 16; ++i) image[9 + i] = uint8_t(0x10 + i);
  put(25, {0x14, 0x13, 0x12, 0x11});
  put(29, {0x24, 0x23, 0x22, 0x21});
  put(33, {0x34, 0x33, 0x32, 0x31});
  put(37, {0x44, 0x43, 0x42, 0x41});
  put(41, {0x54, 0x53, 0x52, 0x51});
  put(45, {0x62, 0x61});
  put(47, {0x04, 0x03});
  put(49, {0x02, 0x01});
  put(51, {0x00, 0x00, 0x01, 0x00});
  // The signature of -2 in two's complement, low byte first.
  put(55, {0xFE, 0xFF, 0xFF, 0xFF});
  put(59, {0x00, 0x40, 0x00, 0x00});
  put(63, {0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x93, 0xC0});
  // A length byte, then the text. There is room for 100 characters, 72 to 171, which is why the
  // next field starts at 172.
  put(71, {6, 'O', 'r', 'd', 'e', 'r', 's'});
  put(172, {1});
  for (int i = 0; i < 16; ++i) image[173 + i] = uint8_t(0xA0 + i);
  put(189, {0x1F, 0x04, 0x00, 0x00});
  put(193, {0x08, 0x07});
  put(195, {0x0A, 0x09});
  put(197, {1});
  return image;
}

TEST(DataHeader, ImageMatchesTheDocumentedOffsets) {
  TImage image;
  // Filled with a value other than zero, so a byte the encoder skips shows up as a difference.
  image.fill(0xEE);
  EncodeDataHeader(SampleHeader(), image);
  const TImage expected = ExpectedImage();
  for (size_t i = 0; i < DATA_HEADER_SIZE; ++i) EXPECT_EQ(image[i], expected[i]) << "byte " << i;
}

TEST(DataHeader, DecodeRestoresEveryField) {
  const TDataHeader source = SampleHeader();
  // Decodes the handwritten image and not the encoder's output, so the decoder is tested by
  // itself.
  const TImage image = ExpectedImage();
  TDataHeader h;
  DecodeDataHeader(image, h);
  EXPECT_EQ(h.UpdateStamp, source.UpdateStamp);
  EXPECT_EQ(h.VersionNum, source.VersionNum);
  EXPECT_EQ(h.FileSignature, source.FileSignature);
  EXPECT_EQ(h.NextFreeRecord, source.NextFreeRecord);
  EXPECT_EQ(h.NextEndingRecord, source.NextEndingRecord);
  EXPECT_EQ(h.LastRecordID, source.LastRecordID);
  EXPECT_EQ(h.LastAutoIncID, source.LastAutoIncID);
  EXPECT_EQ(h.RecordCount, source.RecordCount);
  EXPECT_EQ(h.RecordLength, source.RecordLength);
  EXPECT_EQ(h.FieldCount, source.FieldCount);
  EXPECT_EQ(h.BlobFieldCount, source.BlobFieldCount);
  EXPECT_EQ(h.BlobBlockSize, source.BlobBlockSize);
  EXPECT_EQ(h.LastBlobSignature, source.LastBlobSignature);
  EXPECT_EQ(h.IndexPageSize, source.IndexPageSize);
  EXPECT_EQ(h.LastUpdated, source.LastUpdated);
  EXPECT_EQ(h.Description, source.Description);
  EXPECT_EQ(h.Encrypted, source.Encrypted);
  EXPECT_EQ(h.Digest, source.Digest);
  EXPECT_EQ(h.LocaleID, source.LocaleID);
  EXPECT_EQ(h.UserMajorVersion, source.UserMajorVersion);
  EXPECT_EQ(h.UserMinorVersion, source.UserMinorVersion);
  EXPECT_EQ(h.IsDirty, source.IsDirty);
}

TEST(DataHeader, DescriptionIsCutAndItsLengthByteClamped) {
  TDataHeader h;
  h.Description = std::string(120, 'd');
  TImage image;
  EncodeDataHeader(h, image);
  // 120 characters are cut to the 100 there is room for, and the length byte gives the cut length.
  EXPECT_EQ(image[71], 100);

  // A length byte beyond the room. Taken at its word, it would pull the fields from byte 172 on
  // into the text.
  image[71] = 255;
  TDataHeader read;
  DecodeDataHeader(image, read);
  EXPECT_EQ(read.Description, std::string(100, 'd'));
}

// 512 bytes plus 768 for each field, so three fields give 2816.
TEST(DataHeader, SizesAndLastUpdatedConversion) {
  EXPECT_EQ(DataHeaderSize(0), 512);
  EXPECT_EQ(DataHeaderSize(3), 512 + 3 * 768);
  EXPECT_EQ(DataHeaderSize(1024), 512 + 1024 * 768);
  // 2024-03-01 12:00 is day 45352.5 since 1899-12-30: stored as a negative count.
  EXPECT_DOUBLE_EQ(DateTimeToLastUpdated(45352.5), 45352.5 - 693594.0);
  // The stored value is -648241.5. Adding 693594 back restores the day, with noon kept as the
  // half.
  EXPECT_DOUBLE_EQ(LastUpdatedToDateTime(DateTimeToLastUpdated(45352.5)), 45352.5);
}

}  // namespace
}  // namespace zeltim
