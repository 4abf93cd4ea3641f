// Cutting an SQL script into statements: the next statement is copied with each parameter
// marker (":name", ":"quoted name"", ":[bracketed name]") replaced by "?", the names of its
// markers are listed, and the line and column it starts at are kept for error positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeltim {

// Where a scan stands in a UTF-8 script. Pos is a 1-based byte index; Line and Column
// describe Pos, and Column counts characters, as the engine counts the code-page text the
// statement becomes: a well-formed UTF-8 sequence is one character, and so is each maximal
// part of an ill-formed one.
struct TScriptPosition {
  size_t Pos = 1;
  int32_t Line = 1;
  int32_t Column = 1;
};

// Scans the statement at Position: StmtLine and StmtColumn take Position's line and column,
// Statement the copy and MarkerNames the non-empty marker names in order (one per marker,
// duplicates included). Position then stands after the statement's ";" and the blanks and
// comments behind it, or at the end of SQL. Every call at a position within SQL advances.
//
// Blanks are U+0000 to U+0020; a NUL outside quoted texts and brackets is copied as a blank,
// because the engine reads a statement only up to its first zero byte. A "--" comment ends
// at a line feed or carriage return; a block comment is copied as its two delimiters alone.
// Quoted texts and bracketed names are copied whole, a NUL inside them included, so the
// engine reports them unclosed. A marker's bare name runs over ASCII letters, digits, "_",
// "!", "$", "@" and every character above U+007F. Every line break consumed is counted.
void ScanScriptStatement(std::string_view SQL, TScriptPosition& Position, int32_t& StmtLine,
                         int32_t& StmtColumn, std::string& Statement,
                         std::vector<std::string>& MarkerNames);

// The characters of UTF-8 text, counted as described for TScriptPosition.
size_t CountScriptCharacters(std::string_view Text);

}  // namespace zeltim
