// The parameter collection: one type and value per name across duplicates, the kind a value
// gives an untyped parameter, typed accessors, copies to and from the framework's
// parameters and fields, values by name lists, streams, and the value forms with their range
// checks.
#include "platform/db/params/params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/definitions/engine_type_map.h"
#include "components/params/zeltim_params.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/db/components/component.h"
#include "platform/db/components/database_error.h"
#include "platform/db/fields/blob_fields.h"
#include "platform/db/fields/string_field.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"
#include "tests/support/database_error_text.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

using namespace zplat;

// Names match without regard to case, and the first parameter of a name in collection order holds
// the type and value for the rest. Each step below changes which one is first.
TEST(ZELTIMParams, EveryMarkerOfANameSharesTheFirstOnesTypeAndValue) {
  TComponent owner;
  owner.SetName("Query1");
  TZELTIMParams params(&owner);
  size_t pos = 1;
  int32_t line = 1, column = 1, stmtLine = 0, stmtColumn = 0;
  std::string statement;
  params.ScanStatement("SELECT :a, :b, :A", pos, line, column, stmtLine, stmtColumn, true,
                       statement);
  ASSERT_EQ(params.Count(), 3);
  params.ParamByName("a")->SetAsInteger(7);
  EXPECT_EQ(params.Items(2)->AsInteger(), 7);
  EXPECT_EQ(params.Items(2)->DataType(), ftInteger);
  EXPECT_TRUE(ItemAs<TZELTIMParam>(params, 2)->IsNull() == false);
  // Writing through the duplicate writes the first one.
  ItemAs<TZELTIMParam>(params, 2)->SetAsString("x");
  EXPECT_EQ(params.Items(0)->AsString(), "x");
  // Renaming the first hands the name to the next one of it, with its own value.
  ItemAs<TZELTIMParam>(params, 0)->SetName("c");
  // The third parameter is now the first of its name. Earlier writes through it went to the other
  // one, so its own value is still NULL.
  EXPECT_TRUE(params.Items(2)->IsNull());
  ItemAs<TZELTIMParam>(params, 2)->SetAsInteger(3);
  EXPECT_EQ(params.Items(0)->AsString(), "x");
  // A new parameter of a taken name shares the first one's value; once the first is deleted
  // it stands alone.
  params.CreateParam(ftUnknown, "b");
  // The order is now c, b, A, b. The name finds the one at index 1, and the one at index 3 reads
  // through it.
  params.ParamByName("b")->SetAsInteger(5);
  EXPECT_EQ(params.Items(3)->AsInteger(), 5);
  params.Delete(1);
  // Deleting moved the later "b" from index 3 to 2. The 5 went with the deleted parameter, so this
  // one shows its own NULL.
  EXPECT_TRUE(params.Items(2)->IsNull());
  // Moving one ahead of another of its name makes it the first.
  auto* extra = new TZELTIMParam(nullptr);
  // Filled while it belongs to no collection, so the 9 is its own value. Once added at the end, it
  // is hidden behind the "b" at index 2, which is NULL.
  extra->SetName("B");
  extra->SetAsInteger(9);
  extra->SetCollection(&params);
  EXPECT_TRUE(params.Items(3)->IsNull());
  extra->SetIndex(2);
  EXPECT_EQ(params.Items(3)->AsInteger(), 9);
  // Items gives the first parameter of the name found at that place: index 3 holds the older "b",
  // but what comes back is extra from index 2.
  EXPECT_EQ(params.Items(3), extra);

  EXPECT_EQ(DatabaseErrorOf([&] { params.ParamByName("zz"); }), "Query1: Parameter 'zz' not found");
  // A scan without CreateParams leaves the collection.
  pos = 1;
  params.ScanStatement(":q", pos, line, column, stmtLine, stmtColumn, false, statement);
  // The four are c, A, B and b; ":q" was not added.
  EXPECT_EQ(params.Count(), 4);
}

