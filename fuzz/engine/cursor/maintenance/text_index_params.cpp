// Feeds hostile page payloads to the reader of a table's stored full-text parameters (stop
// words and the two character sets), which an index file of unknown origin holds. Input: the
// payload size (16-bit little-endian), then the bytes of the chain's pages one after another;
// the last page is padded with zeros. Whatever the reader accepts must be written back and read
// again to the same parameters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/cursor/maintenance/full_text_params_stream.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::Require;

// Index pages carry at least 1,011 bytes of payload; smaller sizes still exercise the reader's
// checks, so any size from 0 up is tried.
constexpr size_t SIZE_BYTES = 2;

bool ReadChain(int32_t PayloadSize, const std::vector<std::vector<uint8_t>>& Pages,
               TTextIndexParams& Params) {
  size_t next = 0;
  return DecodeTextIndexParams(
      PayloadSize,
      [&]() -> const uint8_t* { return next < Pages.size() ? Pages[next++].data() : nullptr; },
      Params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < SIZE_BYTES) return 0;
  const int32_t payloadSize = Data[0] | Data[1] << 8;
  Data += SIZE_BYTES;
  Size -= SIZE_BYTES;

  std::vector<std::vector<uint8_t>> pages;
  if (payloadSize > 0) {
    for (size_t at = 0; at < Size; at += static_cast<size_t>(payloadSize)) {
      std::vector<uint8_t>& page = pages.emplace_back(static_cast<size_t>(payloadSize), 0);
      std::memcpy(page.data(), Data + at, std::min(Size - at, page.size()));
    }
  }

  TTextIndexParams params;
  if (!ReadChain(payloadSize, pages, params)) return 0;
  for (const std::string& word : params.StopWords) {
    Require(word.size() <= static_cast<size_t>(payloadSize), "a stop word longer than a page");
  }

  // A character set and its length must fit a page for the writer; smaller pages are only read.
  if (payloadSize < 36) return 0;
  TTextIndexParams again;
  Require(ReadChain(payloadSize, EncodeTextIndexParams(params, payloadSize), again),
          "written parameters do not read back");
  Require(again.StopWords == params.StopWords, "stop words changed on the way back");
  Require(again.SpaceChars == params.SpaceChars && again.IncludeChars == params.IncludeChars,
          "character sets changed on the way back");
  return 0;
}
