// The run-time library's pseudo-random generator: one generator for the whole process, seeded
// from the system's entropy on first use and safe to draw from on any thread.
#pragma once

#include <cstdint>

namespace zplat {

// A double in [0, 1), every one of its 53 significant bits drawn.
double RandomFloat();
// An integer from 0 to Range - 1, each equally likely; 0 when Range is below 1.
int32_t RandomInteger(int32_t Range);

}  // namespace zplat
