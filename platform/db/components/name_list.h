// Lists of names separated by ";" as field, parameter and index lists are written
// ("AD;SOYAD"): the names in order, blanks around each removed, empty ones skipped.
#pragma once

#include <string_view>
#include <vector>

namespace zplat {

std::vector<std::string_view> SplitNameList(std::string_view Names);

}  // namespace zplat
