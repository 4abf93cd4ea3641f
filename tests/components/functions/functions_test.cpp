#include <gtest/gtest.h>

#include <string>

#include "tests/components/functions/functions_fixture.h"

namespace zeltim::test {
namespace {

using namespace zplat;

// A list of its own, outside the engine instance, for what needs no engine.
struct TDeclared {
  TZELTIMFunctions List;
  TZELTIMFunction* Add(TFieldType Result, const std::string& Name,
                       std::initializer_list<TFieldType> Params) {
    TZELTIMFunction* function = List.CreateFunction(Result, Name);
    for (TFieldType type : Params) function->Params().CreateFunctionParam(type);
    return function;
  }
};

TEST_F(FunctionsTest, RepeatedNameReadsTheFirstAndRenamingTheSecondMovesOnlyIt) {
  TDeclared d;
  TZELTIMFunction* first = d.Add(ftInteger, "F", {ftString});
  TZELTIMFunction* second = d.Add(ftFloat, "f", {ftDate, ftTime});
  EXPECT_EQ(d.List.Items(1), first);
  EXPECT_EQ(second->ResultType(), ftInteger);
  EXPECT_EQ(second->Name(), "F");
  EXPECT_EQ(d.List.FindFunction("F"), first);
  EXPECT_EQ(Describe(d.List), "F:3(1);F:3(9,10);");

  // The second is renamed itself: it shows its own declaration, the first keeps its own.
  second->SetName("G");
  EXPECT_EQ(d.List.Items(1), second);
  EXPECT_EQ(d.List.Items(0), first);
  EXPECT_EQ(Describe(d.List), "F:3(1);G:6(9,10);");
  EXPECT_EQ(d.List.FunctionByName("g"), second);
  EXPECT_EQ(DatabaseErrorOf([&] { d.List.FunctionByName("H"); }), "Function 'H' not found");

  // A result type written through a duplicate lands on the first, the one the engine uses.
  d.Add(ftString, "F", {});
  d.List.Items(2)->SetResultType(ftBoolean);
  EXPECT_EQ(Describe(d.List), "F:5(1);G:6(9,10);F:5();");
  // Moving the duplicate in front makes it the first of its name.
  ItemAs<TZELTIMFunction>(d.List, 2)->SetIndex(0);
  EXPECT_EQ(Describe(d.List), "F:1();F:1(1);G:6(9,10);");

  EXPECT_EQ(first->DisplayName(), "F");
  EXPECT_EQ(d.List.CreateFunction(ftInteger, "")->DisplayName(), "TZELTIMFunction");
  EXPECT_EQ(first->Params().Items(0)->DisplayName(), "TZELTIMFunctionParam");
}

TEST_F(FunctionsTest, CopiesAndComparisons) {
  TDeclared a;
  a.Add(ftInteger, "Abs2", {ftInteger});
  a.Add(ftString, "Upper2", {ftString, ftMemo});
  TDeclared b;
  b.List.Assign(&a.List);
  EXPECT_EQ(Describe(b.List), Describe(a.List));
  EXPECT_TRUE(b.List.IsEqual(a.List));

  // Parameters are not compared; name letter case and result type are.
  ItemAs<TZELTIMFunction>(b.List, 0)->Params().CreateFunctionParam(ftFloat);
  EXPECT_TRUE(b.List.IsEqual(a.List));
  EXPECT_FALSE(b.List.Items(0)->Params().IsEqual(a.List.Items(0)->Params()));
  ItemAs<TZELTIMFunction>(b.List, 1)->SetName("UPPER2");
  EXPECT_FALSE(b.List.IsEqual(a.List));
  b.List.Items(1)->SetName("Upper2");
  b.List.Items(1)->SetResultType(ftMemo);
  EXPECT_FALSE(b.List.IsEqual(a.List));

  // A list copied onto itself keeps its functions; copying goes either way.
  b.List.Assign(&b.List);
  EXPECT_EQ(b.List.Count(), 2);
  TDeclared c;
  c.List.CreateFunction(ftDate, "Old");
  c.List.Assign(&a.List);
  EXPECT_EQ(Describe(c.List), Describe(a.List));

  // One function from another: result type, name and parameters, onto the target itself.
  TZELTIMFunction* target = c.Add(ftWord, "W", {});
  target->Assign(b.List.Items(0));
  EXPECT_EQ(Describe(c.List), "Abs2:3(3);Upper2:1(1,16);Abs2:3(3,6);");
  c.List.SetItem(1, ItemAs<TZELTIMFunction>(a.List, 0));
  EXPECT_EQ(Describe(c.List), "Abs2:3(3);Abs2:3(3);Abs2:3(3,6);");
  EXPECT_THROW(target->Assign(&a.List), EConvertError);
  target->Params().SetItem(0, a.List.Items(1)->Params().Items(1));
  EXPECT_EQ(target->Params().Items(0)->DataType(), ftMemo);
}

// The engine's type pairs come from the parameter map without the long-string rule; the
// record is compared with an image written here byte for byte.
TEST_F(FunctionsTest, DefinitionRecordByteForByte) {
  TDeclared d;
  d.Add(ftString, "Birleştir", {ftInteger, ftMemo});
  d.Add(ftDateTime, "Stamp",
        {ftString, ftFixedChar, ftGuid, ftCurrency, ftBCD, ftLargeint, ftWord, ftSmallint,
         ftBoolean, ftBlob});
  std::string image(260, '\0');
  image[0] = 9;
  image.replace(1, 9, "Birle\xFEtir");
  image[129] = 1;  // string
  image[130] = 0;
  image[131] = 2;
  image.replace(132, 4, std::string("\x06\x00\x03\x16", 4));  // integer; memo BLOB
  std::string stamp(260, '\0');
  stamp[0] = 5;
  stamp.replace(1, 5, "Stamp");
  stamp[129] = 11;  // timestamp
  stamp[131] = 10;
  const char pairs[] = {1, 0, 1, 31, 1, 50, 7, 21, 8, 0, 18, 0, 12, 0, 5, 0, 4, 0, 3, 0};
  stamp.replace(132, sizeof pairs, pairs, sizeof pairs);
  const std::vector<std::string> built = BuiltDefinitions(d.List);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0], image);
  EXPECT_EQ(built[1], stamp);

