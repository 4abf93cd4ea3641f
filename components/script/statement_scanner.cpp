/*
 * Walks the script once from the given position and copies bytes out until a semicolon outside
 * quotes, brackets and comments, or the end of the text, stops it. Run picks a routine by the next
 * byte, and that routine moves FPtr past what it handled. The line number grows as breaks are
 * consumed, while the column is worked out once at the end from the start of the current line.
 */
#include "components/script/statement_scanner.h"

#include <algorithm>
#include <limits>

namespace zeltim {

namespace {

// Takes an unsigned byte so that the parts of multi-byte characters compare as 0x80 and above and
// stay in the name.
bool IsNameChar(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
         C == '!' || C == '$' || C == '@' || C >= 0x80;
}

// The bytes of one character at Text[I]: a well-formed sequence whole, else its maximal
// ill-formed part (at least one byte).
size_t CharacterLength(std::string_view Text, size_t I) {
  const auto lead = static_cast<unsigned char>(Text[I]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Some lead bytes narrow the range of the second byte: these limits shut out overlong forms,
    // surrogates and values above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  size_t taken = 1;
  while (taken < length && I + taken < Text.size()) {
    const auto c = static_cast<unsigned char>(Text[I + taken]);
    if (c < low || c > high) break;
    // The narrowed range holds for the second byte only. E2 82 followed by 41 stops here with 2,
    // so the broken pair counts as one character and the 41 as the next.
    low = 0x80, high = 0xBF;
    ++taken;
  }
  return taken;
}

class TStatementScanner {
 public:
  // Position.Pos must be at least 1, or FPtr would wrap around. A scan may start in mid-line, so
  // the column count goes on from Position.Column.
  TStatementScanner(std::string_view SQL, TScriptPosition& Position, std::string& Statement,
                    std::vector<std::string>& MarkerNames)
      : FSQL(SQL),
        FPosition(Position),
        FOut(Statement),
        FNames(MarkerNames),
        FPtr(Position.Pos - 1),
        FLineStart(FPtr),
        FLineStartColumn(Position.Column) {}

  void Run() {
    for (;;) {
      SkipBlanksAndComments();
      if (AtEnd()) break;
      const char c = FSQL[FPtr];
      if (c == '\'' || c == '"') {
        CopyQuoted(c, true);
      } else if (c == '[') {
        CopyQuoted(']', false);
      } else if (c == ':') {
        ScanMarker();
      } else if (c == ';') {
        ++FPtr;
        // The semicolon is dropped, but blanks and comments behind it still go into this
        // statement's copy.
        SkipBlanksAndComments();
        break;
      } else {
        FOut += c;
        ++FPtr;
      }
    }
    FPosition.Pos = FPtr + 1;
    // Starting at column 5 and passing 7 characters without a break gives 12. The sum is made in
    // 64 bits and then capped, so it cannot overflow.
    const int64_t column =
        int64_t(FLineStartColumn) +
        int64_t(CountScriptCharacters(FSQL.substr(FLineStart, FPtr - FLineStart)));
    FPosition.Column = int32_t(std::min<int64_t>(column, std::numeric_limits<int32_t>::max()));
  }

 private:
  bool AtEnd() const { return FPtr >= FSQL.size(); }
  bool At(size_t Offset, char C) const {
    return FPtr + Offset < FSQL.size() && FSQL[FPtr + Offset] == C;
  }

  // One byte into Into (when given), a CR with the LF after it; a line break counts a line.
  void Consume(std::string* Into) {
    const char c = FSQL[FPtr++];
    if (Into) *Into += c;
    if (c == '\r' && At(0, '\n')) {
      ++FPtr;
      if (Into) *Into += '\n';
    }
    if (c != '\r' && c != '\n') return;
    if (FPosition.Line < std::numeric_limits<int32_t>::max()) ++FPosition.Line;
    FLineStart = FPtr;
    FLineStartColumn = 1;
  }

  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      const auto c = static_cast<unsigned char>(FSQL[FPtr]);
      if (c == 0) {
        FOut += ' ';
        ++FPtr;
      } else if (c <= 0x20) {
        Consume(&FOut);
      } else if (c == '-' && At(1, '-')) {
        // Stops before the line break, which the outer loop then consumes and counts.
        for (; !AtEnd() && FSQL[FPtr] != '\n' && FSQL[FPtr] != '\r'; ++FPtr) {
          FOut += FSQL[FPtr] == '\0' ? ' ' : FSQL[FPtr];
        }
      } else if (c == '/' && At(1, '*')) {
        FOut += "/*";
        FPtr += 2;
        while (!AtEnd()) {
          if (At(0, '*') && At(1, '/')) {
            FOut += "*/";
            FPtr += 2;
            break;
          }
          // Drops the comment's text but still counts its line breaks.
          Consume(nullptr);
        }
      } else {
        return;
      }
    }
  }

  // From the opening delimiter through the closing one; with Doubles a doubled closing
  // delimiter stands for itself and does not close.
  void CopyQuoted(char Close, bool Doubles) {
    FOut += FSQL[FPtr++];
    while (!AtEnd()) {
      if (FSQL[FPtr] != Close) {
        Consume(&FOut);
        continue;
      }
      FOut += Close;
      ++FPtr;
      // In 'it''s' the second quote is followed by another, so both are copied and the text goes
      // on; a bracket closes at its first "]".
      if (!Doubles || !At(0, Close)) return;
      FOut += Close;
      ++FPtr;
    }
  }

  void ScanMarker() {
    ++FPtr;
    std::string name;
    if (At(0, '"') || At(0, '[')) {
      const char close = FSQL[FPtr] == '"' ? '"' : ']';
      ++FPtr;
      while (!AtEnd()) {
        if (FSQL[FPtr] != close) {
          Consume(&name);
          continue;
        }
        ++FPtr;
        if (close != '"' || !At(0, '"')) break;
        name += '"';
        ++FPtr;
      }
    } else {
      while (!AtEnd() && IsNameChar(static_cast<unsigned char>(FSQL[FPtr]))) name += FSQL[FPtr++];
    }
    FOut += '?';
    // A colon with no name after it still yields a "?", so there can be fewer names than markers.
    if (!name.empty()) FNames.push_back(std::move(name));
  }

  std::string_view FSQL;
  TScriptPosition& FPosition;
  std::string& FOut;
  std::vector<std::string>& FNames;
  size_t FPtr;
  size_t FLineStart;
  int32_t FLineStartColumn;
};

}  // namespace

size_t CountScriptCharacters(std::string_view Text) {
  size_t count = 0;
  for (size_t i = 0; i < Text.size(); i += CharacterLength(Text, i)) ++count;
  return count;
}

void ScanScriptStatement(std::string_view SQL, TScriptPosition& Position, int32_t& StmtLine,
                         int32_t& StmtColumn, std::string& Statement,
                         std::vector<std::string>& MarkerNames) {
  Statement.clear();
  MarkerNames.clear();
  if (Position.Pos < 1) Position.Pos = 1;
  if (Position.Pos > SQL.size() + 1) Position.Pos = SQL.size() + 1;
  // Taken before the scan, because Run changes Position through its reference.
  StmtLine = Position.Line;
  StmtColumn = Position.Column;
  TStatementScanner(SQL, Position, Statement, MarkerNames).Run();
}

}  // namespace zeltim
