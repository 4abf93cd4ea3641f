// Feeds hostile bytes as a table stream to the loading of a table with a field of every
// type, in each of the three modes. The load must write records or raise the stream error,
// a field-name error or a documented record error; a record of a changes stream that fails
// goes to the cache-error callback, which raises it or gives the record up. Whatever loaded
// must be saved and loaded into the table again without an error. Input: a settings byte
// (the mode, whether the signature digest is put before the bytes, the callback's answer),
// then the stream.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_stream_format.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_stream_table.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

void AnswerCacheError(void* ClientData, int32_t, uint16_t, uint8_t*, uint8_t*,
                      const std::exception&, uint8_t OperationType, bool Retrying,
                      uint8_t& Response) {
  Require(OperationType <= 2, "the callback got an unknown operation");
  const uint8_t answer = *static_cast<const uint8_t*>(ClientData);
  // A retry of a record that failed once is given up, so that a load always ends.
  Response = Retrying ? 3 : answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  zeltim::fuzz::PrepareEngine();
  const uint8_t settings = Data[0];
  const uint8_t mode = settings % 3;
  const bool prefixed = (settings & 4) != 0;
  uint8_t answer = static_cast<uint8_t>((settings >> 3) & 3);

  std::vector<uint8_t> stream;
  if (prefixed) {
    const TMD5Digest& digest = GetDataEngine()->SignatureDigest();
    stream.assign(digest.Bytes.begin(), digest.Bytes.end());
  }
  stream.insert(stream.end(), Data + 1, Data + Size);

  TDataCursor& cursor = zeltim::fuzz::FreshStreamTable();
  cursor.SetCacheErrorCallback(&answer, AnswerCacheError);
  ExpectEngineErrors("LoadFromStream",
                     {ZELTIM_LOADSTREAMERROR, ZELTIM_OUTOFRANGE, ZELTIM_KEYORRECDELETED,
                      ZELTIM_KEYVIOL, ZELTIM_NOCURRREC},
                     [&] {
                       cursor.LoadFromStream(stream.data(), static_cast<int32_t>(stream.size()),
                                             mode, false, false);
                     });

  // What the table holds now is sound: it saves whole and loads again as new records.
  std::vector<uint8_t> saved;
  int32_t savedSize = 0;
  ExpectEngineErrors("SaveToStream", {},
                     [&] { cursor.SaveToStream(saved, savedSize, STREAM_MODE_APPEND, false); });
  Require(savedSize == static_cast<int32_t>(saved.size()), "the saved size is not the stream's");
  const int32_t before = cursor.TotalRecordCount();
  ExpectEngineErrors("LoadFromStream again", {}, [&] {
    cursor.LoadFromStream(saved.data(), savedSize, STREAM_MODE_APPEND, false, false);
  });
  Require(cursor.TotalRecordCount() == 2 * before, "a saved stream loads another number");
  cursor.SetCacheErrorCallback(nullptr, nullptr);
  return 0;
}
