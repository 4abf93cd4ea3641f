/*
 * Provides whole-buffer transfers and copying for streams on top of Read, Write and Seek, and a
 * stream kept in memory. TMemoryStream holds its bytes in FData and one position, FPosition,
 * shared by reading and writing. Loading replaces the contents and puts the position back at the
 * start.
 */
#include "platform/rtl/stream.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zplat {

// Measures by seeking to the end and then back, so the position is unchanged afterwards.
int64_t TStream::Size() {
  int64_t pos = Position();
  int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // A short read throws, but the bytes that did arrive are already consumed.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // A Count of 0 means the whole source from its start; otherwise copying begins at the source's
  // current position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  int64_t left = Count;
  // The buffer is capped at 65536 bytes, so 150000 bytes go in pieces of 65536, 65536 and 18928.
  std::vector<uint8_t> chunk(size_t(std::min<int64_t>(left, 65536)));
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, int64_t(chunk.size()));
    Source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  return Count;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0 || FPosition >= Size()) return 0;
  int64_t n = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream make
  // it 12 long.
  if (FPosition + Count > Size()) FData.resize(size_t(FPosition + Count));
  std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
  FPosition += Count;
  return Count;
}

// The position is not clamped; past the end, Read returns 0 and Write extends the data.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning:
      FPosition = Offset;
      break;
    case TSeekOrigin::soCurrent:
      FPosition += Offset;
      break;
    case TSeekOrigin::soEnd:
      FPosition = Size() + Offset;
      break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  FData.resize(size_t(std::max<int64_t>(NewSize, 0)));
  // Shrinking pulls the position back to the new end.
  if (FPosition > Size()) FPosition = Size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  int64_t n = Source.Size();
  // Reading into a local buffer first keeps the old contents when the source throws.
  std::vector<uint8_t> data(static_cast<size_t>(n));
  Source.ReadBuffer(data.data(), n);
  FData = std::move(data);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + FileName + "\"");
  FData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFOpenError("Cannot create file \"" + FileName + "\"");
  out.write(reinterpret_cast<const char*>(FData.data()), std::streamsize(FData.size()));
  if (!out) throw EWriteError("Stream write error");
}

}  // namespace zplat
