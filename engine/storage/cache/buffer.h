// TBuffer, one cached block of a table file in memory: its number, its contents and the
// flags the block cache keeps on it. Records, index pages and BLOB blocks derive from it and
// supply the layout of their block image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace zeltim {

class TBufferedFile;

// The block image on disk is IOBlockSize bytes; the contents in memory are the file's
// BufferSize bytes (for a record the two are the same, a page or BLOB block keeps its header
// apart). Read and Write move between the two and are the same for every kind: the cache hands
// Read a block image straight from the file and writes what Write left, and Read deciphers
// the image and Write enciphers it when the table is encrypted, so a kind of buffer only says
// how its contents map to a plain image (ReadImage, WriteImage).
class TBuffer {
 public:
  // Contents of the owner's BufferSize bytes, zero-filled.
  explicit TBuffer(TBufferedFile* Owner);
  // The same, the contents placed in the Reserved bytes at Bytes for as long as they fit there:
  // made by MakeBufferWithBytes, which puts them in the object's own allocation.
  TBuffer(TBufferedFile* Owner, uint8_t* Bytes, int32_t Reserved);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;
  // Every buffer is freed the way it was allocated, whether its bytes share its allocation or
  // not: through the global functions, the extent of the allocation left to them.
  static void* operator new(size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Block) { ::operator delete(Block); }

