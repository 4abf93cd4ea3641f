// The fixed random orders of whole numbers the benchmarks use as keys, the same in every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace zeltim::bench {

// 1 to Count in the fixed random order Seed gives.
inline std::vector<int32_t> ShuffledNumbers(int32_t Count, uint32_t Seed) {
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(Seed));
  return numbers;
}

}  // namespace zeltim::bench
