#include "engine/cursor/maintenance/full_text_params_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

constexpr int32_t LENGTH_BYTES = 4;
constexpr int32_t CHAR_SET_BYTES = 32;

void EncodeCharSet(const TCharSet& Set, uint8_t* Target) {
  for (int32_t c = 0; c < 256; ++c) {
    if (Set.test(static_cast<size_t>(c))) Target[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  }
}

TCharSet DecodeCharSet(const uint8_t* Source) {
  TCharSet set;
  for (int32_t c = 0; c < CHAR_SET_BYTES * 8; ++c) {
    if ((Source[c / 8] >> (c % 8)) & 1u) set.set(static_cast<size_t>(c));
  }
  return set;
}

class TStreamWriter {
 public:
  explicit TStreamWriter(int32_t PayloadSize) : FPayloadSize(PayloadSize) { NewPage(); }

  // Count bytes at the current place, on the next page when they do not fit this one.
  uint8_t* Reserve(int32_t Count) {
    // Index pages have room for far more; only a caller's mistake comes here.
    if (Count > FPayloadSize) throw std::length_error("text parameter page too small");
    if (Count > FPayloadSize - FAt) NewPage();
    uint8_t* place = FPages.back().data() + FAt;
    FAt += Count;
    return place;
  }
  void PutLength(int32_t Value) { PutNativeValue<int32_t>(Reserve(LENGTH_BYTES), Value); }
  void PutBytes(const void* Source, int32_t Count) {
    uint8_t* place = Reserve(Count);
    if (Count > 0) std::memcpy(place, Source, static_cast<size_t>(Count));
  }
  std::vector<std::vector<uint8_t>> Pages() { return std::move(FPages); }

 private:
  void NewPage() {
    FPages.emplace_back(static_cast<size_t>(FPayloadSize), 0);
    FAt = 0;
  }

  int32_t FPayloadSize;
  int32_t FAt = 0;
  std::vector<std::vector<uint8_t>> FPages;
};

class TStreamReader {
 public:
  TStreamReader(int32_t PayloadSize, const std::function<const uint8_t*()>& NextPage)
      : FPayloadSize(PayloadSize), FNextPage(NextPage) {
    FPage = FNextPage();
  }

  // The place of Count bytes, on the next page when they do not fit this one; nullptr when
  // the chain ends first.
  const uint8_t* Take(int32_t Count) {
    if (FPage == nullptr) return nullptr;
    if (Count > FPayloadSize - FAt) {
      FPage = FNextPage();
      FAt = 0;
      if (FPage == nullptr) return nullptr;
    }
    const uint8_t* place = FPage + FAt;
    FAt += Count;
    return place;
  }
  // A length from 0 to a payload's size; false otherwise.
  bool TakeLength(int32_t& Value) {
    const uint8_t* place = Take(LENGTH_BYTES);
    if (place == nullptr) return false;
    Value = GetNativeValue<int32_t>(place);
    return Value >= 0 && Value <= FPayloadSize;
  }

 private:
  int32_t FPayloadSize;
  const std::function<const uint8_t*()>& FNextPage;
  const uint8_t* FPage = nullptr;
  int32_t FAt = 0;
};

}  // namespace

std::vector<std::vector<uint8_t>> EncodeTextIndexParams(const TTextIndexParams& Params,
                                                        int32_t PayloadSize) {
  TStreamWriter writer(PayloadSize);
  writer.PutLength(static_cast<int32_t>(Params.StopWords.size()));
  for (const std::string& word : Params.StopWords) {
    const int32_t length =
        static_cast<int32_t>(std::min<size_t>(word.size(), static_cast<size_t>(PayloadSize)));
    writer.PutLength(length);
    writer.PutBytes(word.data(), length);
  }
  for (const TCharSet* set : {&Params.SpaceChars, &Params.IncludeChars}) {
    writer.PutLength(CHAR_SET_BYTES);
    EncodeCharSet(*set, writer.Reserve(CHAR_SET_BYTES));
  }
  return writer.Pages();
}

bool DecodeTextIndexParams(int32_t PayloadSize, const std::function<const uint8_t*()>& NextPage,
                           TTextIndexParams& Params) {
  Params = TTextIndexParams{};
  if (PayloadSize < LENGTH_BYTES) return false;
  TStreamReader reader(PayloadSize, NextPage);
  int32_t count = 0;
  if (!reader.TakeLength(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = 0;
    if (!reader.TakeLength(length)) return false;
    const uint8_t* text = reader.Take(length);
    if (text == nullptr) return false;
    Params.StopWords.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  }
  for (TCharSet* set : {&Params.SpaceChars, &Params.IncludeChars}) {
    // A set is always written whole: any other length is no set, and reading it as one would
    // shift everything after it.
    int32_t length = 0;
    if (!reader.TakeLength(length) || length != CHAR_SET_BYTES) return false;
    const uint8_t* bytes = reader.Take(length);
    if (bytes == nullptr) return false;
    *set = DecodeCharSet(bytes);
  }
  return true;
}

}  // namespace zeltim
