// Fills the placeholders of a message text ("Field '%s' not found") with argument texts, in
// order; the platform's messages use %s, %d and %u, which all take the next text as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zplat {

// "%%" writes one "%"; a placeholder without an argument left is written as it stands.
std::string FormatMessage(std::string_view Format, std::initializer_list<std::string_view> Args);

}  // namespace zplat
