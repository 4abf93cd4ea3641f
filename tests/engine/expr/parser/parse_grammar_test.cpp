/*
 * Checks what the expression grammar builds from valid texts: the shape of the tree, the literal,
 * position and type of its nodes, and the token at which parsing stops. Shapes are compared as
 * printed text, which TParseRun::Show makes from the tree; the finer checks walk the nodes
 * directly. The last two tests call the data type routine by itself, with a node they supply, and
 * look at what it writes there and what it leaves unread. Tests that call custom functions
 * register them first.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/records/field_sizes.h"
#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim {
namespace {

using test::ALL_OPTIONS;
using test::TParseRun;

// One valid text and the printed form of its tree. Operators print as "(op left right)" and
// functions as "OP(arguments)", so "x MOD 3" and "MOD(x, 3)" stay distinct as "(MOD x 3)" and
// "MOD(x,3)".
struct TTreeCase {
  const char* Text;
  const char* Tree;
  // Rows that leave this out get every permission. An explicit {} means none: the IF row uses it
  // to show that IS NULL is accepted inside IF without pmAllowExtPredicates.
  TParseOptions Options = ALL_OPTIONS;
};

TEST(ExpressionGrammar, Trees) {
  test::RegisterTestFunctions();
  // The predicate rows get this single permission, which shows that they need no other one.
  const TParseOptions filter{pmAllowExtPredicates};
  // The rows for whole numbers mark where the type changes: 2147483647 still fits 32 bits,
  // 2147483648 becomes a 64-bit value (suffix L), and 12345678901234567890 is beyond 64 signed
  // bits and becomes a double (suffix f), which prints as the nearest value a double can hold.
  const TTreeCase cases[] = {
      // Precedence and associativity.
      {"a = 1 AND b = 2 OR c = 3", "(OR (AND (= a 1) (= b 2)) (= c 3))"},
      {"NOT a = 1 AND b = 2", "(AND (NOT (= a 1)) (= b 2))"},
      {"a OR b OR c", "(OR (OR a b) c)"},
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"a - b - c", "(- (- a b) c)"},
      {"a / b * c MOD d", "(MOD (* (/ a b) c) d)"},
      {"-x * 2", "(* (neg x) 2)"},
      {"+(a + b)", "(pos (+ a b))"},
      {"(a OR b) AND c", "(AND (OR a b) c)"},
      {"a || 'x' || b", "(+ (+ a 'x') b)"},
      // A second NOT is a field named NOT.
      {"NOT NOT", "(NOT NOT)"},
      // Comparisons, two-byte ones written as two tokens.
      {"x < > 5", "(<> x 5)"},
      {"x >< 5", "(<> x 5)"},
      {"x <= 5", "(<= x 5)"},
      {"x > /* c */ = 5", "(>= x 5)"},
      {"x < 5", "(< x 5)"},
      {"x > 5", "(> x 5)"},
      // Predicates.
      {"x IS NULL", "(= x NULL)", filter},
      {"x is not null", "(<> x NULL)", filter},
      {"x BETWEEN 1 AND 2 + 3", "BETWEEN(x,1,(+ 2 3))", filter},
      {"x NOT BETWEEN a AND b", "NOTBETWEEN(x,a,b)", filter},
      {"x LIKE 'a%' ESCAPE '!'", "LIKE(x,'a%','!')", filter},
      {"x NOT LIKE 'a%'", "NOTLIKE(x,'a%')", filter},
      {"x IN (1, 2, 'a')", "IN(x,1,2,'a')", filter},
      {"x NOT IN (1, 2)", "NOTIN(x,1,2)", filter},
      // Primaries.
      {"[LEFT] + \"LEFT\"", "(+ LEFT LEFT)"},
      {"YEAR", "YEAR"},
      {"[  My Field ]", "My Field"},
      {"''", "''"},
      {"'It''s'", "'It's'"},
      {"#65", "'A'"},
      {"#0065", "'A'"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483648L"},
      {"12345678901234567890", "12345678901234567168f"},
      {"1.5E-3", "0.0015f"},
      {".5", "0.5f"},
      {"5.", "5f"},
      {"TRUE", "TRUE"},
      {"false", "FALSE"},
      {"NULL", "NULL"},
      {"?", "?"},
      {"*", "*"},
      {"t.Name", "t.Name"},
      {"t.*", "t.*"},
      {"[c:\\data\\cust.dat].Name", "cust.Name"},
      {"\"/data/cust\" . [Na me]", "cust.Na me"},
      // Functions and their comma alternatives.
      {"COUNT(*)", "COUNT(*)", {pmAllowAggregates}},
      {"SUM(a + 1) + 1", "(+ SUM((+ a 1)) 1)"},
      {"LIST(a, ';')", "LIST(a,';')"},
      {"upper(a) = LCASE(b)", "(= UPPER(a) LOWER(b))"},
      {"LEFT(s, 3)", "LEFT(s,3)"},
      {"LEFT(s FOR 3)", "LEFT(s,3)"},
      {"RIGHT(s FOR 3) + REPEAT(s, 2)", "(+ RIGHT(s,3) REPEAT(s,2))"},
      {"CONCAT(a WITH b)", "CONCAT(a,b)"},
      {"LENGTH(a)", "LENGTH(a)"},
      {"SUBSTRING(s, 2, 3)", "SUBSTRING(s,2,3)"},
      {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)"},
      {"SUBSTRING(s FROM 2)", "SUBSTRING(s,2)"},
      {"REPLACE('a' WITH 'b' IN s)", "REPLACE('a','b',s)"},
      {"POS('a' IN s) + POSITION('a', s) + OCCURS('a' IN s)",
       "(+ (+ POS('a',s) POS('a',s)) OCCURS('a',s))"},
      {"CAST(a AS CHAR(10))", "CAST(a,10)"},
      {"CAST(a, DECIMAL(10, 2))", "CAST(a,10,2)"},
      {"CAST(a AS DATE)", "CAST(a)"},
      {"TRIM(LEADING 'x' FROM s)", "TRIMLEADING('x',s)"},
      {"TRIM(TRAILING 'x', s) + TRIM(BOTH 'x' FROM s)", "(+ TRIMTRAILING('x',s) TRIMBOTH('x',s))"},
      {"ALLTRIM(s) + LTRIM(s) + RTRIM(s)",
       "(+ (+ TRIMBOTH(' ',s) TRIMLEADING(' ',s)) TRIMTRAILING(' ',s))"},
      {"EXTRACT(YEAR FROM d)", "YEAR(d)"},
      {"EXTRACT(dayofweek, d) + EXTRACT(MSECOND FROM d)", "(+ DAYOFWEEK(d) MSECOND(d))"},
      {"YEARSFROMMSECS(m) + MSECSFROMMSECS(m)", "(+ MSECSYEARS(m) MSECSMSECS(m))"},
      {"ABS(x) + ROUND(x) + ROUND(x TO 2) + TRUNC(x, 1)",
       "(+ (+ (+ ABS(x) ROUND(x)) ROUND(x,2)) TRUNCATE(x,1))"},
      {"MOD(x, 3) + x MOD 3", "(+ MOD(x,3) (MOD x 3))"},
      {"ATAN2(y, x) + CEIL(x) + FLOOR(x) + LOG10(x)",
       "(+ (+ (+ ATAN2(y,x) CEILING(x)) FLOOR(x)) LOG10(x))"},
      {"PI + PI() + RAND + RAND() + RAND(5) + RAND(RANGE 5)",
       "(+ (+ (+ (+ (+ PI() PI()) RAND()) RAND()) RAND(5)) RAND(5))"},
      {"POWER(2 TO 3) + SIGN(x) + SQRT(x)", "(+ (+ POWER(2,3) SIGN(x)) SQRT(x))"},
      {"IF(a IS NULL THEN 1 ELSE 2)", "IF((= a NULL),1,2)", {}},
      {"IFNULL(a, b, c)", "IFNULL(a,b,c)"},
      {"NULLIF(a, b) + COALESCE(a, b, c)", "(+ NULLIF(a,b) COALESCE(a,b,c))"},
      {"TEXTSEARCH('a' IN b) = TEXTOCCURS('a', b)", "(= TEXTSEARCH('a',b) TEXTOCCURS('a',b))"},
      {"LASTAUTOINC(t) + IDENT_CURRENT('t')", "(+ LASTAUTOINC(t) IDENTCURRENT('t'))"},
      {"CURRENT_DATE + CURRENT_TIME() + CURRENT_TIMESTAMP + CURRENT_GUID",
       "(+ (+ (+ CURDATE() CURTIME()) CURTIMESTAMP()) CURGUID())"},
      {"PAIR(a, 'b') + STAMP()", "(+ CUSTOM(a,'b') CUSTOM())"},
      // CASE: the simple form compares a copy of the operand with each value; one result
      // more than conditions.
      {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END",
       "CASE(WHENS((= x 1),(= x 2)),RESULTS('a','b',NULL))"},
      {"CASE WHEN a = 1 THEN 2 ELSE 3 END", "CASE(WHENS((= a 1)),RESULTS(2,3))"},
  };
  for (const TTreeCase& c : cases) {
    TParseRun run;
    // A text that fails to parse prints as "error: " and its message, so the mismatch shows the
    // parser's own reason.
    EXPECT_EQ(run.Show(c.Text, c.Options), c.Tree) << c.Text;
  }
}

