// The program's RTF writer: a document of paragraphs and runs as the rich-edit control wrote
// it (Windows-1254 fonts, a Symbol font for bullets, a colour table), readable by any word
// processor.
#pragma once

#include <string>

#include "platform/ui/rtf/rtf_model.h"

namespace zplat {

// The whole RTF file of Document; every paragraph ends with \par.
std::string WriteRtf(const TRtfDocument& Document);

}  // namespace zplat
