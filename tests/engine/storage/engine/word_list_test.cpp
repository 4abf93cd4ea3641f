/*
 * Checks how a text is cut into the word list of a text index, first against tables of expected
 * words and then against a separate model written in Python. The helpers run BuildWordList and
 * flatten the list into pairs of a word and a number, which is either the byte offset of the first
 * occurrence or a count. Host callbacks registered on the engine can refuse words or change a
 * text, and one test covers their answers and their failures.
 */
#include "engine/storage/engine/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "tests/support/python_check.h"

namespace zeltim {
namespace {

// (word as first met, number), in order of the first occurrence.
using TWords = std::vector<std::pair<std::string, int32_t>>;

// The number in each pair is a zero-based byte offset when Occurrences is false and the number of
// repeats when it is true. Pairs come back in the list's own sorted order. The table and field
// names are fixed because the word filter below checks that it receives exactly these.
TWords SplitWords(TDataEngine& Engine, const std::string& Text, bool Occurrences,
                  bool PartialWords) {
  TTextWordList list;
  Engine.BuildWordList("Books", "Body", reinterpret_cast<const uint8_t*>(Text.data()),
                       static_cast<int32_t>(Text.size()), list,
                       TDataEngine::GetDefaultTextIndexSpaceChars(),
                       TDataEngine::GetDefaultTextIndexIncludeChars(), Occurrences, PartialWords);
  TWords words;
  for (int32_t i = 0; i < list.Count(); ++i) words.emplace_back(list.Strings(i), list.Numbers(i));
  return words;
}

// Offsets give the order of first occurrence, which the sorted list does not keep.
TWords InTextOrder(TDataEngine& Engine, const std::string& Text, bool PartialWords = false) {
  // Occurrences must be false here, or the sort below would order by counts. Two different words
  // can't start at the same offset, so the order is unambiguous.
  TWords words = SplitWords(Engine, Text, false, PartialWords);
  std::sort(words.begin(), words.end(),
            [](const auto& A, const auto& B) { return A.second < B.second; });
  return words;
}

TEST(WordList, SplitsWithTheDefaultCharacterSets) {
  TDataEngine engine;
  const std::string long70(70, 'w');
  struct TCase {
    const char* Name;
    std::string Text;
    bool PartialWords;
    TWords Expected;
  };
  // Offsets count bytes of the original text, dropped characters included: "tail" is at 22
  // although "foxs" lost its apostrophe. In the long case 70 letters and a space put "x" at 71,
  // even though only 61 letters were kept.
  const TCase cases[] = {
      {"separators split, an apostrophe is dropped inside its word",
       "The Quick-brown fox's tail",
       false,
       {{"The", 0}, {"Quick", 4}, {"brown", 10}, {"foxs", 16}, {"tail", 22}}},
      {"a long word keeps its first 61 characters and does not split",
       long70 + " x",
       false,
       {{std::string(61, 'w'), 0}, {"x", 71}}},
      {"case-insensitive duplicates keep the first spelling and offset",
       "fox Fox FOX",
       false,
       {{"fox", 0}}},
      {"characters in neither set vanish without splitting; a word starts at its first kept one",
       "(it) isn't!  ab\xFF"
       "cd ?x",
       false,
       {{"it", 1}, {"isnt", 5}, {"abcd", 13}, {"x", 20}}},
      {"bytes 128 to 254 and digits belong to words",
       "\xE7"
       "al\xFD\xFE"
       "ma 2024_b",
       false,
       {{"\xE7"
         "al\xFD\xFE"
         "ma",
         0},
        {"2024_b", 8}}},
      {"a search text keeps its stars",
       "qu* *x br*wn",
       true,
       {{"qu*", 0}, {"*x", 4}, {"br*wn", 7}}},
      {"elsewhere a star splits", "qu* br*wn", false, {{"qu", 0}, {"br", 4}, {"wn", 7}}},
      {"separators and dropped characters alone hold no word", " \t-.!?'\x01 ", false, {}},
      {"nothing at all", "", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(InTextOrder(engine, c.Text, c.PartialWords), c.Expected);
  }
}

TEST(WordList, OccurrencesCountEveryRepeatUpTo65535) {
  TDataEngine engine;
  // "dog" comes first because the list is sorted, though "fox" is met earlier in the text.
  EXPECT_EQ(SplitWords(engine, "fox Fox FOX dog", true, false), (TWords{{"dog", 1}, {"fox", 3}}));
  std::string many;
  // 70000 repeats go past the 16-bit maximum. A counter that wrapped would end at 70000 - 65536 =
  // 4464 instead of staying at 65535.
  for (int i = 0; i < 70000; ++i) many += "a ";
  EXPECT_EQ(SplitWords(engine, many, true, false), (TWords{{"a", 65535}}));
}

// The host's filters: a word filter that refuses a word keeps it out, and filters that
// raise are treated as absent.
struct TFilterHost {
  // Read through the client pointer at each call, so a test can switch both filters to failing
  // without registering them again.
  bool Raise = false;
  static void Text(void* Client, const std::string&, const std::string&, std::string& Text) {
    if (static_cast<TFilterHost*>(Client)->Raise) throw std::runtime_error("text filter");
    Text += " added";
  }
  static void Token(void* Client, const std::string& Table, const std::string& Field,
                    const std::string& Word, bool& Include) {
    EXPECT_EQ(Table, "Books");
    EXPECT_EQ(Field, "Body");
    if (static_cast<TFilterHost*>(Client)->Raise) {
      // The refusal is set before the throw on purpose: the word must still be kept, which shows
      // that the answer of a failed filter is discarded.
      Include = false;
      throw std::runtime_error("word filter");
    }
    Include = Word != "brown";
  }
};

TEST(WordList, HostFiltersDecideAndTheirFailuresAreIgnored) {
  TDataEngine engine;
  TFilterHost host;
  engine.SetTextIndexFilterCallback(&host, &TFilterHost::Text);
  engine.SetTextIndexTokenFilterCallback(&host, &TFilterHost::Token);
  EXPECT_EQ(engine.TextIndexFilter("Books", "Body", "red"), "red added");
  // The text filter is registered too, yet "added" is not in the list, so building a list does not
  // run it. Refusing "brown" leaves the offset of "fox" at 10.
  EXPECT_EQ(InTextOrder(engine, "red brown fox"), (TWords{{"red", 0}, {"fox", 10}}));

  host.Raise = true;
  EXPECT_EQ(engine.TextIndexFilter("Books", "Body", "red"), "red");
  EXPECT_EQ(InTextOrder(engine, "red brown"), (TWords{{"red", 0}, {"brown", 4}}));

  engine.SetTextIndexFilterCallback(nullptr, nullptr);
  engine.SetTextIndexTokenFilterCallback(nullptr, nullptr);
  EXPECT_EQ(engine.TextIndexFilter("Books", "Body", "red"), "red");
}

// Random texts split by Python's re on the default separators, with the dropped characters
// removed afterwards, agree with the engine's words, offsets and counts.
TEST(WordList, AgreesWithARegularExpressionSplit) {
  // The space is listed twice to be drawn twice as often. E7 with C7 and F6 with D6 are lower and
  // upper case of the same Windows-1254 letters, so folding beyond ASCII is exercised as well.
  const std::string pieces[] = {"a",    "B", "z",    "Q",  "_", "7",   "\xE7", "\xC7", "\xF6",
                                "\xD6", " ", " ",    "-",  ".", ",",   "\t",   "*",    "'",
                                "!",    "(", "\xFF", "\\", "`", "the", "The",  "fox",  "FOX"};
  // A fixed seed and plain remainders give the same texts on each run, since the standard defines
  // the output of mt19937.
  std::mt19937 random(43);
  std::vector<std::string> texts;
  for (int t = 0; t < 60; ++t) {
    std::string text;
    const int length = static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    // Every tenth text ends with a run of 65 to 71 letters, past the 61 that are kept, so the "Y"
    // must disappear.
    if (t % 10 == 0) text += std::string(65 + t % 7, 'k') + "Y tail";
    texts.push_back(text);
  }
  std::ostringstream input;
  for (const std::string& text : texts) {
    for (unsigned char c : text) {
      static const char* digits = "0123456789abcdef";
      // Hex keeps tabs and non-ASCII bytes intact on one line per text. The byte is unsigned so
      // that the shift can't give a negative index.
      input << digits[c >> 4] << digits[c & 15];
    }
    input << "\n";
  }
  // The model first takes runs of non-separator bytes, then drops bytes outside the include set
  // and keeps 61, so an offset is that of the first kept byte. The upper-cased key merges
  // spellings while the first word and offset stay.
  const std::string script = R"(
import re, sys
include = set(range(ord('A'), ord('Z') + 1)) | set(range(ord('a'), ord('z') + 1)) | \
    set(range(ord('0'), ord('9') + 1)) | {ord('_')} | set(range(128, 255))
for line in sys.stdin.read().split('\n')[:-1]:
    data = bytes.fromhex(line)
    words = {}
    for m in re.finditer(rb'[^\x01-\x20*+,\-./:;<=>\\`]+', data):
        kept = [(m.start() + i, b) for i, b in enumerate(m.group()) if b in include][:61]
        if not kept:
            continue
        word = bytes(b for _, b in kept)
        key = word.decode('cp1254').upper()
        if key in words:
            words[key][2] += 1
        else:
            words[key] = [word, kept[0][0], 1]
    print(' '.join('%s:%d:%d' % (w.hex(), o, n) for w, o, n in words.values()))
)";
  std::string output;
  if (test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  ASSERT_TRUE(test::RunPython(script, output, input.str())) << output;
  std::istringstream lines(output);
  TDataEngine engine;
  for (const std::string& text : texts) {
    std::string line;
    // A text without words still prints an empty line, which keeps lines and texts paired.
    ASSERT_TRUE(std::getline(lines, line));
    const TWords offsets = SplitWords(engine, text, false, false);
    // One list holds offsets or counts, not both, so it is built twice. Both have the same words
    // in the same order and can be joined by index.
    const TWords counts = SplitWords(engine, text, true, false);
    ASSERT_EQ(offsets.size(), counts.size());
    std::vector<std::string> engineWords;
    for (size_t i = 0; i < offsets.size(); ++i) {
      std::string hex;
      for (unsigned char c : offsets[i].first) {
        static const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
      }
      engineWords.push_back(hex + ":" + std::to_string(offsets[i].second) + ":" +
                            std::to_string(counts[i].second));
    }
    std::istringstream words(line);
    std::vector<std::string> pythonWords;
    for (std::string word; words >> word;) pythonWords.push_back(word);
    // Python prints in order of first occurrence and the engine in sorted order, so both sides are
    // sorted before comparing.
    std::sort(engineWords.begin(), engineWords.end());
    std::sort(pythonWords.begin(), pythonWords.end());
    EXPECT_EQ(engineWords, pythonWords) << text;
  }
}

}  // namespace
}  // namespace zeltim
