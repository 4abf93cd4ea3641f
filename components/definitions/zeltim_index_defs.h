// TZELTIMIndexDefs, a table component's collection of TZELTIMIndexDef: adding a whole
// definition, finding one by name, and finding the index that serves a list of key fields
// after the table has brought the collection up to date.
#pragma once

#include <string>
#include <string_view>

#include "components/definitions/zeltim_index_def.h"
#include "platform/db/collections/def_collection.h"

namespace zplat {
class TDataSet;
}

namespace zeltim {

class TZELTIMTable;

class TZELTIMIndexDefs : public zplat::TDefCollection {
 public:
  // The table that owns the collection; errors name it.
  zplat::TDataSet* Table() const { return FTable; }

  TZELTIMIndexDef* Items(int Index) const { return zplat::ItemAs<TZELTIMIndexDef>(*this, Index); }
  TZELTIMIndexDef* AddIndexDef();
  // A whole definition: "Duplicate index name '%s'" (the table named) for a name present;
  // descending fields add ixDescending, which Options then keeps. A failure frees the item.
  TZELTIMIndexDef* Add(const std::string& Name, const std::string& Fields,
                       zplat::TIndexOptions Options, const std::string& DescFields = {},
                       TIndexCompression Compression = TIndexCompression::icNone,
                       bool NoKeyStatistics = false);
  // Letter case ignored; "Index '%s' not found", the table named, when absent.
  TZELTIMIndexDef* Find(std::string_view Name) const;

  // Brought up to date first (Update). Expression indexes are skipped, and with
  // CaseInsensitive those without ixCaseInsensitive. The first index whose key fields equal
  // Fields (letter case ignored), else the first whose key fields start with Fields followed
  // by ";"; none when nothing fits.
  TZELTIMIndexDef* GetIndexForFields(std::string_view Fields, bool CaseInsensitive);
  // GetIndexForFields without case; "No index for fields '%s'" (the table named) when none.
  TZELTIMIndexDef* FindIndexForFields(std::string_view Fields);

 private:
  // Only a table makes its definition collections; it sets the update step (its index
  // definition refresh) that Update runs.
  friend class TZELTIMTable;
  explicit TZELTIMIndexDefs(zplat::TDataSet* Table);

  zplat::TDataSet* FTable;
};

}  // namespace zeltim
