// Comparisons answered from index keys against the record test that gives a filter its
// meaning: random tables of every key type (NULLs, signed zeros, texts under byte order and
// the Turkish locale, ascending and descending, unique and not, case-insensitive, with and
// without key statistics) and random comparisons, prefixes and bounds, including constants
// no key can hold; plus the key steps at the ends of the key order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_restore.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/sort_keys.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/platform/win/locale_ids.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {
namespace {

// Answers the same filter condition twice, once by testing records in a scan and once from a range
// of index keys, and expects the same records. MakeProbe builds and fills a table with one index
// of a given shape, RecordTest yields the scan's bits, and the test then selects the index and has
// the same filter fill a second bitmap from it. Both results hold one bit per record number, so
// they compare directly. Grades must be taken off the filter before it is activated. The remaining
// tests build keys by hand to probe steps, counts and ranges where the key order ends.
constexpr const char* PROBE_TABLE = "probe";
using zplat::test::TURKISH;

// Id, then one field of each key type the comparisons probe.
enum TProbeField : uint16_t {
  // Field numbers start at 1 and follow the order of ProbeFields, so a new field must go into both
  // at the same place. The last enumerator is one past the last field: with Qty at 2 and the end
  // at 10, the random test cycles through 10 - 2 = 8 key types.
  pfId = 1,
  pfQty,
  pfSmall,
  pfAmount,
  pfCode,
  pfName,
  pfFlag,
  pfBig,
  pfWord,
  pfCount
};

std::vector<TFieldDefinition> ProbeFields() {
  // MakeProbe finds the definition of a field at its number minus one, so the order here has to
  // match the enumerators.
  std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                          SampleField("Qty", dtInteger),
                                          SampleField("Small", dtSmallInt),
                                          SampleField("Amount", dtFloat),
                                          SampleField("Code", dtString, 0, 5),
                                          SampleField("Name", dtString, 0, 12),
                                          SampleField("Flag", dtBoolean),
                                          SampleField("Big", dtLargeInt),
                                          SampleField("Wd", dtWord)};
  return LaidOut(std::move(fields));
}

// Literals of the filter language for each field, a few shared by many records so that
// equal keys, signed zeros and texts that sort equal under a locale meet. "NULL" stands for
// no value.
const std::vector<std::string>& Literals(uint16_t Field) {
  // The row is chosen by field number, hence the empty row 0. Literals such as \xC1 followed by B
  // are split into two strings because a hex escape takes in every hex digit after it, and B is
  // one.
  static const std::vector<std::vector<std::string>> literals = {
      {},
      {"1", "2", "3"},
      {"-2147483648", "-1", "0", "1", "5", "7", "2147483647", "NULL"},
      {"-32768", "-1", "0", "5", "32767", "NULL"},
      {"-0.0", "0.0", "-1.5", "1.5", "5", "1e300", "-1e300", "NULL"},
      {"'A'", "'AB'", "'ABC'", "'ab'", "'abc'", "'ABCDE'", "'B'",
       "'\xC1"
       "B'",
       "'I'", "'i'", "'\xDD'", "'\xFD'", "'\xC7'", "'Z'", "'\xFF'", "NULL", "''"},
      {"'A'", "'AB'", "'ABC'", "'ABCDEFGHIJKL'", "'ab'",
       "'\xC1"
       "BC'",
       "'I'", "'\xDDstanbul'", "'\xFDs\xFDk'", "'Istanbul'", "'istanbul'", "'zz'", "'\xFF\xFF'",
       "NULL", "''"},
      {"TRUE", "FALSE", "NULL"},
      {"-9223372036854775807", "-1", "0", "5", "9223372036854775807", "NULL"},
      {"0", "1", "5", "65535", "NULL"}};
  return literals[Field];
}

// Constants the keys of a field cannot hold exactly, beside its own literals.
const std::vector<std::string>& ForeignLiterals(uint16_t Field) {
  // Each row breaks its key type in a definite way: a fraction or a number past the range for the
  // integers (40000 is above the 32767 of a SmallInt, -1 is below a Word) and a text longer than
  // the field, such as seven characters for a Code of five. An empty row means the field is probed
  // with its own literals alone.
  static const std::vector<std::vector<std::string>> literals = {{},
                                                                 {},
                                                                 {"1.5", "4000000000"},
                                                                 {"40000", "-40000", "0.5"},
                                                                 {},
                                                                 {"'ABCDEFG'"},
                                                                 {"'ABCDEFGHIJKLMN'"},
                                                                 {},
                                                                 {},
                                                                 {"70000", "-1"}};
  return literals[Field];
}

