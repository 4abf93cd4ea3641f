// The script scanner: the edge cases and mended faults as one table of scripts and the
// statements, marker names and positions they give; random scripts over a small alphabet
// against a second scanner that works on decoded characters; literals that must stay
// literals for the engine's lexer.
#include "components/script/statement_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "components/params/zeltim_params.h"
#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/win/code_page.h"

namespace zeltim::test {
namespace {

// Turns scripts into lists of scanned statements and compares them with expectations written by
// hand or with those of a second scanner. ScanAll and TReferenceScanner both carry position, line
// and column from one statement to the next, so a slip in one statement also shows in those after
// it. Positions count bytes from 1, while columns count characters from 1. The last test passes
// the scanned text on to the engine's lexer, to see that both agree on where a literal ends.
struct TScanned {
  std::string Statement;
  // In script order, without the colon and the delimiters; markers without a name add nothing.
  std::vector<std::string> Names;
  int32_t StmtLine = 0, StmtColumn = 0;
  // The byte where the next statement starts, or the script's size plus 1 at its end.
  size_t PosAfter = 0;
  int32_t LineAfter = 0, ColumnAfter = 0;
  // Compares all the fields, so a field added later takes part in each test by itself.
  bool operator==(const TScanned&) const = default;
};

// Used by the test library to print a mismatch.
std::ostream& operator<<(std::ostream& Out, const TScanned& S) {
  Out << "{\"";
  for (char c : S.Statement) {
    // The cast matters where char is signed: the bytes of "ğ" would be negative there and be
    // printed as control characters.
    if (static_cast<unsigned char>(c) < 32) {
      // A line feed prints as \xa. The switch back to decimal keeps the positions printed below
      // from coming out in hexadecimal.
      Out << "\\x" << std::hex << int(c) << std::dec;
    } else {
      Out << c;
    }
  }
  Out << "\" names:";
  for (const auto& n : S.Names) Out << " [" << n << "]";
  return Out << " at " << S.StmtLine << ":" << S.StmtColumn << " then pos " << S.PosAfter << " "
             << S.LineAfter << ":" << S.ColumnAfter << "}";
}

// Every statement of the script, scanned through the collection with CreateParams.
std::vector<TScanned> ScanAll(const std::string& Script) {
  // One collection serves the whole script, so each scan must replace the parameters of the
  // statement before; names left over would show up in the next entry.
  TZELTIMParams params;
  std::vector<TScanned> result;
  size_t pos = 1;
  int32_t line = 1, column = 1;
  // Position 1 is already past the end of an empty script, which therefore gives no statements.
  while (pos <= Script.size()) {
    TScanned s;
    const size_t before = pos;
    params.ScanStatement(Script, pos, line, column, s.StmtLine, s.StmtColumn, true, s.Statement);
    EXPECT_GT(pos, before);
    // EXPECT_GT only records the failure; without this break a scanner that doesn't advance would
    // loop forever.
    if (pos <= before) break;
    for (int i = 0; i < params.Count(); ++i)
      s.Names.push_back(zplat::ItemAs<TZELTIMParam>(params, i)->Name());
    s.PosAfter = pos, s.LineAfter = line, s.ColumnAfter = column;
    result.push_back(s);
  }
  return result;
}

using N = std::vector<std::string>;

TEST(ScriptScanner, EdgesAndMendsAsOneTable) {
  const std::string first = "SELECT * FROM t WHERE a = :a AND b = :\"b c\" AND c = :[d]; ";
  const struct {
    std::string Script;
    // Each entry gives the statement, the names, start line and column, then position, line and
    // column after it. For "a;\nb" the first statement takes 3 bytes and a line break, so it ends
    // with 4, 2, 1.
    std::vector<TScanned> Expected;
  } cases[] = {
      // Three kinds of markers; the blank after ";" belongs to the first statement.
      {first + "DELETE FROM t",
       {{"SELECT * FROM t WHERE a = ? AND b = ? AND c = ? ", N{"a", "b c", "d"}, 1, 1,
         first.size() + 1, 1, int32_t(first.size()) + 1},
        {"DELETE FROM t", N{}, 1, int32_t(first.size()) + 1, first.size() + 14, 1,
         int32_t(first.size()) + 14}}},
      // Colons in quotes, brackets and a line comment make no marker.
      {"SELECT ':x', [a:b], \"c:d\" -- :e\nFROM t",
       {{"SELECT ':x', [a:b], \"c:d\" -- :e\nFROM t", N{}, 1, 1, 39, 2, 7}}},
      // A block comment keeps its delimiters alone and its line break counts.
      {"SELECT /* a\nb */ 1;\nSELECT 2",
       {{"SELECT /**/ 1\n", N{}, 1, 1, 21, 3, 1}, {"SELECT 2", N{}, 3, 1, 29, 3, 9}}},
      {"a;b;c", {{"a", N{}, 1, 1, 3, 1, 3}, {"b", N{}, 1, 3, 5, 1, 5}, {"c", N{}, 1, 5, 6, 1, 6}}},
      {"a;\nb", {{"a\n", N{}, 1, 1, 4, 2, 1}, {"b", N{}, 2, 1, 5, 2, 2}}},
      // A colon without a name.
      {": x:", {{"? x?", N{}, 1, 1, 5, 1, 5}}},
      {":\"\" :[]", {{"? ?", N{}, 1, 1, 8, 1, 8}}},
      // Two markers of one name make two parameters; a doubled quote in a quoted name.
      {":a = :A + :\"q\"\"r\"", {{"? = ? + ?", N{"a", "A", "q\"r"}, 1, 1, 18, 1, 18}}},
      // Letters above U+00FF belong to names and end no comment.
      {"SELECT :değer", {{"SELECT ?", N{"değer"}, 1, 1, 15, 1, 14}}},
      {"SELECT 1 -- č; DELETE FROM t", {{"SELECT 1 -- č; DELETE FROM t", N{}, 1, 1, 30, 1, 29}}},
      // A NUL outside quotes is a blank, in a line comment too; inside a quote it stays.
      {std::string("DELETE FROM t\0WHERE k = 1", 25),
       {{"DELETE FROM t WHERE k = 1", N{}, 1, 1, 26, 1, 26}}},
      {std::string("DELETE FROM t -- x\0y\nWHERE k = 1", 32),
       {{"DELETE FROM t -- x y\nWHERE k = 1", N{}, 1, 1, 33, 2, 12}}},
      {std::string("SELECT 'a\0b'; x", 15),
       {{std::string("SELECT 'a\0b' ", 13), N{}, 1, 1, 15, 1, 15}, {"x", N{}, 1, 15, 16, 1, 16}}},
      // Line breaks in quoted texts, brackets and marker names count.
      {"SELECT 'a\nb', [c\r\nd], :\"e\nf\";\nSELECT 2",
       {{"SELECT 'a\nb', [c\r\nd], ?\n", N{"e\nf"}, 1, 1, 31, 5, 1},
        {"SELECT 2", N{}, 5, 1, 39, 5, 9}}},
      // Columns count characters, Pos bytes.
      {"SELECT 'ğğ'; SELECT 𝄞; x",
       {{"SELECT 'ğğ' ", N{}, 1, 1, 16, 1, 14},
        {"SELECT 𝄞 ", N{}, 1, 14, 29, 1, 24},
        {"x", N{}, 1, 24, 30, 1, 25}}},
      // A doubled quote does not end a text; unclosed texts and comments run to the end.
      {"SELECT 'it''s;' ; x",
       {{"SELECT 'it''s;'  ", N{}, 1, 1, 19, 1, 19}, {"x", N{}, 1, 19, 20, 1, 20}}},
      {"SELECT 'abc; DELETE", {{"SELECT 'abc; DELETE", N{}, 1, 1, 20, 1, 20}}},
      {"SELECT 1 /* ; x\n", {{"SELECT 1 /*", N{}, 1, 1, 17, 2, 1}}},
      // Comments after ";" go with the statement before.
      {"a; -- c\r\nb", {{"a -- c\r\n", N{}, 1, 1, 10, 2, 1}, {"b", N{}, 2, 1, 11, 2, 2}}},
      {"a;\r\nb;\rc;\nd",
       {{"a\r\n", N{}, 1, 1, 5, 2, 1},
        {"b\r", N{}, 2, 1, 8, 3, 1},
        {"c\n", N{}, 3, 1, 11, 4, 1},
        {"d", N{}, 4, 1, 12, 4, 2}}},
      // A bare name stops at a character outside its set.
      {":a1_!$@.b", {{"?.b", N{"a1_!$@"}, 1, 1, 10, 1, 10}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanAll(c.Script), c.Expected) << c.Script;
}

// The scanner's steps again, over decoded characters rather than bytes.
class TReferenceScanner {
 public:
  // Decodes the script and notes the byte at which each character starts. It expects well-formed
  // UTF-8 and checks nothing: a lead byte without its followers would be read past the end.
  explicit TReferenceScanner(const std::string& Script) {
    size_t i = 0;
    while (i < Script.size()) {
      const auto b = static_cast<unsigned char>(Script[i]);
      const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // Masks off the length bits of the lead byte. "ğ" is C4 9F: length 2 leaves 04, and the next
      // byte makes it (4 << 6) | 1F = 11F.
      char32_t c = length == 1 ? b : b & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) c = (c << 6) | (Script[i + k] & 0x3F);
      FChars.push_back(c);
      FOffsets.push_back(i);
      i += length;
    }
    // An extra entry for the end of the script, so that an index behind the last character still
    // has a byte position.
    FOffsets.push_back(Script.size());
  }

  // Scans one statement and moves the three arguments on to the next. Pos must be the start of a
  // character, since the search for its index has no other end.
  TScanned Scan(size_t& Pos, int32_t& Line, int32_t& Column) {
    TScanned s;
    s.StmtLine = Line, s.StmtColumn = Column;
    size_t i = 0;
    while (FOffsets[i] != Pos - 1) ++i;
    // Columns aren't counted along the way but worked out at the end from the last line start. A
    // statement that begins in the middle of a line starts with the column it was given.
    size_t lineStart = i;
    int32_t lineColumn = Column;
    std::u32string out;
    const auto at = [&](size_t k, char32_t c) { return k < FChars.size() && FChars[k] == c; };
    // Consumes one character, or CR and LF together as a single line break. With a null target the
    // text is dropped but its line breaks still count.
    const auto take = [&](std::u32string* Into) {
      const char32_t c = FChars[i++];
      if (Into) *Into += c;
      if (c == U'\r' && at(i, U'\n')) {
        if (Into) *Into += U'\n';
        ++i;
      }
      if (c == U'\r' || c == U'\n') ++Line, lineStart = i, lineColumn = 1;
    };
    // Copies blanks and comments until something else follows. Characters up to 0x20 count as
    // blanks, control characters included.
    const auto blanks = [&] {
      for (;;) {
        if (i >= FChars.size()) return;
        if (FChars[i] <= 0x20) {
          if (FChars[i] == 0) {
            out += U' ', ++i;
          } else {
            take(&out);
          }
        } else if (at(i, U'-') && at(i + 1, U'-')) {
          // Stops before the line break, which the next pass takes as a blank and so counts once.
          while (i < FChars.size() && FChars[i] != U'\n' && FChars[i] != U'\r') {
            out += FChars[i] == 0 ? U' ' : FChars[i];
            ++i;
          }
        } else if (at(i, U'/') && at(i + 1, U'*')) {
          out += U"/*", i += 2;
          while (i < FChars.size() && !(at(i, U'*') && at(i + 1, U'/'))) take(nullptr);
          if (i < FChars.size()) out += U"*/", i += 2;
        } else {
          return;
        }
      }
    };
    for (;;) {
      blanks();
      if (i >= FChars.size()) break;
      const char32_t c = FChars[i];
      if (c == U'\'' || c == U'"' || c == U'[') {
        // A quote closes itself, a bracket needs its counterpart.
        const char32_t close = c == U'[' ? U']' : c;
        out += c, ++i;
        for (;;) {
          if (i >= FChars.size()) break;
          if (FChars[i] != close) {
            take(&out);
          } else if (close != U']' && at(i + 1, close)) {
            // Both quotes stay in the statement, where the lexer needs them. Brackets have no
            // doubled form.
            out += close, out += close, i += 2;
          } else {
            out += close, ++i;
            break;
          }
        }
      } else if (c == U':') {
        ++i;
        std::u32string name;
        if (at(i, U'"') || at(i, U'[')) {
          const char32_t close = FChars[i] == U'"' ? U'"' : U']';
          ++i;
          for (;;) {
            if (i >= FChars.size()) break;
            if (FChars[i] != close) {
              take(&name);
            } else if (close == U'"' && at(i + 1, U'"')) {
              // Unlike in a literal, a doubled quote becomes one here: :"q""r" gives the name q"r.
              name += U'"', i += 2;
            } else {
              ++i;
              break;
            }
          }
        } else {
          // Testing for characters above 0x7F first keeps std::isalnum from being called with a
          // value outside its range.
          while (i < FChars.size() &&
                 (FChars[i] > 0x7F || std::isalnum(int(FChars[i])) || FChars[i] == U'_' ||
                  FChars[i] == U'!' || FChars[i] == U'$' || FChars[i] == U'@')) {
            name += FChars[i++];
          }
        }
        // The question mark is written even for an empty name, so ": x:" gives "? x?" and no
        // names.
        out += U'?';
        if (!name.empty()) s.Names.push_back(Utf8(name));
      } else if (c == U';') {
        ++i;
        // What follows the semicolon still belongs to this statement, up to the first character
        // that is neither blank nor comment.
        blanks();
        break;
      } else {
        // No line break can arrive here, because blanks() has taken it; a plain step is enough.
        out += c, ++i;
      }
    }
    s.Statement = Utf8(out);
    Pos = FOffsets[i] + 1;
    // For "SELECT 'ğğ'; " 13 characters have been passed, giving column 14, while its 15 bytes
    // give position 16.
    Column = lineColumn + int32_t(i - lineStart);
    s.PosAfter = Pos, s.LineAfter = Line, s.ColumnAfter = Column;
    return s;
  }

  // The reverse of the constructor's decoding: 10D (č) becomes C4 8D, and 1D11E (𝄞) becomes F0 9D
  // 84 9E.
  static std::string Utf8(const std::u32string& Text) {
    std::string out;
    for (char32_t c : Text) {
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

 private:
  std::vector<char32_t> FChars;
  // One entry more than FChars.
  std::vector<size_t> FOffsets;
};

TEST(ScriptScanner, RandomScriptsAgreeWithACharacterScanner) {
  const std::vector<std::string> alphabet = {
      "'", "\"", "[", "]", ":", ";", "-", "/", "*", " ", "\r", "\n", std::string(1, '\0'),
      "a", "ğ",  "č", "𝄞"};
  // A fixed seed with plain remainders gives the same scripts on each platform; the library's
  // distributions may differ between implementations.
  std::mt19937 random(20260);
  for (int round = 0; round < 4000; ++round) {
    std::string script;
    // 0 to 39 pieces; an empty script gives an empty list on both sides.
    const int length = int(random() % 40);
    for (int k = 0; k < length; ++k) script += alphabet[random() % alphabet.size()];
    TReferenceScanner reference(script);
    size_t refPos = 1;
    int32_t refLine = 1, refColumn = 1;
    std::vector<TScanned> expected;
    while (refPos <= script.size()) expected.push_back(reference.Scan(refPos, refLine, refColumn));
    ASSERT_EQ(ScanAll(script), expected) << "round " << round;
  }
}

// The characters of the code page (each byte but NUL, CR and LF that converts and back).
std::vector<std::string> CodePageCharacters() {
  std::vector<std::string> characters;
  for (int b = 1; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    const std::string byte(1, char(b));
    const std::string utf8 = zplat::AnsiToUtf8(byte);
    // Bytes that don't survive the way there and back are left out, because the literal is later
    // compared in code page form.
    if (zplat::Utf8ToAnsi(utf8) == byte) characters.push_back(utf8);
  }
  return characters;
}

TEST(ScriptScanner, QuotedLiteralsStayLiteralsForTheEngine) {
  const std::vector<std::string> characters = CodePageCharacters();
  // At most 253 bytes qualify, so this catches a conversion that fails for many of them and would
  // leave the test with little to try.
  ASSERT_GT(characters.size(), 240u);
  // Half of the draws come from this list, and the quote stands in it twice, so doubled quotes are
  // common.
  const std::vector<std::string> frequent = {"'", "\"", ":", "[", "--", ";", "/*", "'"};
  std::mt19937 random(77);
  for (int round = 0; round < 2000; ++round) {
    std::string value;
    const int length = int(random() % 24);
    for (int k = 0; k < length; ++k) {
      value += random() % 2 ? frequent[random() % frequent.size()]
                            : characters[random() % characters.size()];
    }
    std::string literal = "'";
    // Works byte by byte, as no byte of a longer UTF-8 character can equal a quote. The value it's
    // becomes 'it''s'.
    for (char c : value) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    // If the scanner ended the literal too early or too late, the marker name or the number of
    // statements would be wrong.
    const std::vector<TScanned> scanned = ScanAll("SELECT " + literal + " = :p; DELETE FROM t");
    ASSERT_EQ(scanned.size(), 2u) << value;
    EXPECT_EQ(scanned[0].Names, N{"p"});
    EXPECT_EQ(scanned[1].Statement, "DELETE FROM t");

    TExpressionParser lexer(nullptr);
    lexer.SetErrorCode(ZELTIM_SQLPARSE);
    // The lexer is given code page text, hence the conversion back from UTF-8.
    lexer.SetExpression(zplat::Utf8ToAnsi(scanned[0].Statement), 1, 1);
    ASSERT_EQ(lexer.NextToken(), TOKEN_IDENTIFIER);
    EXPECT_TRUE(lexer.CheckTokenSymbol("SELECT"));
    ASSERT_EQ(lexer.NextToken(), TOKEN_STRING) << value;
    // The lexer must return the value with its doubled quotes undone.
    EXPECT_EQ(lexer.TokenAsString(), zplat::Utf8ToAnsi(value));
    EXPECT_EQ(lexer.NextToken(), '=');
    EXPECT_EQ(lexer.NextToken(), '?');
    EXPECT_EQ(lexer.NextToken(), TOKEN_END);
  }
}

}  // namespace
}  // namespace zeltim::test