// An entry routine does not insist on the end of the text. It returns its tree and leaves the
// first token it cannot use as the current one, for its caller to go on from.
TEST(ExpressionGrammar, StopsAfterItsOwnExpression) {
  TParseRun run;
  // Comparisons do not chain: after "a = b" the second "=" is left over, where "a - b - c" would
  // go on to the left.
  EXPECT_EQ(run.Show("a = b = c", {}), "(= a b)");
  EXPECT_TRUE(run.Parser().CheckToken('='));
  EXPECT_EQ(run.Show("a + b c", {}), "(+ a b)");
  EXPECT_TRUE(run.Parser().CheckTokenSymbol("c"));
  // Each entry level parses its own level only.
  EXPECT_EQ(run.Show("a + b = c", {}, 5), "(+ a b)");
  // The last argument picks the entry routine, and a lower number binds more loosely: 2 is AND, 3
  // NOT, 4 comparison, 5 sums, 6 products, 7 signs and 8 a single operand. Here level 6 takes "a *
  // b" and stops at the "+", which belongs to level 5.
  EXPECT_EQ(run.Show("a * b + c", {}, 6), "(* a b)");
  EXPECT_EQ(run.Show("-a * b", {}, 7), "(neg a)");
  // Level 8 takes no operator at all, so the "*" is left unread.
  EXPECT_EQ(run.Show("a * b", {}, 8), "a");
  EXPECT_EQ(run.Show("NOT a AND b", {}, 3), "(NOT a)");
  EXPECT_EQ(run.Show("a AND b OR c", {}, 2), "(AND a b)");
  EXPECT_EQ(run.Show("a = 1 AND b", {}, 4), "(= a 1)");
}