struct TIndexShape {
  // The defaults give a plain ascending, non-unique index on Qty with key statistics, which the
  // tests that don't vary the shape rely on.
  uint16_t Field = pfQty;
  int32_t Locale = 0;
  bool Descending = false;
  bool Unique = false;
  bool CaseInsensitive = false;
  bool NoKeyStatistics = false;
};

class FilterKeyRangeTest : public CursorTest {
 protected:
  // The probe table with one index (slot 1) of Shape and Count random records, a few of them
  // deleted again; a cursor on it.
  TDataCursor& MakeProbe(const TIndexShape& Shape, int32_t Count, std::mt19937& Random) {
    std::vector<TFieldDefinition> fields = ProbeFields();
    TIndexDefinition index;
    index.IndexName = "ByProbe";
    index.KeyUnique = Shape.Unique;
    index.KeyDescending = Shape.Descending;
    index.KeyCaseInsensitive = Shape.CaseInsensitive;
    index.NoKeyStatistics = Shape.NoKeyStatistics;
    index.KeyDescendingFields[0] = Shape.Descending;
    index.KeyFields[0] = Shape.Field;
    // A key field takes one leading byte that tells whether there is a value, then the value
    // itself. For Qty that is 1 + 4 = 5 bytes.
    const int32_t first = 1 + FieldKeySize(fields[Shape.Field - 1]);
    if (Shape.Unique) {
      // The Id behind the field keeps the keys distinct.
      index.KeyFieldCount = 2;
      index.KeyFields[1] = pfId;
      // The Id adds its own leading byte and four value bytes, so a unique key on Qty is 5 + 5 =
      // 10 bytes long.
      index.KeySize = static_cast<uint16_t>(first + 5);
    } else {
      index.KeyFieldCount = 1;
      // Keys of a non-unique index end in the record's number instead, and the key size has to
      // leave room for it.
      index.KeySize = static_cast<uint16_t>(first + KEY_RECORD_ID_SIZE);
    }
    TIndexDefinitionSlots indexes{};
    indexes[1] = &index;
    // One test can build many tables, 36 in the random one, so a running number keeps their names
    // apart.
    const std::string name = PROBE_TABLE + std::to_string(++FTables);
    TDataTable* table =
        Directory()->CreateDataTable(name, Shape.Locale, 1, 0, false, "", "Probe", 1024, 512, 0,
                                     fields, 1, indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);

    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(name);
    cursor.OpenCursor(false);
    for (int32_t id = 1; id <= Count; ++id) Append(cursor, id, Random);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    // Removes records 3, 10, 17 and so on, which leaves gaps in the record numbers. Of 220 records
    // 32 go, the last being number 220 itself. The bitmaps still cover those numbers, so neither
    // way of answering may set a bit for them.
    for (int32_t number = 3; number <= Count; number += 7) {
      cursor.SetCurrentRecord(number);
      if (cursor.GetCurrentRecord(buffer.data(), false) == 0) {
        cursor.DeleteRecord(buffer.data(), true);
      }
    }
    return cursor;
  }

