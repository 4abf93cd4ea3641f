// Definition texts on their way into the engine's descriptors: UTF-8 becomes the engine's
// code page and is cut to the descriptor's capacity in code-page characters, so a Turkish
// letter counts once, not as its two UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/code_page.h"

namespace zeltim {

inline std::string ToEngineText(std::string_view Text, size_t Capacity) {
  std::string result = zplat::Utf8ToAnsi(Text);
  if (result.size() > Capacity) result.resize(Capacity);
  return result;
}

}  // namespace zeltim