// Literals as written, positions of the introducing token, and the types the parser gives.
TEST(ExpressionGrammar, LiteralsPositionsAndTypes) {
  TParseRun run;
  {
    // The root is the AND. The odd blanks, the comment and the line break are there to show which
    // literals keep the source text and which are put together anew.
    TExpTokenGuard tree(run.Parse("x  < /* */ >\n 5 AND -  y IS  NOT NULL", ALL_OPTIONS));
    TExpToken* ne = tree->LeftExpToken();
    // An operator written as two tokens keeps all the text from the first to the last, the comment
    // between them included.
    EXPECT_EQ(ne->TokenLiteral(), "< /* */ >");
    EXPECT_EQ(ne->Line(), 1);
    EXPECT_EQ(ne->Column(), 4);
    EXPECT_EQ(ne->RightExpToken()->Line(), 2);
    EXPECT_EQ(ne->RightExpToken()->Column(), 2);
    TExpToken* isNot = tree->RightExpToken();
    EXPECT_EQ(isNot->TokenLiteral(), "IS  NOT NULL");
    // The NULL operand of IS NOT NULL has an empty literal, because the words are already in the
    // operator's own literal.
    EXPECT_EQ(isNot->RightExpToken()->TokenLiteral(), "");
    // A sign and its operand are joined without the blanks between them: "-  y" becomes "-y".
    EXPECT_EQ(isNot->LeftExpToken()->TokenLiteral(), "-y");
    EXPECT_EQ(isNot->DataType(), 4);
  }
  {
    TExpTokenGuard tree(run.Parse("x NOT   LIKE 'a' OR [t].[f] || upper(y)", ALL_OPTIONS));
    EXPECT_EQ(tree->LeftExpToken()->TokenLiteral(), "NOT   LIKE");
    TExpToken* concat = tree->RightExpToken();
    // The literal of "||" is a single bar, although the operator itself prints as "+" in the trees
    // above.
    EXPECT_EQ(concat->TokenLiteral(), "|");
    EXPECT_EQ(concat->LeftExpToken()->TokenLiteral(), "[t].[f]");
    EXPECT_EQ(concat->RightExpToken()->TokenLiteral(), "upper");
    // Counted over the text as written: "||" takes columns 29 and 30, a blank 31, so "upper"
    // starts at 32.
    EXPECT_EQ(concat->RightExpToken()->Column(), 32);
  }

  // The type, size and subtype of the root node straight after parsing. A size of 0 is what the
  // parser leaves on nodes such as a bare field or "-5".
  struct TTypeCase {
    const char* Text;
    uint8_t DataType;
    int32_t DataSize;
    uint8_t SubType = 0;
  };
  // String constants count their closing zero byte, so 'abc' has size 4 and '' size 1. Arithmetic
  // takes the type of its left operand: "1 + a" is 6 like the constant 1, "a + 1" is 0 because the
  // type of a is not known here, and "'x' * 2" is 1.
  const TTypeCase types[] = {
      {"''", 1, 1},
      {"'abc'", 1, 4},
      {"#65", 1, 2},
      {"5", 6, 4},
      {"5000000000", 18, 8},
      {"5.5", 7, 8},
      {"TRUE", 4, 2},
      {"NULL", 0, 0},
      {"?", 0, 0},
      {"a", 0, 0},
      {"-5", 6, 0},
      {"1 + a", 6, 0},
      {"a + 1", 0, 0},
      {"'x' * 2", 1, 0},
      {"a = 1", 4, 0},
      {"NOT a", 4, 0},
      {"a AND b", 4, 0},
      {"a LIKE 'x'", 4, 0},
      {"UPPER(a)", 1, 0},
      {"LENGTH(a)", 6, 4},
      {"ATAN2(1, 2)", 7, 8},
      {"CEIL(x)", 18, 8},
      {"ROUND(x)", 0, 0},
      {"CURRENT_DATE", 2, 4},
      {"CURRENT_TIME", 10, 4},
      {"CURRENT_TIMESTAMP", 11, 8},
      {"CURRENT_GUID", 1, 39},
      {"TEXTSEARCH('a' IN b)", 4, 0},
      {"TEXTOCCURS('a' IN b)", 12, 0},
      {"PAIR(a, b)", 1, DataSizeForType(1, 0)},
      {"CAST(a AS INTEGER IDENTITY)", 6, 0, 29},
      {"CAST(a AS AUTOINC)", 6, 0, 29},
      {"CAST(a AS MONEY)", 7, 0, 21},
      {"CAST(a AS VARCHAR(5))", 1, 0, 0},
      {"CAST(a AS WIDECHAR(5))", 1, 0, 32},
      {"CAST(a AS GUID)", 1, 0, 50},
      {"CAST(a AS MEMO)", 3, 0, 22},
      {"CAST(a AS GRAPHIC)", 3, 0, 26},
      {"CAST(a AS VARBINARY(4))", 15, 0},
      {"CAST(a AS BIT)", 4, 0},
  };
  // Needed for the PAIR row, whose type 1 comes from the registered result type.
  test::RegisterTestFunctions();
  for (const TTypeCase& c : types) {
    // One run parses all the rows, so this also shows that a parser can be loaded again after a
    // finished parse.
    TExpTokenGuard tree(run.Parse(c.Text, ALL_OPTIONS));
    EXPECT_EQ(tree->DataType(), c.DataType) << c.Text;
    EXPECT_EQ(tree->DataSize(), c.DataSize) << c.Text;
    EXPECT_EQ(tree->SubType(), c.SubType) << c.Text;
  }
  TExpTokenGuard null(run.Parse("''", {}));
  // The empty string counts as null, yet its value can be read and holds the closing zero byte.
  EXPECT_TRUE(null->IsNull());
  EXPECT_EQ(null->Value()[0], 0);
}

