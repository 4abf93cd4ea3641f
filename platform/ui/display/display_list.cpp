/*
 * Compares display lists by value, from the document down through its pages to single items.
 * Boxes, lines and texts must agree in order as well as content, so the same items listed in
 * another order make unequal pages.
 */
#include "platform/ui/display/display_list.h"

#include <tuple>

namespace zplat {
namespace {

// A field left out of these ties is ignored when pages are compared, so a new one in the structs
// belongs here too.
auto Fields(const TDisplayBox& B) { return std::tie(B.X, B.Y, B.Width, B.Height, B.Pen); }
auto Fields(const TDisplayLine& L) { return std::tie(L.X1, L.Y1, L.X2, L.Y2, L.Pen); }
auto Fields(const TDisplayText& T) {
  return std::tie(T.X, T.Top, T.Width, T.Height, T.Baseline, T.Text, T.FontName, T.FontSize10,
                  T.Bold, T.Align);
}

template <typename T>
bool SameItems(const std::vector<T>& A, const std::vector<T>& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (Fields(A[I]) != Fields(B[I])) return false;
  return true;
}

}  // namespace

bool TDisplayPage::operator==(const TDisplayPage& Other) const {
  return Width == Other.Width && Height == Other.Height && SameItems(Boxes, Other.Boxes) &&
         SameItems(Lines, Other.Lines) && SameItems(Texts, Other.Texts);
}

bool TDisplayPages::operator==(const TDisplayPages& Other) const {
  if (size() != Other.size()) return false;
  // Equal handles mean the same unchanging page, so items are compared only where the handles
  // differ.
  for (size_t I = 0; I < size(); ++I)
    if (FPages[I] != Other.FPages[I] && !(*FPages[I] == *Other.FPages[I])) return false;
  return true;
}

bool TDisplayDocument::operator==(const TDisplayDocument& Other) const {
  return Title == Other.Title && Pages == Other.Pages;
}

}  // namespace zplat
