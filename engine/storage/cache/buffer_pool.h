// TBufferPool, the memory of freed block buffers kept for the next ones. A table's cache makes a
// buffer for every block it takes in and frees them all when the table closes; a statement's
// result table is made and closed at every statement, and without the pool the allocator hands
// the freed memory back to the system and the next statement faults it all in again. The pool
// keeps freed blocks on a list for their size and hands them out again for that size, up to a
// bound on the bytes it keeps: a freed block that would pass it first takes the room of kept
// blocks of other sizes, and what still does not fit goes back to the allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zeltim {

class TBufferPool {
 public:
  explicit TBufferPool(int64_t Limit) : FLimit(Limit) {}
  ~TBufferPool();
  TBufferPool(const TBufferPool&) = delete;
  TBufferPool& operator=(const TBufferPool&) = delete;

  // Bytes bytes, aligned as ::operator new aligns them; their contents are undefined, as fresh
  // memory's are. Throws std::bad_alloc as ::operator new does.
  void* Allocate(size_t Bytes);
  // A block from Allocate (of this pool or any other: each block records its own size), kept
  // for the next Allocate of its size while the kept bytes stay within the limit.
  void Release(void* Block) noexcept;

  // The most bytes the pool keeps (blocks it keeps count with their size record). A smaller
  // limit gives the bytes above it back at once.
  void SetLimit(int64_t Limit) noexcept;
  int64_t KeptBytes() const;
  // Every kept block back to the allocator.
  void Clear() noexcept;

 private:
  // Gives kept blocks, but none of the Spared size, back to the allocator until no more than
  // Limit bytes are kept.
  void TrimTo(int64_t Limit, size_t Spared) noexcept;

  mutable std::mutex FLock;
  std::atomic<int64_t> FLimit;
  int64_t FKept = 0;
  // The first kept block of each size (of the whole allocation); each block's size record
  // links to the next one of its size.
  std::unordered_map<size_t, void*> FFree;
};

// The process's pool, which every block buffer's memory comes from and goes back to; its limit
// follows the engine's buffer settings, the sum of what the data, index and BLOB caches of one
// table may hold. The pool lives to the end of the process, so buffers freed late (by static
// objects) still find it.
TBufferPool& BufferPool();
// Memory from the process's pool, its limit brought up to the engine's settings first.
void* AllocateBufferMemory(size_t Bytes);
void ReleaseBufferMemory(void* Block) noexcept;

}  // namespace zeltim