// In the simple CASE form the parser repeats the operand in each condition it makes. The operand
// here is "x + 1" and not a bare field, so that a copy sharing its children would be noticed.
TEST(ExpressionGrammar, CaseOperandCopiesAreOwnNodes) {
  TParseRun run;
  TExpTokenGuard tree(run.Parse("CASE x + 1 WHEN 1 THEN 'a' WHEN 2 THEN 'b' END", {}));
  // Argument 0 of the CASE node is the list of conditions, argument 1 the list of results.
  TExpToken* conditions = tree->GetArgumentExpToken(0);
  TExpToken* results = tree->GetArgumentExpToken(1);
  // An ASSERT, since the lines below reach into both conditions.
  ASSERT_EQ(conditions->ArgumentCount(), 2);
  // Two conditions give three results: the last one stands for ELSE and is NULL when none is
  // written.
  EXPECT_EQ(results->ArgumentCount(), 3);
  EXPECT_EQ(results->GetArgumentExpToken(2)->TokenLiteral(), "NULL");
  TExpToken* first = conditions->GetArgumentExpToken(0)->LeftExpToken();
  TExpToken* second = conditions->GetArgumentExpToken(1)->LeftExpToken();
  EXPECT_NE(first, second);
  // Different roots alone would not prove a full copy, so the children are compared by address
  // too.
  EXPECT_NE(first->LeftExpToken(), second->LeftExpToken());
  EXPECT_TRUE(SameExpTokens(first, second));
  // No "=" is written in the text; the parser adds it, with the operand copy on the left and the
  // WHEN value on the right.
  EXPECT_EQ(conditions->GetArgumentExpToken(0)->TokenLiteral(), "=");
  // The form and its lists stand at the word CASE.
  EXPECT_EQ(conditions->Column(), 1);
  EXPECT_EQ(results->Column(), 1);
}

