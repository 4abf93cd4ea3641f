// The full-text parameters of the cursor's table: stop words and the two character sets
// that split texts into words, read from the page chain of the index file's full-text slot
// once per open cursor and written back into it by the cursor that assigned new ones.
#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/full_text_params_stream.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"

namespace zeltim {

namespace {

// A key path on the full-text slot, for the tree that reaches the chain's pages.
struct TTextSlotPath : TCursorKeyPath {
  TTextSlotPath() { FIndexPos = TEXT_INDEX_POS; }
};

// Page PageNum of the chain into Page; 8965 unless it is a parameter page.
void FetchDataPage(TIndexTree& Tree, int32_t PageNum, TPageRef& Page, TDataCursor& Cursor) {
  // A report of a change by another process is answered by fetching again, as the tree's
  // own first-page fetch does; the caller holds the table's lock.
  while (!Tree.GetDataPage(PageNum, Page)) {
  }
  if (Page->PageType() != PAGE_DATA) {
    GetDataEngine()->RaiseError(
        ZELTIM_INDEXCORRUPT,
        {.DatabaseName = Cursor.ProperDataDirectoryName(), .TableName = Cursor.ProperTableName()});
  }
}

}  // namespace

const TLocaleStringList& TDataCursor::TextStopWords() {
  GetTextIndexParams();
  return FTextStopWords;
}

const TCharSet& TDataCursor::TextSpaceChars() {
  GetTextIndexParams();
  return FTextSpaceChars;
}

const TCharSet& TDataCursor::TextIncludeChars() {
  GetTextIndexParams();
  return FTextIncludeChars;
}

void TDataCursor::GetTextIndexParams() {
  if (!FTextParamsRead) ReadTextIndexParams();
}

void TDataCursor::ReadTextIndexParams() {
  FTextStopWords.Clear();
  FTextStopWords.SetLocaleID(FIsOpen ? FDataTable->LocaleID() : 0);
  FTextSpaceChars.reset();
  FTextIncludeChars.reset();
  FTextParamsDirty = false;
  if (!FIsOpen) {
    GetDataEngine()->GetDefaultTextIndexParams(FTextStopWords, FTextSpaceChars, FTextIncludeChars);
    FTextParamsRead = true;
    return;
  }

  // Under the read lock, so that the header names the chain another writer left complete.
  TTextIndexParams params;
  bool stored = false;
  {
    TReadLockRelease release(*this);
    ReadLockTable();
    int32_t next = FDataTable->GetDataRootPageNumber(TEXT_INDEX_POS);
    stored = next != 0;
    if (stored) {
      TTextSlotPath path;
      TIndexTree tree(path, *FDataTable, this);
      TPageRef page(tree);
      const auto nextPage = [&]() -> const uint8_t* {
        if (next == 0) return nullptr;
        FetchDataPage(tree, next, page, *this);
        next = page->RightNumber();
        return page->Buffer();
      };
      if (!DecodeTextIndexParams(FDataTable->IndexPageBufferSize(), nextPage, params)) {
        RaiseCursorError(ZELTIM_INDEXCORRUPT);
      }
    }
  }
  if (stored) {
    for (const std::string& word : params.StopWords) FTextStopWords.Add(word);
    FTextSpaceChars = params.SpaceChars;
    FTextIncludeChars = params.IncludeChars;
  } else {
    GetDataEngine()->GetDefaultTextIndexParams(FTextStopWords, FTextSpaceChars, FTextIncludeChars);
  }
  FTextParamsRead = true;
}

void TDataCursor::AssignTextIndexParams(const TLocaleStringList& StopWords,
                                        const TCharSet& SpaceChars, const TCharSet& IncludeChars) {
  FTextStopWords.Clear();
  FTextStopWords.SetLocaleID(FIsOpen ? FDataTable->LocaleID() : StopWords.GetLocaleID());
  for (int32_t i = 0; i < StopWords.Count(); ++i) FTextStopWords.Add(StopWords.Strings(i));
  FTextSpaceChars = SpaceChars;
  FTextIncludeChars = IncludeChars;
  FTextParamsRead = true;
  FTextParamsDirty = true;
}

void TDataCursor::WriteTextIndexParams() {
  if (!FTextParamsDirty || !FIsOpen || FReadOnly) return;
  TTextIndexParams params;
  params.StopWords.reserve(static_cast<size_t>(FTextStopWords.Count()));
  for (int32_t i = 0; i < FTextStopWords.Count(); ++i) {
    params.StopWords.push_back(FTextStopWords.Strings(i));
  }
  params.SpaceChars = FTextSpaceChars;
  params.IncludeChars = FTextIncludeChars;
  const int32_t payloadSize = FDataTable->IndexPageBufferSize();
  const std::vector<std::vector<uint8_t>> payloads = EncodeTextIndexParams(params, payloadSize);

  WriteLockTable();
  // The pages and the header are written before the lock is given back, also after a failure.
  auto finish = [this] {
    std::exception_ptr failure;
    try {
      FlushBuffers(true, false, false, true, false);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      WriteUnlockTable();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
  };
  try {
    TTextSlotPath path;
    TIndexTree tree(path, *FDataTable, this);
    TPageRef page(tree);
    const auto newPage = [&](TPageRef& Target) {
      tree.AllocateDataPage(Target);
      Target->SetPageType(PAGE_DATA);
    };
    const int32_t first = FDataTable->GetDataRootPageNumber(TEXT_INDEX_POS);
    if (first != 0) {
      FetchDataPage(tree, first, page, *this);
    } else {
      newPage(page);
      tree.SetDataRootPageNumber(page->Number());
    }
    for (size_t i = 0; i < payloads.size(); ++i) {
      page->AllocateBuffer();
      std::memcpy(page->Buffer(), payloads[i].data(), payloads[i].size());
      page->SetIsDirty(true);
      if (i + 1 == payloads.size()) break;
      // Pages linked already are used again before new ones are taken.
      TPageRef following(tree);
      if (page->RightNumber() != 0) {
        FetchDataPage(tree, page->RightNumber(), following, *this);
      } else {
        newPage(following);
        page->SetRightNumber(following->Number());
      }
      page.swap(following);
    }
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The write's own failure is the one to report.
    }
    throw;
  }
  finish();
  FTextParamsDirty = false;
}

}  // namespace zeltim
