#include "platform/rtl/wrap_text.h"

namespace zplat {

namespace {

bool IsBreakChar(char C) { return C == ' ' || C == ',' || C == '-'; }

}  // namespace

std::string WrapText(std::string_view Text, size_t MaxColumn) {
  constexpr size_t NONE = std::string::npos;
  std::string out;
  out.reserve(Text.size() + Text.size() / (MaxColumn > 0 ? MaxColumn : 1) * 2);
  size_t lineLength = 0;    // characters of the current output line
  size_t lastBreak = NONE;  // where in out a break may go: after a break character
  bool breakPending = false;
  for (const char c : Text) {
    if (c == '\r' || c == '\n') {
      out += c;
      lineLength = 0;
      lastBreak = NONE;
      breakPending = false;
      continue;
    }
    if (breakPending) {
      // An over-long run ended with a break character and more follows on its line.
      out += "\r\n";
      lineLength = 0;
      breakPending = false;
    } else if (lineLength >= MaxColumn && lastBreak != NONE) {
      // Only characters without a break among them follow the last break character.
      out.insert(lastBreak, "\r\n");
      lineLength = out.size() - (lastBreak + 2);
      lastBreak = NONE;
    }
    out += c;
    ++lineLength;
    if (IsBreakChar(c)) {
      if (lineLength <= MaxColumn) {
        lastBreak = out.size();
      } else {
        breakPending = true;
      }
    }
  }
  return out;
}

}  // namespace zplat
