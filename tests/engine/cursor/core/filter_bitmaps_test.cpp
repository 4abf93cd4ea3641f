// Filters evaluated into bitmaps, node by node from index keys where graded and by record
// scans elsewhere, against a model that evaluates each expression record by record: random
// tables (NULLs, deleted records, several field types, ascending, descending and
// case-insensitive indexes, byte order and the Turkish locale) and random expressions, under
// a range and behind a narrowing filter, kept true record by record after this cursor's
// changes and refreshed after another cursor's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "platform/win/locale_case.h"
#include "platform/win/locale_compare.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {
namespace {

constexpr int32_t BITS_TURKISH = 0x041F;

// The values are the field numbers handed to PutField and GetField, counted from 1 in the order in
// which BitsFields lists the fields. A field added or moved in one of the two must move in the
// other.
enum TBitsField : uint16_t { bfId = 1, bfQty, bfCode, bfAmount, bfNote, bfFlag };
// These name kinds of index, not slots. MakeTable numbers the slots by the position in its list,
// so biCode lands in slot 4 when all four kinds are asked for but in slot 2 for {biQty, biCode}.
enum TBitsIndex : uint8_t { biQty = 1, biCodeNoCase, biAmountDown, biCode };

std::vector<TFieldDefinition> BitsFields() {
  std::vector<TFieldDefinition> fields = {
      SampleField("Id", dtInteger),         SampleField("Qty", dtInteger),
      SampleField("Code", dtString, 0, 6),  SampleField("Amount", dtFloat),
      SampleField("Note", dtString, 0, 10), SampleField("Flag", dtBoolean)};
  return LaidOut(std::move(fields));
}

// One record of the model. An empty optional stands for NULL. Number is 0 until Append fills in
// the record number the table gave, and Modify, Delete and the bitmap comparison rely on it, while
// Id identifies the row in walks and stays the same through changes.
struct TBitsRow {
  int32_t Number = 0;
  int32_t Id = 0;
  std::optional<int32_t> Qty;
  std::optional<std::string> Code;
  std::optional<double> Amount;
  std::optional<std::string> Note;
  std::optional<bool> Flag;
};

using TRowTest = std::function<bool(const TBitsRow&)>;

// A filter text with its meaning, evaluated on a model row.
struct TModelExpression {
  std::string Text;
  TRowTest Passes;
};

// Rows and filter literals draw from the same short lists, so that equal values and range borders
// are hit often. RandomRow repeats the lengths of these arrays as plain numbers, which must follow
// when an entry is added.
const int32_t QTY_VALUES[] = {-5, 0, 1, 2, 3, 7, 100};
// Upper and lower case, shared prefixes and bytes above 0x7F are mixed so that locale and case
// rules decide results. The last-but-three text is written in two pieces because a hex escape
// takes in every hex digit after it, and the letter a would otherwise become part of the number.
const char* const CODE_VALUES[] = {"A",
                                   "AB",
                                   "ab",
                                   "abc",
                                   "I",
                                   "i",
                                   "\xDD",
                                   "\xFD",
                                   "Is",
                                   "is",
                                   "B",
                                   "\xC7",
                                   "\xE7"
                                   "a",
                                   "Zz",
                                   "AC",
                                   "ABD"};
// Each value has its text at the same position of AMOUNT_LITERALS, and both are picked with one
// index. All five are exact in binary floating point, so a filter's equality test is not disturbed
// by rounding.
const double AMOUNT_VALUES[] = {-1.5, 0.0, 2.25, 3.0, 1e10};
const char* const AMOUNT_LITERALS[] = {"-1.5", "0.0", "2.25", "3.0", "10000000000.0"};
// None of these texts contains the piece "x", so a LIKE on it passes nothing and a NOT LIKE
// everything, while "bet" occurs both at the start of "beta" and at the end of "alphabet".
const char* const NOTE_VALUES[] = {"alpha", "beta", "gamma", "alphabet", "delta", "omega"};
const char* const NOTE_PIECES[] = {"al", "ta", "ph", "mm", "x", "bet"};

// The value rules of comparisons: texts order with NULL read as the empty text; otherwise a
// NULL makes = true only against another NULL, <> the reverse, and every ordering false.
bool Satisfies(const std::string& Op, int Order) {
  if (Op == "=") return Order == 0;
  if (Op == "<>") return Order != 0;
  if (Op == "<") return Order < 0;
  if (Op == ">") return Order > 0;
  if (Op == "<=") return Order <= 0;
  // Whatever is none of the five operators above is taken as >=, so a new operator in Op() needs
  // its own line here.
  return Order >= 0;
}

// Meant for the case that at least one side is NULL. With both NULL, = gives true and <> false;
// with one NULL, = compares true with false and gives false, while <> compares false with false
// and gives true.
bool NullRule(const std::string& Op, bool LeftNull, bool RightNull) {
  if (Op != "=" && Op != "<>") return false;
  return (Op == "=") == (LeftNull && RightNull);
}

template <typename T>
bool CompareNumbers(const std::string& Op, const std::optional<T>& Left,
                    const std::optional<T>& Right) {
  if (!Left || !Right) return NullRule(Op, !Left, !Right);
  return Satisfies(Op, *Left < *Right ? -1 : (*Right < *Left ? 1 : 0));
}

// Whole-text comparisons pass a Length of 0, and the prefix test passes the length of its prefix.
// The texts go over as C strings, so they must not hold a zero byte.
int TextOrder(int32_t Locale, const std::string& Left, const std::string& Right, size_t Length) {
  return zplat::CompareLocaleText(Locale, Left.c_str(), Right.c_str(), Length, false);
}

// Right is a text literal (never NULL) or the NULL literal, which has no type.
bool CompareTexts(int32_t Locale, const std::string& Op, const std::optional<std::string>& Left,
                  const std::optional<std::string>& Right, bool RightIsText) {
  // An ordering against a text literal reads NULL as the empty text, so a NULL Code is < 'A'.
  // Against the NULL literal the same ordering falls to NullRule and is false, and so does = or <>
  // with a NULL on either side.
  const bool ordering = Op != "=" && Op != "<>";
  if ((!Left || !Right) && !(ordering && RightIsText)) return NullRule(Op, !Left, !Right);
  return Satisfies(Op, TextOrder(Locale, Left.value_or(""), Right.value_or(""), 0));
}

std::optional<std::string> Upper(int32_t Locale, const std::optional<std::string>& Text) {
  if (!Text) return Text;
  // The conversion works in place, so it is given a copy and the model row keeps its own spelling.
  // NULL was returned before this and stays NULL.
  std::string upper = *Text;
  zplat::UpperLocaleText(Locale, upper.data());
  return upper;
}

// Quotes inside the text are not doubled, which holds as long as no value in the lists above
// contains an apostrophe.
std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

// Builds a filter text and its meaning from the same random draws, so that both describe one
// expression. The generator is the caller's and is used by reference: every draw here also shifts
// the rows and changes that the test draws afterwards.
class TExpressionMaker {
 public:
  TExpressionMaker(std::mt19937& Random, int32_t Locale) : FRandom(Random), FLocale(Locale) {}

