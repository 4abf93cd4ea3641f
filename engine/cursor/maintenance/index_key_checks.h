// The checks of one index definition's key against a table's fields, shared by table
// creation and by adding an index to an existing table: the key fields walked as the index
// file's header check walks them, and the key size the page can hold.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/index/index_key_fields.h"

namespace zeltim {

class TDataCursor;
class TIndexTableLayout;
struct TIndexDefinition;

// Errors name the index as Name ("Primary" for the primary index) and the table by the
// cursor's own name. The first entry that names no usable field raises: a gap or an
// unknown number 10023 (naming the number), a field the slot cannot index 12292.
TKeyFieldWalk CheckIndexKeyFields(const TDataCursor& Cursor, const TIndexTableLayout& Layout,
                                  const TIndexDefinition& Definition, const std::string& Name,
                                  bool TextIndex);

// The compression (9487 for none the pages can hold), the key fields, then the key size: 10026 for
// none, more than 4,106 bytes or more than a third of a page's room. KeySize (with the record-ID
// tail of a non-unique index) and KeyFieldCount are completed.
void CheckIndexKey(const TDataCursor& Cursor, const TIndexTableLayout& Layout,
                   TIndexDefinition& Definition, const std::string& Name);

}  // namespace zeltim
