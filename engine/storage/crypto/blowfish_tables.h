// The initial Blowfish subkeys and S-boxes: the fractional hexadecimal digits of pi, taken
// 32 bits at a time, the P-array first and then the four S-boxes in order.
#pragma once

#include <cstdint>

namespace zeltim {

extern const uint32_t BLOWFISH_INITIAL_P[18];
extern const uint32_t BLOWFISH_INITIAL_S[4][256];

}  // namespace zeltim
