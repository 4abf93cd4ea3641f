// Field values in their native forms: Turkish text in a string field (cut at Size, "?" for
// what the code page lacks) and each field type's text and value round trip.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/date_time.h"
#include "tests/platform/db/memory_dataset.h"

namespace zplat::testing {
namespace {

class TFieldValuesTest : public ::testing::Test {
 protected:
  TFieldValuesTest()
      : Data({{"S", ftString, 5, false}}),
        Typed({{"I", ftInteger, 0, false}, {"F", ftFloat, 0, false}}) {}

  TMemoryDataSet Data;
  TMemoryDataSet Typed;
};

TEST_F(TFieldValuesTest, TurkishTextInAStringField) {
  Data.AddRow({});
  Data.Open();
  Data.Edit();
  TField* s = Data.FieldByName("S");
  struct TCase {
    std::string Written;
    std::string Read;
  };
  const TCase cases[] = {
      {"Çağrı", "Çağrı"},         // five characters fit exactly
      {"Şükrü Öztürk", "Şükrü"},  // cut at Size characters, not bytes
      {"İıIi", "İıIi"},           // dotted and dotless i keep their identity
      {"日本語", "???"},          // outside Windows-1254
      {"a€b", "a€b"},             // the euro sign is in the code page
      {"", ""},
      {std::string("ab\0cd", 5), "ab"},  // the record's terminator ends the text
  };
  for (const TCase& c : cases) {
    s->SetAsString(c.Written);
    EXPECT_EQ(s->AsString(), c.Read) << c.Written;
    EXPECT_EQ(s->Value(), TVariant(c.Read)) << c.Written;
  }
  s->Clear();
  EXPECT_TRUE(s->IsNull());
  EXPECT_TRUE(s->Value().IsNull());
  EXPECT_EQ(s->AsString(), "");

  auto* fixed = dynamic_cast<TStringField*>(s);
  fixed->SetFixedChar(true);
  s->SetAsString("ab   ");
  EXPECT_EQ(s->AsString(), "ab") << "fixed-length text reads without trailing blanks";
  EXPECT_EQ(fixed->DataType(), ftFixedChar);
}

TEST_F(TFieldValuesTest, TypedFieldsConvertAndRefuse) {
  Typed.AddRow({});
  Typed.Open();
  Typed.Edit();
  TField* i = Typed.FieldByName("I");
  TField* f = Typed.FieldByName("F");

  i->SetAsString("-17");
  EXPECT_EQ(i->AsInteger(), -17);
  EXPECT_EQ(i->Value(), TVariant(-17));
  i->SetAsFloat(2.5);
  EXPECT_EQ(i->AsInteger(), 2) << "rounded half to even";
  i->SetAsString("");
  EXPECT_TRUE(i->IsNull());
  EXPECT_THROW(i->SetAsString("12x"), EConvertError);
  EXPECT_THROW(i->SetAsLargeInt(int64_t(1) << 33), EDatabaseError) << "never cut to 32 bits";
  EXPECT_THROW(i->AsBoolean(), EDatabaseError);

  f->SetAsString("1.25");
  EXPECT_EQ(f->AsFloat(), 1.25);
  EXPECT_EQ(f->AsString(), "1.25");
  EXPECT_EQ(f->AsCurrency(), 12500);
  f->SetValue(TVariant("3"));
  EXPECT_EQ(f->Value(), TVariant(3.0));
  f->SetValue(TVariant::Null());
  EXPECT_TRUE(f->IsNull());
  EXPECT_THROW(f->SetAsString("abc"), EConvertError);
}

// Fields outside a dataset's record: each type's native form through a one-field dataset.
TEST(FieldTypesTest, NativeFormsRoundTrip) {
  struct TCase {
    TFieldType Type;
    int Size;
    std::string Text;
    std::string ReadBack;
  };
  const TCase cases[] = {
      {ftSmallint, 0, "-32768", "-32768"},
      {ftWord, 0, "65535", "65535"},
      {ftLargeint, 0, "-9223372036854775808", "-9223372036854775808"},
      {ftBoolean, 0, "true", "True"},
      {ftCurrency, 0, "0.5", "0.5"},
      {ftBCD, 2, "123.456", "123.46"},  // Size decimals, half away from zero
      {ftDate, 0, "2/29/2024", "2/29/2024"},
      {ftTime, 0, "13:45:10", "1:45:10 PM"},
      {ftDateTime, 0, "1/2/0001 6:00:00 AM", "1/2/0001 6:00:00 AM"},
      {ftBytes, 3, "ab", std::string("ab\0", 3)},  // padded with zeros
  };
  for (const TCase& c : cases) {
    TMemoryDataSet data({{"X", c.Type, c.Size, false}});
    // The store knows no such columns; the field object writes its own native form.
    data.AddRow({});
    data.Open();
    data.Edit();
    TField* x = data.FieldByName("X");
    x->SetAsString(c.Text);
    EXPECT_EQ(x->AsString(), c.ReadBack) << FieldTypeName(c.Type);
    TVariant value = x->Value();
    x->Clear();
    x->SetValue(value);
    EXPECT_EQ(x->Value(), value) << FieldTypeName(c.Type);
  }
  // Out of range values are refused, never wrapped.
  TMemoryDataSet small({{"X", ftSmallint, 0, false}});
  small.AddRow({});
  small.Open();
  small.Edit();
  try {
    small.FieldByName("X")->SetAsInteger(40000);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "40000 is not a valid value for field 'X'. The allowed range is -32768 to 32767");
  }
}

}  // namespace
}  // namespace zplat::testing
