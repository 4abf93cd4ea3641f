// Every row of the comparison, arithmetic, argument and cast rules, once accepted with its
// result type and once refused with the type list of the message.
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {
namespace {

// Runs a table of expressions through the verifier, each row pairing one that must pass with one
// that must be refused. A passing expression is checked for its result type, subtype, size and
// decimals, a refused one for the list of expected types that opens its message. One run object
// verifies the whole table in order, so it has to stay usable after a refusal. A second test calls
// the name list functions directly and pins the wording that the refusal messages are compared
// with.
struct TRuleCase {
  const char* Accepted;
  // Plain type codes: the name list test below shows 4 as Boolean, 2 as Date and 10 as Time.
  uint8_t DataType, SubType;
  // For a string the size is one more than its length: CAST(Photo AS VARCHAR(5)) expects 6.
  int32_t DataSize;
  // Nonzero only in rows where Amount is an operand, and not in all of those: Amount + Qty keeps
  // 2, Amount / Price has 0.
  uint8_t DataDecimals;
  const char* Refused;
  // Written without the leading "Expected ", which the test puts in front.
  const char* TypeList;  // of the refusal's message
};

// Compared character for character, so the comma before "or" counts. Boolean is absent, which is
// why Small > Active is refused.
constexpr const char* NUMERIC =
    "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, "
    "Float, or BCD";
constexpr const char* BOOL_NUMERIC =
    "NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
    "Currency, Float, or BCD";
constexpr const char* STRINGS = "NULL, FixedChar, GUID, or String";
constexpr const char* TEXTS = "NULL, FixedChar, GUID, String, Memo, or BLOB";
constexpr const char* INTEGERS = "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt";
// Date and Timestamp mix with each other but not with Time: Born = Moment passes, Moment = AtTime
// does not.
constexpr const char* DATES = "NULL, Date, or Timestamp";
constexpr const char* BYTES = "NULL, Bytes, or VarBytes";

// The list depends on the operator and the left operand together: Qty + Name is told that dates
// and times would do, Price + Born only numbers. A new row therefore needs its operands in the
// intended order.
const TRuleCase RULES[] = {
    // = and <>
    {"Name = Fixed", 4, 0, 2, 0, "Name = Raw", TEXTS},
    {"Notes <> Name", 4, 0, 2, 0, "Notes = Qty", TEXTS},
    {"Born = Moment", 4, 0, 2, 0, "Moment = AtTime", DATES},
    {"AtTime = AtTime", 4, 0, 2, 0, "AtTime = Born", "NULL, Time"},
    {"Active = Id", 4, 0, 2, 0, "Active = Price",
     "NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt"},
    {"Wrd = Active", 4, 0, 2, 0, "Big = Name", BOOL_NUMERIC},
    {"Amount = Cost", 4, 0, 2, 0, "Price = Born", NUMERIC},
    {"Raw = VarRaw", 4, 0, 2, 0, "VarRaw = Name", BYTES},
    // ordering comparisons
    {"Name > Notes", 4, 0, 2, 0, "Name < Photo", TEXTS},
    {"Small >= Amount", 4, 0, 2, 0, "Small > Active", NUMERIC},
    {"Raw < VarRaw", 4, 0, 2, 0, "Raw <= Qty", BYTES},
    // AND, OR
    {"Active AND Active", 4, 0, 2, 0, "Active OR Qty", "NULL, Boolean"},
    // +
    {"Name + Fixed", 1, 0, 41, 0, "Name + Photo", "NULL, Memo, or BLOB"},
    {"Name + Notes", 3, 22, 38, 0, "Notes + Photo", TEXTS},
    {"Born + Id", 2, 0, 4, 0, "Moment + Price", INTEGERS},
    {"Small + Wrd", 6, 0, 4, 0, "Qty + Name",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
     "Timestamp"},
    {"Big + AtTime", 10, 0, 4, 0, "Big + Notes",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
     "Timestamp"},
    {"Price + Cost", 7, 21, 8, 0, "Price + Born", NUMERIC},
    {"Amount + Qty", 8, 0, 34, 2, "Amount + Moment", NUMERIC},
    // -
    {"Born - 1", 2, 0, 4, 0, "Born - AtTime",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date"},
    {"AtTime - Small", 10, 0, 4, 0, "AtTime - Born",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Time"},
    {"Moment - AtTime", 7, 0, 8, 0, "Moment - Price",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Date, Time, or Timestamp"},
    {"Qty - Big", 18, 0, 8, 0, "Qty - Born", NUMERIC},
    {"Big - Price", 7, 0, 8, 0, "Name - 1",
     "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
     "Timestamp"},
    // *, /, MOD
    {"Small * Amount", 8, 0, 34, 2, "Born * 2", NUMERIC},
    {"Qty / Wrd", 7, 0, 8, 0, "Qty / Active", NUMERIC},
    {"Amount / Price", 7, 0, 8, 0, "Amount / Name", NUMERIC},
    {"Small MOD Wrd", 6, 0, 4, 0, "Qty MOD Price", INTEGERS},
    // conditional results
    {"COALESCE(Name, Fixed)", 1, 0, 31, 0, "COALESCE(Name, Raw)", TEXTS},
    {"COALESCE(Notes, Name)", 3, 22, 8, 0, "COALESCE(Notes, Photo)", "NULL, Memo"},
    {"COALESCE(Photo, Blob1)", 3, 26, 8, 0, "COALESCE(Photo, Name)",
     "NULL, Memo, Graphic, or BLOB"},
    {"IFNULL(Qty THEN Moment ELSE Born)", 11, 0, 8, 0, "COALESCE(Born, AtTime)", DATES},
    {"COALESCE(Active, Small)", 5, 0, 2, 0, "COALESCE(Active, Cost)",
     "NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt"},
    {"COALESCE(Amount, Price)", 8, 0, 34, 2, "COALESCE(Price, Active)", NUMERIC},
    {"COALESCE(Raw, VarRaw)", 15, 0, 20, 0, "COALESCE(Raw, Born)", BYTES},
    // CAST
    {"CAST(Moment AS DATE)", 2, 0, 4, 0, "CAST(AtTime AS DATE)",
     "NULL, FixedChar, String, Bytes, VarBytes, Date, or Timestamp"},
    {"CAST('10:00' AS TIME)", 10, 0, 4, 0, "CAST(Born AS TIME)",
     "NULL, FixedChar, String, Bytes, VarBytes, Time, or Timestamp"},
    {"CAST(Born AS TIMESTAMP)", 11, 0, 8, 0, "CAST(Qty AS TIMESTAMP)",
     "NULL, FixedChar, String, Bytes, VarBytes, Date, Time, or Timestamp"},
    {"CAST(Active AS INTEGER)", 6, 0, 4, 0, "CAST(Born AS FLOAT)",
     "NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
     "LargeInt, Currency, Float, or BCD"},
    {"CAST(Photo AS VARCHAR(5))", 1, 0, 6, 0, "CAST(Name AS WIDECHAR(5))",
     "NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, "
     "Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB"},
};

TEST(VerifyRules, EveryRowAcceptedAndRefused) {
  TVerifyRun run;
  for (const TRuleCase& c : RULES) {
    const TVerified v = run.Verify(c.Accepted);
    // EXPECT, not ASSERT: a failing row is reported with its expression and the rest still run.
    EXPECT_EQ(v.Error.Code, 0) << c.Accepted << ": " << v.Error.Message;
    EXPECT_EQ(v.DataType, c.DataType) << c.Accepted;
    EXPECT_EQ(v.SubType, c.SubType) << c.Accepted;
    EXPECT_EQ(v.DataSize, c.DataSize) << c.Accepted;
    EXPECT_EQ(v.DataDecimals, c.DataDecimals) << c.Accepted;
    const TVerified r = run.Verify(c.Refused);
    // Only the text before " expression but" is compared; what follows it is not checked. Without
    // that marker find() gives npos, substr() keeps the whole message and the comparison fails
    // unless it is exactly the list. An expression accepted with an empty message fails here too.
    EXPECT_EQ(r.Error.Message.substr(0, r.Error.Message.find(" expression but")),
              std::string("Expected ") + c.TypeList)
        << c.Refused;
  }
}

TEST(VerifyRules, NameLists) {
  using V = TExpressionVerifier;
  // NULL leads the data type names even when no type is asked for.
  EXPECT_EQ(V::DataTypeNames({}, {}), "NULL");
  // Two names are joined by a comma alone; "or" appears from the third name on, as in the next
  // check.
  EXPECT_EQ(V::DataTypeNames({4}, {0}), "NULL, Boolean");
  // A single subtype serves both types, so the two lists need not be equally long.
  EXPECT_EQ(V::DataTypeNames({2, 10}, {0}), "NULL, Date, or Time");
  EXPECT_EQ(V::TokenTypeNames({etFIELD}), "column name");
  // The names do not follow the argument order: etCONST is given first but named last. Unlike data
  // types, two token names already take ", or".
  EXPECT_EQ(V::TokenTypeNames({etCONST, etFIELD}), "column name, or constant value");
  EXPECT_EQ(V::TokenTypeNames({etUNARY, etBINARY, etCOMPARE, etEXTBINARY, etFUNC}),
            "unary operator, binary operator, compare operator, extended binary operator, or "
            "function name");
}

}  // namespace
}  // namespace zeltim::test
