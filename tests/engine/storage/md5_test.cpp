/*
 * Checks MD5 digests of texts against their upper-case hex forms, then reads a digest as 32-bit
 * words and compares digests made from a text and from a buffer.
 */
#include "engine/storage/md5.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (auto [text, hex] : cases) EXPECT_EQ(DigestToHexText(DigestOfText(text)), hex) << text;
}

TEST(MD5, WordsAreLittleEndianBytes) {
  TMD5Digest d = DigestOfText("");
  // The digest of the empty text starts with the bytes D4 1D 8C D9; taken lowest byte first they
  // make 0xD98C1DD4.
  EXPECT_EQ(static_cast<uint32_t>(d.Word(0)), 0xD98C1DD4u);
  EXPECT_TRUE(SameDigest(d, DigestOfBuffer("", 0)));
  EXPECT_FALSE(SameDigest(d, DigestOfText("a")));
}

}  // namespace
}  // namespace zeltim
