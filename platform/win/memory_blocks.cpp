/*
 * Keeps a heap block and its size variable in step through the C allocator, so a block passed in
 * must come from malloc, calloc or realloc.
 */
#include "platform/win/memory_blocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zplat {

void FreeMemAndNil(void*& P) {
  void* block = P;
  P = nullptr;
  std::free(block);
}

void ResizeZeroedBlock(int32_t NewSize, void*& P, int32_t& CurrentSize, bool Shrink) {
  if (NewSize <= 0) {
    if (CurrentSize > 0) {
      FreeMemAndNil(P);
      CurrentSize = 0;
    }
    return;
  }
  if (NewSize > CurrentSize) {
    // Size 0 means no block is held, so P is not read.
    void* block = CurrentSize == 0 ? std::calloc(1, static_cast<size_t>(NewSize))
                                   : std::realloc(P, static_cast<size_t>(NewSize));
    if (block == nullptr) throw std::bad_alloc();
    // realloc leaves the added bytes undefined: growing 8 to 12 clears bytes 8 to 11.
    if (CurrentSize > 0) {
      std::memset(static_cast<char*>(block) + CurrentSize, 0,
                  static_cast<size_t>(NewSize - CurrentSize));
    }
    P = block;
    CurrentSize = NewSize;
  } else if (Shrink && NewSize < CurrentSize) {
    void* block = std::realloc(P, static_cast<size_t>(NewSize));
    if (block == nullptr) throw std::bad_alloc();
    P = block;
    CurrentSize = NewSize;
  }
}

}  // namespace zplat
