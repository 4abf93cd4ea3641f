// The program's RTF reader: any RTF file to paragraphs and runs, keeping all of its text and
// the attributes a letter has; what lies outside them (pictures, objects, headers and
// footers, style sheets, unknown destinations) is passed over. The file is untrusted: nesting,
// table sizes and numbers are bounded, and the work is linear in the file's size.
#pragma once

#include <string_view>

#include "platform/ui/rtf/rtf_model.h"

namespace zplat {

// Groups deeper than this share the state of the deepest one kept.
constexpr int RTF_MAX_NESTING = 256;
// Font and colour table entries beyond these are ignored.
constexpr int RTF_MAX_TABLE_ENTRIES = 4096;

// True when File starts as an RTF file does ("{\rtf").
bool LooksLikeRtf(std::string_view File);

// Reads File, which should start "{\rtf"; text after the group that closes the file is not
// read. Never fails: what cannot be understood is skipped.
TRtfDocument ReadRtf(std::string_view File);

}  // namespace zplat