  // A record of random values: each field's literal read through a one-field filter-free
  // path would be slow, so the values come from the same pools as native values.
  void Append(TDataCursor& Cursor, int32_t Id, std::mt19937& Random) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.InitRecord(buffer.data());
    Cursor.PutField(pfId, buffer.data(), &Id, false, false);
    // Draws an index from 0 to Size - 1, so Size must be at least 1. An empty pool would make Size
    // - 1 wrap round.
    const auto pick = [&Random](size_t Size) {
      return std::uniform_int_distribution<size_t>(0, Size - 1)(Random);
    };
    // One field in seven, on average, is not written and stays as InitRecord left it.
    const auto null = [&] { return std::uniform_int_distribution<int>(0, 6)(Random) == 0; };
    // The pools hold a few values that are no literal of the field, such as 9 for Small and 2.25
    // for Amount. Stored keys then also fall between the constants of a comparison and not just on
    // them.
    static const int32_t qty[] = {INT32_MIN, -1, 0, 1, 5, 7, INT32_MAX, 2, 3};
    static const int16_t small[] = {-32768, -1, 0, 5, 32767, 9};
    static const double amount[] = {-0.0, 0.0, -1.5, 1.5, 5, 1e300, -1e300, 2.25};
    static const char* const code[] = {"A",
                                       "AB",
                                       "ABC",
                                       "ab",
                                       "abc",
                                       "ABCDE",
                                       "B",
                                       "\xC1"
                                       "B",
                                       "I",
                                       "i",
                                       "\xDD",
                                       "\xFD",
                                       "\xC7",
                                       "Z",
                                       "\xFF",
                                       "ABD",
                                       "AA",
                                       "AB\xFF",
                                       "b"};
    static const char* const name[] = {"A",
                                       "AB",
                                       "ABC",
                                       "ABCDEFGHIJKL",
                                       "ab",
                                       "\xC1"
                                       "BC",
                                       "I",
                                       "\xDDstanbul",
                                       "\xFDs\xFDk",
                                       "Istanbul",
                                       "istanbul",
                                       "zz",
                                       "\xFF\xFF",
                                       "ABCD",
                                       "ab c",
                                       "Ab"};
    static const int64_t big[] = {INT64_MIN + 1, -1, 0, 5, INT64_MAX, 6};
    static const uint16_t word[] = {0, 1, 5, 65535, 6};
    if (!null()) Cursor.PutField(pfQty, buffer.data(), &qty[pick(std::size(qty))], false, false);
    if (!null())
      Cursor.PutField(pfSmall, buffer.data(), &small[pick(std::size(small))], false, false);
    if (!null()) {
      Cursor.PutField(pfAmount, buffer.data(), &amount[pick(std::size(amount))], false, false);
    }
    if (!null()) Cursor.PutField(pfCode, buffer.data(), code[pick(std::size(code))], false, false);
    if (!null()) Cursor.PutField(pfName, buffer.data(), name[pick(std::size(name))], false, false);
    if (!null()) {
      // The Boolean is passed as a 16-bit 0 or 1, so the variable has to be that wide for PutField
      // to read it through the pointer.
      const uint16_t flag = static_cast<uint16_t>(pick(2));
      Cursor.PutField(pfFlag, buffer.data(), &flag, false, false);
    }
    if (!null()) Cursor.PutField(pfBig, buffer.data(), &big[pick(std::size(big))], false, false);
    if (!null()) Cursor.PutField(pfWord, buffer.data(), &word[pick(std::size(word))], false, false);
    Cursor.AppendRecord(buffer.data(), true, true, false, false, false);
  }

  // The records passing Text by the record test: a filter of its own with its grades taken
  // away, so that it is evaluated by a scan and not from the index under test.
  std::vector<bool> RecordTest(TDataCursor& Cursor, const std::string& Text, bool CaseInsensitive,
                               TFilter*& Filter) {
    int32_t handle = 0;
    // The filter is added without being activated here, which leaves a moment to change its
    // tokens. It stays active on the cursor after the return, and the caller has to drop it by its
    // handle.
    Cursor.AddFilter(nullptr, Text.c_str(), nullptr, true, nullptr, false, true, CaseInsensitive,
                     false, handle);
    // Has to come before the activation, since the bitmap is worked out there. With the grades
    // still in place the expected bits could come from the index, and the test would compare the
    // index with itself.
    Ungrade(Cursor.FindFilter(handle)->FilterTokens());
    Cursor.ActivateFilter(handle);
    Filter = Cursor.FindFilter(handle);
    return Bits(Filter->FilterBitmap(), Cursor.PhysicalRecordsUsed());
  }

  static void Ungrade(TExpToken* Node) {
    if (Node == nullptr) return;
    Node->SetOptimizeLevel(olNone);
    // Binary nodes keep their operands left and right, while BETWEEN, IN and functions keep theirs
    // as arguments. All three ways have to be followed, or a graded node could survive deeper in
    // the tree.
    Ungrade(Node->LeftExpToken());
    Ungrade(Node->RightExpToken());
    for (TExpToken* argument : Node->ArgumentExpTokens()) Ungrade(argument);
  }

  static std::vector<bool> Bits(const TDataBitmap& Bitmap, int32_t Count) {
    // Record numbers start at 1, so the vector has one element more than Count and element 0 stays
    // false. Numbers past the end of a shorter bitmap also read as false, which lets bitmaps of
    // different lengths compare equal when they select the same records.
    std::vector<bool> bits(static_cast<size_t>(Count) + 1, false);
    for (int32_t n = 1; n <= Count && n <= Bitmap.BitCount(); ++n)
      bits[size_t(n)] = Bitmap.BitSet(n);
    return bits;
  }

  int32_t FTables = 0;
};

