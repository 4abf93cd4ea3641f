/*
 * Keeps an INI text as a list of lines, each with its raw text beside the kind, name and value
 * parsed from it. Lookups go by the parsed fields, while Text writes the raw ones, so untouched
 * lines keep their spacing and comments. Sections are not stored as objects: FindSection and
 * SectionEnd work out a range of lines anew for each call. Set builds its lines through ParseLine,
 * as Parse does, so edited and loaded lines follow the same rules.
 */
#include "platform/ui/ini/ini_document.h"

#include "platform/rtl/text_compare.h"

namespace zplat {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view Text) {
  const auto IsSpace = [](char C) { return C == ' ' || C == '\t'; };
  while (!Text.empty() && IsSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back())) Text.remove_suffix(1);
  return Text;
}

// CR counts as well as LF: an LF would split the entry in two, and Parse drops CRs at a line's
// end, so a value ending in one would read back shorter.
bool HasLineBreak(std::string_view Text) { return Text.find_first_of("\r\n") != Text.npos; }

}  // namespace

void CheckIniEntry(std::string_view Section, std::string_view Key, std::string_view Value) {
  if (HasLineBreak(Section) || HasLineBreak(Key) || HasLineBreak(Value))
    throw EIniFileException("A line break cannot be written to an INI file");
  if (Trim(Section).empty()) throw EIniFileException("An INI section needs a name");
  if (Section.find(']') != Section.npos)
    throw EIniFileException("An INI section name cannot hold \"]\"");
  // The trimmed key is tested because ParseLine trims a line before it looks at the first
  // character: " ;x" would read back as a comment.
  const std::string_view Name = Trim(Key);
  if (Name.empty()) throw EIniFileException("An INI key needs a name");
  // ParseLine splits at the first "=", so key "a=b" with value "c" would read back as key "a" with
  // value "b=c". A value may hold "=" for the same reason.
  if (Key.find('=') != Key.npos) throw EIniFileException("An INI key cannot hold \"=\"");
  if (Name.front() == '[' || Name.front() == ';' || Name.front() == '#')
    throw EIniFileException("An INI key cannot start with \"[\", \";\" or \"#\"");
}

TIniDocument::TLine TIniDocument::ParseLine(std::string Text) {
  TLine Line;
  const std::string_view Body = Trim(Text);
  if (!Body.empty() && Body.front() == '[') {
    // The last "]" closes the name and what follows it is ignored: "[net] x" has Close at 4 and
    // gives "net". Without a "]" the line stays Other, even if it holds "=".
    const size_t Close = Body.rfind(']');
    if (Close != Body.npos && Close > 0) {
      Line.Kind = TLineKind::Section;
      Line.Name = std::string(Trim(Body.substr(1, Close - 1)));
    }
  } else if (!Body.empty() && Body.front() != ';' && Body.front() != '#') {
    const size_t Equals = Body.find('=');
    if (Equals != Body.npos && !Trim(Body.substr(0, Equals)).empty()) {
      Line.Kind = TLineKind::Entry;
      Line.Name = std::string(Trim(Body.substr(0, Equals)));
      Line.Value = std::string(Trim(Body.substr(Equals + 1)));
    }
  }
  // Body is a view into Text, so the move has to wait until Name and Value are copied out.
  Line.Text = std::move(Text);
  return Line;
}

TIniDocument TIniDocument::Parse(std::string_view Text) {
  TIniDocument Document;
  if (Text.starts_with(kByteOrderMark)) {
    Document.FByteOrderMark = true;
    Text.remove_prefix(kByteOrderMark.size());
  }
  while (!Text.empty()) {
    const size_t End = Text.find('\n');
    std::string_view Line = Text.substr(0, End);
    // A last line without an LF takes all that is left; End + 1 would wrap to 0 there and the loop
    // would never end.
    Text.remove_prefix(End == Text.npos ? Text.size() : End + 1);
    // Every CR before the LF goes with it: a CR left at the end would become the line's end
    // once the file is written with LF ends, and the line would read differently then.
    while (Line.ends_with('\r')) Line.remove_suffix(1);
    Document.FLines.push_back(ParseLine(std::string(Line)));
  }
  return Document;
}

