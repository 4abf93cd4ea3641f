// Parameters: a value gives an untyped parameter its type, NULL and Bound follow the value,
// and name lists read and write several parameters at once.
#include "platform/db/params/params.h"

#include <gtest/gtest.h>

namespace zplat {
namespace {

TEST(ParamsTest, ValuesTypesAndNameLists) {
  TParams params;
  TParam* a = params.CreateParam(ftUnknown, "a");
  TParam* b = params.CreateParam(ftString, "b");
  EXPECT_TRUE(a->IsNull());
  EXPECT_FALSE(a->Bound());
  a->SetValue(TVariant(int64_t(5)));
  EXPECT_EQ(a->DataType(), ftLargeint);
  EXPECT_TRUE(a->Bound());
  b->SetValue(TVariant(7));
  EXPECT_EQ(b->DataType(), ftString) << "a typed parameter keeps its type";
  EXPECT_EQ(b->AsString(), "7");
  b->SetValue(TVariant::Null());
  EXPECT_TRUE(b->IsNull());
  EXPECT_TRUE(b->Bound());
  EXPECT_EQ(b->AsInteger(), 0);

  params.SetParamValues("B; A", TVariant({TVariant("x"), TVariant(9)}));
  EXPECT_EQ(params.ParamValues("a;b"), TVariant({TVariant(9), TVariant("x")}));
  EXPECT_EQ(params.ParamByName("A"), a);
  try {
    params.ParamByName("c");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'c' not found");
  }
  TParams other;
  other.CreateParam(ftInteger, "A")->SetAsInteger(3);
  other.CreateParam(ftInteger, "z")->SetAsInteger(4);
  params.AssignValues(other);
  EXPECT_EQ(a->AsInteger(), 3);
  EXPECT_EQ(a->DataType(), ftInteger);
  EXPECT_EQ(params.Count(), 2);
}

}  // namespace
}  // namespace zplat
