/*
 * Escapes text for HTML and XML one byte at a time, which keeps UTF-8 intact because every
 * character replaced is ASCII.
 */
#include "platform/ui/export/export_text.h"

namespace zplat {

std::string EscapeMarkup(std::string_view Text, bool Attribute) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char C : Text) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\r':
        Out += "&#13;";
        break;
      case '\n':
        Out += Attribute ? "&#10;" : "\n";
        break;
      case '\t':
        Out += Attribute ? "&#9;" : "\t";
        break;
      default:
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // there and turn into "?".
        if (static_cast<unsigned char>(C) < 0x20 && C != '\n' && C != '\t') {
          Out += '?';
        } else {
          Out += C;
        }
    }
  }
  return Out;
}

}  // namespace zplat