// A data type read on its own, as the SQL engine reads column definitions.
TEST(ExpressionGrammar, DataTypeExpression) {
  TParseRun run;
  TExpressionParser& parser = run.Parser();
  // The caller supplies the node. The routine writes type, subtype and sizes into it and returns
  // only whether it found a type word.
  TExpTokenGuard field(new TExpToken);
  // A marker value that shows whether the routine writes the subtype or leaves it alone.
  field->SetSubType(99);
  // One text serves three calls: each leaves the token after its type as the current one, and the
  // next call starts there without loading the text again.
  parser.SetExpression("SMALLINT NUMERIC(12, 4) x", 1, 1);
  parser.NextToken();
  ASSERT_TRUE(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false));
  EXPECT_EQ(field->DataType(), 5);
  EXPECT_EQ(field->SubType(), 99);  // no subtype given: left as it was
  ASSERT_TRUE(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false));
  EXPECT_EQ(field->DataType(), 8);
  // Length or precision goes to argument 1 and scale to argument 2. Argument 0 is the place of the
  // value to convert, as "CAST(a,10,2)" shows in the trees.
  EXPECT_EQ(test::Show(field->GetArgumentExpToken(1)), "12");
  EXPECT_EQ(test::Show(field->GetArgumentExpToken(2)), "4");
  // With IgnoreMissing a word that is no type gives false and is not used up, so the caller can
  // read it as something else.
  EXPECT_FALSE(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, true));
  EXPECT_TRUE(parser.CheckTokenSymbol("x"));
  // Without IgnoreMissing an unknown word is an error; a written "(" needs both numbers.
  EXPECT_THROW(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false), EZELTIMEngineError);
  parser.SetExpression("DECIMAL(10)", 1, 1);
  parser.NextToken();
  // The ")" stands where the comma before the scale is due.
  EXPECT_THROW(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false), EZELTIMEngineError);
}

