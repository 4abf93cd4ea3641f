// Writing and reading copy streams between shared file objects, with progress
// reports.
#include "engine/storage/files/copy_stream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/base_file.h"

namespace zeltim {

// The digest is computed on the first call and kept. Its 16 bytes open a compressed stream, so
// changing the text would make existing compressed streams read as plain bytes.
const TMD5Digest &CopyStreamMarker() {
  static const TMD5Digest marker = DigestOfText("ZELTIM_COMP");
  return marker;
}

namespace {

// The copy functions return 0 for success and a negated engine code for failure, here -9217 for a
// read and -9218 for a write.
constexpr int32_t READ_FAILED = -ZELTIM_READERR;
constexpr int32_t WRITE_FAILED = -ZELTIM_WRITEERR;

// A block from Compress or Decompress, freed with the scope.
using TMallocBlock = std::unique_ptr<void, decltype(&std::free)>;

// Stores the lowest byte first whatever the byte order of the machine: 300 becomes the bytes 44,
// 1, 0, 0. The shifts work on the unsigned value.
void EncodeInt32(int32_t Value, uint8_t *Target) {
  const auto bits = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Target[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reverses EncodeInt32: 44, 1, 0, 0 gives 44 + 256 = 300. A last byte of 128 or more gives a
// negative number, which the readers refuse as a chunk length.
int32_t DecodeInt32(const uint8_t *Source) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(Source[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Reports 0 first, then each time the truncated percentage has advanced by at
// least Step, and 100 at the end.
class TCopyProgress {
 public:
  TCopyProgress(void *ClientData, pCopyFileCallback Callback, std::string FileName, uint8_t Step)
      : FClientData(ClientData), FCallback(Callback), FFileName(std::move(FileName)), FStep(Step) {}

  void Start() { Report(0); }
  void Advance(int64_t Done, int64_t Total) {
    // An empty source has a total of 0 and would divide by zero; it gets only the reports of Start
    // and Finish.
    if (FCallback == nullptr || Total <= 0) return;
    double percent = static_cast<double>(Done) * 100.0 / static_cast<double>(Total);
    // Total is measured before the copy, so Done can pass it if the file grows meanwhile; the cap
    // keeps the report at 100 or less.
    if (percent > 100.0) percent = 100.0;
    const int truncated = static_cast<int>(percent);
    // The step counts from the last percentage reported, not from fixed marks. With a step of 10,
    // a chunk that brings the copy to 25 reports 25, and the next report comes at 35 or later. A
    // step of 0 reports on every call.
    if (truncated >= FLast + FStep) Report(truncated);
  }
  void Finish() { Report(100); }

 private:
  void Report(int Percent) {
    FLast = Percent;
    if (FCallback != nullptr) FCallback(FClientData, FFileName, static_cast<uint8_t>(Percent));
  }

  void *FClientData;
  pCopyFileCallback FCallback;
  std::string FFileName;
  int FStep;
  int FLast = 0;
};

// A short transfer counts as a failure here and in ReadAll, so callers need only test one result.
bool WriteAll(TBaseFile *File, int32_t Handle, const void *Buffer, int32_t Count) {
  return File->Write(Handle, Buffer, Count) == Count;
}

bool ReadAll(TBaseFile *File, int32_t Handle, void *Buffer, int32_t Count) {
  return File->Read(Handle, Buffer, Count) == Count;
}

// Tests for the marker at the source's position; on a compressed stream the
// position is left after the level byte, otherwise where it was. False when the
// level byte is missing.
bool ReadStreamHeader(TBaseFile *From, int32_t Handle, bool &Compressed) {
  // Seeking by 0 from the current position only asks where the source stands, so that a stream
  // without the marker can be read again from there.
  const int64_t start = From->Seek(Handle, 0, 1);
  uint8_t marker[16];
  Compressed = From->Read(Handle, marker, 16) == 16 &&
               std::memcmp(marker, CopyStreamMarker().Bytes.data(), 16) == 0;
  if (!Compressed) {
    From->Seek(Handle, start, 0);
    return true;
  }
  uint8_t level = 0;
  // The level byte is only passed over: Decompress is not given the level, but the first chunk
  // length follows this byte.
  return ReadAll(From, Handle, &level, 1);
}

// Writes the whole source as a copy stream at the target's position.
int32_t WriteCopyStream(TDataEngine &Engine, TBaseFile *From, int32_t FromHandle, TBaseFile *To,
                        int32_t ToHandle, uint8_t Compression, TCopyProgress &Progress) {
  Progress.Start();
  // At level 0 neither a header nor chunk lengths are written, so the stream is just the source's
  // bytes.
  if (Compression > 0) {
    uint8_t header[COPY_STREAM_HEADER_SIZE];
    std::memcpy(header, CopyStreamMarker().Bytes.data(), 16);
    header[16] = Compression;
    if (!WriteAll(To, ToHandle, header, COPY_STREAM_HEADER_SIZE)) return WRITE_FAILED;
  }
  const int64_t total = From->FileSize();
  // The source is read from its first byte whatever its position, while the target is not moved,
  // so a stream can be appended after earlier data.
  From->Seek(FromHandle, 0, 0);
  std::vector<uint8_t> buffer(COPY_CHUNK_SIZE);
  int64_t done = 0;
  for (;;) {
    const int32_t count = From->Read(FromHandle, buffer.data(), COPY_CHUNK_SIZE);
    if (count < 0) return READ_FAILED;
    if (count > 0) {
      if (Compression > 0) {
        void *out = nullptr;
        int32_t outBytes = 0;
        // Each chunk is compressed on its own and preceded by its compressed length, so a reader
        // can take the stream one chunk at a time.
        Engine.Compress(buffer.data(), count, Compression, out, outBytes);
        // The block is owned from here on, so the early return on a failed write frees it too.
        TMallocBlock compressed(out, &std::free);
        uint8_t length[4];
        EncodeInt32(outBytes, length);
        if (!WriteAll(To, ToHandle, length, 4) || !WriteAll(To, ToHandle, out, outBytes)) {
          return WRITE_FAILED;
        }
      } else if (!WriteAll(To, ToHandle, buffer.data(), count)) {
        return WRITE_FAILED;
      }
      done += count;
      Progress.Advance(done, total);
    }
    // A chunk that is not full marks the end of the source. When the size is an exact multiple of
    // the chunk size, one more read returns 0 and ends the loop.
    if (count < COPY_CHUNK_SIZE) break;
  }
  Progress.Finish();
  return 0;
}

// Reads one copy stream of TotalBytes from the source's position. With a target
// the bytes are written from its first byte and the target is cut after them;
// without one they are only passed over. A stream that ends early or holds a
// chunk outside the format is a read error.
int32_t ReadCopyStream(TDataEngine &Engine, TBaseFile *From, int32_t FromHandle, TBaseFile *To,
                       int32_t ToHandle, int64_t TotalBytes, TCopyProgress *Progress) {
  if (Progress) Progress->Start();
  bool compressed = false;
  if (!ReadStreamHeader(From, FromHandle, compressed)) return READ_FAILED;
  if (To) To->Seek(ToHandle, 0, 0);
  int64_t count = 0;
  if (compressed) {
    std::vector<uint8_t> buffer(COPY_READ_BUFFER_SIZE);
    // TotalBytes and count are uncompressed bytes, so the loop ends on the size of the original
    // data and not on the stored lengths.
    while (count < TotalBytes) {
      uint8_t lengthBytes[4];
      if (!ReadAll(From, FromHandle, lengthBytes, 4)) return READ_FAILED;
      const int32_t length = DecodeInt32(lengthBytes);
      // The length comes from the stream and must be checked before the read, because the buffer
      // holds no more than COPY_READ_BUFFER_SIZE bytes.
      if (length < 1 || length > COPY_READ_BUFFER_SIZE) return READ_FAILED;
      if (!ReadAll(From, FromHandle, buffer.data(), length)) return READ_FAILED;
      void *out = nullptr;
      int32_t outBytes = 0;
      Engine.Decompress(buffer.data(), length, out, outBytes, COPY_CHUNK_SIZE);
      TMallocBlock chunk(out, &std::free);
      // An empty chunk would not advance count, and a larger one would run past the stream's end:
      // with TotalBytes 100 and count 60, a chunk of 50 is refused because only 40 are left.
      if (outBytes < 1 || outBytes > TotalBytes - count) return READ_FAILED;
      if (To && !WriteAll(To, ToHandle, out, outBytes)) return WRITE_FAILED;
      count += outBytes;
      if (Progress) Progress->Advance(count, TotalBytes);
    }
  } else {
    std::vector<uint8_t> buffer(COPY_CHUNK_SIZE);
    while (count < TotalBytes) {
      // Never asks for more than is left, so the source stops right after this stream and whatever
      // follows it can be read next.
      const int64_t wanted = std::min<int64_t>(TotalBytes - count, COPY_CHUNK_SIZE);
      const int32_t got = From->Read(FromHandle, buffer.data(), static_cast<int32_t>(wanted));
      // A short read is accepted and the loop asks for the rest; only 0 or an error before
      // TotalBytes is reached fails.
      if (got <= 0) return READ_FAILED;
      if (To && !WriteAll(To, ToHandle, buffer.data(), got)) return WRITE_FAILED;
      count += got;
      if (Progress) Progress->Advance(count, TotalBytes);
    }
  }
  // Writing zero bytes cuts the target at its current position, so no tail of a longer earlier
  // content remains.
  if (To && To->Write(ToHandle, nullptr, 0) != 0) return WRITE_FAILED;
  if (Progress) Progress->Finish();
  return 0;
}

// Closes a handle the copy opened through the registry. It is declared before
// the guard of the file sections, so the sections are left first and the list
// section is never taken while a file section is held.
class TRegistryHandle {
 public:
  TRegistryHandle(TDataEngine &Engine, TBaseFile *File, bool IsMemory, int32_t Handle)
      : FEngine(Engine), FFile(File), FIsMemory(IsMemory), FHandle(Handle) {}
  ~TRegistryHandle() { FEngine.CloseFile(FFile, FIsMemory, FHandle); }
  TRegistryHandle(const TRegistryHandle &) = delete;
  TRegistryHandle &operator=(const TRegistryHandle &) = delete;

 private:
  TDataEngine &FEngine;
  TBaseFile *FFile;
  bool FIsMemory;
  int32_t FHandle;
};

}  // namespace

int32_t TDataEngine::CopyToHandle(TBaseFile *FromFile, int32_t FromHandle, TBaseFile *ToFile,
                                  int32_t ToHandle, uint8_t Compression, void *ClientData,
                                  pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  if (FromFile == nullptr) return READ_FAILED;
  if (ToFile == nullptr) return WRITE_FAILED;
  // Both sections are taken together by scoped_lock, which avoids a deadlock with a copy running
  // the other way between the same files. They stay held while the progress callback runs.
  std::scoped_lock sections(FromFile->FileSection(), ToFile->FileSection());
  TCopyProgress progress(ClientData, CopyFileCallback, FromFile->FileName(), ProgressPercent);
  return WriteCopyStream(*this, FromFile, FromHandle, ToFile, ToHandle, Compression, progress);
}

int32_t TDataEngine::CopyToFile(TBaseFile *FromFile, int32_t FromHandle, bool ToIsMemory,
                                const std::string &ToName, uint8_t Compression, void *ClientData,
                                pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  if (FromFile == nullptr) return READ_FAILED;
  // The target is created before any file section is taken (the list section
  // comes first).
  TBaseFile *target = nullptr;
  const int32_t targetHandle = CreateFile(ToName, ToIsMemory, target, false, false);
  if (targetHandle < 0) return targetHandle;
  // CopyToHandle leaves both sections before it returns, so the target is closed with no file
  // section held by this copy.
  TRegistryHandle closer(*this, target, ToIsMemory, targetHandle);
  return CopyToHandle(FromFile, FromHandle, target, targetHandle, Compression, ClientData,
                      CopyFileCallback, ProgressPercent);
}

int32_t TDataEngine::CopyFromHandle(TBaseFile *ToFile, int32_t ToHandle, TBaseFile *FromFile,
                                    int32_t FromHandle, int64_t TotalBytes, void *ClientData,
                                    pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  if (ToFile == nullptr) return WRITE_FAILED;
  if (FromFile == nullptr) return READ_FAILED;
  std::scoped_lock sections(ToFile->FileSection(), FromFile->FileSection());
  TCopyProgress progress(ClientData, CopyFileCallback, ToFile->FileName(), ProgressPercent);
  return ReadCopyStream(*this, FromFile, FromHandle, ToFile, ToHandle, TotalBytes, &progress);
}

int32_t TDataEngine::SkipFromHandle(TBaseFile *FromFile, int32_t FromHandle, int64_t TotalBytes) {
  if (FromFile == nullptr) return READ_FAILED;
  std::lock_guard section(FromFile->FileSection());
  // Without a target, compressed chunks are still decompressed, because only their uncompressed
  // sizes tell when TotalBytes has been passed.
  return ReadCopyStream(*this, FromFile, FromHandle, nullptr, 0, TotalBytes, nullptr);
}

int32_t TDataEngine::CopyFromFile(TBaseFile *ToFile, int32_t ToHandle, bool FromIsMemory,
                                  const std::string &FromName, void *ClientData,
                                  pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  if (ToFile == nullptr) return WRITE_FAILED;
  // The source is opened before any file section is taken (the list section
  // comes first).
  TBaseFile *source = nullptr;
  bool markedReadOnly = false;
  bool readOnly = true;
  const int32_t sourceHandle =
      OpenFile(FromName, FromIsMemory, source, markedReadOnly, readOnly, true, false, false);
  if (sourceHandle < 0) return sourceHandle;
  // Declared before the sections below, so it is destroyed after them and closes the source once
  // they are left. Swapping the two would break that order.
  TRegistryHandle closer(*this, source, FromIsMemory, sourceHandle);
  std::scoped_lock sections(ToFile->FileSection(), source->FileSection());

  TCopyProgress progress(ClientData, CopyFileCallback, ToFile->FileName(), ProgressPercent);
  progress.Start();
  const int64_t size = source->FileSize();
  bool compressed = false;
  if (!ReadStreamHeader(source, sourceHandle, compressed)) return READ_FAILED;
  ToFile->Seek(ToHandle, 0, 0);
  if (compressed) {
    // Chunks until a length of 0 or the end of the file.
    const int64_t work = size - COPY_STREAM_HEADER_SIZE;
    // The uncompressed size is not known here, so progress is measured in stored bytes, leaving
    // out the header.
    int64_t done = 0;
    std::vector<uint8_t> buffer(COPY_READ_BUFFER_SIZE);
    for (;;) {
      uint8_t lengthBytes[4];
      const int32_t got = source->Read(sourceHandle, lengthBytes, 4);
      // Reading nothing at a chunk boundary is a normal end; 1 to 3 bytes mean the file was cut
      // inside a length.
      if (got == 0) break;
      if (got != 4) return READ_FAILED;
      const int32_t length = DecodeInt32(lengthBytes);
      if (length == 0) break;
      if (length < 0 || length > COPY_READ_BUFFER_SIZE) return READ_FAILED;
      if (!ReadAll(source, sourceHandle, buffer.data(), length)) return READ_FAILED;
      void *out = nullptr;
      int32_t outBytes = 0;
      Decompress(buffer.data(), length, out, outBytes, COPY_CHUNK_SIZE);
      TMallocBlock chunk(out, &std::free);
      if (!WriteAll(ToFile, ToHandle, out, outBytes)) return WRITE_FAILED;
      // The four length bytes count as well, so a chunk of 1000 stored bytes adds 1004 and done
      // can reach work exactly.
      done += 4 + length;
      progress.Advance(done, work);
    }
  } else {
    std::vector<uint8_t> buffer(COPY_CHUNK_SIZE);
    int64_t done = 0;
    for (;;) {
      const int32_t got = source->Read(sourceHandle, buffer.data(), COPY_CHUNK_SIZE);
      if (got < 0) return READ_FAILED;
      if (got > 0 && !WriteAll(ToFile, ToHandle, buffer.data(), got)) return WRITE_FAILED;
      done += got;
      progress.Advance(done, size);
      // As in WriteCopyStream, a chunk that is not full ends the file; an empty file writes
      // nothing and leaves after one read.
      if (got < COPY_CHUNK_SIZE) break;
    }
  }
  // The target was filled from its first byte, so this cut makes it end where the copied data
  // ends.
  if (ToFile->Write(ToHandle, nullptr, 0) != 0) return WRITE_FAILED;
  progress.Finish();
  return 0;
}

}  // namespace zeltim