// The type comes from the variant's kind, not its value. Some kinds are widened: an unsigned byte
// gives ftSmallint, and a currency gives ftBCD rather than ftCurrency.
TEST(ZELTIMParams, AValueGivesAnUntypedParameterItsKindsType) {
  const struct {
    TVariant Value;
    TFieldType Type;
  } cases[] = {
      {TVariant(int16_t(1)), ftSmallint},
      {TVariant(uint8_t(1)), ftSmallint},
      {TVariant(int32_t(1)), ftInteger},
      {TVariant(uint32_t(1)), ftInteger},
      {TVariant(1.5f), ftFloat},
      {TVariant(1.5), ftFloat},
      {TVariant::FromCurrency(1), ftBCD},
      {TVariant::FromDateTime(1), ftDateTime},
      {TVariant("x"), ftString},
      {TVariant(true), ftBoolean},
      {TVariant(uint16_t(1)), ftWord},
      {TVariant(int64_t(1)), ftLargeint},
      {TVariant(TBytes{1}), ftUnknown},
      {TVariant::Null(), ftUnknown},
      {TVariant(), ftUnknown},
  };
  for (const auto& c : cases) {
    // Each case needs a new parameter, since the first value fixes the type for those that follow.
    TZELTIMParam param;
    param.SetValue(c.Value);
    EXPECT_EQ(param.DataType(), c.Type) << int(c.Value.VarType());
    // Null and empty differ here: a Null variant binds the parameter to NULL, while an empty one
    // leaves it unbound. Both read as NULL.
    EXPECT_EQ(param.Bound(), !c.Value.IsEmpty());
    EXPECT_EQ(param.IsNull(), c.Value.IsClear());
    // A typed parameter keeps its type.
    TZELTIMParam typed;
    typed.SetDataType(ftString);
    typed.SetValue(c.Value);
    EXPECT_EQ(typed.DataType(), ftString);
  }
}

// One parameter goes through all the writers in turn, so each must also replace the type that the
// previous one left.
TEST(ZELTIMParams, TypedWritersSetTheTypeAndNullReadsAsZero) {
  TZELTIMParam p;
  const struct {
    std::function<void()> Write;
    TFieldType Type;
  } writers[] = {
      {[&] { p.SetAsString("s"); }, ftString}, {[&] { p.SetAsMemo("m"); }, ftMemo},
      {[&] { p.SetAsBlob("b"); }, ftBlob},     {[&] { p.SetAsBoolean(true); }, ftBoolean},
      {[&] { p.SetAsInteger(1); }, ftInteger}, {[&] { p.SetAsSmallInt(1); }, ftSmallint},
      {[&] { p.SetAsWord(1); }, ftWord},       {[&] { p.SetAsLargeInt(1); }, ftLargeint},
      {[&] { p.SetAsFloat(1); }, ftFloat},     {[&] { p.SetAsCurrency(1); }, ftCurrency},
      {[&] { p.SetAsBCD(1); }, ftBCD},         {[&] { p.SetAsDate(1); }, ftDate},
      {[&] { p.SetAsTime(1); }, ftTime},       {[&] { p.SetAsDateTime(1); }, ftDateTime},
  };
  for (const auto& w : writers) {
    w.Write();
    EXPECT_EQ(p.DataType(), w.Type);
    EXPECT_FALSE(p.IsNull());
    EXPECT_TRUE(p.Bound());
  }
  p.SetAsBoolean(true);
  EXPECT_EQ(p.AsString(), "True");
  // Unlike SetAsString, SetText keeps the type the parameter has.
  p.SetText("12");
  EXPECT_EQ(p.DataType(), ftBoolean);
  // From here on the value is NULL, and each reader gives its own zero or empty text instead of
  // raising an error.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.AsInteger(), 0);
  EXPECT_EQ(p.AsFloat(), 0);
  EXPECT_FALSE(p.AsBoolean());
  EXPECT_EQ(p.AsDateTime(), 0);
  EXPECT_EQ(p.AsBlob(), "");
  // A new type clears the value.
  p.SetAsInteger(5);
  p.SetDataType(ftFloat);
  EXPECT_TRUE(p.IsNull());
}

