// The pool of freed block buffers' memory: free lists by size under one lock, bounded.
#include "engine/storage/cache/buffer_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/storage/engine/data_engine.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZELTIM_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELTIM_POOL_POISONS 1
#endif
#endif

#ifdef ZELTIM_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace zeltim {

namespace {

// Every block starts with the record of its whole size and, while the pool keeps it, the link
// to the next kept block of that size; the caller's bytes follow, as aligned as the block.
struct TBlockHead {
  size_t Size;
  void* Next;
};
constexpr size_t HEAD_SIZE =
    (sizeof(TBlockHead) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

// Under the address sanitizer the caller's bytes of a kept block are poisoned, and the size
// record of a block in use, so that a use after free or a write before the caller's bytes is
// still caught as with the allocator's memory. A kept block's record stays readable: the leak
// checker skips poisoned memory and would not find the kept blocks its links lead to. A block
// handed out again is filled with the sanitizer's own byte for fresh memory, so that a reader
// counting on zeros fails as it would.
void Poison([[maybe_unused]] void* At, [[maybe_unused]] size_t Bytes) {
#ifdef ZELTIM_POOL_POISONS
  ASAN_POISON_MEMORY_REGION(At, Bytes);
#endif
}

void Unpoison([[maybe_unused]] void* At, [[maybe_unused]] size_t Bytes) {
#ifdef ZELTIM_POOL_POISONS
  ASAN_UNPOISON_MEMORY_REGION(At, Bytes);
#endif
}

void FillAsFresh([[maybe_unused]] void* At, [[maybe_unused]] size_t Bytes) {
#ifdef ZELTIM_POOL_POISONS
  std::memset(At, 0xbe, Bytes);
#endif
}

TBlockHead* HeadOf(void* Block) {
  return reinterpret_cast<TBlockHead*>(static_cast<char*>(Block) - HEAD_SIZE);
}

void* BytesOf(TBlockHead* Head) { return reinterpret_cast<char*>(Head) + HEAD_SIZE; }

}  // namespace

TBufferPool::~TBufferPool() { Clear(); }

void* TBufferPool::Allocate(size_t Bytes) {
  if (Bytes > SIZE_MAX - HEAD_SIZE) throw std::bad_alloc();
  const size_t size = HEAD_SIZE + Bytes;
  TBlockHead* head = nullptr;
  {
    std::lock_guard<std::mutex> guard(FLock);
    const auto found = FFree.find(size);
    if (found != FFree.end() && found->second != nullptr) {
      head = static_cast<TBlockHead*>(found->second);
      Unpoison(head, HEAD_SIZE);
      found->second = head->Next;
      FKept -= static_cast<int64_t>(size);
    }
  }
  if (head == nullptr) {
    head = static_cast<TBlockHead*>(::operator new(size));
    head->Size = size;
  } else {
    Unpoison(BytesOf(head), Bytes);
    FillAsFresh(BytesOf(head), Bytes);
  }
  head->Next = nullptr;
  Poison(head, HEAD_SIZE);
  return BytesOf(head);
}

void TBufferPool::Release(void* Block) noexcept {
  if (Block == nullptr) return;
  TBlockHead* head = HeadOf(Block);
  Unpoison(head, HEAD_SIZE);
  const size_t size = head->Size;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // The newest freed sizes are kept over older ones, which the sizes of the buffers being
    // made no longer need: blocks of other sizes make room for this one.
    const int64_t limit = FLimit.load(std::memory_order_relaxed);
    if (FKept + static_cast<int64_t>(size) > limit) {
      TrimTo(limit - static_cast<int64_t>(size), size);
    }
    if (FKept + static_cast<int64_t>(size) <= limit) {
      try {
        void*& first = FFree[size];
        head->Next = first;
        first = head;
        FKept += static_cast<int64_t>(size);
        Poison(BytesOf(head), size - HEAD_SIZE);
        return;
      } catch (...) {
        // No room for the list of a new size: the block goes back to the allocator.
      }
    }
  }
  ::operator delete(head);
}

void TBufferPool::SetLimit(int64_t Limit) noexcept {
  // Told at every allocation, the limit seldom changes: no lock then.
  if (FLimit.load(std::memory_order_relaxed) == Limit) return;
  std::lock_guard<std::mutex> guard(FLock);
  FLimit.store(Limit, std::memory_order_relaxed);
  TrimTo(Limit, 0);
}

int64_t TBufferPool::KeptBytes() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FKept;
}

void TBufferPool::Clear() noexcept {
  std::lock_guard<std::mutex> guard(FLock);
  TrimTo(0, 0);
}

void TBufferPool::TrimTo(int64_t Limit, size_t Spared) noexcept {
  for (auto& [size, first] : FFree) {
    if (size == Spared) continue;
    while (FKept > Limit && first != nullptr) {
      auto* head = static_cast<TBlockHead*>(first);
      Unpoison(head, HEAD_SIZE);
      first = head->Next;
      FKept -= static_cast<int64_t>(size);
      ::operator delete(head);
    }
  }
}

TBufferPool& BufferPool() {
  // Never destroyed: buffers freed by other static objects at exit still come back to it.
  static TBufferPool* const pool = new TBufferPool(0);
  return *pool;
}

void* AllocateBufferMemory(size_t Bytes) {
  // The settings are read where buffers are made, while the engine is sure to be there.
  const TDataEngine* engine = GetDataEngine();
  const int64_t limit = std::max<int64_t>(0, engine->MaxDataBufferSize()) +
                        std::max<int64_t>(0, engine->MaxIndexBufferSize()) +
                        std::max<int64_t>(0, engine->MaxBlobBufferSize());
  BufferPool().SetLimit(limit);
  return BufferPool().Allocate(Bytes);
}

void ReleaseBufferMemory(void* Block) noexcept { BufferPool().Release(Block); }

}  // namespace zeltim
