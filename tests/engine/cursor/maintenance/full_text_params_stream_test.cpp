// The stored form of the full-text parameters: lengths and values never split between
// pages, and damaged streams refused rather than read past their pages.
#include "engine/cursor/maintenance/full_text_params_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/values/native_value_bytes.h"

namespace zeltim::test {
namespace {

bool Decode(const std::vector<std::vector<uint8_t>>& Pages, int32_t PayloadSize,
            TTextIndexParams& Params) {
  size_t next = 0;
  return DecodeTextIndexParams(
      PayloadSize,
      [&]() -> const uint8_t* { return next < Pages.size() ? Pages[next++].data() : nullptr; },
      Params);
}

TEST(FullTextParamsStream, LengthsAndValuesMoveToTheNextPageRatherThanSplit) {
  // Payload 40: the count, a word of 28 (4 + 28 bytes), then the length of "klm" fills the
  // page and its value starts the next one; a word of 50 is cut to 40 and takes a page of
  // its own; the first set's length no longer fits there, the second set's value neither.
  const std::string word28 = "abcdefghijklmnopqrstuvwxyz01";
  TTextIndexParams params;
  params.StopWords = {word28, "klm", std::string(50, 'z')};
  params.SpaceChars.set(1);
  params.SpaceChars.set(255);
  params.IncludeChars.set('A');
  const std::vector<std::vector<uint8_t>> pages = EncodeTextIndexParams(params, 40);
  ASSERT_EQ(pages.size(), 5u);
  for (const std::vector<uint8_t>& page : pages) EXPECT_EQ(page.size(), 40u);
  EXPECT_EQ(GetNativeValue<int32_t>(pages[0].data()), 3);
  EXPECT_EQ(GetNativeValue<int32_t>(pages[0].data() + 4), 28);
  EXPECT_EQ(GetNativeValue<int32_t>(pages[0].data() + 36), 3);
  EXPECT_EQ(std::memcmp(pages[1].data(), "klm", 3), 0);
  EXPECT_EQ(GetNativeValue<int32_t>(pages[1].data() + 3), 40);
  EXPECT_EQ(pages[2], std::vector<uint8_t>(40, 'z'));
  EXPECT_EQ(GetNativeValue<int32_t>(pages[3].data()), 32);
  // Character n is bit n mod 8 of byte n div 8.
  EXPECT_EQ(pages[3][4], 0x02);
  EXPECT_EQ(pages[3][4 + 31], 0x80);
  EXPECT_EQ(GetNativeValue<int32_t>(pages[3].data() + 36), 32);
  EXPECT_EQ(pages[4]['A' / 8], 1 << ('A' % 8));

  TTextIndexParams read;
  ASSERT_TRUE(Decode(pages, 40, read));
  EXPECT_EQ(read.StopWords, (std::vector<std::string>{word28, "klm", std::string(40, 'z')}));
  EXPECT_EQ(read.SpaceChars, params.SpaceChars);
  EXPECT_EQ(read.IncludeChars, params.IncludeChars);
}

TEST(FullTextParamsStream, DamagedStreamsAreRefused) {
  TTextIndexParams params;
  params.StopWords = {"one", "two"};
  const int32_t payload = 128;
  const std::vector<std::vector<uint8_t>> pages = EncodeTextIndexParams(params, payload);
  ASSERT_EQ(pages.size(), 1u);
  TTextIndexParams read;
  ASSERT_TRUE(Decode(pages, payload, read));

  const struct {
    const char* Name;
    size_t At;
    int32_t Value;
  } cases[] = {
      {"negative count", 0, -1},
      {"count beyond a page", 0, payload + 1},
      {"count beyond the chain", 0, 50},
      {"negative length", 4, -3},
      {"length beyond a page", 4, payload + 1},
      {"length beyond the chain", 4, payload - 6},
      // After the count and "one" and "two": the space set's length, its 32 bytes, the
      // include set's length.
      {"space set of 33 bytes", 18, 33},
      {"space set of 31 bytes", 18, 31},
      {"empty include set", 54, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> damaged = pages;
    PutNativeValue<int32_t>(damaged[0].data() + c.At, c.Value);
    EXPECT_FALSE(Decode(damaged, payload, read)) << c.Name;
  }
  EXPECT_FALSE(Decode({}, payload, read));
}

}  // namespace
}  // namespace zeltim::test
