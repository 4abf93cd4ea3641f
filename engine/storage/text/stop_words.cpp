/*
 * Builds the list once, on the first call, and hands every caller a reference to that same vector.
 */
#include "engine/storage/text/stop_words.h"

namespace zeltim {

const std::vector<std::string>& DefaultStopWords() {
  static const std::vector<std::string> words = {
      "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
      "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  return words;
}

}  // namespace zeltim