  TBufferedFile* BufferedFile() const { return FBufferedFile; }
  bool IsDirty() const { return FIsDirty; }
  // Marking a buffer dirty also counts as a change of its contents (see Version).
  void SetIsDirty(bool Value) {
    FIsDirty = Value;
    if (Value) MarkChanged();
    NoteReusable();
  }
  // A stamp that moves on whenever the contents may have changed: every change of a block goes
  // through a dirty mark, a read from the file, a copy or an initialisation. Stamps are never
  // shared between buffer objects, even one created where an earlier one was freed, so a
  // holder of a copy can tell an unchanged source from another by the source and its stamp.
  uint64_t Version() const { return FVersion; }
  // Queued on the file's write list.
  bool WriteFlag() const { return FWriteFlag; }
  void SetWriteFlag(bool Value) { FWriteFlag = Value; }
  // One-shot: the next Read leaves the contents alone (they are newer than the image a read
  // in progress holds).
  bool ReadFlag() const { return FReadFlag; }
  void SetReadFlag(bool Value) { FReadFlag = Value; }
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount() {
    ++FUseCount;
    NoteReusable();
  }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
    NoteReusable();
  }
  void ClearUseCount() {
    FUseCount = 0;
    NoteReusable();
  }
  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t Value) { FNumber = Value; }
  // Dropped from the cache while still held: it is no longer the block's buffer, its holders
  // may only release it, and the cache neither writes nor hands it out again.
  bool Dropped() const { return FDropped; }

  // The contents for writing: an open journal of the file that holds the buffer without a
  // copy takes its copy first, so that only the blocks a change writes are copied. Reading
  // goes through a const buffer and takes no copy.
  uint8_t* Buffer() {
    BeforeChange();
    return FData;
  }
  const uint8_t* Buffer() const { return FData; }
  // Bytes allocated; never below the owner's BufferSize.
  int32_t BufferSize() const { return FAllocated; }
  // Bytes that count for the copies and comparisons. A larger Size grows the memory
  // zero-filled; a smaller one keeps it.
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value);

  // Links of the cache's most-recently-used chain.
  TBuffer* NextBuffer() const { return FNextBuffer; }
  TBuffer* PrevBuffer() const { return FPrevBuffer; }

  // The largest write BytesToChange takes.
  static constexpr int32_t MAX_KEPT_BYTES = 8;

  // IsDirty, Number and the smaller of the two Sizes of contents.
  virtual void Copy(const TBuffer& ToCopy);
  // Size bytes in, and the buffer becomes dirty; Size bytes out.
  virtual void CopyBuffer(const uint8_t* BufferToCopy);
  virtual void CopyToBuffer(uint8_t* BufferToCopyTo) const;
  // Zero contents, clean, not queued, no read guard. DefinitionPos is the index slot whose key
  // layout a page takes.
  virtual void Initialize(uint8_t DefinitionPos);
  // Whether the first Size bytes equal the other buffer's or the given bytes.
  virtual bool IsEqualTo(const TBuffer& ToCompare) const;
  virtual bool IsEqualToBuffer(const uint8_t* BufferToCompare) const;

  // Fills the contents from the IO block image at ReadBuffer (deciphered in place first),
  // unless the buffer is held, dirty or guarded by ReadFlag (which this clears); afterwards
  // the buffer is clean.
  void Read(uint8_t* ReadBuffer);
  // Fills the IO block image at WriteBuffer from the contents (enciphered afterwards) and
  // marks the buffer clean and no longer queued.
  void Write(uint8_t* WriteBuffer);

 protected:
  void MarkChanged() { ++FVersion; }
  // Every change of the contents, of Size or of a kind's own fields begins here (Buffer()
  // does it for writes through the contents), before anything changes.
  void BeforeChange() {
    if (FJournalCopyDue) KeepJournalCopy();
  }
  // Length bytes of the contents at Offset, for a write of at most MAX_KEPT_BYTES: a journal
  // that holds no copy of the buffer keeps just the bytes the write overwrites, which costs
  // less than a copy of the whole buffer for a write of a count or a number.
  uint8_t* BytesToChange(int32_t Offset, int32_t Length);
  // The kind's mapping between a plain IO block image and the contents; the base copies
  // BufferSize bytes either way.
  virtual void ReadImage(const uint8_t* Image);
  virtual void WriteImage(uint8_t* Image) const;
  // Makes room for the owner's BufferSize bytes should the file's layout have grown.
  void EnsureCapacity();
  // At least Value bytes allocated; the new ones zero-filled.
  void Allocate(int32_t Value);
  // Room for Value bytes without moving the contents again, the bytes allocated unchanged:
  // for a kind that knows how far its contents can grow.
  void Reserve(int32_t Value);

 private:
  friend class TBufferedFile;

  // A cached buffer that is clean and not held may be reused for another block: the cache
  // keeps such buffers on a list of their own, so that finding one never walks past the
  // changed or held ones. Every change of the two states comes through here.
  void NoteReusable() {
    if (FCached && (!FIsDirty && FUseCount == 0) != FOnFreeList) ReusableChanged();
  }
  void ReusableChanged();
  void KeepJournalCopy();

  TBufferedFile* FBufferedFile;
  bool FIsDirty = false;
  bool FWriteFlag = false;
  bool FReadFlag = false;
  bool FDropped = false;
  // Held by the file's open journal, which has not copied it yet.
  bool FJournalCopyDue = false;
  uint16_t FUseCount = 0;
  int32_t FNumber = 0;
  // The contents: FAllocated zero-filled bytes at FData, inside FReserved bytes that are the
  // ones given at construction or FHeap's, once the contents outgrew those.
  uint8_t* FData = nullptr;
  int32_t FAllocated = 0;
  int32_t FReserved = 0;
  std::unique_ptr<uint8_t[]> FHeap;
  int32_t FSize = 0;
  uint64_t FVersion;
  TBuffer* FNextBuffer = nullptr;
  TBuffer* FPrevBuffer = nullptr;
  // In its file's cache (not dropped, not a copy kept elsewhere), and on the cache's list of
  // reusable buffers with its links there.
  bool FCached = false;
  bool FOnFreeList = false;
  TBuffer* FNextFree = nullptr;
  TBuffer* FPrevFree = nullptr;
  // When the cache last handed the buffer out or placed a block in it: the order of the chain.
  uint64_t FUseTick = 0;
};

// A buffer of kind T whose contents of the owner's BufferSize bytes lie in the object's own
// allocation: one allocation instead of two for small blocks made in great numbers, and the
// contents beside the flags a cache lookup reads anyway.
template <typename T>
std::unique_ptr<T> MakeBufferWithBytes(TBufferedFile* Owner, int32_t Bytes) {
  constexpr size_t HEAD =
      (sizeof(T) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  const int32_t reserved = Bytes > 0 ? Bytes : 0;
  void* block = ::operator new(HEAD + static_cast<size_t>(reserved));
  try {
    return std::unique_ptr<T>(::new (block)
                                  T(Owner, static_cast<uint8_t*>(block) + HEAD, reserved));
  } catch (...) {
    ::operator delete(block);
    throw;
  }
}

}  // namespace zeltim