  TModelExpression Make(int32_t Depth) {
    // Kinds 0 to 10 are atoms, 11 is NOT, 12 AND and 13 OR. At depth 0 only the first eleven can
    // come up, which ends the recursion; a depth of 2 thus gives at most four atoms.
    const int32_t kind = Pick(Depth > 0 ? 14 : 11);
    if (kind < 11) return Atom(kind);
    const TModelExpression left = Make(Depth - 1);
    if (kind == 11) {
      // The closure takes a copy of the inner test, because left is gone once this call returns
      // while the test is run long afterwards.
      return {"NOT (" + left.Text + ")", [l = left.Passes](const TBitsRow& R) { return !l(R); }};
    }
    // The operands are drawn in separate statements, since C++ does not fix the order in which
    // arguments of one call are evaluated, and the sequence of draws for a seed would then depend
    // on the compiler.
    const TModelExpression right = Make(Depth - 1);
    if (kind == 12) {
      return {"(" + left.Text + ") AND (" + right.Text + ")",
              [l = left.Passes, r = right.Passes](const TBitsRow& R) { return l(R) && r(R); }};
    }
    return {"(" + left.Text + ") OR (" + right.Text + ")",
            [l = left.Passes, r = right.Passes](const TBitsRow& R) { return l(R) || r(R); }};
  }

 private:
  int32_t Pick(int32_t Count) {
    // The standard fixes the numbers the engine yields for a seed but not how the distribution
    // maps them, so another standard library may produce other expressions from the same seed.
    return std::uniform_int_distribution<int32_t>(0, Count - 1)(FRandom);
  }
  template <typename T, size_t N>
  const T& Of(const T (&Values)[N]) {
    return Values[Pick(static_cast<int32_t>(N))];
  }
  std::string Op() {
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    return Of(ops);
  }
  // A Qty literal, now and then NULL.
  std::optional<int32_t> QtyLiteral() {
    if (Pick(8) == 0) return std::nullopt;
    // One literal in four is raised by one, which mixes values that rows hold with values between
    // them: 0 becomes 1, which occurs, while 7 becomes 8, which no row has.
    return Of(QTY_VALUES) + (Pick(4) == 0 ? 1 : 0);
  }
  static std::string QtyText(const std::optional<int32_t>& Value) {
    return Value ? std::to_string(*Value) : "NULL";
  }

  TModelExpression Atom(int32_t Kind) {
    const int32_t locale = FLocale;
    switch (Kind) {
      case 0: {
        const std::string op = Op();
        const std::optional<int32_t> value = QtyLiteral();
        return {"Qty " + op + " " + QtyText(value),
                [op, value](const TBitsRow& R) { return CompareNumbers(op, R.Qty, value); }};
      }
      case 1: {
        const std::string op = Op();
        const int32_t at = Pick(5);
        // Declared as an optional although it is never empty, because CompareNumbers deduces its
        // type from both operands and a plain double would not match the optional in the row.
        const std::optional<double> value = AMOUNT_VALUES[at];
        return {"Amount " + op + " " + AMOUNT_LITERALS[at],
                [op, value](const TBitsRow& R) { return CompareNumbers(op, R.Amount, value); }};
      }
      case 2: {
        const std::string op = Op();
        // One time in ten the right side is the NULL literal. It has no type, so RightIsText is
        // false and even an ordering follows the NULL rule instead of reading NULL as an empty
        // text.
        if (Pick(10) == 0) {
          return {"Code " + op + " NULL", [op, locale](const TBitsRow& R) {
                    return CompareTexts(locale, op, R.Code, std::nullopt, false);
                  }};
        }
        const std::string value = Of(CODE_VALUES);
        return {"Code " + op + " " + Quoted(value), [op, value, locale](const TBitsRow& R) {
                  return CompareTexts(locale, op, R.Code, value, true);
                }};
      }
      case 3: {
        const std::string op = Op();
        const std::string value = Of(CODE_VALUES);
        return {"UPPER(Code) " + op + " UPPER(" + Quoted(value) + ")",
                [op, value, locale](const TBitsRow& R) {
                  return CompareTexts(locale, op, Upper(locale, R.Code), Upper(locale, value),
                                      true);
                }};
      }
      case 4: {
        // A prefix: "Code = 'A*'" compares the leading characters only.
        const bool equal = Pick(2) == 0;
        std::string prefix = Of(CODE_VALUES);
        // A code of one character is kept whole, since an empty prefix would leave only the star.
        // "ABD" becomes 'AB*', which "AB" and "ABD" match, and "A" becomes 'A*'.
        if (prefix.size() > 1) prefix.pop_back();
        return {std::string("Code ") + (equal ? "= " : "<> ") + Quoted(prefix + "*"),
                [equal, prefix, locale](const TBitsRow& R) {
                  // A NULL Code has no leading characters to compare: it fails the = form and
                  // passes the <> form.
                  if (!R.Code) return !equal;
                  return (TextOrder(locale, *R.Code, prefix, prefix.size()) == 0) == equal;
                }};
      }
      case 5: {
        const bool like = Pick(2) == 0;
        const std::string piece = Of(NOTE_PIECES);
        return {std::string("Note ") + (like ? "LIKE " : "NOT LIKE ") + Quoted("%" + piece + "%"),
                [like, piece](const TBitsRow& R) {
                  // The piece is searched for byte by byte, with case counting. A NULL note counts
                  // as not containing it and so passes NOT LIKE.
                  const bool found = R.Note && R.Note->find(piece) != std::string::npos;
                  return found == like;
                }};
      }
      case 6: {
        const bool in = Pick(2) == 0;
        const std::optional<int32_t> a = QtyLiteral();
        const std::optional<int32_t> b = QtyLiteral();
        return {
            "Qty " + std::string(in ? "IN (" : "NOT IN (") + QtyText(a) + ", " + QtyText(b) + ")",
            [in, a, b](const TBitsRow& R) {
              // Membership follows the = rule of the engine's comparisons, so a NULL in the list
              // matches a NULL Qty. NOT IN is its exact opposite: NOT IN (NULL, 3) passes a Qty of
              // 5, where standard SQL would give unknown.
              const bool member = CompareNumbers("=", R.Qty, a) || CompareNumbers("=", R.Qty, b);
              return member == in;
            }};
      }
      case 7: {
        const bool in = Pick(2) == 0;
        const std::string a = Of(CODE_VALUES);
        const std::string b = Of(CODE_VALUES);
        return {
            "Code " + std::string(in ? "IN (" : "NOT IN (") + Quoted(a) + ", " + Quoted(b) + ")",
            [in, a, b, locale](const TBitsRow& R) {
              const bool member = CompareTexts(locale, "=", R.Code, a, true) ||
                                  CompareTexts(locale, "=", R.Code, b, true);
              return member == in;
            }};
      }
      case 8: {
        const bool between = Pick(2) == 0;
        // The borders are drawn independently and may be crossed: BETWEEN 7 AND 1 then holds no
        // record and NOT BETWEEN all of them. A NULL Qty fails both orderings, so it is outside
        // and passes NOT BETWEEN.
        const std::optional<int32_t> low = Of(QTY_VALUES);
        const std::optional<int32_t> high = Of(QTY_VALUES);
        return {"Qty " + std::string(between ? "BETWEEN " : "NOT BETWEEN ") + QtyText(low) +
                    " AND " + QtyText(high),
                [between, low, high](const TBitsRow& R) {
                  const bool inside =
                      CompareNumbers(">=", R.Qty, low) && CompareNumbers("<=", R.Qty, high);
                  return inside == between;
                }};
      }
      case 9: {
        const bool value = Pick(2) == 0;
        // A NULL flag passes neither form, so Flag = FALSE is not the same as NOT (Flag = TRUE),
        // which lets NULL through.
        return {std::string("Flag = ") + (value ? "TRUE" : "FALSE"),
                [value](const TBitsRow& R) { return R.Flag && *R.Flag == value; }};
      }
      default: {
        // Sub-trees without fields: one answer for every record.
        static const char* const texts[] = {"1 = 1", "1 = 0", "2 > 1", "NULL = NULL"};
        static const bool answers[] = {true, false, true, true};
        // The index picks the text and its answer together, so the two arrays must keep the same
        // order and length. The last pair states the NULL rule: two NULLs are equal.
        const int32_t at = Pick(4);
        const bool answer = answers[at];
        return {texts[at], [answer](const TBitsRow&) { return answer; }};
      }
    }
  }

