// Field definitions of a table component: default sizes, the size rule, whole definitions
// added and inserted all or nothing, lookups, assignment to and from the framework's
// definitions, field objects made from definitions, and following the framework's update.
#include "platform/db/defs/field_defs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/definitions/zeltim_field_defs.h"
#include "components/definitions/zeltim_index_def.h"
#include "platform/db/fields/string_field.h"
#include "tests/components/definitions/test_table.h"
#include "tests/support/database_error_text.h"

namespace zeltim::testing {
namespace {

using namespace zplat;

// Keeps collection order, so comparing the result checks positions as well as names.
std::vector<std::string> Names(const TZELTIMFieldDefs& Defs) {
  std::vector<std::string> names;
  for (int i = 0; i < Defs.Count(); ++i) names.push_back(Defs.Items(i)->Name());
  return names;
}

// Walks the type values from ftUnknown to ftTimeStamp by number; a type not listed in the table
// below must get size 0.
TEST(ZELTIMFieldDefTest, SettingTheTypeGivesItsDefaultSize) {
  struct TCase {
    TFieldType Type;
    int Size;
  };
  std::vector<TCase> sized = {{ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20},
                              {ftBytes, 16},  {ftVarBytes, 16},  {ftBCD, 4},
                              {ftArray, 10},  {ftGuid, 38}};
  TTestTable table;
  TZELTIMFieldDef* def = table.FieldDefs().AddFieldDef();
  for (int t = ftUnknown; t <= ftTimeStamp; ++t) {
    int expected = 0;
    for (const TCase& c : sized)
      if (c.Type == t) expected = c.Size;
    // A type written after a size replaces it, also with the same type.
    def->SetDataType(ftString);
    // 50 is no type's default, so a size that survives the type change is noticed. When t is
    // ftString itself the type stays the same, yet the size must still go back to 20.
    def->SetSize(50);
    def->SetDataType(TFieldType(t));
    EXPECT_EQ(def->Size(), expected) << "type " << t;
  }
}

// Runs each case twice, through the bare rule and through the property, because the two differ for
// size 0 and the property keeps what it refuses.
TEST(ZELTIMFieldDefTest, SizeRuleAtItsLimitsKeepsARefusedSize) {
  struct TCase {
    TFieldType Type;
    int Size;
    bool Valid;
  };
  // A type without a size takes only 0, while ftBCD takes 0 to 32, both ends included.
  std::vector<TCase> cases = {{ftInteger, 0, true}, {ftInteger, 1, false}, {ftMemo, 1, false},
                              {ftBCD, -1, false},   {ftBCD, 0, true},      {ftBCD, 32, true},
                              {ftBCD, 33, false}};
  // These types take 1 to 512, so each is tried at both limits and one step beyond them.
  for (TFieldType type : {ftString, ftBytes, ftVarBytes, ftFixedChar, ftWideString, ftGuid}) {
    cases.push_back({type, 0, false});
    cases.push_back({type, 1, true});
    cases.push_back({type, 512, true});
    cases.push_back({type, 513, false});
  }
  TTestTable table;
  TZELTIMFieldDef* def = table.FieldDefs().Add("A", ftString, 10);
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int(c.Type) << " size " << c.Size);
    // The rule itself, with no component named.
    EXPECT_EQ(test::DatabaseErrorOf([&] { ValidateFieldSize(c.Type, c.Size); }),
              c.Valid ? "" : "Invalid field size");
    // The property: size 0 is not checked; a refused size stays stored.
    def->SetDataType(c.Type);
    // For ftString with size 0 the rule above throws but this call does not; for 513 both throw.
    std::string error = test::DatabaseErrorOf([&] { def->SetSize(c.Size); });
    // The conditional operator binds last, so this reads as (Valid or Size is 0) ? no error : the
    // message.
    EXPECT_EQ(error, c.Valid || c.Size == 0 ? "" : "Invalid field size");
    // Holds after a refusal too: a stored size is no proof of a valid one, and code that uses it
    // has to check again. Setting the type for the next case replaces the refused size.
    EXPECT_EQ(def->Size(), c.Size);
  }
}

