// The run-time library's byte streams: the abstract stream that BLOB streams, table streams
// and parameter values read and write through, and the growable in-memory stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace zplat {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TStream {
 public:
  virtual ~TStream() = default;

  // The bytes actually moved; fewer than Count at the end of the data.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // The new position. Positions beyond the end are allowed; reads there answer 0 bytes.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  virtual int64_t Size();
  // Streams that cannot change their size ignore it.
  virtual void SetSize(int64_t NewSize);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }

  // All or nothing: "Stream read error" / "Stream write error" when fewer bytes moved.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position, or with Count 0 all of Source from its start.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return int64_t(FData.size()); }
  // A smaller size moves the position back to the new end when it lay beyond it.
  void SetSize(int64_t NewSize) override;

  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }

  // The whole of Source from its start replaces the contents; the position goes to 0.
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest) { Dest.WriteBuffer(FData.data(), int64_t(FData.size())); }
  // File names are UTF-8 paths. "Cannot open file "%s"" when the file cannot be opened.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace zplat