// The field a comparison node tests, inside UPPER or LOWER when the node ignores case.
TExpToken* TestedField(TExpToken* Operand) {
  // With an index that ignores case the condition reads UPPER(Code) = ..., and the field is the
  // first argument of that function. A bare field is returned as it is.
  if (Operand != nullptr && Operand->TokenType() == etFUNC) return Operand->GetArgumentExpToken(0);
  return Operand;
}

std::string RandomLiteral(uint16_t Field, std::mt19937& Random) {
  const std::vector<std::string>& own = Literals(Field);
  const std::vector<std::string>& foreign = ForeignLiterals(Field);
  // Both lists are drawn from as if they were one. Qty has 8 literals of its own and 2 foreign
  // ones, so the draw runs from 0 to 9, and 8 picks the first foreign one, 1.5.
  std::uniform_int_distribution<size_t> which(0, own.size() + foreign.size() - 1);
  const size_t at = which(Random);
  return at < own.size() ? own[at] : foreign[at - own.size()];
}

TEST_F(FilterKeyRangeTest, IndexAnswersEqualTheRecordTestOnRandomTables) {
  // A fixed seed makes the tables and conditions repeat from run to run with the same library, so
  // the round and condition in a failure's trace can be found again.
  std::mt19937 random(20261213);
  const char* const fieldNames[] = {"",     "Id",   "Qty",  "Small", "Amount",
                                    "Code", "Name", "Flag", "Big",   "Wd"};
  const char* const operators[] = {"=", "<>", "<", ">", "<=", ">="};
  int32_t compared = 0;
  for (int32_t round = 0; round < 36; ++round) {
    TIndexShape shape;
    // Each property of the shape changes at its own pace, so the rounds mix them. Round 11 gives
    // field 2 + 11 % 8 = 5, which is Code, under the Turkish locale (11 / 8 = 1), descending (11 /
    // 2 = 5), not unique (11 / 4 = 2), ignoring case (11 / 3 = 3) and with key statistics (11 % 5
    // = 1).
    shape.Field = static_cast<uint16_t>(pfQty + round % (pfCount - pfQty));
    const bool text = shape.Field == pfCode || shape.Field == pfName;
    shape.Locale = text && (round / 8) % 2 == 1 ? TURKISH : 0;
    shape.Descending = (round / 2) % 2 == 1;
    shape.Unique = (round / 4) % 2 == 1;
    shape.CaseInsensitive = text && (round / 3) % 2 == 1;
    shape.NoKeyStatistics = round % 5 == 4;
    TDataCursor& cursor = MakeProbe(shape, 220, random);
    const std::string field = fieldNames[shape.Field];
    const int32_t used = cursor.PhysicalRecordsUsed();
    for (int32_t probe = 0; probe < 40; ++probe) {
      // Kinds 0 to 5 pick a comparison operator, 6 and 7 BETWEEN and its negation, 8 and 9 a
      // prefix comparison or an IN list and their negations.
      int32_t kind = std::uniform_int_distribution<int>(0, 9)(random);
      // Booleans only compare for equality.
      if (shape.Field == pfFlag && kind >= 2 && kind <= 7) kind %= 2;
      std::string condition;
      const std::string a = RandomLiteral(shape.Field, random);
      const std::string b = RandomLiteral(shape.Field, random);
      // A case-insensitive index answers comparisons that ignore case: UPPER on both sides.
      const std::string tested = shape.CaseInsensitive ? "UPPER(" + field + ")" : field;
      const auto side = [&](const std::string& Literal) {
        // NULL is left bare, since it stands for the absence of a value and not for a text to
        // convert.
        return shape.CaseInsensitive && Literal != "NULL" ? "UPPER(" + Literal + ")" : Literal;
      };
      if (kind <= 5) {
        condition = tested + " " + operators[kind] + " " + side(a);
      } else if (kind <= 7) {
        // The two bounds are drawn independently, so the first can be above the second. Such
        // reversed bounds have to give the same answer both ways too.
        condition =
            tested + (kind == 6 ? " BETWEEN " : " NOT BETWEEN ") + side(a) + " AND " + side(b);
      } else if (text && !shape.CaseInsensitive && a.size() > 3 && a.front() == '\'') {
        // A prefix: the text up to its last character, then the wildcard.
        condition = field + (kind == 8 ? " = " : " <> ") + a.substr(0, a.size() - 2) + "*'";
      } else {
        condition = tested + (kind == 8 ? " IN (" : " NOT IN (") + side(a) + ", " + side(b) + ")";
      }
      SCOPED_TRACE("round " + std::to_string(round) + ": " + condition);
      TFilter* filter = nullptr;
      const uint8_t order = cursor.IndexPos();
      const std::vector<bool> expected = RecordTest(cursor, condition, false, filter);
      ASSERT_EQ(cursor.IndexPos(), order);
      TExpToken* root = filter->FilterTokens();
      TDataBitmap bitmap;
      // The bitmap needs a bit for every physical record, deleted ones included, before the index
      // answer is written into it.
      bitmap.SetBitCount(used);
      TExpToken* tested_field = nullptr;
      {
        // Looking for a suitable index moves the cursor to another slot. The guard puts the old
        // one back when the block ends, also on the early continue, and the check after the block
        // depends on it.
        TIndexSlotRestore restore(cursor);
        if (root->TokenType() == etEXTBINARY) {
          tested_field = TestedField(root->GetArgumentExpToken(0));
          ASSERT_TRUE(cursor.ChangeToIndexForFields(shape.Field, shape.CaseInsensitive, false));
          const TExpOperator op = root->TokenOperator();
          if (op == eoBETWEEN || op == eoNOTBETWEEN) {
            // The upper bound, argument 2, is passed before the lower one, argument 1. Swapping
            // them would turn the range round.
            filter->IndexBetweenIntoBitmap(bitmap, op, root->GetArgumentExpToken(2),
                                           root->GetArgumentExpToken(1), tested_field);
          } else {
            // Element by element: IN ORs the = answers, NOT IN ANDs the <> answers.
            for (int32_t i = 1; i < root->ArgumentCount(); ++i) {
              // Each element gets a bitmap of its own, so that its answer is complete before it is
              // combined with the others. For Qty IN (1, 5) the elements are arguments 1 and 2,
              // argument 0 being the tested field.
              TDataBitmap one;
              one.SetBitCount(used);
              filter->IndexCompareIntoBitmap(one, op == eoIN ? eoEQ : eoNE, 0,
                                             root->GetArgumentExpToken(i), tested_field);
              if (i == 1) {
                // The first answer is copied because no starting value suits both cases: OR would
                // need all bits clear and AND all bits set.
                bitmap.Assign(one);
              } else if (op == eoIN) {
                bitmap.OrBits(one);
              } else {
                bitmap.AndBits(one);
              }
            }
          }
        } else if (root->TokenType() == etBINARY || root->TokenType() == etCOMPARE) {
          tested_field = TestedField(root->LeftExpToken());
          ASSERT_TRUE(cursor.ChangeToIndexForFields(shape.Field, shape.CaseInsensitive, false));
          filter->IndexCompareIntoBitmap(bitmap, root->TokenOperator(), root->PartialLength(),
                                         root->RightExpToken(), tested_field);
          // With key statistics the count of a single range is the number of its records.
          const bool single = root->TokenOperator() != eoNE || root->PartialLength() == 0;
          // Just the <> of a prefix is left out, as it covers the keys on both sides of the
          // prefix; a plain <> is still counted. KeyCanAnswer has to agree first, since the
          // constants include some that a key can't hold.
          if (!shape.NoKeyStatistics && single &&
              cursor.KeyCanAnswer(root->TokenOperator(), tested_field, root->RightExpToken(),
                                  root->PartialLength())) {
            int32_t passing = 0;
            for (bool bit : expected) passing += bit ? 1 : 0;
            EXPECT_EQ(cursor.GetOptimizationCount(root->TokenOperator(), tested_field,
                                                  root->RightExpToken(),
                                                  static_cast<uint16_t>(root->PartialLength())),
                      passing);
          }
        } else {
          // Folded to a constant (a comparison of nothing but NULLs, say): no index involved.
          cursor.DropFilter(filter->Handle());
          // The filter is dropped before leaving, because the drop at the end of the loop is
          // skipped. The condition is also not counted as compared.
          continue;
        }
      }
      EXPECT_EQ(cursor.IndexPos(), order);
      EXPECT_EQ(Bits(bitmap, used), expected);
      ++compared;
      cursor.DropFilter(filter->Handle());
    }
  }
  // There are 36 * 40 = 1440 conditions, and some fold to constants and are skipped. Demanding
  // more than 1080 keeps the test from passing when most of them are never compared.
  EXPECT_GT(compared, 36 * 30);
}

