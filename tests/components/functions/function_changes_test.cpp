#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/components/functions/functions_fixture.h"

namespace zeltim::test {
namespace {

using namespace zplat;

constexpr const char* kActive = "Cannot perform this operation when the engine is active";

// F1 (integer; integer) and F2 (string; string, float), as the engine instance's list.
void DeclareTwo(TZELTIMFunctions& List) {
  List.CreateFunction(ftInteger, "F1")->Params().CreateFunctionParam(ftInteger);
  TZELTIMFunction* f2 = List.CreateFunction(ftString, "F2");
  f2->Params().CreateFunctionParam(ftString);
  f2->Params().CreateFunctionParam(ftFloat);
}

TZELTIMFunction* Own(TZELTIMFunctions& List, int Index) {
  return ItemAs<TZELTIMFunction>(List, Index);
}

struct TChangeCase {
  const char* Label;
  std::function<void(TZELTIMFunctions&)> Change;
};

// Every way of changing the declarations is refused while the engine is active and leaves
// them as they were; once inactive the change is made and the next activation hands it to
// the engine.
TEST_F(FunctionsTest, EveryChangeWaitsForAnInactiveEngine) {
  TZELTIMFunctions other;
  other.CreateFunction(ftDate, "Other")->Params().CreateFunctionParam(ftTime);
  const std::vector<TChangeCase> cases = {
      {"CreateFunction", [](TZELTIMFunctions& L) { L.CreateFunction(ftFloat, "F3"); }},
      {"Add", [](TZELTIMFunctions& L) { L.Add(); }},
      {"Insert", [](TZELTIMFunctions& L) { L.Insert(0); }},
      {"new item", [](TZELTIMFunctions& L) { new TZELTIMFunction(&L); }},
      {"Delete", [](TZELTIMFunctions& L) { L.Delete(0); }},
      {"Clear", [](TZELTIMFunctions& L) { L.Clear(); }},
      {"Assign", [&](TZELTIMFunctions& L) { L.Assign(&other); }},
      {"SetItem", [&](TZELTIMFunctions& L) { L.SetItem(1, Own(other, 0)); }},
      {"move", [](TZELTIMFunctions& L) { Own(L, 1)->SetIndex(0); }},
      {"leave", [&](TZELTIMFunctions& L) { Own(L, 1)->SetCollection(&other); }},
      {"Name", [](TZELTIMFunctions& L) { Own(L, 0)->SetName("G1"); }},
      {"ResultType", [](TZELTIMFunctions& L) { Own(L, 0)->SetResultType(ftLargeint); }},
      {"function Assign", [&](TZELTIMFunctions& L) { Own(L, 0)->Assign(Own(other, 0)); }},
      {"Params", [&](TZELTIMFunctions& L) { Own(L, 0)->SetParams(&Own(other, 0)->Params()); }},
      {"param add", [](TZELTIMFunctions& L) { Own(L, 0)->Params().Add(); }},
      {"CreateFunctionParam",
       [](TZELTIMFunctions& L) { Own(L, 0)->Params().CreateFunctionParam(ftBoolean); }},
      {"param Delete", [](TZELTIMFunctions& L) { Own(L, 1)->Params().Delete(0); }},
      {"param Clear", [](TZELTIMFunctions& L) { Own(L, 1)->Params().Clear(); }},
      {"param move", [](TZELTIMFunctions& L) { Own(L, 1)->Params().Items(1)->SetIndex(0); }},
      {"param DataType",
       [](TZELTIMFunctions& L) { Own(L, 1)->Params().Items(0)->SetDataType(ftMemo); }},
      {"param Assign",
       [&](TZELTIMFunctions& L) {
         Own(L, 1)->Params().Items(0)->Assign(Own(other, 0)->Params().Items(0));
       }},
      {"param SetItem",
       [&](TZELTIMFunctions& L) {
         Own(L, 1)->Params().SetItem(1, Own(other, 0)->Params().Items(0));
       }},
  };
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.Label);
    Functions().Clear();
    DeclareTwo(Functions());
    const std::string before = Describe(Functions());
    Engine().SetActive(true);
    const std::vector<std::string> declared = EngineDefinitions();
    EXPECT_EQ(DatabaseErrorOf([&] { c.Change(Functions()); }), kActive);
    EXPECT_EQ(Describe(Functions()), before);

