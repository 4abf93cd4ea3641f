/*
 * Checks MD5 against known digests, then checks that a text fed in pieces gives the same digest as
 * the text hashed at once. The piecewise path runs MD5Start, a series of MD5Feed calls and
 * MD5Finish on one context, in that order.
 */
#include "engine/storage/crypto/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
  // The digest of the empty text starts with the bytes D4 1D 8C D9. Read lowest byte first, they
  // make the word 0xD98C1DD4.
  EXPECT_EQ(static_cast<uint32_t>(d.Word(0)), 0xD98C1DD4u);
  EXPECT_TRUE(SameDigest(d, DigestOfBuffer("", 0)));
  EXPECT_FALSE(SameDigest(d, DigestOfText("a")));
}

TEST(MD5, PiecewiseFeedingGivesTheWholeDigest) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  // Piece sizes that cross the 64-byte block boundary at every offset.
  for (size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 129u}) {
    TMD5Context context;
    MD5Start(context);
    for (size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be short: with pieces of 65, four make 260 bytes and the fifth has the
      // other 40.
      MD5Feed(context, text.data() + at, std::min(piece, text.size() - at));
    }
    TMD5Digest digest;
    MD5Finish(context, digest);
    EXPECT_EQ(digest, DigestOfText(text)) << piece;
    EXPECT_EQ(context.State[0], 0u);  // the working state is wiped
  }
  // A million "a": the long message of the MD5 literature.
  TMD5Context context;
  MD5Start(context);
  const std::string block(1000, 'a');
  // 1000 is 15 blocks of 64 and 40 bytes over, so a part block must be carried from one feed to
  // the next.
  for (int i = 0; i < 1000; ++i) MD5Feed(context, block.data(), block.size());
  TMD5Digest digest;
  MD5Finish(context, digest);
  EXPECT_EQ(DigestToHexText(digest), "7707D6AE4E027C70EEA2A935C2296F21");
}

}  // namespace
}  // namespace zeltim