TEST_F(FilterKeyRangeTest, KeyStepsAtTheEndsOfTheOrderFindNoNeighbour) {
  std::mt19937 random(7);
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    TIndexShape shape;
    shape.Descending = descending;
    TDataCursor& cursor = MakeProbe(shape, 5, random);
    // The key functions work on the selected index and its direction, so the slot has to be chosen
    // before any key is built.
    cursor.SelectIndexPos(1);
    TKeyBuffer highest{};
    TKeyBuffer lowest{};
    cursor.SetHighestKey(highest.data());
    cursor.SetLowestKey(lowest.data());
    // The highest value (the lowest in a descending order) has nothing above it in key order.
    TKeyBuffer top{};
    top[0] = FIELD_HAS_VALUE;
    // In an ascending index the greatest four value bytes are all 0xFF. A descending index is
    // checked with the opposite bytes, so its last key in order has 0x00 there.
    std::memset(top.data() + 1, descending ? 0x00 : 0xFF, 4);
    TKeyBuffer step{};
    // The length of 5 covers the leading byte and the four value bytes of Qty, and leaves the
    // record number at the end of the key out of the step.
    EXPECT_FALSE(cursor.StepKeyAbove(step.data(), top.data(), 5, dtInteger));
    EXPECT_TRUE(cursor.StepKeyBelow(step.data(), top.data(), 5, dtInteger));
    EXPECT_LT(CompareKeys(cursor, step.data(), top.data(), 5), 0);
    TKeyBuffer bottom{};
    bottom[0] = FIELD_HAS_VALUE;
    std::memset(bottom.data() + 1, descending ? 0xFF : 0x00, 4);
    EXPECT_FALSE(cursor.StepKeyBelow(step.data(), bottom.data(), 5, dtInteger));
    EXPECT_TRUE(cursor.StepKeyAbove(step.data(), bottom.data(), 5, dtInteger));
    EXPECT_GT(CompareKeys(cursor, step.data(), bottom.data(), 5), 0);
    // Every key lies between the lowest and the highest key; a reversed range counts none.
    EXPECT_LE(CompareKeys(cursor, lowest.data(), top.data(), cursor.KeySize()), 0);
    EXPECT_GE(CompareKeys(cursor, highest.data(), bottom.data(), cursor.KeySize()), 0);
    // The full span takes in the records without a Qty as well. Of the five records one was
    // deleted, so the count is 4.
    EXPECT_EQ(cursor.CountKeysInRange(lowest.data(), highest.data()), cursor.RecordCount());
    EXPECT_EQ(cursor.CountKeysInRange(highest.data(), lowest.data()), 0);
    // Qty > the largest value and Qty < the smallest select nothing, in either direction.
    TKeyBuffer largest{};
    // Unlike the keys above, these hold the same bytes in both directions: the constant goes in as
    // an ascending value, and the direction is left to BuildKeyRange.
    largest[0] = FIELD_HAS_VALUE;
    std::memset(largest.data() + 1, 0xFF, 4);
    TKeyBuffer smallest{};
    smallest[0] = FIELD_HAS_VALUE;
    TKeyBuffer end{};
    // The constant goes in through the begin key, which the call may overwrite, so it is set again
    // before each call.
    TKeyBuffer begin = largest;
    EXPECT_FALSE(
        cursor.BuildKeyRange(eoGT, dtInteger, false, false, end.data(), begin.data(), 0, 4));
    begin = smallest;
    EXPECT_FALSE(
        cursor.BuildKeyRange(eoLT, dtInteger, false, false, end.data(), begin.data(), 0, 4));
    begin = smallest;
    // The counterpart of the two refusals: above the smallest value there is room, so the same
    // arguments with the other operator must yield a range.
    EXPECT_TRUE(
        cursor.BuildKeyRange(eoGT, dtInteger, false, false, end.data(), begin.data(), 0, 4));
  }
}

