// Conversion from UTF-8 to the engine's code page: every character the code page lacks,
// invisible ones included, becomes one "?", and every other one the byte that reads back as
// it (no near look-alikes); plain ASCII is the same text either way.
#include "platform/win/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zplat {
namespace {

std::string EncodeUtf8(char32_t C) {
  std::string out;
  if (C < 0x80) {
    out += char(C);
  } else if (C < 0x800) {
    out += char(0xC0 | (C >> 6));
  } else if (C < 0x10000) {
    out += char(0xE0 | (C >> 12));
    out += char(0x80 | ((C >> 6) & 0x3F));
  } else {
    out += char(0xF0 | (C >> 18));
    out += char(0x80 | ((C >> 12) & 0x3F));
    out += char(0x80 | ((C >> 6) & 0x3F));
  }
  if (C >= 0x80) out += char(0x80 | (C & 0x3F));
  return out;
}

TEST(CodePage, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
  std::string all;
  std::vector<char32_t> codes;
  for (char32_t c = 0x80; c < 0x30000; c += c < 0x10000 ? 1 : 37) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    codes.push_back(c);
    all += EncodeUtf8(c);
  }
  const std::string converted = Utf8ToAnsi(all);
  ASSERT_EQ(converted.size(), codes.size());
  size_t kept = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (converted[i] == '?') continue;
    ++kept;
    EXPECT_EQ(AnsiToUtf8(std::string(1, converted[i])), EncodeUtf8(codes[i]))
        << std::hex << uint32_t(codes[i]);
  }
  EXPECT_GT(kept, 100u);
  // Zero-width and direction characters do not vanish.
  EXPECT_EQ(Utf8ToAnsi("DEL\u200BETE \u200Fx\u2060"), "DEL?ETE ?x?");
}

TEST(CodePage, PlainAsciiIsTheSameTextEitherWayAndMixedTextConverts) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii += char(c);
  EXPECT_EQ(AnsiToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToAnsi(ascii), ascii);
  // Windows-1254 holds the dotless i at 0xFD.
  EXPECT_EQ(AnsiToUtf8("a\xFD"
                       "b"),
            "a\u0131b");
  EXPECT_EQ(Utf8ToAnsi("a\u0131b"),
            "a\xFD"
            "b");
}

}  // namespace
}  // namespace zplat
