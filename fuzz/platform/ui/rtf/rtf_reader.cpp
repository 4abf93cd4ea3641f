// The RTF reader over arbitrary bytes: it must end in time and memory bounded by the input,
// keep sizes and indents in range, and what it reads, written again, must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf/rtf_writer.h"

namespace {

void Require(bool Condition, const char* What) {
  if (!Condition) {
    fprintf(stderr, "FUZZ FINDING: %s\n", What);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace zplat;
  const std::string_view File(reinterpret_cast<const char*>(Data), Size);
  const TRtfDocument Read = ReadRtf(File);
  size_t Characters = 0;
  for (const TRtfParagraph& Paragraph : Read.Paragraphs) {
    Require(Paragraph.LeftTwips >= -31680 && Paragraph.LeftTwips <= 31680, "indent out of range");
    for (const TRtfRun& Run : Paragraph.Runs) {
      Require(!Run.Text.empty(), "an empty run");
      Require(Run.HalfPoints >= RTF_MIN_HALF_POINTS && Run.HalfPoints <= RTF_MAX_HALF_POINTS,
              "a size out of range");
      Characters += Run.Text.size();
    }
  }
  Require(Characters <= Size && Read.Paragraphs.size() <= Size, "more text than bytes");
  const std::string Written = WriteRtf(Read);
  Require(ReadRtf(Written) == Read, "the written document reads back differently");
  return 0;
}