// Follows values through Assign, AssignValues, IsEqual and the name lists. Assign carries names
// and types over, while AssignValues only fills parameters whose names are already present.
TEST(ZELTIMParams, CopiesBetweenParameterKindsFieldsAndLists) {
  TZELTIMParams params;
  TZELTIMParam* a = params.CreateParam(ftInteger, "a");
  a->SetAsInteger(4);
  params.CreateParam(ftUnknown, "b");

  // To the framework's parameters and back; a byte array becomes text of its bytes.
  TParams plain;
  TParam* target = plain.CreateParam(ftUnknown, "x");
  target->Assign(a);
  // The target was created as "x"; Assign takes over the source's name along with its type and
  // value.
  EXPECT_EQ(target->Name(), "a");
  EXPECT_EQ(target->DataType(), ftInteger);
  EXPECT_EQ(target->AsInteger(), 4);
  EXPECT_TRUE(target->Bound());
  TParam* bytes = plain.CreateParam(ftBlob, "b");
  bytes->SetValue(TBytes{'h', 0, 'i'});
  params.AssignValues(plain);
  // "b" was untyped and takes the source's type too. The zero inside the bytes does not end the
  // value.
  EXPECT_EQ(params.ParamByName("b")->DataType(), ftBlob);
  EXPECT_EQ(params.ParamByName("b")->AsBlob(), std::string("h\0i", 3));

  // Between collections: a copy is equal, a change in value, name case or Bound is not.
  TZELTIMParams copy;
  copy.Assign(&params);
  EXPECT_TRUE(copy.IsEqual(params));
  copy.Items(0)->SetAsInteger(5);
  EXPECT_FALSE(copy.IsEqual(params));
  copy.Items(0)->SetAsInteger(4);
  EXPECT_TRUE(copy.IsEqual(params));
  // IsEqual compares names with their case, although lookups by name ignore it.
  ItemAs<TZELTIMParam>(copy, 0)->SetName("A");
  EXPECT_FALSE(copy.IsEqual(params));
  ItemAs<TZELTIMParam>(copy, 0)->SetName("a");
  copy.Items(0)->SetBound(false);
  EXPECT_FALSE(copy.IsEqual(params));
  // "a" matches and takes the string in place of its integer. "unknown" has no partner and is
  // passed over, which is why the count stays 2.
  TZELTIMParams other;
  other.CreateParam(ftString, "a")->SetAsString("zz");
  other.CreateParam(ftString, "unknown")->SetAsString("yy");
  copy.AssignValues(other);
  EXPECT_EQ(copy.ParamByName("a")->AsString(), "zz");
  EXPECT_EQ(copy.Count(), 2);

  // Values by name lists.
  params.SetParamValue("a;b", TVariant(std::vector<TVariant>{TVariant(int32_t(1)), TVariant("t")}));
  // Names are separated by semicolons. Several names give an array in their order; a single name
  // gives the plain value.
  const TVariant values = params.GetParamValue("a;b");
  ASSERT_EQ(values.ArrayCount(), 2);
  EXPECT_EQ(values[0].AsInteger(), 1);
  EXPECT_EQ(values[1].AsString(), "t");
  EXPECT_EQ(params.GetParamValue("a").AsInteger(), 1);

  // From a field's type: fixed-length strings, long memos; byte arrays up to their zero.
  TStringField fixed;
  fixed.SetFixedChar(true);
  TZELTIMParam p;
  p.AssignFieldValue(&fixed, TVariant("ab"));
  EXPECT_EQ(p.DataType(), ftFixedChar);
  EXPECT_TRUE(p.Bound());
  TMemoField memo;
  memo.SetSize(600);
  // With a size of 600 the memo field gives ftString, not ftMemo. The text stops at the zero byte,
  // so the "c" is lost, whereas SetValue above kept the whole array.
  p.AssignFieldValue(&memo, TVariant(TBytes{'a', 'b', 0, 'c'}));
  EXPECT_EQ(p.DataType(), ftString);
  EXPECT_EQ(p.AsString(), "ab");
  p.AssignFieldValue(&memo, TVariant::Null());
  EXPECT_TRUE(p.IsNull());
  // A NULL taken from a field still counts as a bound value.
  EXPECT_TRUE(p.Bound());

  // A string list as a memo.
  TStringList list;
  list.SetText("one\ntwo");
  p.Assign(list);
  EXPECT_EQ(p.DataType(), ftMemo);
  // Compared with the list's own text, so the check does not depend on the line ends the list
  // writes.
  EXPECT_EQ(p.AsMemo(), list.Text());
}

