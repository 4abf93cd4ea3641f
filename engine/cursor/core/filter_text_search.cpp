// A TEXTSEARCH filter answered from the full-text index: every search word (or prefix) reads
// the range of its keys in the field, the records of the first word's keys are the answer and
// those of each further word narrow it, so no record is read at all.
#include <array>
#include <string>
#include <vector>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_restore.h"
#include "engine/storage/index/index_definition.h"

namespace zeltim {

void TFilter::TextSearchIntoBitmap(TDataBitmap& Bitmap, uint16_t FieldNum, int32_t WordBufferSize,
                                   const char* WordBuffer, const std::string& FieldName) {
  TDataCursor& cursor = *FDataCursor;
  const std::vector<std::string> words =
      cursor.TextSearchWords(FieldName, WordBuffer, WordBufferSize);
  const int32_t used = cursor.PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  Bitmap.ClearBits();
  if (words.empty()) return;
  TIndexSlotRestore restore(cursor);
  cursor.SelectIndexPos(TEXT_INDEX_POS);
  std::array<uint8_t, TEXT_INDEX_KEY_SIZE> begin{}, end{};
  TDataBitmap found;
  for (size_t i = 0; i < words.size(); ++i) {
    cursor.TextSearchKeyBounds(FieldNum, words[i], begin.data(), end.data());
    // Each key's entry points at its record's number, the bitmap's bit.
    if (i == 0) {
      cursor.FillBitmapForKeyRange(begin.data(), end.data(), Bitmap);
      continue;
    }
    found.WriteBitCount(Bitmap.BitCount());
    cursor.FillBitmapForKeyRange(begin.data(), end.data(), found);
    // A record another process appended meanwhile may have grown one of the two.
    if (Bitmap.BitCount() < found.BitCount()) Bitmap.WriteBitCount(found.BitCount());
    found.WriteBitCount(Bitmap.BitCount());
    Bitmap.AndBits(found);
    int32_t any = 0;
    if (!Bitmap.NextBitSet(any)) return;
  }
}

}  // namespace zeltim