TEST(ZELTIMFieldDefTest, AddAndInsertFillWholeDefinitions) {
  TTestTable table;
  TZELTIMFieldDefs& defs = table.FieldDefs();
  int announcements = 0;
  // Counts the update events. Filling a whole definition must raise one, not one for each
  // property.
  defs.OnUpdate = [&](TDefCollection*) { ++announcements; };
  TZELTIMFieldDef* a =
      defs.Add("Ad", ftString, 40, true, "x", "a", "z", "Adı", TFieldCharCase::fcUpperCase, 6);
  EXPECT_EQ(announcements, 1);
  // The overload without a number leaves the field number at 0.
  EXPECT_EQ(a->FieldNo(), 0);
  EXPECT_EQ(a->DataType(), ftString);
  EXPECT_EQ(a->Size(), 40);
  EXPECT_TRUE(a->Required());
  EXPECT_EQ(a->DefaultValue(), "x");
  EXPECT_EQ(a->MinValue(), "a");
  EXPECT_EQ(a->MaxValue(), "z");
  EXPECT_EQ(a->Description(), "Adı");
  EXPECT_EQ(a->CharCase(), TFieldCharCase::fcUpperCase);
  EXPECT_EQ(a->Compression(), 6);
  TZELTIMFieldDef* b = defs.Add(7, "No", ftInteger);
  EXPECT_EQ(b->FieldNo(), 7);
  EXPECT_EQ(b->Size(), 0);
  EXPECT_FALSE(b->Required());
  defs.Insert(0, "Tarih", ftDate);
  // The first number is the position and the second the field number. After Tarih went in at 0,
  // Tutar at 1 pushes Ad and No back to positions 2 and 3.
  defs.Insert(1, 3, "Tutar", ftBCD, 2);
  EXPECT_EQ(Names(defs), (std::vector<std::string>{"Tarih", "Tutar", "Ad", "No"}));
  EXPECT_EQ(defs.Items(1)->FieldNo(), 3);
  EXPECT_EQ(defs.Items(1)->Size(), 2);
  // With four items, 4 is the position just past the last one, which is still allowed and appends.
  EXPECT_EQ(defs.InsertFieldDef(4)->Index(), 4);
}

// All cases run on the same two definitions, so an item left behind by one failure would also
// upset the cases after it.
TEST(ZELTIMFieldDefTest, FailingAddOrInsertLeavesTheCollectionAsItWas) {
  TTestTable table;
  TZELTIMFieldDefs& defs = table.FieldDefs();
  defs.Add("A", ftInteger);
  defs.Add("B", ftString, 10);
  // An empty Message means that only the throwing is checked, not the text.
  struct TCase {
    const char* What;
    std::function<void()> Action;
    std::string Message;
  };
  std::vector<TCase> cases = {
      {"empty name", [&] { defs.Add("", ftInteger); }, "Table1: Field name missing"},
      {"empty name inserted", [&] { defs.Insert(0, 4, "", ftInteger); },
       "Table1: Field name missing"},
      {"size refused", [&] { defs.Add("C", ftString, 513); }, "Invalid field size"},
      {"BCD size below 0", [&] { defs.Insert(1, "C", ftBCD, -1); }, "Invalid field size"},
      {"name taken", [&] { defs.Add("b", ftInteger); }, "Duplicate name 'b' in TZELTIMFieldDefs"},
      {"position past the end", [&] { defs.Insert(3, "C", ftInteger); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      c.Action();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Only the case with position 3 skips the comparison; with two items the last allowed
      // position is 2.
      if (!c.Message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.Message);
      }
    }
    EXPECT_EQ(Names(defs), (std::vector<std::string>{"A", "B"}));
    // An update begun inside the failing call has to be ended on the error path as well, or this
    // count would stay above 0.
    EXPECT_EQ(defs.UpdateCount(), 0);
  }
  // The full constructor checks the size before the item joins.
  EXPECT_THROW(new TZELTIMFieldDef(&defs, "C", ftBCD, 33, false, "", "", "", "",
                                   TFieldCharCase::fcNoChange, 0, 3),
               EDatabaseError);
  // When a constructor throws, the new expression frees the memory. Had the item joined before the
  // size check, the collection could be left pointing at an object that no longer exists.
  EXPECT_EQ(defs.Count(), 2);
}

// Lookup ignores letter case and returns the definition with its stored spelling. The table name
// and colon come before the message only if the table has a name.
TEST(ZELTIMFieldDefTest, FindNamesTheTableWhenItHasAName) {
  TTestTable table;
  table.FieldDefs().Add("Konu", ftString, 10);
  EXPECT_EQ(table.FieldDefs().Find("KONU")->Name(), "Konu");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table.FieldDefs().Find("X"); }),
            "Table1: Field 'X' not found");
  TTestTable unnamed("");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.FieldDefs().Find("X"); }), "Field 'X' not found");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.FieldDefs().Add("", ftInteger); }),
            "Field name missing");
}

