// The report file (".QRP"): a whole report's display lists as one byte image of our own,
// little-endian, so a saved report loads again exactly as it was shown. A loaded file is
// untrusted: every count, size, coordinate and text is checked before use.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "platform/ui/display/display_list.h"

namespace zplat {

// A file that is no report file or is damaged.
class EReportFileError : public Exception {
 public:
  using Exception::Exception;
};

std::string EncodeReportFile(const TDisplayDocument& Document);
// Raises EReportFileError for anything but a whole, valid image.
TDisplayDocument DecodeReportFile(std::string_view Image);

}  // namespace zplat
