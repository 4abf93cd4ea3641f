/*
 * Cuts a name list at its semicolons into views of the caller's text, which must outlive them.
 */
#include "platform/db/components/name_list.h"

namespace zplat {

std::vector<std::string_view> SplitNameList(std::string_view Names) {
  std::vector<std::string_view> names;
  size_t start = 0;
  // Equality lets "A;" take one more, empty piece, which is skipped below.
  while (start <= Names.size()) {
    size_t end = Names.find(';', start);
    if (end == std::string_view::npos) end = Names.size();
    std::string_view name = Names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace zplat
