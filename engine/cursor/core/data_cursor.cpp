// The cursor's creation and freeing, its names and its errors.
#include "engine/cursor/core/data_cursor.h"

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

// The stored form of a table name: no folder, no data-file extension, at most 60 characters.
std::string BareTableName(const std::string& Value) {
  std::string name = BareFileName(Value, GetDataEngine()->DataExtension());
  if (name.size() > MAX_CURSOR_TABLE_NAME_LENGTH) name.resize(MAX_CURSOR_TABLE_NAME_LENGTH);
  return name;
}

}  // namespace

TDataCursor::TDataCursor(TDataDirectory* Owner)
    : FDataDirectory(Owner),
      FFilterExpressionParser(std::make_unique<TExpressionParser>(this)),
      FFilterExpressionVerifier(std::make_unique<TExpressionVerifier>(this)) {
  FFilterExpressionParser->SetErrorCode(ZELTIM_INVALIDFILTER);
  FFilterExpressionVerifier->SetErrorCode(ZELTIM_INVALIDFILTER);
  FDataDirectory->AddDataCursor(this);
}

TDataCursor::~TDataCursor() {
  // A directory that frees its cursors has taken this one out of its list already.
  FDataDirectory->RemoveDataCursor(this);
  Reset();
}

void TDataCursor::Reset() {
  try {
    CloseCursor(true);
  } catch (...) {
    // CloseCursor ends closed whatever failed; a reset has nobody to report to.
  }
  FRangeBitmap.SetBitCount(0);
  FFilterBitmap.SetBitCount(0);
  FFilterKeys.clear();
  FRecordIDList.clear();
  FBlockOffsetList.clear();
}

TDataSession* TDataCursor::DataSession() const { return FDataDirectory->DataSession(); }

std::string TDataCursor::ProperDataDirectoryName() const {
  return FDataDirectory->ProperDataDirectoryName();
}

void TDataCursor::RaiseCursorError(uint16_t Code, const std::string& FieldName) const {
  GetDataEngine()->RaiseError(Code, {.DatabaseName = ProperDataDirectoryName(),
                                     .TableName = ProperTableName(),
                                     .FieldName = FieldName});
}

void TDataCursor::SetTableName(const std::string& Value) {
  if (FIsOpen) RaiseCursorError(ZELTIM_TABLEOPEN);
  if (Value != FTableName) FTableName = BareTableName(Value);
}

void TDataCursor::SetErrorTableName(const std::string& Value) {
  if (Value != FErrorTableName) FErrorTableName = BareTableName(Value);
}

void TDataCursor::SetCallbackRecordObject(std::unique_ptr<TCallbackObject> Value) {
  FCallbackRecordObject = std::move(Value);
}

void TDataCursor::SetCacheCallbackRecordObject(std::unique_ptr<TCallbackObject> Value) {
  FCacheCallbackRecordObject = std::move(Value);
}

}  // namespace zeltim
