// The stored form of a table's full-text parameters: one stream over the payloads of a chain
// of index pages (stop word count, each stop word, the space and include character sets),
// where no length and no value is ever split between two pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/text/char_classes.h"

namespace zeltim {

struct TTextIndexParams {
  std::vector<std::string> StopWords;  // in the order they are stored
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// The payloads of the pages the parameters take, each PayloadSize bytes with zeros after its
// data. Before four length bytes, and again before the value they announce, the stream moves
// on to the start of the next page when they do not fit the rest of the current one; a stop
// word longer than a payload is cut to it. A payload holds at least a character set and its
// length (std::length_error otherwise); an index page holds 1,011 bytes or more.
std::vector<std::vector<uint8_t>> EncodeTextIndexParams(const TTextIndexParams& Params,
                                                        int32_t PayloadSize);

// Reads the stream from the payloads NextPage answers one after another, the first page's
// first (nullptr: the chain ends). False for a damaged stream: a negative count or length,
// one larger than a payload, a character set of another length than 32 bytes, or a chain
// that ends before the stream does.
bool DecodeTextIndexParams(int32_t PayloadSize, const std::function<const uint8_t*()>& NextPage,
                           TTextIndexParams& Params);

}  // namespace zeltim
