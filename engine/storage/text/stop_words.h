// The default stop words of a new full-text index: common English words that are not indexed.
#pragma once

#include <string>
#include <vector>

namespace zeltim {

// The 22 words, upper case, in their fixed order.
const std::vector<std::string>& DefaultStopWords();

}  // namespace zeltim
