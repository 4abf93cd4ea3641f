// The field readers of the SQL engine's evaluation: a column of a source table takes its value
// from that table's current row, so that conditions over several tables see the rows the
// nested loops stand on.
#pragma once

namespace zeltim {

class TExpToken;

// A column whose data source is a source table reads that table's current record buffer; a
// column without a source reads NULL. A BLOB is read whole (a MEMO with a terminating zero),
// a string takes its length + 1 as size, other values are copied as stored.
bool ReadSourceField(void* ClientData, const void* RecordData, TExpToken* FieldToken);
// The same reader, registered when a join filter's constants are evaluated again.
bool ReadFilterSourceField(void* ClientData, const void* RecordData, TExpToken* FieldToken);

}  // namespace zeltim