  std::mt19937& FRandom;
  int32_t FLocale;
};

class FilterBitmapTest : public CursorTest {
 protected:
  void TearDown() override {
    // The tests change these two settings on the engine itself, which outlives the fixture. They
    // are set here, which also runs after a failed assertion, so that no test inherits the
    // threshold or pause count of the one before.
    GetDataEngine()->SetFilterIndexThreshhold(1);
    GetDataEngine()->SetMaxReadLockCount(100);
    CursorTest::TearDown();
  }

  // A table of the fields above with the indexes Kinds names in slots 1, 2, ..., then ById
  // (for the order the tests walk); answers its name.
  std::string MakeTable(int32_t Locale, const std::vector<uint8_t>& Kinds) {
    const std::vector<TFieldDefinition> fields = BitsFields();
    // Owns the definitions while the slots hold bare pointers to them. Each lives in its own
    // allocation, so the pointers stay valid as the vector grows, and the vector must last until
    // CreateDataTable has returned.
    std::vector<std::unique_ptr<TIndexDefinition>> definitions;
    TIndexDefinitionSlots indexes{};
    uint8_t slot = 0;
    const auto add = [&](const char* Name, uint16_t Field, bool Descending, bool CaseInsensitive,
                         bool Unique) {
      auto index = std::make_unique<TIndexDefinition>(
          OneFieldIndex(Name, Field,
                        static_cast<uint16_t>(1 + FieldKeySize(fields[Field - 1]) +
                                              (Unique ? 0 : KEY_RECORD_ID_SIZE)),
                        Unique, Descending));
      index->KeyCaseInsensitive = CaseInsensitive;
      // The slot is raised before it is used, so the first index goes into slot 1 and slot 0 stays
      // null.
      indexes[++slot] = index.get();
      definitions.push_back(std::move(index));
    };
    for (uint8_t kind : Kinds) {
      switch (kind) {
        case biQty:
          add("ByQty", bfQty, false, false, false);
          break;
        case biCodeNoCase:
          add("ByCodeNoCase", bfCode, false, true, false);
          break;
        case biAmountDown:
          add("ByAmountDown", bfAmount, true, false, false);
          break;
        case biCode:
          add("ByCode", bfCode, false, false, false);
          break;
        default:
          break;
      }
    }
    add("ById", bfId, false, false, true);
    // ById comes last, so its slot depends on the list: 5 after four kinds, 1 after none. The
    // member describes the table made last, and a test with several tables must select the index
    // before it makes the next one.
    FIdSlot = slot;
    const std::string name = "bits" + std::to_string(++FTables);
    TDataTable* table = Directory()->CreateDataTable(
        name, Locale, 1, 0, false, "", "Bits", 1024, 512, 0, fields,
        static_cast<int32_t>(definitions.size()), indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
    return name;
  }

  TDataCursor& Open(const std::string& Name) {
    TDataCursor& cursor = NewCursor();
    // NewCursor has already set the name of the sample table, so the name is replaced before the
    // cursor is opened. The fixture owns the cursor, and the reference stays good while further
    // cursors are added because each one is allocated on its own.
    cursor.SetTableName(Name);
    cursor.OpenCursor(false);
    return cursor;
  }

  TBitsRow RandomRow(int32_t Id, std::mt19937& Random) {
    const auto pick = [&Random](int32_t Count) {
      return std::uniform_int_distribution<int32_t>(0, Count - 1)(Random);
    };
    const auto null = [&] { return pick(6) == 0; };
    TBitsRow row;
    row.Id = Id;
    // Each field other than Id is NULL one time in six. The numbers given to pick are the lengths
    // of the value arrays, so a longer array would have its new entries left out until the number
    // is raised too.
    if (!null()) row.Qty = QTY_VALUES[pick(7)];
    if (!null()) row.Code = CODE_VALUES[pick(16)];
    if (!null()) row.Amount = AMOUNT_VALUES[pick(5)];
    if (!null()) row.Note = NOTE_VALUES[pick(6)];
    if (!null()) row.Flag = pick(2) == 0;
    return row;
  }

  static void FillBuffer(TDataCursor& Cursor, const TBitsRow& Row, std::vector<uint8_t>& Buffer) {
    const auto put = [&](uint16_t Field, const void* Value) {
      // A null Value stores NULL. FillBuffer puts all six fields every time, so a changed record
      // keeps nothing of its old values, not even a NULL that has since got a value.
      Cursor.PutField(Field, Buffer.data(), Value, false, false);
    };
    put(bfId, &Row.Id);
    put(bfQty, Row.Qty ? &*Row.Qty : nullptr);
    put(bfCode, Row.Code ? Row.Code->c_str() : nullptr);
    put(bfAmount, Row.Amount ? &*Row.Amount : nullptr);
    put(bfNote, Row.Note ? Row.Note->c_str() : nullptr);
    // The flag is handed over as a 16-bit number, not as a C++ bool, whose size would not fit what
    // is read from the pointer.
    const uint16_t flag = Row.Flag && *Row.Flag ? 1 : 0;
    put(bfFlag, Row.Flag ? &flag : nullptr);
  }

  static int32_t Append(TDataCursor& Cursor, TBitsRow& Row, bool Refresh) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.InitRecord(buffer.data());
    FillBuffer(Cursor, Row, buffer);
    Cursor.AppendRecord(buffer.data(), Refresh, true, false, false, false);
    // The number is read from the buffer only after the append, which is when the record has got
    // it. Row is taken by reference so that the caller's model learns the number for later changes
    // and comparisons.
    Row.Number = TDataCursor::GetRecordNo(buffer.data());
    return Row.Number;
  }

