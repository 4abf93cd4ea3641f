// The size of the data file header of a table of three fields (the header page and three field
// definitions), which the header tests write and damage by hand.
#pragma once

#include <cstdint>

namespace zeltim::test {

inline constexpr int64_t THREE_FIELD_HEADER_SIZE = 512 + 3 * 768;

}  // namespace zeltim::test