TEST(ZELTIMParams, StreamsAndFilesCarryTheEightBitText) {
  TTempDir dir;
  TZELTIMParam p;
  TMemoryStream stream;
  stream.WriteBuffer("\xF0x\0y", 4);  // code-page "ğ", a zero inside
  // The stream stands at its end after the write, and nothing seeks before this load or the next
  // one. Both must still read it from the start.
  p.LoadFromStream(stream, ftMemo);
  EXPECT_EQ(p.DataType(), ftMemo);
  // Four bytes in the stream become five, because "ğ" takes two in UTF-8; the zero is kept as a
  // character.
  EXPECT_EQ(p.AsString(), std::string("ğx\0y", 5));
  p.LoadFromStream(stream, ftGraphic);
  EXPECT_EQ(p.DataType(), ftGraphic);
  // The same stream read as a graphic keeps its bytes unconverted.
  EXPECT_EQ(p.AsBlob(), std::string("\xF0x\0y", 4));
  p.SaveToFile(dir.File("v.bin"));
  TZELTIMParam q;
  q.LoadFromFile(dir.File("v.bin"), ftBlob);
  EXPECT_EQ(q.AsBlob(), std::string("\xF0x\0y", 4));
  TMemoryStream out;
  p.SetAsString("ğ");
  p.SaveToStream(out);
  // Saving a string converts it back to the code page and writes no closing zero.
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "\xF0");
}

// The writers accept any number, and the range is checked only when GetData or SetData converts
// between the value and the engine's form.
TEST(ZELTIMParams, ValueFormsRefuseWhatTheirWidthCannotHold) {
  TComponent owner;
  owner.SetName("Q");
  TZELTIMParams params(&owner);
  TZELTIMParam* p = params.CreateParam(ftUnknown, "p");
  uint8_t buffer[64] = {};
  // GetData is given no size, so the buffer must have room for whatever type is set. The result is
  // "" when nothing was raised.
  const auto getError = [&] { return DatabaseErrorOf([&] { p->GetData(buffer); }); };
  const std::string range = "Q: Value out of range for parameter 'p'";
  p->SetAsSmallInt(70000);
  EXPECT_EQ(getError(), range);
  p->SetAsSmallInt(-32768);
  EXPECT_EQ(getError(), "");
  EXPECT_EQ(GetNativeValue<int16_t>(buffer), -32768);
  // A word holds 0 to 65535, so this is one above its range and the -1 below is one under it.
  p->SetAsWord(65536);
  EXPECT_EQ(getError(), range);
  p->SetAsWord(-1);
  EXPECT_EQ(getError(), range);
  p->SetAsWord(65535);
  EXPECT_EQ(getError(), "");
  p->SetDataType(ftInteger);
  // The parameter keeps its type of ftInteger, and 2 to the 40th, 1099511627776, does not fit in
  // 32 bits.
  p->SetValue(TVariant(int64_t(1) << 40));
  EXPECT_EQ(getError(), range);
  p->SetAsDateTime(1e300);
  EXPECT_EQ(getError(), range);
  // Changing the type cleared the value, so these two errors come from the type alone. Having no
  // type and having one without a value form give different messages.
  p->SetDataType(ftUnknown);
  EXPECT_EQ(getError(), "Q: Field 'p' is of an unknown type");
  p->SetDataType(ftCursor);
  EXPECT_EQ(getError(), "Q: Field 'p' is of an unsupported type");

  // A BCD beyond the currency range is refused, a malformed one reads as 0.
  p->SetDataType(ftBCD);
  TNativeBCD big;
  big.Precision = 32;
  // Digits are packed two to a byte, so 0x99 makes every digit a nine.
  big.Fraction.fill(0x99);
  EXPECT_EQ(DatabaseErrorOf([&] { p->SetData(&big, sizeof big); }), range);
  TNativeBCD malformed;
  malformed.Precision = 4;
  // The upper half of 0xA1 is 10, which is no decimal digit.
  malformed.Fraction[0] = 0xA1;
  p->SetData(&malformed, sizeof malformed);
  EXPECT_EQ(p->AsCurrency(), 0);
  // Bytes have no reading.
  p->SetDataType(ftBytes);
  // The type is refused for reading only; the marshalling test sends byte parameters to the
  // engine.
  EXPECT_EQ(DatabaseErrorOf([&] { p->SetData(buffer, 4); }),
            "Q: Field 'p' is of an unsupported type");
  // A text without its zero ends at its size.
  p->SetDataType(ftString);
  // The size given ends before any zero, since "d" follows directly, so the reader must stop at 3
  // by itself.
  p->SetData("abcdef", 3);
  EXPECT_EQ(p->AsString(), "abc");
}

