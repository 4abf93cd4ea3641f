/*
 * Writes micrometre lengths as decimal text by integer arithmetic, and groups each page's texts
 * into rows of equal Top.
 */
#include "platform/ui/report_filters/text_filters_common.h"

#include <algorithm>
#include <map>

namespace zplat::report_filters {

std::string Millimetres(int32_t Micrometres) {
  const int64_t V = Micrometres;
  // Negated in 64 bits, so INT32_MIN has a magnitude too.
  const uint64_t A = uint64_t(V < 0 ? -V : V);
  std::string S = (V < 0 ? "-" : "") + std::to_string(A / 1000);
  uint64_t Fraction = A % 1000;
  if (Fraction != 0) {
    std::string Digits = std::to_string(Fraction);
    // Pads before trimming: 10050 leaves 50, padded to 050, and gives 10.05.
    Digits.insert(0, 3 - Digits.size(), '0');
    while (Digits.back() == '0') Digits.pop_back();
    S += "." + Digits;
  }
  return S;
}

std::vector<TTextRow> TextRows(const TDisplayDocument& Document) {
  std::vector<TTextRow> Rows;
  for (size_t P = 0; P < Document.Pages.size(); ++P) {
    std::map<int32_t, std::vector<const TDisplayText*>> ByTop;
    // The rows point into Document, which must outlive them.
    for (const TDisplayText& T : Document.Pages[P].Texts) ByTop[T.Top].push_back(&T);
    for (auto& [Top, Texts] : ByTop) {
      std::stable_sort(Texts.begin(), Texts.end(),
                       [](const TDisplayText* A, const TDisplayText* B) { return A->X < B->X; });
      Rows.push_back({P, std::move(Texts)});
    }
  }
  return Rows;
}

}  // namespace zplat::report_filters
