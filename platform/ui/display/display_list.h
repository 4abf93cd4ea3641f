// A report's pages as display lists: texts already broken into lines, lines and boxes, all in
// micrometres from the page's top-left corner. Screen, printer, report files and every filter
// draw from these lists, so they all show the same lines. Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zplat {

enum class TTextAlign : uint8_t { taLeftJustify = 0, taCenter = 1, taRightJustify = 2 };

// One line of text, measured when it was laid out: it starts at X and is Width wide; Top and
// Height are the line's box, Baseline where its letters stand.
struct TDisplayText {
  int32_t X = 0, Top = 0, Width = 0, Height = 0, Baseline = 0;
  std::string Text;  // UTF-8, no line breaks
  std::string FontName;
  uint16_t FontSize10 = 80;  // tenths of a point
  bool Bold = false;
  TTextAlign Align = TTextAlign::taLeftJustify;  // how it sits in the cell it came from
};

struct TDisplayLine {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int32_t Pen = 100;  // line width
};

// A frame whose line lies inside the rectangle.
struct TDisplayBox {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t Pen = 100;
};

struct TDisplayPage {
  int32_t Width = 210000, Height = 297000;
  std::vector<TDisplayBox> Boxes;
  std::vector<TDisplayLine> Lines;
  std::vector<TDisplayText> Texts;

  bool operator==(const TDisplayPage&) const;
};

// A document's pages in order, each held by a shared handle. A finished page never changes,
// and a handle taken from the list keeps its page whole while pages are added or the list is
// emptied or replaced: a window shows a page while the report goes on making the rest.
class TDisplayPages {
 public:
  using THandle = std::shared_ptr<const TDisplayPage>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TDisplayPage;
    using difference_type = std::ptrdiff_t;
    using pointer = const TDisplayPage*;
    using reference = const TDisplayPage&;

    const_iterator() = default;
    reference operator*() const { return **FAt; }
    pointer operator->() const { return FAt->get(); }
    const_iterator& operator++() {
      ++FAt;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator Before = *this;
      ++FAt;
      return Before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    friend class TDisplayPages;
    explicit const_iterator(std::vector<THandle>::const_iterator At) : FAt(At) {}
    std::vector<THandle>::const_iterator FAt;
  };

  size_t size() const { return FPages.size(); }
  bool empty() const { return FPages.empty(); }
  const TDisplayPage& operator[](size_t Index) const { return *FPages[Index]; }
  const TDisplayPage& front() const { return *FPages.front(); }
  const TDisplayPage& back() const { return *FPages.back(); }
  const_iterator begin() const { return const_iterator(FPages.begin()); }
  const_iterator end() const { return const_iterator(FPages.end()); }
  // The page at Index for as long as the holder needs it.
  THandle Handle(size_t Index) const { return FPages.at(Index); }

  void push_back(TDisplayPage Page) {
    FPages.push_back(std::make_shared<const TDisplayPage>(std::move(Page)));
  }
  void reserve(size_t Count) { FPages.reserve(Count); }
  void clear() { FPages.clear(); }

  bool operator==(const TDisplayPages&) const;

 private:
  std::vector<THandle> FPages;
};

struct TDisplayDocument {
  std::string Title;
  TDisplayPages Pages;

  bool operator==(const TDisplayDocument&) const;
};

inline constexpr int32_t MicrometresPerMillimetre = 1000;
inline int32_t MillimetresToMicrometres(double Millimetres) {
  return int32_t(Millimetres * MicrometresPerMillimetre + (Millimetres < 0 ? -0.5 : 0.5));
}

}  // namespace zplat
