/*
 * Turns a display document into the bytes of a report file and back. EncodeReportFile appends the
 * values through TWriter and DecodeReportFile reads them through TReader in the same order; the
 * bytes carry no field names, so a change to one side needs the same change on the other and a new
 * Version. Reading checks lengths, counts and ranges as it goes, and the first failure raises
 * EReportFileError, so a caller gets a whole document or none.
 */
#include "platform/ui/display/report_file.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace zplat {
namespace {

// "ZQRP", a format version, the title, then each page: size, boxes, lines, texts.
constexpr std::string_view Magic = "ZQRP";
constexpr uint16_t Version = 1;
// Nothing on a page lies further than two metres from its corner.
constexpr int32_t CoordinateLimit = 2'000'000;
constexpr uint16_t FontSizeLimit = 10'000;  // 1000 points
constexpr uint32_t PageLimit = 1'000'000;
// Sizes in the file, not in memory. A text takes at least 27 bytes: 20 for its five measures, 2
// for the font size, 1 for the flags and 2 for each string length. Set too high, these would make
// Count refuse good files.
constexpr size_t BoxBytes = 5 * 4, LineBytes = 5 * 4;
constexpr size_t TextFixedBytes = 5 * 4 + 2 + 1 + 2 + 2;

class TWriter {
 public:
  void U8(uint8_t V) { FOut.push_back(char(V)); }
  // Low byte first, whatever the machine's own order: 0x1234 is written as 34 12.
  void U16(uint16_t V) {
    for (int I = 0; I < 2; ++I) U8(uint8_t(V >> (8 * I)));
  }
  void U32(uint32_t V) {
    for (int I = 0; I < 4; ++I) U8(uint8_t(V >> (8 * I)));
  }
  void I32(int32_t V) { U32(uint32_t(V)); }
  void Text16(const std::string& S) {
    // The length goes in front as 16 bits, so 65535 bytes is the most; a longer text raises here
    // because the cast below would cut its length.
    if (S.size() > std::numeric_limits<uint16_t>::max())
      throw EReportFileError("A text line is too long for a report file");
    U16(uint16_t(S.size()));
    FOut += S;
  }
  void Bytes(std::string_view S) { FOut += S; }
  std::string Take() { return std::move(FOut); }

 private:
  std::string FOut;
};

[[noreturn]] void Damaged() { throw EReportFileError("The report file is damaged"); }

// Walks a view of the image without copying it, so the image must outlive the reader. FPos moves
// only after Need has found the bytes present, so it never passes the end and Left can't wrap
// below zero.
class TReader {
 public:
  explicit TReader(std::string_view In) : FIn(In) {}
  size_t Left() const { return FIn.size() - FPos; }
  uint8_t U8() {
    Need(1);
    return uint8_t(FIn[FPos++]);
  }
  uint16_t U16() {
    uint16_t V = U8();
    return uint16_t(V | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I) V |= uint32_t(U8()) << (8 * I);
    return V;
  }
  int32_t Coordinate() {
    const int32_t V = int32_t(U32());
    if (V < -CoordinateLimit || V > CoordinateLimit) Damaged();
    return V;
  }
  int32_t Extent() {
    const int32_t V = Coordinate();
    if (V < 0) Damaged();
    return V;
  }
  std::string Text(size_t Length) {
    Need(Length);
    std::string S(FIn.substr(FPos, Length));
    FPos += Length;
    if (!ValidUtf8(S)) Damaged();
    return S;
  }
  // A count of items each at least ItemBytes long, checked against what is left.
  uint32_t Count(size_t ItemBytes) {
    const uint32_t N = U32();
    // Dividing avoids a product that could overflow a 32-bit size_t, and the limit keeps the
    // caller's reserve in proportion to the data: with 50 bytes left, at most 2 boxes of 20 bytes
    // are accepted.
    if (N > Left() / ItemBytes) Damaged();
    return N;
  }

 private:
  void Need(size_t N) const {
    if (N > Left()) Damaged();
  }
  // Well-formed UTF-8 without control characters below the blank: a line holds no breaks.
  static bool ValidUtf8(std::string_view S) {
    for (size_t I = 0; I < S.size();) {
      const uint8_t C = uint8_t(S[I]);
      if (C < 0x20 || C == 0x7F) return false;
      if (C < 0x80) {
        ++I;
        continue;
      }
      int More = 0;
      uint32_t Code = 0;
      if (C >= 0xC2 && C <= 0xDF) {
        More = 1, Code = C & 0x1F;
      } else if (C >= 0xE0 && C <= 0xEF) {
        More = 2, Code = C & 0x0F;
      } else if (C >= 0xF0 && C <= 0xF4) {
        More = 3, Code = C & 0x07;
      } else {
        return false;
      }
      if (I + size_t(More) >= S.size()) return false;
      for (int K = 1; K <= More; ++K) {
        const uint8_t N = uint8_t(S[I + size_t(K)]);
        if ((N & 0xC0) != 0x80) return false;
        Code = (Code << 6) | (N & 0x3F);
      }
      // Refuses codes spelled with more bytes than they need, such as E0 80 80 for 0, as well as
      // surrogates and values past 0x10FFFF.
      const uint32_t Least = More == 1 ? 0x80 : More == 2 ? 0x800 : 0x10000;
      if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
      I += size_t(More) + 1;
    }
    return true;
  }