  static void Modify(TDataCursor& Cursor, const TBitsRow& Row) {
    Cursor.SetCurrentRecord(Row.Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    // Reading the stored record first gives the buffer its number and header, which FillBuffer
    // leaves alone. A failed ASSERT leaves only this function, so callers look at HasFatalFailure
    // before they go on.
    ASSERT_EQ(Cursor.GetCurrentRecord(buffer.data(), true), 0);
    FillBuffer(Cursor, Row, buffer);
    Cursor.ModifyRecord(buffer.data(), true, true, false);
  }

  static void Delete(TDataCursor& Cursor, int32_t Number) {
    Cursor.SetCurrentRecord(Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    ASSERT_EQ(Cursor.GetCurrentRecord(buffer.data(), false), 0);
    Cursor.DeleteRecord(buffer.data(), true);
  }

  // Only adds the filter and answers its handle; the records are narrowed once the caller
  // activates it. UseExisting makes it work on what the filters already active let through.
  static int32_t AddText(TDataCursor& Cursor, const std::string& Text, bool UseExisting,
                         bool Costs) {
    int32_t handle = 0;
    Cursor.AddFilter(nullptr, Text.c_str(), nullptr, true, nullptr, UseExisting, Costs, false,
                     false, handle);
    return handle;
  }

  // Collects the Ids in the order the cursor shows them, with its index, range and filters in
  // force, until the cursor answers something other than 0. It moves the cursor, which is left at
  // the end it ran to.
  static std::vector<int32_t> Walk(TDataCursor& Cursor, bool Forward) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    std::vector<int32_t> ids;
    const auto id = [&] {
      int32_t value = 0;
      bool blank = true;
      Cursor.GetField(bfId, buffer.data(), &value, blank);
      return value;
    };
    if (Forward) {
      Cursor.SetToBegin();
      while (Cursor.GetNextRecord(buffer.data()) == 0) ids.push_back(id());
    } else {
      Cursor.SetToEnd();
      while (Cursor.GetPriorRecord(buffer.data()) == 0) ids.push_back(id());
    }
    return ids;
  }

  uint8_t FIdSlot = 0;
  int32_t FTables = 0;
};

// Ids in ascending order of the rows passing Test, and their record numbers.
struct TExpected {
  std::vector<int32_t> Ids;
  std::vector<int32_t> Numbers;
};

TExpected Expect(const std::vector<TBitsRow>& Rows, const TRowTest& Test) {
  std::vector<const TBitsRow*> passing;
  for (const TBitsRow& row : Rows) {
    if (Test(row)) passing.push_back(&row);
  }
  std::sort(passing.begin(), passing.end(),
            [](const TBitsRow* A, const TBitsRow* B) { return A->Id < B->Id; });
  TExpected expected;
  for (const TBitsRow* row : passing) {
    expected.Ids.push_back(row->Id);
    expected.Numbers.push_back(row->Number);
  }
  // The numbers are sorted apart from the Ids, because a bitmap yields record numbers in ascending
  // order while a walk follows Id. The same position in the two lists therefore need not mean the
  // same row.
  std::sort(expected.Numbers.begin(), expected.Numbers.end());
  return expected;
}

std::vector<int32_t> SetBits(const TDataBitmap& Bitmap) {
  std::vector<int32_t> bits;
  // Each call moves n on to the next set bit after it and answers false when there is none.
  // Starting from 0 misses nothing, as record numbers begin at 1.
  for (int32_t n = 0; Bitmap.NextBitSet(n);) bits.push_back(n);
  return bits;
}

// One generator drives rows, expressions and changes, so any draw added or removed alters
// everything after it. For each of the four table shapes fourteen filters are compared with the
// model three times: when activated, after this cursor's changes and after the other cursor's.
TEST_F(FilterBitmapTest, RandomFiltersOnRandomTablesEqualARecordByRecordModel) {
  std::mt19937 random(20261213);
  struct TShape {
    int32_t Locale;
    std::vector<uint8_t> Slots;
  };
  const TShape shapes[] = {
      {0, {biQty, biCodeNoCase, biAmountDown, biCode}},
      {BITS_TURKISH, {biQty, biCodeNoCase, biAmountDown, biCode}},
      {0, {}},
      {BITS_TURKISH, {biCodeNoCase}},
  };
  int32_t evaluated = 0;
  for (const TShape& shape : shapes) {
    SCOPED_TRACE("locale " + std::to_string(shape.Locale) + ", " +
                 std::to_string(shape.Slots.size()) + " indexes");
    const std::string name = MakeTable(shape.Locale, shape.Slots);
    TDataCursor& cursor = Open(name);
    TDataCursor& other = Open(name);
    std::vector<TBitsRow> rows;
    int32_t nextId = 1;
    for (; nextId <= 1200; ++nextId) {
      rows.push_back(RandomRow(nextId, random));
      Append(cursor, rows.back(), true);
    }
    // Every seventh record deleted again, so that the numbers have holes.
    for (size_t i = 3; i < rows.size(); i += 7) Delete(cursor, rows[i].Number);
    // Takes the same positions 3, 10, 17 and so on out of the model, 171 of the 1,200 rows. It
    // runs from the back, since erasing from the front would shift the positions still to come.
    for (size_t i = rows.size(); i-- > 3;) {
      if ((i - 3) % 7 == 0) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The range set further down and the order the walks expect both go by Id, so this index must
    // be the active one before the rounds begin.
    cursor.SetIndexPos(FIdSlot);
    TExpressionMaker maker(random, shape.Locale);

    for (int32_t round = 0; round < 14; ++round) {
      const TModelExpression expression = maker.Make(2);
      const bool costs = round % 2 == 0;
      // Settings: 0 alone, 1 under a range of ids, 2 behind a filter it narrows; with the
      // filter-key list always (threshold 100) or never (0).
      const int32_t setting = round % 3;
      // The threshold changes after every three rounds, so rounds 0 to 5 go through each setting
      // with each threshold once: round 1 is a range with 100, round 4 a range with 0. After that
      // the pattern repeats.
      const uint8_t threshold = (round / 3) % 2 == 0 ? 100 : 0;
      SCOPED_TRACE("round " + std::to_string(round) + ": " + expression.Text);
      GetDataEngine()->SetFilterIndexThreshhold(threshold);
      // The borders close in by round, from 100 and 900 to 269 and 809, and never cross. Rows
      // appended later have Ids above 1200, so under a range they must stay hidden, whereas the
      // filter of setting 2 lets them reach the expression.
      const int32_t lowId = 100 + 13 * round;
      const int32_t highId = 900 - 7 * round;
      TRowTest test = expression.Passes;
      int32_t ahead = 0;
      if (setting == 1) {
        std::vector<uint8_t> from(cursor.RecordSize());
        std::vector<uint8_t> to(cursor.RecordSize());
        cursor.InitRecord(from.data());
        cursor.InitRecord(to.data());
        cursor.PutField(bfId, from.data(), &lowId, false, false);
        cursor.PutField(bfId, to.data(), &highId, false, false);
        cursor.SetRange(false, from.data(), 1, to.data(), 1);
        test = [t = expression.Passes, lowId, highId](const TBitsRow& R) {
          return R.Id >= lowId && R.Id <= highId && t(R);
        };
      } else if (setting == 2) {
        ahead = AddText(cursor, "Id >= " + std::to_string(lowId), false, costs);
        // The first filter is activated before the second is added with UseExisting, because the
        // second one narrows the records this one has passed. The model joins the two conditions
        // with AND.
        cursor.ActivateFilter(ahead);
        test = [t = expression.Passes, lowId](const TBitsRow& R) { return R.Id >= lowId && t(R); };
      }
      const int32_t handle = AddText(cursor, expression.Text, setting == 2, costs);
      cursor.ActivateFilter(handle);

      // The key list, once built, follows every change; a refresh builds it afresh.
      const auto check = [&](const char* Stage, bool KeyListWhole) {
        SCOPED_TRACE(Stage);
        const TExpected expected = Expect(rows, test);
        // The walk first: it is what finds another cursor's changes and refreshes.
        ASSERT_EQ(Walk(cursor, true), expected.Ids);
        ASSERT_EQ(SetBits(cursor.FFilterBitmap), expected.Numbers);
        ASSERT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.Ids.size()));
        std::vector<int32_t> backwards = expected.Ids;
        std::reverse(backwards.begin(), backwards.end());
        ASSERT_EQ(Walk(cursor, false), backwards);
        // Under a range, or with a threshold of 0, there must be no key list. Otherwise a fresh
        // evaluation must list every passing record, while after this cursor's own changes the
        // list may have been given up, but if it is there it must be complete.
        if (setting == 1 || threshold == 0) {
          ASSERT_TRUE(cursor.FFilterKeys.empty());
        } else if (KeyListWhole || !cursor.FFilterKeys.empty()) {
          ASSERT_EQ(cursor.FFilterKeys.size(), expected.Ids.size());
        }
      };
      check("evaluated", true);
      if (HasFatalFailure()) return;

      // This cursor's own changes: the bits and keys of the one record are corrected.
      for (int32_t change = 0; change < 6; ++change) {
        const int32_t kind = change % 3;
        if (kind == 0) {
          rows.push_back(RandomRow(nextId++, random));
          Append(cursor, rows.back(), true);
        } else if (kind == 1) {
          TBitsRow& row = rows[random() % rows.size()];
          const TBitsRow fresh = RandomRow(row.Id, random);
          // The fields are copied one by one because fresh has no record number: assigning the
          // whole row would set Number to 0, and Modify could no longer find the record.
          row.Qty = fresh.Qty;
          row.Code = fresh.Code;
          row.Amount = fresh.Amount;
          row.Note = fresh.Note;
          row.Flag = fresh.Flag;
          Modify(cursor, row);
        } else {
          const size_t at = random() % rows.size();
          // The record is deleted while the model row still holds its number, and the row is
          // erased after that.
          Delete(cursor, rows[at].Number);
          rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (HasFatalFailure()) return;
      }
      check("after this cursor's changes", false);
      if (HasFatalFailure()) return;

      // Another cursor's changes reach this one through the refresh that finds them.
      rows.push_back(RandomRow(nextId++, random));
      Append(other, rows.back(), true);
      {
        // Any row may be picked, also the one appended just now. Both changes are made before the
        // check, so one refresh has to find them together.
        const size_t at = random() % rows.size();
        Delete(other, rows[at].Number);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
      }
      if (HasFatalFailure()) return;
      check("after another cursor's changes", true);
      if (HasFatalFailure()) return;

      // Setting 2 leaves two active filters and setting 1 a range. All of it must be gone before
      // the next round, whose model knows only its own conditions.
      cursor.DropFilter(0);
      if (setting == 1) cursor.ResetRange();
      ++evaluated;
    }
  }
  EXPECT_EQ(evaluated, 4 * 14);
}

// A record test of the caller over a field of the record it is handed: which records it
// was asked about, and the answer.
struct TBitsCallback {
  std::function<bool(TDataCursor&, const uint8_t*, uint16_t)> Passes;
  // Record numbers in the order of the calls, repeats included, so that a test can check both
  // which records were asked about and how often. The filter is given the address of this object,
  // which must outlive its use.
  std::vector<int32_t> Asked;
};

bool BitsCallback(void* ClientData, TDataCursor* Cursor, uint16_t RecordSize,
                  const uint8_t* RecordBuffer, int32_t RecordNum) {
  auto* test = static_cast<TBitsCallback*>(ClientData);
  // Noted before the test is run, so a record whose test throws is counted as asked too.
  test->Asked.push_back(RecordNum);
  return test->Passes(*Cursor, RecordBuffer, RecordSize);
}

int32_t AddCallback(TDataCursor& Cursor, TBitsCallback& Test, bool UseExisting) {
  int32_t handle = 0;
  Cursor.AddFilter(&Test, nullptr, nullptr, false, &BitsCallback, UseExisting, true, false, false,
                   handle);
  return handle;
}

int32_t QtyOf(TDataCursor& Cursor, const uint8_t* Buffer) {
  int32_t qty = 0;
  bool blank = true;
  Cursor.GetField(bfQty, Buffer, &qty, blank);
  // A NULL Qty becomes the smallest integer, which passes a test such as < 5 and counts as even.
  // The tests that use this give every record a Qty.
  return blank ? INT32_MIN : qty;
}

// Rows with Id i and Qty i % 10, none NULL.
std::vector<TBitsRow> PlainRows(int32_t Count) {
  std::vector<TBitsRow> rows;
  for (int32_t id = 1; id <= Count; ++id) {
    TBitsRow row;
    row.Id = id;
    // Ten Ids in a row hold each value from 0 to 9 once, which makes counts easy to work out:
    // among 50 rows, 25 have a Qty below 5.
    row.Qty = id % 10;
    row.Code = "A";
    row.Amount = 1.0;
    row.Note = "alpha";
    row.Flag = true;
    rows.push_back(row);
  }
  return rows;
}

std::vector<int32_t> Sorted(std::vector<int32_t> Values) {
  std::sort(Values.begin(), Values.end());
  return Values;
}

TEST_F(FilterBitmapTest, ANarrowingFilterUnderARangeTestsOnlyItsCandidates) {
  TDataCursor& cursor = Open(MakeTable(0, {biQty}));
  std::vector<TBitsRow> rows = PlainRows(300);
  for (TBitsRow& row : rows) Append(cursor, row, true);
  cursor.SetIndexPos(FIdSlot);
  std::vector<uint8_t> from(cursor.RecordSize());
  std::vector<uint8_t> to(cursor.RecordSize());
  cursor.InitRecord(from.data());
  cursor.InitRecord(to.data());
  const int32_t low = 50, high = 120;
  cursor.PutField(bfId, from.data(), &low, false, false);
  cursor.PutField(bfId, to.data(), &high, false, false);
  cursor.SetRange(false, from.data(), 1, to.data(), 1);
  cursor.ActivateFilter(AddText(cursor, "Qty < 5", false, true));
  TBitsCallback even{
      [](TDataCursor& C, const uint8_t* B, uint16_t) { return QtyOf(C, B) % 2 == 0; }, {}};
  // Added with UseExisting after the range and the first filter are in force, so it should be
  // asked only about records that both have let through. That is what the list of asked numbers
  // shows below.
  cursor.ActivateFilter(AddCallback(cursor, even, true));

  // Records are numbered as their ids: the candidates are the range's records passing Qty < 5.
  std::vector<int32_t> candidates;
  std::vector<int32_t> passing;
  for (int32_t id = low; id <= high; ++id) {
    // From 50 to 120 this gives five Ids in each of seven tens and then 120 itself, 36 candidates,
    // of which 22 are even.
    if (id % 10 < 5) candidates.push_back(id);
    if (id % 10 < 5 && id % 2 == 0) passing.push_back(id);
  }
  std::vector<int32_t> asked = Sorted(even.Asked);
  // Removing repeats works because the list is sorted first; the unreduced list is still needed
  // for the count of calls.
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  EXPECT_EQ(asked, candidates);
  // Once each, and the record the cursor settles on once more.
  EXPECT_LE(even.Asked.size(), candidates.size() + 1);
  EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(passing.size()));
  EXPECT_EQ(Walk(cursor, true), passing);
}

TEST_F(FilterBitmapTest, AChangedRecordMovesOnlyItsOwnBitsAndFilterKey) {
  TDataCursor& cursor = Open(MakeTable(0, {}));
  std::vector<TBitsRow> rows = PlainRows(1000);
  for (TBitsRow& row : rows) Append(cursor, row, true);
  cursor.SetIndexPos(FIdSlot);
  // Qty 3 among the first fifty ids: 5 of 1,000 records, few enough for the key list.
  TBitsCallback few{[](TDataCursor& C, const uint8_t* B, uint16_t) {
                      int32_t id = 0;
                      bool blank = true;
                      C.GetField(bfId, B, &id, blank);
                      return QtyOf(C, B) == 3 && id <= 50;
                    },
                    {}};
  cursor.ActivateFilter(AddCallback(cursor, few, false));
  ASSERT_EQ(cursor.RecordCount(), 5);
  ASSERT_EQ(cursor.FFilterKeys.size(), 5u);

  struct TStep {
    const char* Name;
    std::function<void()> Change;
    std::vector<int32_t> Shown;
  };
  const auto modify = [&](int32_t Id, int32_t Qty) {
    // Rows were appended by ascending Id from 1, so Id stands at position Id - 1. The model row is
    // changed and written back whole, which leaves the other fields as they were.
    rows[size_t(Id - 1)].Qty = Qty;
    Modify(cursor, rows[size_t(Id - 1)]);
  };
  TBitsRow late;
  late.Id = 1001;
  late.Qty = 3;
  TBitsRow early;
  // Id 0 is appended last but sorts first, so its key has to go to the front of the list and not
  // to its end. The late row has a matching Qty but an Id above 50, and so fails.
  early.Id = 0;
  early.Qty = 3;
  // The changes run in the loop, not here, and each builds on the one before: Id 13 is back in the
  // list only until its deletion, where rows[12] is that very row. The steps cannot be reordered
  // without new expected lists.
  const TStep steps[] = {
      {"changed to fail", [&] { modify(23, 4); }, {3, 13, 33, 43}},
      {"changed to pass", [&] { modify(24, 3); }, {3, 13, 24, 33, 43}},
      {"deleted", [&] { Delete(cursor, rows[12].Number); }, {3, 24, 33, 43}},
      {"appended, failing", [&] { Append(cursor, late, true); }, {3, 24, 33, 43}},
      {"appended, passing", [&] { Append(cursor, early, true); }, {0, 3, 24, 33, 43}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    // Cleared for each step so that the scan at activation and the walks of earlier steps do not
    // count against the limit checked right after the change.
    few.Asked.clear();
    step.Change();
    if (HasFatalFailure()) return;
    // The changed record is tested, and the records the cursor steps over to settle: never a
    // new scan of the table.
    EXPECT_LE(few.Asked.size(), 4u);
    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(step.Shown.size()));
    EXPECT_EQ(cursor.FFilterKeys.size(), step.Shown.size());
    EXPECT_EQ(Walk(cursor, true), step.Shown);
  }
}

TEST_F(FilterBitmapTest, ACallbackSeesTheComputedFieldsOfTheRecord) {
  TDataCursor& cursor = Open(MakeTable(0, {}));
  std::vector<TBitsRow> rows = PlainRows(40);
  for (TBitsRow& row : rows) Append(cursor, row, true);
  // Total = Qty + 1 after the stored Id and Qty.
  std::vector<TFieldDefinition> mapping = {*cursor.GetFieldDefinitionByPos(bfId),
                                           *cursor.GetFieldDefinitionByPos(bfQty),
                                           SampleField("Total", dtInteger)};
  TExpToken qty, one, total;
  qty.SetTokenType(etFIELD);
  qty.SetFieldNumber(bfQty);
  qty.SetDataType(dtInteger);
  qty.SetDataSize(4);
  one.SetTokenType(etCONST);
  one.SetDataType(dtInteger);
  one.SetDataSize(4);
  const int32_t oneValue = 1;
  std::memcpy(one.Value(), &oneValue, 4);
  total.SetTokenType(etBINARY);
  total.SetTokenOperator(eoADD);
  total.SetDataType(dtInteger);
  total.SetDataSize(4);
  total.SetLeftExpToken(&qty);
  total.SetRightExpToken(&one);
  mapping[2].FieldNum = 1001;
  mapping[2].ExpressionField = true;
  // The definition only points to the token tree, whose three tokens are locals of this test. They
  // must stay in place while the cursor computes Total from them.
  mapping[2].ExpressionTokens = &total;
  cursor.SetFieldMapping(mapping);

  bool sizeSeen = true;
  TBitsCallback big{[&](TDataCursor& C, const uint8_t* B, uint16_t Size) {
                      sizeSeen = sizeSeen && Size == C.RecordSize();
                      int32_t value = 0;
                      bool blank = true;
                      // Position 3 of the mapping is Total, although its FieldNum is 1001. With
                      // the table's own fields, the same number would be Code.
                      C.GetField(3, B, &value, blank);
                      return !blank && value > 5;
                    },
                    {}};
  cursor.ActivateFilter(AddCallback(cursor, big, false));
  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= 40; ++id) {
    // Total is above 5 for a Qty from 5 to 9, which are 20 of the 40 records.
    if (id % 10 + 1 > 5) expected.push_back(id);
  }
  EXPECT_TRUE(sizeSeen);
  EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size()));
  // No index is selected in this test, so the Ids are sorted before they are compared.
  EXPECT_EQ(Sorted(Walk(cursor, true)), expected);
  total.SetLeftExpToken(nullptr);
  total.SetRightExpToken(nullptr);
  cursor.DropFilter(0);
}

