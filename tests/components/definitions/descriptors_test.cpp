// The engine descriptors built from a table component's definitions: every row of the type
// table read back from the image's bytes, texts in the code page cut by characters, index
// descriptors built from random definitions and unpacked again against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "components/definitions/field_descriptor.h"
#include "components/definitions/index_descriptor.h"
#include "engine/storage/records/field_definition.h"
#include "platform/win/code_page.h"
#include "tests/components/definitions/test_table.h"
#include "tests/support/database_error_text.h"

namespace zeltim::testing {
namespace {

using namespace zplat;

// Times counts copies of the whole text, not bytes: 61 copies of a letter that takes two bytes in
// UTF-8 give 122 bytes but 61 characters. Zero or a negative count gives an empty string.
std::string Repeat(const std::string& Text, int Times) {
  std::string result;
  for (int i = 0; i < Times; ++i) result += Text;
  return result;
}

// One definition object serves all rows in turn, so a length or decimals value left over from the
// row before would show up as a mismatch.
TEST(FieldDescriptorTest, EveryTypeReadsBackFromTheImageBytes) {
  // Type and Size go into the definition; the other members are what the image must hold. The two
  // can differ: an ftGuid of size 40 is still stored with length 38.
  struct TRow {
    TFieldType Type;
    int Size;
    uint8_t DataType, SubType;
    uint16_t Length;
    uint8_t Decimals;
  };
  // A size ends up in Length for text and byte types and in Decimals for ftBCD. For a type without
  // an engine type it ends up nowhere, so ftArray with size 10 expects zeros throughout.
  std::vector<TRow> rows = {
      {ftString, 20, 1, 0, 20, 0},
      {ftWideString, 30, 1, 0, 30, 0},
      {ftFixedChar, 7, 1, 31, 7, 0},
      {ftGuid, 38, 1, 50, 38, 0},
      {ftGuid, 40, 1, 50, 38, 0},
      {ftDate, 0, 2, 0, 0, 0},
      {ftBlob, 0, 3, 0, 0, 0},
      {ftParadoxOle, 0, 3, 0, 0, 0},
      {ftDBaseOle, 0, 3, 0, 0, 0},
      {ftTypedBinary, 0, 3, 0, 0, 0},
      {ftOraBlob, 0, 3, 0, 0, 0},
      {ftOraClob, 0, 3, 0, 0, 0},
      {ftMemo, 0, 3, 22, 0, 0},
      {ftFmtMemo, 0, 3, 22, 0, 0},
      {ftGraphic, 0, 3, 26, 0, 0},
      {ftBoolean, 0, 4, 0, 0, 0},
      {ftSmallint, 0, 5, 0, 0, 0},
      {ftInteger, 0, 6, 0, 0, 0},
      {ftAutoInc, 0, 6, 29, 0, 0},
      {ftFloat, 0, 7, 0, 0, 0},
      {ftCurrency, 0, 7, 21, 0, 0},
      {ftBCD, 4, 8, 0, 0, 4},
      {ftBCD, 0, 8, 0, 0, 0},
      {ftBCD, 32, 8, 0, 0, 32},
      {ftBytes, 16, 9, 0, 16, 0},
      {ftBytes, 512, 9, 0, 512, 0},
      {ftTime, 0, 10, 0, 0, 0},
      {ftDateTime, 0, 11, 0, 0, 0},
      {ftWord, 0, 12, 0, 0, 0},
      {ftVarBytes, 1, 15, 0, 1, 0},
      {ftLargeint, 0, 18, 0, 0, 0},
      // No engine type: creation refuses them rather than making fields without values.
      {ftUnknown, 0, 0, 0, 0, 0},
      {ftCursor, 0, 0, 0, 0, 0},
      {ftADT, 0, 0, 0, 0, 0},
      {ftArray, 10, 0, 0, 0, 0},
      {ftReference, 0, 0, 0, 0, 0},
      {ftDataSet, 0, 0, 0, 0, 0},
      {ftVariant, 0, 0, 0, 0, 0},
      {ftInterface, 0, 0, 0, 0, 0},
      {ftIDispatch, 0, 0, 0, 0, 0},
      {ftTimeStamp, 0, 0, 0, 0, 0},
  };
  TTestTable table;
  TZELTIMFieldDef* def = table.FieldDefs().AddFieldDef();
  def->SetName("F");
  for (const TRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "type " << int(row.Type) << " size " << row.Size);
    def->SetDataType(row.Type);
    // Setting the type has already given the default size, so only a row that differs from it
    // writes one. The ftBCD row with size 0 does so, because its default is 4.
    if (def->Size() != row.Size) def->SetSize(row.Size);
    TFieldDescriptor image = BuildEngineFieldDefinition(*def);
    // Reading the raw bytes, not going through DecodeFieldDefinition, keeps an offset error shared
    // by encoder and decoder from cancelling out.
    EXPECT_EQ(image[164], row.DataType);
    EXPECT_EQ(image[165], row.SubType);
    // The length is stored low byte first: 512 is held as 0 and 2, and 0 | 2 << 8 gives 512, since
    // the shift binds tighter than the or.
    EXPECT_EQ(image[166] | image[167] << 8, row.Length);
    EXPECT_EQ(image[168], row.Decimals);
  }
}

// Name, default and description are longer than their slots (61, 101 and 150 characters), while
// the maximum has exactly 100 and must come back whole.
TEST(FieldDescriptorTest, TextsGoToTheCodePageCutByCharacters) {
  TTestTable table;
  // The leading 9 is the field number and the trailing 9 the compression; both are read back
  // separately below.
  TZELTIMFieldDef* def =
      table.FieldDefs().Add(9, Repeat("Ş", 61), ftString, 25, true, Repeat("ğ", 101), "a",
                            Repeat("z", 100), Repeat("ı", 150), TFieldCharCase::fcLowerCase, 9);
  TFieldDescriptor image = BuildEngineFieldDefinition(*def);
  TFieldDefinition read;
  DecodeFieldDefinition(image, read);
  EXPECT_EQ(read.FieldNum, 9);
  // Sixty of these letters are 120 bytes in UTF-8, so a cut at 60 bytes before the conversion
  // would leave only 30 of them and fail here.
  EXPECT_EQ(read.FieldName, Utf8ToAnsi(Repeat("Ş", 60)));
  EXPECT_EQ(read.Default, Utf8ToAnsi(Repeat("ğ", 100)));
  EXPECT_EQ(read.Minimum, "a");
  EXPECT_EQ(read.Maximum, Repeat("z", 100));
  EXPECT_EQ(read.Description, Utf8ToAnsi(Repeat("ı", 100)));
  EXPECT_TRUE(read.Required);
  EXPECT_EQ(read.CharCase, 1);
  EXPECT_EQ(read.Compression, 9);
  EXPECT_EQ(read.Length, 25);
  // Nothing else: no data size, offset, hidden flag, expression or origin bytes.
  EXPECT_EQ(read.DataSize, 0);
  EXPECT_EQ(read.Offset, 0);
  // Checked on the image itself, so the result does not depend on which of these bytes the decoder
  // reads.
  EXPECT_TRUE(std::all_of(image.begin() + 480, image.end(), [](uint8_t b) { return b == 0; }));
}

// SetSize stores the value even when it throws, so the builder has to check the size again itself.
// Without that check 70000 would be cut to 4464 in the two length bytes, and -1 would become 255
// in the single decimals byte.
TEST(FieldDescriptorTest, ARefusedSizeNeverReachesTheImage) {
  TTestTable table;
  TZELTIMFieldDef* text = table.FieldDefs().Add("T", ftString, 10);
  EXPECT_THROW(text->SetSize(70000), EDatabaseError);  // kept, though refused
  EXPECT_EQ(test::DatabaseErrorOf([&] { BuildEngineFieldDefinition(*text); }),
            "Invalid field size");
  TZELTIMFieldDef* number = table.FieldDefs().Add("N", ftBCD, 2);
  EXPECT_THROW(number->SetSize(-1), EDatabaseError);
  EXPECT_EQ(test::DatabaseErrorOf([&] { BuildEngineFieldDefinition(*number); }),
            "Invalid field size");
}

// Field definitions with numbers that are not their positions, as when a hidden field is
// left out.
class IndexDescriptorTest : public ::testing::Test {
 protected:
  // The numbers run 2, 5, 8 and so on up to 23, so none equals its definition's index or index
  // plus one. Code that confuses position with field number therefore fails.
  void SetUp() override {
    const char* names[] = {"No", "Tarih", "Konu", "Şube", "Sayi", "Ek", "Gonderen", "Ozet"};
    int number = 2;
    for (const char* name : names) {
      table.FieldDefs().Add(number, name, ftInteger);
      number += 3;
    }
  }
  // The test framework creates a new fixture for each test, so a definition added in one test is
  // not seen by another.
  TTestTable table;
};

TEST_F(IndexDescriptorTest, RandomDefinitionsComeBackAsTheModelSays) {
  // A fixed seed makes each run draw the same definitions. The draws share one sequence, so adding
  // or moving a pick call changes everything drawn after it.
  std::mt19937 random(20261212);
  const TZELTIMFieldDefs& defs = table.FieldDefs();
  // Gives 0 to n - 1 and needs n above 0. Plain modulo gives the same values with every standard
  // library, which the standard distributions do not promise.
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  // A defined name in random letter case (ASCII letters only), and its canonical form.
  auto anyName = [&](std::string& Canonical) {
    // Two extra numbers stand for the record fields, which have no definition: with eight
    // definitions, 0 to 7 choose one of them, 8 is RecordID and 9 is RecordHash.
    int which = pick(defs.Count() + 2);
    Canonical = which == defs.Count()       ? "RecordID"
                : which == defs.Count() + 1 ? "RecordHash"
                                            : defs.Items(which)->Name();
    std::string spelled = Canonical;
    for (char& c : spelled)
      if (std::isalpha(static_cast<unsigned char>(c)) && pick(2))
        c = char(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    return spelled;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    int count = round == 0 ? 130 : 1 + pick(130);  // the first round past the 128 slots
    std::string fields, descFields;
    // Holds the canonical names in key order, repeats included. With ten names to choose from, any
    // list of more than ten keys has repeats.
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
      std::string canonical;
      fields += (i ? ";" : "") + anyName(canonical);
      keys.push_back(canonical);
    }
    // A set is enough, because a name listed twice as descending means the same as once. It may
    // also hold names that are no key of this index.
    std::set<std::string> descending;
    int descCount = pick(4);
    for (int i = 0; i < descCount; ++i) {
      std::string canonical;
      descFields += (i ? ";" : "") + anyName(canonical);
      descending.insert(canonical);
    }
    TIndexOptions options = TIndexOptions(pick(64));
    auto compression = TIndexCompression(pick(4));
    bool noStatistics = pick(2);
    int position = pick(3);
    // The long names have 55 to 64 letters, which puts them on both sides of the 60 limit.
    std::string name = pick(2) ? "IX" + std::to_string(round) : Repeat("Ç", 55 + pick(10));

    TIndexDescriptor image = BuildEngineIndexDefinition(defs, name, noStatistics, compression,
                                                        descFields, options, fields);
    TIndexDefinition raw;
    DecodeIndexDefinition(image, raw);
    EXPECT_EQ(raw.KeyFieldCount, std::min(count, 128));
    TIndexDefinitionValues values = UnpackIndexDefinition(image, position, defs);

    std::string expectFields, expectDesc;
    // The model follows key order, not the order of descFields, and marks each occurrence of a
    // name: keys No;Ek;No with No descending expect "No;No". A descending name that is not among
    // the first 128 keys drops out.
    for (int i = 0; i < std::min(count, 128); ++i) {
      expectFields += (i ? ";" : "") + keys[size_t(i)];
      if (descending.count(keys[size_t(i)]))
        expectDesc += (expectDesc.empty() ? "" : ";") + keys[size_t(i)];
    }
    // Primary comes only from position 0 when unpacking; a primary bit in the options passed to
    // the builder is masked out here, like the others outside these three.
    TIndexOptions expectOptions =
        TIndexOptions((position == 0 ? ixPrimary : 0) |
                      (options & (ixDescending | ixCaseInsensitive | ixUnique)));
    EXPECT_EQ(values.Name, AnsiToUtf8(Utf8ToAnsi(name).substr(0, 60)));
    EXPECT_EQ(values.Fields, expectFields);
    EXPECT_EQ(values.DescFields, expectDesc);
    EXPECT_EQ(values.Options, expectOptions);
    EXPECT_EQ(values.Compression, compression);
    EXPECT_EQ(values.NoKeyStatistics, noStatistics);
  }
}

TEST_F(IndexDescriptorTest, UndefinedNamesAreRefusedWithTheTableNamed) {
  const TZELTIMFieldDefs& defs = table.FieldDefs();
  // Returns the message of the database error, or an empty string when the definition is accepted.
  auto build = [&](const std::string& Fields, const std::string& DescFields) {
    return test::DatabaseErrorOf([&] {
      BuildEngineIndexDefinition(defs, "IX", false, TIndexCompression::icNone, DescFields, 0,
                                 Fields);
    });
  };
  EXPECT_EQ(build("No;Yok", ""), "Table1: Field 'Yok' not found");
  EXPECT_EQ(build("No", "Yok"), "Table1: Field 'Yok' not found");
  // Letter case and blanks around a name do not matter, and the record fields are accepted without
  // a definition.
  EXPECT_EQ(build("no; recordid ;RECORDHASH", "No"), "");
  // Names past the 128th key field are ignored, not looked up.
  EXPECT_EQ(build(Repeat("No;", 128) + "Yok", ""), "");
}

TEST_F(IndexDescriptorTest, UnpackNamesKeyFieldsByFieldNumber) {
  TIndexDefinition engine;
  engine.IndexName = Utf8ToAnsi("Şubeye göre");
  // Numbers 5 and 8 are "Tarih" and "Konu"; 6 and 0 belong to no definition.
  std::vector<uint16_t> keys = {8, 6, 5, 0, RECORD_HASH_FIELD_NUM, RECORD_ID_FIELD_NUM};
  // The descending flags belong to slots, not to the names that come out. Slot 1 holds number 6,
  // which is skipped together with its flag, so Tarih from slot 2 must not turn descending by
  // moving up into second place.
  for (size_t i = 0; i < keys.size(); ++i) engine.KeyFields[i] = keys[i];
  engine.KeyDescendingFields[0] = engine.KeyDescendingFields[1] = true;
  engine.KeyDescendingFields[5] = true;
  engine.KeyFieldCount = uint8_t(keys.size());
  engine.KeyCaseInsensitive = true;
  engine.KeyCompressionType = 2;
  TIndexDescriptor image{};
  EncodeIndexDefinition(engine, image);
  // A definition not yet in the table (number 0) is never a key field.
  table.FieldDefs().Add("Yeni", ftInteger);

  TIndexDefinitionValues values = UnpackIndexDefinition(image, 2, table.FieldDefs());
  EXPECT_EQ(values.Name, "Şubeye göre");
  EXPECT_EQ(values.Fields, "Konu;Tarih;RecordHash;RecordID");
  EXPECT_EQ(values.DescFields, "Konu;RecordID");
  EXPECT_EQ(values.Options, ixCaseInsensitive);
  EXPECT_EQ(values.Compression, TIndexCompression::icTrailingByte);
  EXPECT_FALSE(values.NoKeyStatistics);

  // A damaged count byte reads no further than the key field slots.
  image[130] = 255;
  // The same image is now unpacked at position 0 instead of 2, which is what adds ixPrimary.
  EXPECT_EQ(UnpackIndexDefinition(image, 0, table.FieldDefs()).Options,
            ixPrimary | ixCaseInsensitive);
}

}  // namespace
}  // namespace zeltim::testing