TEST(ZELTIMFieldDefTest, AssignsToAndFromFrameworkDefinitions) {
  TTestTable table;
  TZELTIMFieldDefs& defs = table.FieldDefs();
  TFieldDefs& framework = table.FrameworkFieldDefs();
  // The last two arguments are the required flag and field number 5; 6 is the size.
  TFieldDef* plain = framework.Add("Sayi", ftBCD, 6, true, 5);
  plain->SetAttributes(faRequired | faReadonly);

  TZELTIMFieldDef* def = defs.Add("Eski", ftString, 10, false, "d", "", "", "açıklama");
  int announcements = 0;
  defs.OnUpdate = [&](TDefCollection*) { ++announcements; };
  // Takes over number, name, type, size and attributes in one step, so one event is raised for all
  // of them.
  def->Assign(plain);
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(def->FieldNo(), 5);
  EXPECT_EQ(def->Name(), "Sayi");
  EXPECT_EQ(def->DataType(), ftBCD);
  EXPECT_EQ(def->Size(), 6);
  EXPECT_EQ(def->Attributes(), faRequired | faReadonly);
  EXPECT_EQ(def->Description(), "açıklama");  // the framework has no texts to give

  TTestTable other("Table2");
  TZELTIMFieldDef* copy = other.FieldDefs().AddFieldDef();
  // Between two definitions of this class the texts are copied too, unlike the assignment from the
  // framework above.
  copy->Assign(def);
  // The framework collection already has a definition named Sayi, so the copy gets another name
  // before it is assigned back there.
  copy->SetName("Kopya");
  EXPECT_EQ(copy->Description(), "açıklama");
  EXPECT_EQ(copy->DefaultValue(), "d");
  EXPECT_EQ(copy->Size(), 6);

  TFieldDef* back = framework.AddFieldDef();
  // Precision and the calculated flag have no counterpart to copy from. They are set beforehand so
  // that the checks below prove the assignment resets them to 0 and false.
  back->SetPrecision(9);
  back->SetInternalCalcField(true);
  back->Assign(copy);
  EXPECT_EQ(back->Name(), "Kopya");
  EXPECT_EQ(back->FieldNo(), 5);
  EXPECT_EQ(back->DataType(), ftBCD);
  EXPECT_EQ(back->Size(), 6);
  EXPECT_EQ(back->Precision(), 0);
  EXPECT_FALSE(back->InternalCalcField());
  EXPECT_EQ(back->Attributes(), faRequired | faReadonly);

  // A refused assignment changes nothing.
  TFieldDef* wide = framework.Add("Genis", ftString, 20);
  // The framework definition takes 600 without an error, above the 512 allowed here, so the
  // refusal has to come from Assign.
  wide->SetSize(600);
  // The size must be checked before the first property is written; otherwise def would be left
  // with the name Genis or type ftString.
  EXPECT_EQ(test::DatabaseErrorOf([&] { def->Assign(wide); }), "Invalid field size");
  EXPECT_EQ(def->Name(), "Sayi");
  EXPECT_EQ(def->DataType(), ftBCD);
  EXPECT_EQ(def->FieldNo(), 5);

  TZELTIMIndexDef index;
  index.SetName("Ad");
  // A source of an unrelated class raises a conversion error naming both classes, and the
  // definition keeps its values.
  try {
    def->Assign(&index);
    ADD_FAILURE() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TZELTIMIndexDef to a TZELTIMFieldDef");
  }
  EXPECT_EQ(def->Name(), "Sayi");
}

