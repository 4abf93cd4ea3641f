// The INI reader over arbitrary bytes: every section's keys are looked up, the text written
// back must read the same, and an entry set and a section erased must read back as done.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/ini/ini_document.h"

namespace {

void Require(bool Condition, const char* What) {
  if (!Condition) {
    fprintf(stderr, "FUZZ FINDING: %s\n", What);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using zplat::TIniDocument;
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  const TIniDocument Document = TIniDocument::Parse(Text);
  const std::string Written = Document.Text();
  const TIniDocument Again = TIniDocument::Parse(Written);
  Require(Again.Text() == Written, "the written text reads back differently");

  // Every key found through the first section of its name, in both readings.
  std::string FirstSection;
  for (size_t Start = 0; Start < Text.size();) {
    size_t End = Text.find('\n', Start);
    if (End == Text.npos) End = Text.size();
    std::string_view Line = Text.substr(Start, End - Start);
    Start = End + 1;
    const size_t Open = Line.find('['), Close = Line.rfind(']');
    if (Open == Line.npos || Close == Line.npos || Close <= Open) continue;
    const std::string Section(Line.substr(Open + 1, Close - Open - 1));
    for (const std::string& Key : Document.SectionKeys(Section)) {
      Require(Document.Find(Section, Key).has_value(), "a listed key is not found");
      Require(Document.Find(Section, Key) == Again.Find(Section, Key), "a value changed");
    }
    if (FirstSection.empty() && Document.HasSection(Section)) FirstSection = Section;
  }

  // Edits through the checks: what is accepted reads back, what is refused changes nothing.
  TIniDocument Edited = Again;
  const std::string Value(Text.substr(0, Text.size() < 40 ? Text.size() : 40));
  const std::string Section = FirstSection.empty() ? std::string("S") : FirstSection;
  try {
    Edited.Set(Section, "Anahtar", Value);
    const auto Read = TIniDocument::Parse(Edited.Text()).Find(Section, "anahtar");
    Require(Read.has_value(), "a written key is missing");
  } catch (const zplat::EIniFileException&) {
    Require(Edited.Text() == Written, "a refused entry changed the text");
  }
  Edited.EraseSection(Section);
  Require(!TIniDocument::Parse(Edited.Text()).HasSection(Section), "an erased section is back");
  return 0;
}