    Engine().SetActive(false);
    c.Change(Functions());
    const std::string after = Describe(Functions());
    EXPECT_NE(after, before);
    // The new Add and Insert items have no result type, which no activation accepts; they
    // are named and typed here so the engine can take the list.
    for (int i = 0; i < Functions().Count(); ++i) {
      TZELTIMFunction* f = Own(Functions(), i);
      if (f->Name().empty()) f->SetName("N" + std::to_string(i));
      if (f->ResultType() == ftUnknown) f->SetResultType(ftInteger);
      for (int p = 0; p < f->Params().Count(); ++p) {
        if (f->Params().Items(p)->DataType() == ftUnknown)
          f->Params().Items(p)->SetDataType(ftInteger);
      }
    }
    Engine().SetActive(true);
    EXPECT_EQ(EngineDefinitions(), BuiltDefinitions(Functions()));
    EXPECT_NE(EngineDefinitions(), declared);
    Engine().SetActive(false);
  }
}

// Writing what is already there is no change, so the engine's state does not matter.
TEST_F(FunctionsTest, WritingTheCurrentValueIsNoChange) {
  DeclareTwo(Functions());
  Engine().SetActive(true);
  TZELTIMFunction* f2 = Own(Functions(), 1);
  f2->SetName("F2");
  f2->SetResultType(ftString);
  f2->SetIndex(1);
  f2->SetCollection(&Functions());
  f2->Params().Items(1)->SetDataType(ftFloat);
  f2->Params().Items(1)->SetIndex(1);
  TZELTIMFunctionParams empty;
  empty.Clear();
  EXPECT_EQ(DatabaseErrorOf([&] { f2->SetResultType(ftMemo); }), kActive);
  // Reading and looking up need no inactive engine.
  EXPECT_EQ(Functions().FunctionByName("f2"), f2);
  EXPECT_TRUE(Functions().IsEqual(Functions()));
  EXPECT_EQ(Describe(Functions()), "F1:3(3);F2:1(1,6);");

  // The instance's defaults empty the list.
  Engine().SetActive(false);
  Engine().Instance().ApplyDefaults();
  EXPECT_EQ(Functions().Count(), 0);
}

// The engine's activation refuses what it cannot declare: it stays inactive with the list's
// text, whatever records were made before the failure go with the failed activation (the
// leak checker of the sanitizer build would report them), and once the list is mended the
// next activation declares it.
TEST_F(FunctionsTest, ActivationRefusesWhatItCannotDeclare) {
  struct TFailure {
    const char* Label;
    std::function<void(TZELTIMFunctions&)> Declare;
    const char* Message;
    std::function<void(TZELTIMFunctions&)> Mend;
  };
  const std::vector<TFailure> failures = {
      {"no result type", [](TZELTIMFunctions& L) { L.CreateFunction(ftUnknown, "NoResult"); },
       "No function result type for function 'NoResult'",
       [](TZELTIMFunctions& L) { L.Items(1)->SetResultType(ftWord); }},
      {"parameter without type",
       [](TZELTIMFunctions& L) {
         TZELTIMFunction* f = L.CreateFunction(ftInteger, "Çift");
         f->Params().CreateFunctionParam(ftInteger);
         f->Params().Add();
       },
       "Function parameter data type missing for function 'Çift'",
       [](TZELTIMFunctions& L) { L.Items(1)->Params().Items(1)->SetDataType(ftString); }},
      {"65 parameters",
       [](TZELTIMFunctions& L) {
         TZELTIMFunction* f = L.CreateFunction(ftInteger, "Wide");
         for (int i = 0; i < 65; ++i) f->Params().CreateFunctionParam(ftInteger);
       },
       "Too many parameters for function 'Wide'",
       [](TZELTIMFunctions& L) { L.Items(1)->Params().Delete(64); }},
      {"1025 functions",
       [](TZELTIMFunctions& L) {
         for (int i = 1; i < 1025; ++i) L.CreateFunction(ftInteger, "G" + std::to_string(i));
       },
       "Too many custom functions", [](TZELTIMFunctions& L) { L.Delete(1024); }},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.Label);
    Functions().Clear();
    Functions().CreateFunction(ftFloat, "Good");
    f.Declare(Functions());
    EXPECT_EQ(DatabaseErrorOf([&] { Engine().SetActive(true); }), f.Message);
    EXPECT_FALSE(Engine().Active());
    EXPECT_EQ(GetDataEngine()->GetFunctionDefinitionByName("Good"), nullptr);
    // The list may still change: the engine never became active.
    f.Mend(Functions());
    Engine().SetActive(true);
    EXPECT_EQ(EngineDefinitions(), BuiltDefinitions(Functions()));
    EXPECT_EQ(EngineDefinitions().size(), size_t(Functions().Count()));
    EXPECT_NE(GetDataEngine()->GetFunctionDefinitionByName("Good"), nullptr);
    Engine().SetActive(false);
  }
}

}  // namespace
}  // namespace zeltim::test
