// The table component's definitions read from the engine: the framework's field definitions
// and FieldDefs from the cursor's field descriptors, IndexDefs from its index descriptors,
// without marking the definitions as the program's own (StoreDefs).
#include <span>

#include "components/definitions/index_descriptor.h"
#include "components/definitions/update_bracket.h"
#include "components/table/table_cursor_scopes.h"
#include "components/table/zeltim_table.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/components/database_error.h"

namespace zeltim {

using namespace zplat;

namespace {

// Sets a flag for the length of a scope and puts it back afterwards.
class TFlagScope {
 public:
  // The old value is saved before the flag goes up, so a scope nested in another on the same flag
  // leaves it up for the outer one.
  explicit TFlagScope(bool& Flag) : FFlag(Flag), FSaved(Flag) { Flag = true; }
  ~TFlagScope() { FFlag = FSaved; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace

void TZELTIMTable::LoadFieldDefsFromCursor() {
  if (FTableName.empty()) DatabaseError("Missing table name");
  WithSharedCursor(DBFLAG_FIELD_DEFS, [&](TDataCursor& Cursor) {
    ClearFieldDefs();
    // Field numbers start at 1, so the bound is inclusive: with 3 fields the cursor is asked for
    // 1, 2 and 3.
    for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
      const TFieldDefinition* def = Cursor.GetFieldDefinition(i);
      if (def == nullptr || def->Hidden) continue;
      AddFieldDefFromEngine(UnpackFieldDefinition(*def));
    }
  });
  // Reached only once the whole list is read and the cursor released; an exception on the way
  // skips it.
  FFieldDefs->SetUpdated(true);
}

void TZELTIMTable::ClearFieldDefs() {
  TFlagScope clearing(FClearingTableDef);
  TZELTIMDBDataSet::ClearFieldDefs();
  FFieldDefs->Clear();
}

void TZELTIMTable::AddFieldDefFromEngine(const TEngineFieldValues& Values) {
  TZELTIMDBDataSet::AddFieldDefFromEngine(Values);
  // A field of unknown type reaches the base class's definitions but gets no entry in FFieldDefs.
  if (Values.DataType == ftUnknown) return;
  TFlagScope adding(FAddingTableDef);
  FFieldDefs->Add(Values.FieldNo, Values.Name, Values.DataType, Values.Size, Values.Required,
                  Values.Default, Values.Minimum, Values.Maximum, Values.Description,
                  TFieldCharCase(Values.CharCase), Values.Compression);
}

void TZELTIMTable::RefreshIndexDefs() {
  if (FIndexDefs->Updated()) return;
  // Held from before the field definitions are updated; WithSharedCursor below raises the same
  // flag, finds it held and leaves it so until the release at the end.
  TTableUseFlag flag(*this, DBFLAG_INDEX_DEFS);
  // Must come before the loop, which unpacks each index against FFieldDefs.
  FFieldDefs->Update();
  WithSharedCursor(DBFLAG_INDEX_DEFS, [&](TDataCursor& Cursor) {
    TFlagScope adding(FAddingTableDef);
    InUpdate(FIndexDefs.get(), [&] {
      {
        // The clearing flag covers just the Clear, while the adding flag stays up through the
        // loop.
        TFlagScope clearing(FClearingTableDef);
        FIndexDefs->Clear();
      }
      // Positions run from 0 through IndexCount, so a count of 2 tries 0, 1 and 2; one without a
      // definition is skipped, and the others keep their position numbers.
      for (int position = 0; position <= Cursor.IndexCount(); ++position) {
        const TIndexDefinition* engine = Cursor.GetIndexDefinition(uint8_t(position));
        if (engine == nullptr) continue;
        TIndexDescriptor image{};
        EncodeIndexDefinition(*engine, image);
        const TIndexDefinitionValues values = UnpackIndexDefinition(image, position, *FFieldDefs);
        FIndexDefs->Add(values.Name, values.Fields, values.Options, values.DescFields,
                        values.Compression, values.NoKeyStatistics);
      }
    });
  });
  // Lets later calls return at the first line until ChangeIndexes sets it back to false.
  FIndexDefs->SetUpdated(true);
  flag.Release();
}

}  // namespace zeltim