TEST_F(FilterBitmapTest, AFailedRefreshShowsNoUntestedRecord) {
  TDataCursor& cursor = Open(MakeTable(0, {}));
  std::vector<TBitsRow> rows = PlainRows(50);
  for (TBitsRow& row : rows) Append(cursor, row, true);
  bool fail = false;
  // The flag is captured by reference, so setting it later makes the filter that is already active
  // throw at its next test.
  TBitsCallback test{[&fail](TDataCursor& C, const uint8_t* B, uint16_t) {
                       if (fail) throw std::runtime_error("record test failed");
                       return QtyOf(C, B) < 5;
                     },
                     {}};
  cursor.ActivateFilter(AddCallback(cursor, test, false));
  ASSERT_EQ(cursor.RecordCount(), 25);
  fail = true;
  EXPECT_THROW(cursor.RefreshRangeAndFilters(), std::runtime_error);
  // After the failure the cursor shows no record at all, neither the 25 found earlier nor records
  // not yet tested. The filter itself remains: once the test works again, a refresh alone brings
  // the 25 back.
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_TRUE(SetBits(cursor.FFilterBitmap).empty());
  EXPECT_TRUE(cursor.FFilterKeys.empty());
  fail = false;
  cursor.RefreshRangeAndFilters();
  EXPECT_EQ(cursor.RecordCount(), 25);
}