std::string TIniDocument::Text() const {
  std::string Result;
  if (FByteOrderMark) Result = kByteOrderMark;
  for (const TLine& Line : FLines) {
    Result += Line.Text;
    Result += '\n';
  }
  return Result;
}

long TIniDocument::FindSection(std::string_view Section) const {
  const std::string_view Name = Trim(Section);
  for (size_t I = 0; I < FLines.size(); ++I)
    if (FLines[I].Kind == TLineKind::Section && SameText(FLines[I].Name, Name))
      return static_cast<long>(I);
  return -1;
}

size_t TIniDocument::SectionEnd(size_t Header) const {
  size_t End = Header + 1;
  while (End < FLines.size() && FLines[End].Kind != TLineKind::Section) ++End;
  return End;
}

bool TIniDocument::HasSection(std::string_view Section) const { return FindSection(Section) >= 0; }

std::optional<std::string> TIniDocument::Find(std::string_view Section,
                                              std::string_view Key) const {
  const long Header = FindSection(Section);
  if (Header < 0) return std::nullopt;
  const std::string_view Name = Trim(Key);
  for (size_t I = Header + 1, End = SectionEnd(Header); I < End; ++I)
    if (FLines[I].Kind == TLineKind::Entry && SameText(FLines[I].Name, Name))
      return FLines[I].Value;
  return std::nullopt;
}

std::vector<std::string> TIniDocument::SectionKeys(std::string_view Section) const {
  std::vector<std::string> Keys;
  const long Header = FindSection(Section);
  if (Header < 0) return Keys;
  for (size_t I = Header + 1, End = SectionEnd(Header); I < End; ++I) {
    if (FLines[I].Kind != TLineKind::Entry) continue;
    bool Seen = false;
    // Keys that differ just in case count as one, kept in the spelling of the entry Find would
    // return.
    for (const std::string& Key : Keys) Seen = Seen || SameText(Key, FLines[I].Name);
    if (!Seen) Keys.push_back(FLines[I].Name);
  }
  return Keys;
}

void TIniDocument::Set(std::string_view Section, std::string_view Key, std::string_view Value) {
  CheckIniEntry(Section, Key, Value);
  TLine Entry = ParseLine(std::string(Key) + "=" + std::string(Value));
  const long Header = FindSection(Section);
  if (Header < 0) {
    // A blank line keeps the new section apart from the one before it.
    if (!FLines.empty() && !Trim(FLines.back().Text).empty()) FLines.push_back(ParseLine(""));
    FLines.push_back(ParseLine("[" + std::string(Section) + "]"));
    FLines.push_back(std::move(Entry));
    return;
  }
  const std::string_view Name = Trim(Key);
  const size_t End = SectionEnd(Header);
  // Starting at the header puts the first key of an empty section right below it. With the header
  // at 4, entries at 5 and 6, a blank at 7 and the next header at 8, Last ends at 6 and the new
  // line goes in at 7.
  size_t Last = Header;
  for (size_t I = Header + 1; I < End; ++I) {
    if (FLines[I].Kind != TLineKind::Entry) continue;
    if (SameText(FLines[I].Name, Name)) {
      FLines[I] = std::move(Entry);
      return;
    }
    Last = I;
  }
  // New keys go after the section's last entry, so blank lines and comments that close the
  // section stay before the next one.
  FLines.insert(FLines.begin() + static_cast<long>(Last) + 1, std::move(Entry));
}

bool TIniDocument::EraseSection(std::string_view Section) {
  bool Erased = false;
  // Erasing shifts the later lines, so the header is searched for afresh after each removal.
  for (long Header = FindSection(Section); Header >= 0; Header = FindSection(Section)) {
    FLines.erase(FLines.begin() + Header, FLines.begin() + static_cast<long>(SectionEnd(Header)));
    Erased = true;
  }
  return Erased;
}

}  // namespace zplat