TEST(ZELTIMFieldDefTest, CreateFieldMakesTheFieldOfTheDefinition) {
  TTestTable table;
  TZELTIMFieldDefs& defs = table.FieldDefs();
  // The cast gives null for any other field class, and the assertion then ends the test before the
  // pointer is used.
  auto* wide = dynamic_cast<TStringField*>(defs.Add("Konu", ftWideString, 30)->CreateField(&table));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->DataType(), ftString);  // 8-bit text
  EXPECT_EQ(wide->Size(), 30);
  EXPECT_EQ(wide->FieldName(), "Konu");
  EXPECT_FALSE(wide->FixedChar());
  EXPECT_EQ(wide->DataSet(), &table);
  // The new field is attached to the table as well as returned, so it can be found there by name.
  EXPECT_EQ(table.FindField("Konu"), wide);

  auto* fixed = dynamic_cast<TStringField*>(defs.Add("Kod", ftFixedChar, 4)->CreateField(&table));
  ASSERT_NE(fixed, nullptr);
  EXPECT_TRUE(fixed->FixedChar());
  EXPECT_EQ(fixed->DataType(), ftFixedChar);

  TZELTIMFieldDef* flagged = defs.Add("Sira", ftString, 8, true);
  // Or-ing keeps the required flag that Add has just set. The fixed flag alone must make the field
  // fixed, although its type is ftString and not ftFixedChar.
  flagged->SetAttributes(flagged->Attributes() | faFixed | faReadonly);
  // A name passed here takes the place of the definition's own, so the field is called SiraNo and
  // not Sira.
  auto* marked = dynamic_cast<TStringField*>(flagged->CreateField(&table, "SiraNo"));
  ASSERT_NE(marked, nullptr);
  EXPECT_TRUE(marked->FixedChar());
  EXPECT_TRUE(marked->Required());
  EXPECT_TRUE(marked->ReadOnly());
  EXPECT_EQ(marked->FieldName(), "SiraNo");

  TField* number = defs.Add("No", ftAutoInc)->CreateField(&table);
  EXPECT_EQ(number->DataType(), ftAutoInc);
  EXPECT_EQ(number->Size(), 0);

  // An item outside a table's collection has no field class.
  TZELTIMFieldDef loose;
  loose.SetName("Serbest");
  loose.SetDataType(ftInteger);
  EXPECT_EQ(loose.FieldClass(), nullptr);
}

// Owner and table are separate objects here, so a field left behind in either one is noticed by
// itself.
TEST(ZELTIMFieldDefTest, FailingCreateFieldLeavesOwnerAndTableAsTheyWere) {
  TTestTable table;
  TComponent form;
  TZELTIMFieldDefs& defs = table.FieldDefs();
  // This one successful field sets the counts of 1 that each failure below must leave unchanged.
  defs.Add("Ok", ftInteger)->CreateField(&form);
  defs.Add("Nesne", ftADT);
  defs.Add("Dizi", ftArray);
  defs.Add("Metin", ftString, 10);
  auto unchanged = [&] {
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(table.Fields()[0]->FieldName(), "Ok");
  };
  EXPECT_EQ(test::DatabaseErrorOf([&] { defs.Find("Nesne")->CreateField(&form); }),
            "Field 'Nesne' is of an unknown type");
  unchanged();
  EXPECT_EQ(test::DatabaseErrorOf([&] { defs.Find("Dizi")->CreateField(&form); }),
            "Field 'Dizi' is of an unknown type");
  unchanged();
  // A string field can be created, so this failure comes from the table and not from the type as
  // in the two cases above. The field must then be gone from both the form and the table.
  table.RefuseNextField = true;
  EXPECT_EQ(test::DatabaseErrorOf([&] { defs.Find("Metin")->CreateField(&form); }),
            "field refused");
  unchanged();
}

TEST(ZELTIMFieldDefTest, UpdateFollowsTheFrameworkDefinitions) {
  TTestTable table;
  // Fills both collections, the framework's and this one, as a table does when it loads its
  // definitions.
  table.LoadFieldDefs = [](TTestTable& t) {
    t.FrameworkFieldDefs().Add("A", ftInteger, 0, false, 1);
    t.FieldDefs().Add(1, "A", ftInteger);
  };
  TZELTIMFieldDefs& defs = table.FieldDefs();
  EXPECT_FALSE(defs.Updated());
  defs.Update();
  EXPECT_EQ(table.FieldDefLoads, 1);
  EXPECT_TRUE(defs.Updated());
  EXPECT_TRUE(table.FrameworkFieldDefs().Updated());
  EXPECT_EQ(defs.Count(), 1);
  // Both collections are marked as updated by now, so this call must not load again.
  defs.Update();
  EXPECT_EQ(table.FieldDefLoads, 1);
  // Marking this collection out of date reloads through the framework.
  table.LoadFieldDefs = nullptr;
  defs.SetUpdated(false);
  defs.Update();
  // Only this collection's mark was cleared while the framework's was still set, yet the load has
  // to run a second time. The count goes up even without a load function.
  EXPECT_EQ(table.FieldDefLoads, 2);
  EXPECT_TRUE(defs.Updated());
}

}  // namespace
}  // namespace zeltim::testing
