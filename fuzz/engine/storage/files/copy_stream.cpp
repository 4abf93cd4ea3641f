// Feeds hostile bytes to the three readers of the compressed copy stream: the embedded reader
// and its skipping twin, which backups use with a size from their own head, and the reader of
// a whole file. Input: the stream's uncompressed size (signed 64-bit, little-endian), then the
// stream.
#include "engine/storage/files/copy_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

// What a container stores in front of a stream, so the embedded readers start mid-file.
const std::string CONTAINER_HEAD = "head";
constexpr size_t SIZE_BYTES = 8;

// Progress must start at 0, never go back and never pass 100.
struct TProgressCheck {
  int Last = -1;
  static void Report(void* ClientData, const std::string&, uint8_t PercentDone) {
    auto& check = *static_cast<TProgressCheck*>(ClientData);
    Require(check.Last >= 0 || PercentDone == 0, "progress did not start at 0");
    Require(PercentDone >= check.Last && PercentDone <= 100, "progress went back or past 100");
    check.Last = PercentDone;
  }
};

// A memory file of the registry, created with Content and removed with the scope.
class TMemoryFile {
 public:
  TMemoryFile(const std::string& Name, const uint8_t* Content, size_t Size) {
    File.SetInMemory(true);
    File.SetFileName(Name);
    File.CreateFile();
    if (Size > 0) File.Write(Content, static_cast<int32_t>(Size));
  }
  ~TMemoryFile() {
    File.CloseFile();
    GetDataEngine()->DeleteFile(File.FileName(), true);
  }
  TEngineFile File;
};

int64_t DecodeInt64(const uint8_t* Bytes) {
  uint64_t bits = 0;
  for (size_t i = 0; i < SIZE_BYTES; ++i) bits |= uint64_t(Bytes[i]) << (8 * i);
  return static_cast<int64_t>(bits);
}

bool StartsWithMarker(const uint8_t* Stream, size_t Size) {
  return Size >= 16 && std::memcmp(Stream, CopyStreamMarker().Bytes.data(), 16) == 0;
}

// The embedded reader and the skipping reader must agree on where the stream ends and on
// whether it is sound; a sound stream gives exactly TotalBytes.
void ReadEmbedded(const uint8_t* Stream, size_t Size, int64_t TotalBytes) {
  std::vector<uint8_t> container(CONTAINER_HEAD.begin(), CONTAINER_HEAD.end());
  container.insert(container.end(), Stream, Stream + Size);
  TMemoryFile source("Memory/fuzz/container.bak", container.data(), container.size());
  TMemoryFile target("Memory/fuzz/target.dat", nullptr, 0);

  const auto start = static_cast<int64_t>(CONTAINER_HEAD.size());
  source.File.Seek(start, 0);
  TProgressCheck progress;
  const uint16_t copied = ExpectEngineErrors("CopyFrom", {ZELTIM_READERR, ZELTIM_UNCOMPRESS}, [&] {
    target.File.CopyFrom(source.File, TotalBytes, &progress, &TProgressCheck::Report, 1);
  });
  const int64_t copyEnd = source.File.GetPos();
  if (copied == 0) {
    Require(target.File.GetSize() == (TotalBytes > 0 ? TotalBytes : 0),
            "a sound stream gave another size than asked");
    Require(progress.Last == 100, "a sound copy did not report 100");
  }

  source.File.Seek(start, 0);
  const uint16_t skipped = ExpectEngineErrors("SkipFrom", {ZELTIM_READERR, ZELTIM_UNCOMPRESS}, [&] {
    target.File.SkipFrom(source.File, TotalBytes);
  });
  Require(skipped == copied, "skipping and copying judged one stream differently");
  if (skipped == 0) Require(source.File.GetPos() == copyEnd, "skipping stopped elsewhere");
}

// The whole-file reader, which knows the end only from the end of the file.
void ReadWholeFile(const uint8_t* Stream, size_t Size) {
  // Closed but still registered with its contents: the reader opens it exclusively.
  const std::string name = "Memory/fuzz/whole.cps";
  TEngineFile writer;
  writer.SetInMemory(true);
  writer.SetFileName(name);
  writer.CreateFile();
  if (Size > 0) writer.Write(Stream, static_cast<int32_t>(Size));
  writer.CloseFile();

  TMemoryFile target("Memory/fuzz/restored.dat", nullptr, 0);
  TProgressCheck progress;
  const uint16_t code = ExpectEngineErrors(
      "CopyFromFile", {ZELTIM_READERR, ZELTIM_UNCOMPRESS},
      [&] { target.File.CopyFromFile(name, &progress, &TProgressCheck::Report, 1); });
  if (code == 0 && !StartsWithMarker(Stream, Size)) {
    Require(target.File.GetSize() == static_cast<int64_t>(Size), "a raw copy changed size");
  }
  GetDataEngine()->DeleteFile(name, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  zeltim::fuzz::PrepareEngine();
  if (Size < SIZE_BYTES) return 0;
  const int64_t totalBytes = DecodeInt64(Data);
  ReadEmbedded(Data + SIZE_BYTES, Size - SIZE_BYTES, totalBytes);
  ReadWholeFile(Data + SIZE_BYTES, Size - SIZE_BYTES);
  return 0;
}
