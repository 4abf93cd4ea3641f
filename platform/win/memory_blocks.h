// Heap blocks kept in step with a size variable: freeing that clears the pointer, growing
// with the new bytes zero-filled, and rounding sizes up to a step.
#pragma once

#include <cstdint>

namespace zplat {

// Frees P when set and clears it.
void FreeMemAndNil(void*& P);

// Resizes the block P of CurrentSize bytes to NewSize: growth zero-fills the new bytes; a
// smaller size reallocates only with Shrink; NewSize 0 or less frees the block. CurrentSize
// follows the block. Throws std::bad_alloc when memory runs out, leaving P and CurrentSize.
void ResizeZeroedBlock(int32_t NewSize, void*& P, int32_t& CurrentSize, bool Shrink);

// Typed forms of the two, for byte and record buffers.
template <typename T>
void FreeMemAndNil(T*& P) {
  void* block = P;
  FreeMemAndNil(block);
  P = nullptr;
}

template <typename T>
void ResizeZeroedBlock(int32_t NewSize, T*& P, int32_t& CurrentSize, bool Shrink) {
  void* block = P;
  ResizeZeroedBlock(NewSize, block, CurrentSize, Shrink);
  P = static_cast<T*>(block);
}

// Value rounded up to a multiple of Step (Step > 0, Value >= 0).
constexpr int32_t RoundUpToMultiple(int32_t Value, int32_t Step) {
  return Value % Step == 0 ? Value : (Value / Step) * Step + Step;
}

}  // namespace zplat