TEST_F(FilterBitmapTest, ANodeWhoseIndexWentIsTestedRecordByRecord) {
  const std::string name = MakeTable(0, {biQty, biCode});
  TDataCursor& cursor = NewCursor();
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false);
  std::mt19937 random(5);
  std::vector<TBitsRow> rows;
  for (int32_t id = 1; id <= 300; ++id) {
    rows.push_back(RandomRow(id, random));
    Append(cursor, rows.back(), true);
  }
  // Graded while both indexes are there; evaluated again once each has gone.
  const char* const text = "(Qty = 3 OR Code >= 'B') AND Qty IN (1, 3, 7)";
  const auto passes = [](const TBitsRow& R) {
    // A NULL Code would order as the empty text, which is below 'B', so leaving NULLs out gives
    // the same answer. An empty Qty equals none of the numbers compared with it.
    const bool code = R.Code && TextOrder(0, *R.Code, "B", 0) >= 0;
    return (R.Qty == 3 || code) && (R.Qty == 1 || R.Qty == 3 || R.Qty == 7);
  };
  cursor.ActivateFilter(AddText(cursor, text, false, true));
  // The empty name checks the filter with both indexes there; then ByQty goes, and ByCode after
  // it, so the last pass has neither. The filter is activated only once, and its bitmap must be
  // right after each step without being activated again.
  for (const char* dropped : {"", "ByQty", "ByCode"}) {
    SCOPED_TRACE(dropped);
    if (*dropped != 0) cursor.DeleteIndex(dropped);
    const TExpected expected = Expect(rows, passes);
    EXPECT_EQ(SetBits(cursor.FFilterBitmap), expected.Numbers);
    EXPECT_EQ(Sorted(Walk(cursor, true)), expected.Ids);
  }
}