// The two maps are not inverses of each other. ftCursor goes to 17, but 17 reads as ftUnknown, and
// ftFmtMemo comes back as ftMemo.
TEST(ZELTIMParams, TypeMapsBothWays) {
  // Subtypes of strings count only under the string type.
  EXPECT_EQ(ParamFieldType(1, 31), ftFixedChar);
  EXPECT_EQ(ParamFieldType(1, 50), ftGuid);
  EXPECT_EQ(ParamFieldType(1, 7), ftString);
  EXPECT_EQ(ParamFieldType(3, 31), ftBlob);
  EXPECT_EQ(ParamFieldType(6, 50), ftInteger);
  // Several engine types share one framework type: 6 and 13 without a subtype of their own read as
  // ftInteger, and 18 and 19 as ftLargeint.
  const struct {
    uint8_t DataType, SubType;
    TFieldType Type;
  } engineToFramework[] = {
      {2, 0, ftDate},      {3, 22, ftMemo},     {3, 24, ftMemo},     {3, 33, ftMemo},
      {3, 26, ftGraphic},  {4, 0, ftBoolean},   {5, 0, ftSmallint},  {6, 29, ftAutoInc},
      {7, 21, ftCurrency}, {7, 0, ftFloat},     {8, 0, ftBCD},       {9, 0, ftBytes},
      {10, 0, ftTime},     {11, 0, ftDateTime}, {12, 0, ftWord},     {13, 0, ftInteger},
      {15, 0, ftVarBytes}, {18, 0, ftLargeint}, {19, 0, ftLargeint}, {20, 0, ftADT},
      {23, 0, ftDataSet},  {0, 0, ftUnknown},   {14, 0, ftUnknown},  {16, 0, ftUnknown},
      {17, 0, ftUnknown},
  };
  for (const auto& c : engineToFramework) {
    EXPECT_EQ(ParamFieldType(c.DataType, c.SubType), c.Type) << int(c.DataType);
  }
  // An engine type of 0 means there is none. ftTimeStamp gets 0, although the engine's type 11
  // reads as ftDateTime.
  const struct {
    TFieldType Type;
    uint8_t DataType, SubType;
  } frameworkToEngine[] = {
      {ftWideString, 1, 0}, {ftAutoInc, 6, 29}, {ftCurrency, 7, 21},  {ftOraClob, 3, 0},
      {ftFmtMemo, 3, 22},   {ftCursor, 17, 0},  {ftReference, 22, 0}, {ftVariant, 0, 0},
      {ftTimeStamp, 0, 0},  {ftUnknown, 0, 0},
  };
  for (const auto& c : frameworkToEngine) {
    const TEngineFieldType type = EngineParamType(c.Type);
    EXPECT_EQ(type.DataType, c.DataType) << int(c.Type);
    EXPECT_EQ(type.SubType, c.SubType) << int(c.Type);
  }
}

}  // namespace
}  // namespace zeltim::test
