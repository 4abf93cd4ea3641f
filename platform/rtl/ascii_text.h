// Letter case of plain ASCII, for the fixed words of number and date formats ("NAN", "AM/PM"),
// which never depend on the locale.
#pragma once

namespace zplat {

inline char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C; }

}  // namespace zplat
