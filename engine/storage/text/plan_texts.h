// The words with which query plans name optimisation levels, joins and set operations.
// A value without a word gives an empty text.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim {

// 0 "UN-OPTIMIZED", 1 "PARTIALLY-OPTIMIZED", 2 "OPTIMIZED".
std::string OptimizeLevelText(int32_t Value);
// 0 "CARTESIAN JOIN", 1 "INNER JOIN", 2 "LEFT OUTER JOIN".
std::string JoinTypeText(int32_t Value);
// 1 "UNION", 2 "UNION ALL", 3 "INTERSECT", 4 "INTERSECT ALL", 5 "EXCEPT", 6 "EXCEPT ALL".
std::string MergeTypeText(int32_t Value);

}  // namespace zeltim
