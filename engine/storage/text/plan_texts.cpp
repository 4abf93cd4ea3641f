/*
 * Turns the numeric codes of a query plan into words by table lookup, with one bounds check shared
 * by all three functions.
 */
#include "engine/storage/text/plan_texts.h"

#include <array>

namespace zeltim {
namespace {

template <size_t N>
std::string Pick(const std::array<const char*, N>& Texts, int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= N) return {};
  return Texts[static_cast<size_t>(Index)];
}

}  // namespace

std::string OptimizeLevelText(int32_t Value) {
  // A word's position is its code, so inserting or reordering entries would change what existing
  // codes mean.
  static constexpr std::array<const char*, 3> texts = {"UN-OPTIMIZED", "PARTIALLY-OPTIMIZED",
                                                       "OPTIMIZED"};
  return Pick(texts, Value);
}

std::string JoinTypeText(int32_t Value) {
  static constexpr std::array<const char*, 3> texts = {"CARTESIAN JOIN", "INNER JOIN",
                                                       "LEFT OUTER JOIN"};
  return Pick(texts, Value);
}

std::string MergeTypeText(int32_t Value) {
  static constexpr std::array<const char*, 6> texts = {"UNION",         "UNION ALL", "INTERSECT",
                                                       "INTERSECT ALL", "EXCEPT",    "EXCEPT ALL"};
  // Codes start at 1 here: 3 reads index 2, "INTERSECT", and 0 becomes -1, which Pick answers with
  // an empty text.
  return Pick(texts, Value - 1);
}

}  // namespace zeltim
