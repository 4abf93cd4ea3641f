// The text of an INI file held as its lines in file order: sections, keys and values looked
// up ignoring case, edits that keep every other line where it was, and the checks that keep a
// written name or value from breaking the file's line structure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace zplat {

// A section, key or value that cannot be written, or a file that cannot be written.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TIniDocument {
 public:
  // Any bytes: lines end in LF or CR LF (more CRs before the LF are dropped too); "[name]" starts a
  // section, "key=value" is an entry (both trimmed), lines starting with ";" or "#" are comments,
  // anything else is kept but means nothing. A leading UTF-8 byte order mark is kept apart and
  // written back.
  static TIniDocument Parse(std::string_view Text);
  // Every line with an LF end.
  std::string Text() const;

  // The value of the first entry Key in the first section Section, if there is one.
  std::optional<std::string> Find(std::string_view Section, std::string_view Key) const;
  // The keys of the first section Section in file order, each once.
  std::vector<std::string> SectionKeys(std::string_view Section) const;
  bool HasSection(std::string_view Section) const;

  // Replaces the entry's line, or adds it after the section's last entry, or adds the section
  // at the end of the text. Raises EIniFileException, unchanged, for names and values that
  // would read back differently or add lines (see CheckIniEntry).
  void Set(std::string_view Section, std::string_view Key, std::string_view Value);
  // Removes every section named Section with all its lines; false when there was none.
  bool EraseSection(std::string_view Section);

 private:
  enum class TLineKind { Other, Section, Entry };
  struct TLine {
    std::string Text;
    TLineKind Kind = TLineKind::Other;
    std::string Name;   // section name or key
    std::string Value;  // entry value
  };
  static TLine ParseLine(std::string Text);
  // Index of the first section header named Section, or -1.
  long FindSection(std::string_view Section) const;
  // One past the last line of the section whose header is at Header.
  size_t SectionEnd(size_t Header) const;

  std::vector<TLine> FLines;
  bool FByteOrderMark = false;
};

// Raises EIniFileException for a line break in any of them, an empty section or key, "]" in a
// section, "=" in a key, and a key that would read as a section header or a comment. Spaces
// around a name or value are written but trimmed away on reading.
void CheckIniEntry(std::string_view Section, std::string_view Key, std::string_view Value);

}  // namespace zplat