// The scan's record test at this record lets the other process append, and waits until it
// did: it can only while the scan does not hold the table's read lock. The record before it
// puts it into the table's cache (without any lock), so that reading it takes none.
struct TScanMeeting {
  int32_t AtRecord = 0;
  int Commands = -1;
  int Answers = -1;
  // -1 means the meeting has not taken place, 1 that the other process appended its record, and 0
  // that it could not or that the exchange failed.
  int32_t Appended = -1;
};

bool MeetDuringScan(void* ClientData, TDataCursor* Cursor, uint16_t, const uint8_t*,
                    int32_t RecordNum) {
  auto* meeting = static_cast<TScanMeeting*>(ClientData);
  if (RecordNum == meeting->AtRecord - 1) {
    TRecord* record = nullptr;
    Cursor->DataTable()->GetRecord(nullptr, meeting->AtRecord, false, 0, record);
    Cursor->DataTable()->PutRecord(record);
  }
  // The meeting happens once only. The refresh at the end of the test scans this record again,
  // when the other process has finished and would no longer answer.
  if (RecordNum == meeting->AtRecord && meeting->Appended < 0) {
    const int32_t go = 1;
    int32_t answer = 0;
    // The read blocks the scan inside this record's test until the other process has answered,
    // which keeps the scan at this point while the append is tried.
    if (write(meeting->Commands, &go, sizeof go) == sizeof go &&
        read(meeting->Answers, &answer, sizeof answer) == sizeof answer) {
      meeting->Appended = answer;
    } else {
      meeting->Appended = 0;
    }
  }
  return true;
}

