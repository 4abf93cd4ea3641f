#include "platform/rtl/wrap_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zplat {
namespace {

bool IsWrapBreak(char C) { return C == ' ' || C == ',' || C == '-'; }

TEST(WrapText, BreaksAfterTheLastSpaceCommaOrHyphenThatFits) {
  const struct {
    std::string Text, Wrapped;
  } cases[] = {
      {"", ""},
      {"abcdefghij", "abcdefghij"},
      {"aaaa bbbb cccc", "aaaa bbbb \r\ncccc"},
      {"aaaa,bbbbbbbb", "aaaa,\r\nbbbbbbbb"},
      {"aa-bb-cc-dd-ee", "aa-bb-cc-\r\ndd-ee"},
      {"aaa bbb ccc ddd eee fff", "aaa bbb \r\nccc ddd \r\neee fff"},
      // A run longer than a line stays whole and breaks after the first break that follows.
      {"abcdefghijklmn opq", "abcdefghijklmn \r\nopq"},
      {"abcdefghijklmn", "abcdefghijklmn"},
      {"abcdefghijklmn ", "abcdefghijklmn "},
      {"abcdefghijkl \nxy", "abcdefghijkl \nxy"},
      // A line break of the text starts the count again.
      {"aaaa bbbb\r\ncccc dddd eeee", "aaaa bbbb\r\ncccc dddd \r\neeee"},
      {"aaaaaaaaa\nbbbbbbbbbb", "aaaaaaaaa\nbbbbbbbbbb"},
      // Quotes give no protection.
      {"'aaaa bbbb' cc", "'aaaa \r\nbbbb' cc"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapText(c.Text, 10), c.Wrapped) << c.Text;

  const std::string word(39, 'w');  // two words and their blanks fill 80 columns
  EXPECT_EQ(WrapText(word + " " + word + " " + word, 80), word + " " + word + " \r\n" + word);
  EXPECT_EQ(WrapText(std::string(79, 'x') + ", y", 80), std::string(79, 'x') + ",\r\n y");
}

// One line of output and how it ended.
struct TWrappedLine {
  std::string Text;
  bool Inserted;  // ended by an inserted CR LF, not by the text's own line break or its end
};

std::vector<TWrappedLine> SplitWrapped(const std::string& Wrapped) {
  std::vector<TWrappedLine> lines(1);
  for (size_t i = 0; i < Wrapped.size(); ++i) {
    if (Wrapped.compare(i, 2, "\r\n") == 0) {
      lines.back().Inserted = true;
      lines.emplace_back();
      ++i;
    } else if (Wrapped[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().Text += Wrapped[i];
    }
  }
  return lines;
}

std::string RandomText(std::mt19937& Random) {
  std::uniform_int_distribution<int> wordCount(0, 60);
  std::uniform_int_distribution<int> wordLength(1, 12);
  std::uniform_int_distribution<int> longRun(0, 15);
  std::uniform_int_distribution<int> separator(0, 9);
  std::string text;
  const int words = wordCount(Random);
  for (int w = 0; w < words; ++w) {
    // Now and then a run too long for any line.
    const int length = longRun(Random) == 0 ? 70 + wordLength(Random) * 5 : wordLength(Random);
    text.append(static_cast<size_t>(length), static_cast<char>('a' + w % 26));
    static const char* const SEPARATORS[] = {" ", " ", " ", ",", ", ", "-", "\n", "  ", "", " -"};
    text += SEPARATORS[separator(Random)];
  }
  return text;
}

TEST(WrapText, RandomTextsKeepTheirTextAndBreakAsLateAsPossible) {
  constexpr size_t WIDTH = 80;
  std::mt19937 random(20261212);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random);
    const std::string wrapped = WrapText(text, WIDTH);
    std::string unwrapped;
    for (size_t i = 0; i < wrapped.size(); ++i) {
      if (wrapped.compare(i, 2, "\r\n") == 0) {
        ++i;
      } else {
        unwrapped += wrapped[i];
      }
    }
    ASSERT_EQ(unwrapped, text);

    const std::vector<TWrappedLine> lines = SplitWrapped(wrapped);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i].Text;
      if (line.size() > WIDTH) {
        // Only an unbreakable run, perhaps with the break that ends it, is longer.
        for (size_t k = 0; k + 1 < line.size(); ++k) {
          ASSERT_FALSE(IsWrapBreak(line[k])) << wrapped;
        }
      }
      if (!lines[i].Inserted) continue;
      ASSERT_FALSE(line.empty()) << wrapped;
      ASSERT_TRUE(IsWrapBreak(line.back())) << wrapped;
      // The rest of the text's line did not fit behind this one...
      size_t rest = 0;
      for (size_t j = i + 1; j < lines.size(); ++j) {
        rest += lines[j].Text.size();
        if (!lines[j].Inserted) break;
      }
      ASSERT_GT(line.size() + rest, WIDTH) << wrapped;
      // ...and no later break of it would have fitted on this line.
      const std::string& next = lines[i + 1].Text;
      for (size_t k = 0; line.size() + k + 1 <= WIDTH && k < next.size(); ++k) {
        ASSERT_FALSE(IsWrapBreak(next[k])) << wrapped;
      }
    }
  }
}

}  // namespace
}  // namespace zplat