TEST_F(FilterKeyRangeTest, RangesUnderFiltersStartWhereverTheirBeginKeyFalls) {
  // A begin key above every key of one leaf and below the first of the next must still find
  // that next leaf's keys; begin values between the stored ones meet such places.
  std::mt19937 random(11);
  TDataCursor& cursor = MakeProbe(TIndexShape{}, 400, random);
  // A second cursor on the same table works out the expected counts, so its filters don't disturb
  // the range and filter under test.
  TDataCursor& reader = NewCursor();
  reader.SetTableName(cursor.TableName());
  reader.OpenCursor(false);
  cursor.SetIndexPos(1);
  int32_t handle = 0;
  // Ids start at 1, so this filter passes every record. It makes the cursor count the range under
  // an active filter while the expected number stays that of the range alone.
  cursor.AddFilter(nullptr, "Id > 0", nullptr, true, nullptr, false, true, false, false, handle);
  cursor.ActivateFilter(handle);
  // The values -5, 4, 6 and 8 are not stored by Append and fall between those that are, for
  // instance 4 between 3 and 5. The others are stored, so the range also starts right on a key.
  for (const int32_t begin : {-5, 0, 1, 2, 4, 6, 8}) {
    SCOPED_TRACE(begin);
    TKeyBuffer low{};
    low[0] = FIELD_HAS_VALUE;
    IntegerToSortKey(begin, low.data() + 1);
    TKeyBuffer high{};
    high[0] = FIELD_HAS_VALUE;
    IntegerToSortKey(INT32_MAX, high.data() + 1);
    // The upper key holds the greatest integer, so the range is open upwards in effect and matches
    // the reader's Qty >= begin.
    cursor.SetRange(true, low.data(), 1, high.data(), 1);
    int32_t expected = 0;
    const std::string text = "Qty >= " + std::to_string(begin);
    // The handle variable is reused for the reader's filter. The filter on the first cursor stays
    // active without it, and the reader's is dropped in each pass so that the next count sees one
    // condition.
    reader.AddFilter(nullptr, text.c_str(), nullptr, true, nullptr, false, true, false, false,
                     handle);
    reader.ActivateFilter(handle);
    expected = reader.RecordCount();
    reader.DropFilter(handle);
    EXPECT_EQ(cursor.RecordCount(), expected);
  }
}

TEST_F(FilterKeyRangeTest, FullTextKeyBytesHaveTheirOwnTypes) {
  std::mt19937 random(3);
  TDataCursor& cursor = MakeProbe(TIndexShape{}, 1, random);
  // MakeProbe defines no full-text index, so this checks the fixed layout of such keys and not the
  // keys of a table.
  cursor.SelectIndexPos(TEXT_INDEX_POS);
  struct TCase {
    int32_t Position;
    uint8_t Type;
  };
  // The positions are the edges of the three parts: bytes 0 to 2, 3 to 63 and 64 to 67. A boundary
  // off by one would change the type at one of them.
  for (const TCase& c : {TCase{0, dtWord}, TCase{2, dtWord}, TCase{3, dtString},
                         TCase{63, dtString}, TCase{64, dtInteger}, TCase{67, dtInteger}}) {
    EXPECT_EQ(cursor.KeyByteDataType(c.Position), c.Type) << c.Position;
    EXPECT_FALSE(cursor.KeyByteDescending(c.Position));
  }
}

}  // namespace
}  // namespace zeltim::test
