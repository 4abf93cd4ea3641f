// The report file's loader over arbitrary bytes: only its own error may come out, and what
// it accepts must be written back to the very same bytes and load again equal.
#include "platform/ui/display/report_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool Condition, const char* What) {
  if (!Condition) {
    fprintf(stderr, "FUZZ FINDING: %s\n", What);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Image(reinterpret_cast<const char*>(Data), Size);
  zplat::TDisplayDocument Document;
  try {
    Document = zplat::DecodeReportFile(Image);
  } catch (const zplat::EReportFileError&) {
    return 0;
  }
  const std::string Written = zplat::EncodeReportFile(Document);
  Require(Written == Image, "an accepted file is written back differently");
  Require(zplat::DecodeReportFile(Written) == Document, "a written file loads differently");
  return 0;
}