  std::string_view FIn;
  size_t FPos = 0;
};

}  // namespace

std::string EncodeReportFile(const TDisplayDocument& Document) {
  TWriter W;
  W.Bytes(Magic);
  W.U16(Version);
  // Text16 has the same limit, but its message would blame a text line.
  if (Document.Title.size() > std::numeric_limits<uint16_t>::max())
    throw EReportFileError("The report title is too long for a report file");
  W.Text16(Document.Title);
  W.U32(uint32_t(Document.Pages.size()));
  for (const TDisplayPage& Page : Document.Pages) {
    W.I32(Page.Width);
    W.I32(Page.Height);
    W.U32(uint32_t(Page.Boxes.size()));
    for (const TDisplayBox& B : Page.Boxes) {
      for (int32_t V : {B.X, B.Y, B.Width, B.Height, B.Pen}) W.I32(V);
    }
    W.U32(uint32_t(Page.Lines.size()));
    for (const TDisplayLine& L : Page.Lines) {
      for (int32_t V : {L.X1, L.Y1, L.X2, L.Y2, L.Pen}) W.I32(V);
    }
    W.U32(uint32_t(Page.Texts.size()));
    for (const TDisplayText& T : Page.Texts) {
      for (int32_t V : {T.X, T.Top, T.Width, T.Height, T.Baseline}) W.I32(V);
      W.U16(T.FontSize10);
      // Bold is bit 0 and the alignment sits above it: bold and right-justified gives 1 | (2 << 1)
      // = 5, the highest value the reader accepts.
      W.U8(uint8_t((T.Bold ? 1 : 0) | (uint8_t(T.Align) << 1)));
      W.Text16(T.FontName);
      W.Text16(T.Text);
    }
  }
  return W.Take();
}

TDisplayDocument DecodeReportFile(std::string_view Image) {
  // substr stops at the end of a short image, so one under four bytes fails to match here and the
  // substr below can't throw.
  if (Image.substr(0, Magic.size()) != Magic)
    throw EReportFileError("The file is not a report file");
  TReader R(Image.substr(Magic.size()));
  if (R.U16() != Version) throw EReportFileError("The report file has an unknown version");
  TDisplayDocument Document;
  Document.Title = R.Text(R.U16());
  // A page is at least its size and three counts.
  const uint32_t Pages = R.Count(5 * 4);
  if (Pages > PageLimit) Damaged();
  Document.Pages.reserve(Pages);
  for (uint32_t P = 0; P < Pages; ++P) {
    TDisplayPage Page;
    Page.Width = R.Extent();
    Page.Height = R.Extent();
    if (Page.Width == 0 || Page.Height == 0) Damaged();
    const uint32_t Boxes = R.Count(BoxBytes);
    Page.Boxes.reserve(Boxes);
    for (uint32_t I = 0; I < Boxes; ++I) {
      TDisplayBox& B = Page.Boxes.emplace_back();
      // The comma operator fixes the reading order from left to right, which must stay that of the
      // encoder.
      B.X = R.Coordinate(), B.Y = R.Coordinate();
      B.Width = R.Extent(), B.Height = R.Extent(), B.Pen = R.Extent();
    }
    const uint32_t Lines = R.Count(LineBytes);
    Page.Lines.reserve(Lines);
    for (uint32_t I = 0; I < Lines; ++I) {
      TDisplayLine& L = Page.Lines.emplace_back();
      L.X1 = R.Coordinate(), L.Y1 = R.Coordinate();
      L.X2 = R.Coordinate(), L.Y2 = R.Coordinate(), L.Pen = R.Extent();
    }
    const uint32_t Texts = R.Count(TextFixedBytes);
    Page.Texts.reserve(Texts);
    for (uint32_t I = 0; I < Texts; ++I) {
      TDisplayText& T = Page.Texts.emplace_back();
      T.X = R.Coordinate(), T.Top = R.Coordinate();
      T.Width = R.Extent(), T.Height = R.Extent(), T.Baseline = R.Coordinate();
      T.FontSize10 = R.U16();
      if (T.FontSize10 == 0 || T.FontSize10 > FontSizeLimit) Damaged();
      const uint8_t Flags = R.U8();
      if (Flags > 5) Damaged();
      T.Bold = (Flags & 1) != 0;
      T.Align = TTextAlign(Flags >> 1);
      T.FontName = R.Text(R.U16());
      if (T.FontName.empty()) Damaged();
      T.Text = R.Text(R.U16());
    }
    Document.Pages.push_back(std::move(Page));
  }
  // Bytes left after the last page mean the counts don't describe the whole file, so it is
  // refused.
  if (R.Left() != 0) Damaged();
  return Document;
}

}  // namespace zplat