  // The same records reach the engine at activation, and go with it at deactivation.
  Engine().SetFunctions(d.List);
  Engine().SetActive(true);
  EXPECT_EQ(EngineDefinitions(), built);
  Engine().SetActive(false);
  Engine().SetActive(true);
  EXPECT_EQ(EngineDefinitions(), built);
}

// Names are cut to 128 code-page characters after the conversion, so a name of two-byte
// letters keeps 128 letters and never half of one; repeated names reach the engine twice.
TEST_F(FunctionsTest, NamesCutAfterConversionAndRepeatedNamesDeclaredTwice) {
  std::string shin, breve = "a";
  for (int i = 0; i < 200; ++i) shin += "ş";
  for (int i = 0; i < 199; ++i) breve += "ğ";
  Functions().CreateFunction(ftInteger, shin);
  Functions().CreateFunction(ftInteger, breve);
  Functions().CreateFunction(ftFloat, std::string(200, 'x'));
  Functions().CreateFunction(ftInteger, "Dup");
  Functions().CreateFunction(ftString, "DUP");
  Engine().SetActive(true);
  TDataEngine& engine = *GetDataEngine();
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(1)->Name(), std::string(128, '\xFE'));
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(2)->Name(), "a" + std::string(127, '\xF0'));
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(3)->Name(), std::string(128, 'x'));
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(4)->Name(), "Dup");
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(5)->Name(), "Dup");
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(5)->ResultType, 6);  // the first one's
  EXPECT_EQ(engine.GetFunctionDefinitionByPos(6), nullptr);
  EXPECT_EQ(engine.GetFunctionDefinitionByName("dup"), engine.GetFunctionDefinitionByPos(4));
}

}  // namespace
}  // namespace zeltim::test
