#include "platform/rtl/random_numbers.h"

#include <mutex>
#include <random>

namespace zplat {
namespace {

// The generator and the lock every draw takes: draws from several threads never share a
// half-updated state.
struct TSharedGenerator {
  std::mutex Lock;
  std::mt19937_64 Engine;

  TSharedGenerator() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    Engine.seed(seed);
  }
};

TSharedGenerator& SharedGenerator() {
  static TSharedGenerator generator;
  return generator;
}

}  // namespace

double RandomFloat() {
  TSharedGenerator& generator = SharedGenerator();
  std::lock_guard<std::mutex> guard(generator.Lock);
  // The top 53 bits scaled by 2^-53: exact, and never 1.
  return double(generator.Engine() >> 11) * 0x1p-53;
}

int32_t RandomInteger(int32_t Range) {
  if (Range < 1) return 0;
  TSharedGenerator& generator = SharedGenerator();
  std::lock_guard<std::mutex> guard(generator.Lock);
  // Rejection of the incomplete last block keeps every value equally likely.
  const uint64_t range = uint64_t(Range);
  const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  uint64_t draw;
  do {
    draw = generator.Engine();
  } while (draw >= limit);
  return int32_t(draw % range);
}

}  // namespace zplat
