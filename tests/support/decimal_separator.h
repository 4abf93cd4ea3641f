// Sets the process's decimal separator for one test and puts the old one back.
#pragma once

#include "platform/rtl/format_settings.h"

namespace zeltim::test {

class TDecimalSeparator {
 public:
  explicit TDecimalSeparator(char Separator) : FSaved(zplat::FormatSettings().DecimalSeparator) {
    zplat::FormatSettings().DecimalSeparator = Separator;
  }
  ~TDecimalSeparator() { zplat::FormatSettings().DecimalSeparator = FSaved; }
  TDecimalSeparator(const TDecimalSeparator&) = delete;
  TDecimalSeparator& operator=(const TDecimalSeparator&) = delete;

 private:
  char FSaved;
};

}  // namespace zeltim::test
