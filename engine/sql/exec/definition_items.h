// The parsed column and index items of the definition statements turned into the engine's
// field and index definitions, and the guard that closes a statement's cursor on every way
// out of an executor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/query/query_items.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim {

class TDataCursor;
class TDataQuery;
class TExpressionVerifier;

// A column item as a field definition numbered FieldNum: the name cut to 60 characters, the
// description and the default and limit texts to 100.
TFieldDefinition MakeFieldDefinition(const TCreateField& Item, uint16_t FieldNum);

// The field number of the first of Fields named Name (ignoring letter case), RecordID and
// RecordHash as their pseudo-fields; 0 when none.
uint16_t FindKeyFieldNum(const std::string& Name,
                         const std::vector<const TFieldDefinition*>& Fields);

// An index item as an index definition, its columns resolved against Fields. A column that
// names nothing fails at that column (expected "column name"); more key columns than an index
// holds fail with the index limit before any is stored.
TIndexDefinition MakeIndexDefinition(const TDataQuery& Query, TExpressionVerifier& Verifier,
                                     const TCreateIndex& Item,
                                     const std::vector<const TFieldDefinition*>& Fields);
// The full-text index a TEXT INDEX clause defines over its columns.
TIndexDefinition MakeTextIndexDefinition(const TDataQuery& Query, TExpressionVerifier& Verifier,
                                         const TCreateIndex& Item,
                                         const std::vector<const TFieldDefinition*>& Fields);

// Closes the cursor when the scope ends, so that a failure never leaves the table held.
// Close, at the end of the work, raises what closing raises; the destructor, on the way out
// of a failure, drops it so that the first failure is the one that passes on.
class TStatementCursorCloser {
 public:
  explicit TStatementCursorCloser(TDataCursor* Cursor) : FCursor(Cursor) {}
  ~TStatementCursorCloser();
  void Close();
  TStatementCursorCloser(const TStatementCursorCloser&) = delete;
  TStatementCursorCloser& operator=(const TStatementCursorCloser&) = delete;

 private:
  TDataCursor* FCursor;
};

}  // namespace zeltim