TEST_F(FilterBitmapTest, AnotherProcessAppendsWhileALongScanRuns) {
  constexpr int32_t ROWS = 4000;
  const std::string name = MakeTable(0, {});
  ASSERT_EQ(mkfifo(FDir.File("commands").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(FDir.File("answers").c_str(), 0600), 0);
  const std::string folder = FDir.Path();
  const std::string commandsPath = FDir.File("commands");
  const std::string answersPath = FDir.File("answers");
  // The other process fills the table, so that this one reads every record from the file,
  // and appends once more when asked, trying for a while while the scan holds the lock.
  TChildProcess child([&]() -> int {
    ForgetInheritedFiles();
    // Opening a FIFO waits until the other end is opened too. Both processes therefore open
    // commands first and answers second; in opposite orders each would wait for the other.
    const int commands = open(commandsPath.c_str(), O_RDONLY);
    const int answers = open(answersPath.c_str(), O_WRONLY);
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
    auto* cursor = new TDataCursor(directory);
    cursor->SetTableName(name);
    cursor->OpenCursor(false);
    for (int32_t id = 1; id <= ROWS; ++id) {
      TBitsRow row;
      row.Id = id;
      row.Qty = id % 10;
      Append(*cursor, row, false);
    }
    cursor->FlushBuffers(true, false, false, false, false);
    int32_t message = 0;
    // Sent only after the records have been flushed. The first process waits for it before it
    // opens its cursor, so its scan finds the whole table in the file.
    if (write(answers, &message, sizeof message) != sizeof message) return 2;
    if (read(commands, &message, sizeof message) != sizeof message) return 3;
    int32_t appended = 0;
    // Up to 20 attempts with a pause of 20 ms after each that fails, about 0.4 seconds of waiting
    // in all. If none gets through, the answer is 0 and the first process is not left hanging.
    for (int32_t attempt = 0; attempt < 20 && appended == 0; ++attempt) {
      try {
        TBitsRow row;
        row.Id = ROWS + 1;
        Append(*cursor, row, false);
        cursor->FlushBuffers(true, false, false, false, false);
        appended = 1;
      } catch (const EZELTIMEngineError&) {
        usleep(20000);
      }
    }
    if (write(answers, &appended, sizeof appended) != sizeof appended) return 4;
    return 0;
  });
  const int commands = open(commandsPath.c_str(), O_WRONLY);
  const int answers = open(answersPath.c_str(), O_RDONLY);
  ASSERT_GE(commands, 0);
  ASSERT_GE(answers, 0);
  int32_t filled = -1;
  ASSERT_EQ(read(answers, &filled, sizeof filled), ssize_t(sizeof filled));

  // Four pauses: the lock goes back after every 1,000th record. Reading the records ahead
  // of that takes it (they are not in the cache); the record after the pause is, so reading
  // it takes no lock, and the other process can append while the scan tests it.
  GetDataEngine()->SetMaxReadLockCount(4);
  TDataCursor& cursor = Open(name);
  TScanMeeting meeting;
  // With 4,000 rows this is record 1001, the first after the pause that follows record 1000.
  // Testing record 1000 is what brings 1001 into the cache.
  meeting.AtRecord = ROWS / 4 + 1;
  meeting.Commands = commands;
  meeting.Answers = answers;
  int32_t handle = 0;
  cursor.AddFilter(&meeting, nullptr, nullptr, false, &MeetDuringScan, false, true, false, false,
                   handle);
  cursor.ActivateFilter(handle);
  EXPECT_EQ(meeting.Appended, 1);
  EXPECT_EQ(child.Result(), 0);
  close(commands);
  close(answers);
  // The scan covered the records there when it began; the next refresh the appended one too.
  cursor.RefreshRangeAndFilters();
  // The test function passes every record, so the count is the 4,000 rows of the filling and the
  // one appended during the scan.
  EXPECT_EQ(cursor.RecordCount(), ROWS + 1);
}

}  // namespace
}  // namespace zeltim::test