// Every type word, written in small letters: the type and subtype it gives (99: the node's
// own subtype left as it was) and what it reads after it.
TEST(ExpressionGrammar, EveryDataTypeWord) {
  // What may follow a type word: nothing, a required length as in "(7)", or an optional pair as in
  // "(9, 2)".
  enum TAfter { NOTHING, LENGTH, PRECISION_SCALE };
  struct TCase {
    const char* Word;
    uint8_t Type;
    // The rows distinguish 99, where the node's subtype is left alone, from stNone, where the word
    // sets it: "varchar" overwrites the 99 but "bytes" does not.
    uint8_t SubType;
    TAfter After;
  };
  const TCase cases[] = {
      {"smallint", dtSmallInt, 99, NOTHING},
      {"word", dtWord, 99, NOTHING},
      {"integer", dtInteger, 99, NOTHING},
      {"int", dtInteger, 99, NOTHING},
      {"largeint", dtLargeInt, 99, NOTHING},
      {"autoinc", dtInteger, stAutoInc, NOTHING},
      {"decimal", dtBCD, 99, PRECISION_SCALE},
      {"numeric", dtBCD, 99, PRECISION_SCALE},
      {"float", dtFloat, 99, PRECISION_SCALE},
      {"money", dtFloat, stCurrency, NOTHING},
      {"character", dtString, stFixedChar, LENGTH},
      {"char", dtString, stFixedChar, LENGTH},
      {"varchar", dtString, stNone, LENGTH},
      {"widechar", dtString, stWideChar, LENGTH},
      {"guid", dtString, stGUID, NOTHING},
      {"bytes", dtBytes, 99, LENGTH},
      {"binary", dtBytes, 99, LENGTH},
      {"varbytes", dtVarBytes, 99, LENGTH},
      {"varbinary", dtVarBytes, 99, LENGTH},
      {"date", dtDate, 99, NOTHING},
      {"time", dtTime, 99, NOTHING},
      {"timestamp", dtTimestamp, 99, NOTHING},
      {"boolean", dtBoolean, 99, NOTHING},
      {"bool", dtBoolean, 99, NOTHING},
      {"bit", dtBoolean, 99, NOTHING},
      {"blob", dtBlob, stNone, NOTHING},
      {"longvarbinary", dtBlob, stNone, NOTHING},
      {"longvarchar", dtBlob, stMemo, NOTHING},
      {"memo", dtBlob, stMemo, NOTHING},
      {"graphic", dtBlob, stGraphic, NOTHING},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    TParseRun run;
    TExpressionParser& parser = run.Parser();
    TExpTokenGuard field(new TExpToken);
    field->SetSubType(99);
    // Words that take nothing get a "(7)" as well: "smallint(7)" has to stop with the "(" still
    // unread, which shows that the routine does not swallow a length it has no use for.
    parser.SetExpression(std::string(c.Word) + (c.After == PRECISION_SCALE ? "(9, 2)" : "(7)"), 1,
                         1);
    parser.NextToken();
    // An ASSERT, because the checks after it read arguments that exist only if the type was
    // parsed.
    ASSERT_TRUE(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false));
    EXPECT_EQ(field->DataType(), c.Type);
    EXPECT_EQ(field->SubType(), c.SubType);
    switch (c.After) {
      case NOTHING:
        EXPECT_TRUE(parser.CheckToken('('));
        break;
      case LENGTH:
        EXPECT_EQ(test::Show(field->GetArgumentExpToken(1)), "7");
        break;
      case PRECISION_SCALE:
        EXPECT_EQ(test::Show(field->GetArgumentExpToken(1)), "9");
        EXPECT_EQ(test::Show(field->GetArgumentExpToken(2)), "2");
        break;
    }
    // A length is required; a precision and scale are not.
    parser.SetExpression(c.Word, 1, 1);
    parser.NextToken();
    // The text is now the bare word, so "varchar" throws for its missing "(" while "decimal" and
    // "smallint" succeed. Only the outcome is checked here, not the node, which was already filled
    // by the first parse.
    if (c.After == LENGTH) {
      EXPECT_THROW(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false),
                   EZELTIMEngineError);
    } else {
      EXPECT_TRUE(parser.ParseDataTypeExpression(field.Get(), ALL_OPTIONS, false));
    }
  }
}

}  // namespace
}  // namespace zeltim
