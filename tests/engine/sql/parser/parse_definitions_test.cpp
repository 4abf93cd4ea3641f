// The definition, maintenance, transfer and transaction statements: the documented cases with
// their models, every expected item's error with its message and position, and the mended
// faults (integers that would wrap in their field, index options that ALTER TABLE would drop,
// word and character texts verified before they are evaluated).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

// The rows pair one statement with the exact text ShowSql must give for it, so a passing parse and
// a failing one can stand in the same table. The definition, maintenance, transfer and transaction
// statements are checked through such tables, run by ExpectAll. Where the statements of a table
// share one context, a test uses plain pairs instead and builds the repeated prefix and suffix in
// its own loop. The comparison is of whole strings, so a change in the printer's spacing or field
// order fails rows here even if the parser is right.
struct TCase {
  // The statement is also the label of a failed row. Columns in the expected errors count from 1
  // in this text as the compiler reads it, so an escaped quote in the literal is one column, not
  // two.
  const char* Text;
  const char* Expected;  // the printed model, or "error <code> <line>:<column> <message>"
};

// EXPECT_EQ records a mismatch and goes on, so one run reports every wrong row. A failure is
// located inside this helper rather than at the row, which is why the statement is streamed with
// it. A row that expects an error needs no handling of its own, since ShowSql returns the error as
// text too.
void ExpectAll(const std::vector<TCase>& Cases) {
  for (const TCase& c : Cases) EXPECT_EQ(ShowSql(c.Text), c.Expected) << c.Text;
}

// The accepted statements are pinned here with their full models, and a few refused neighbours
// stand beside them to mark the edge. For example REDEFINE c VARCHAR(50) keeps the name, REDEFINE
// c d VARCHAR(50) prints c>d for the new one, and REDEFINE c 5 fails because a number is neither a
// type nor a name.
TEST(SqlParseDefinitions, DocumentedCases) {
  // A model opens with the statement kind and the quoted source, then the parts that were set. In
  // type=a/b/c/d the third number carries a length and the fourth a scale: VARCHAR(50) gives
  // 1/0/50/0 and DECIMAL(10,2) gives 8/0/0/2, with the 10 not printed. The @line:column after a
  // primary key is where its definition starts, so @1:61 is the P of PRIMARY in the first row. A
  // column's UNIQUE makes an index named after the column, b(b), while a primary key prints with
  // no name.
  ExpectAll({
      {"CREATE TABLE IF NOT EXISTS T (ID AUTOINC, NAME VARCHAR(50), PRIMARY KEY (ID) COMPRESS "
       "NONE LOCALE CODE 0)",
       "CREATE \"CREATE TABLE IF NOT EXISTS T (ID AUTOINC, NAME VARCHAR(50), PRIMARY KEY (ID) "
       "COMPRESS NONE LOCALE CODE 0)\" locale=0 into=T if-not-exists cols=[ID type=6/29/0/0, "
       "NAME type=1/0/50/0] indexes=[(ID) @1:61]"},
      // Unquoted, Description starts the table's DESCRIPTION, which takes VARCHAR as its text.
      {"CREATE TABLE t (a INTEGER, Description VARCHAR(5))",
       "error 11949 1:47 Expected ) but instead found ( in CREATE TABLE SQL statement"},
      {"CREATE TABLE t (a INTEGER, \"Description\" VARCHAR(5))",
       "CREATE \"CREATE TABLE t (a INTEGER, \"Description\" VARCHAR(5))\" into=t cols=[a "
       "type=6/0/0/0, Description type=1/0/5/0]"},
      {"ALTER TABLE t REDEFINE c VARCHAR(50)",
       "ALTER \"ALTER TABLE t REDEFINE c VARCHAR(50)\" into=t cols=[c type=1/0/50/0 redefine]"},
      {"ALTER TABLE t REDEFINE c d VARCHAR(50)",
       "ALTER \"ALTER TABLE t REDEFINE c d VARCHAR(50)\" into=t cols=[c>d type=1/0/50/0 "
       "redefine]"},
      {"ALTER TABLE t REDEFINE c 5",
       "error 11949 1:26 Expected column name but instead found 5 in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD c INTEGER AT 1 NOT NULL",
       "ALTER \"ALTER TABLE t ADD c INTEGER AT 1 NOT NULL\" into=t cols=[c type=6/0/0/0 add at=1 "
       "required]"},
      {"CREATE TABLE t (a INTEGER DEFAULT -1 MIN CURRENT_date MAX 'it''s', b DECIMAL(10,2) "
       "UNIQUE, c BYTES(4) PRIMARY KEY)",
       "CREATE \"CREATE TABLE t (a INTEGER DEFAULT -1 MIN CURRENT_date MAX 'it''s', b "
       "DECIMAL(10,2) UNIQUE, c BYTES(4) PRIMARY KEY)\" into=t cols=[a type=6/0/0/0 "
       "default='-1' min='CURRENT_date' max='it's', b type=8/0/0/2, c type=9/0/4/0] "
       "indexes=[b(b) unique, (c) @1:103]"},
      {"CREATE NOCASE UNIQUE INDEX i ON t (a DESC)",
       "CREATE-INDEX \"CREATE NOCASE UNIQUE INDEX i ON t (a DESC)\" into=t indexes=[i(a desc) "
       "unique nocase]"},
      {"OPTIMIZE TABLE t NOBACKUP", "OPTIMIZE \"OPTIMIZE TABLE t NOBACKUP\" into=t nobackup"},
      {"DROP INDEX t", "DROP-INDEX \"DROP INDEX t\" into=t"},
      {"EXPORT TABLE t TO 'file.txt'",
       "error 11949 1:19 Expected file name but instead found 'file.txt' in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO out DELIMITER ';' WITH HEADERS COLUMNS (a, b)",
       "EXPORT \"EXPORT TABLE t TO out DELIMITER ';' WITH HEADERS COLUMNS (a, b)\" into=t "
       "file=out delimiter=; headers fields=[a, b]"},
      {"COMMIT", "COMMIT \"COMMIT\""},
      {"COMMIT WORK FLUSH", "COMMIT \"COMMIT WORK FLUSH\" flush"},
      // The word and character texts change only themselves when no column list stands.
      {"ALTER TABLE t STOP WORDS 'a  b ' SPACE CHARS '' INCLUDE CHARS 'ab' + 'ba'",
       "ALTER \"ALTER TABLE t STOP WORDS 'a  b ' SPACE CHARS '' INCLUDE CHARS 'ab' + 'ba'\" "
       "into=t stop-words=[a, b] space='' include='ab'"},
      {"ALTER TABLE t ADD c INT AT 0",
       "ALTER \"ALTER TABLE t ADD c INT AT 0\" into=t cols=[c "
       "type=6/0/0/0 add]"},
  });
}

// The rows go through the statement roughly from left to right and break it at one token each.
// When the text ends too early the message says Missing and points one past the last character:
// "CREATE TABLE t (a INT" has 21 characters, so the error is at 1:22. When a wrong token stands
// there, the message says Expected and points at that token. The length check differs: VARCHAR(0)
// is reported at the column name, 1:17, but a bad scale at the scale itself, 1:31.
TEST(SqlParseDefinitions, CreateTableErrors) {
  // The leading blank matters for the "Invalid expression" rows. Their text already ends in a
  // blank after "found", where the message has an empty slot, so the joined string has two blanks
  // before "in", just as the parser's message does.
  const std::string in = " in CREATE TABLE SQL statement";
  // The same word can lead to different grammar by its place. COMPRESS after a column type wants
  // an integer, while COMPRESS after PRIMARY KEY (a) wants FULL, DUPBYTE, TRAILBYTE or NONE, so
  // both need a row. An empty key list, PRIMARY KEY (), also differs from a wrong entry: it
  // reports a missing expression, not a missing column name.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"CREATE TABLE IF t (a INT)", "1:17 Expected NOT but instead found t"},
      {"CREATE TABLE IF NOT t (a INT)", "1:21 Expected EXISTS but instead found t"},
      {"CREATE TABLE t a INT)", "1:16 Expected ( but instead found a"},
      {"CREATE TABLE t (a)", "1:18 Expected SQL data type but instead found )"},
      {"CREATE TABLE t (a INT", "1:22 Missing )"},
      {"CREATE TABLE t ('a' INT)", "1:17 Expected column name but instead found 'a'"},
      {"CREATE TABLE t (t.a INT)", "1:18 Invalid expression . found "},
      {"CREATE TABLE t (a VARCHAR(0))",
       "1:17 Length argument must be greater than 0 and less than or equal to 512"},
      {"CREATE TABLE t (a DECIMAL(10, 5))",
       "1:31 Scale argument must be an integer less than or equal to 4 but greater than or "
       "equal to 0"},
      {"CREATE TABLE t (a INT NOT 1)", "1:27 Expected NULL but instead found 1"},
      {"CREATE TABLE t (a INT PRIMARY 1)", "1:31 Expected KEY but instead found 1"},
      {"CREATE TABLE t (a INT DEFAULT x)", "1:31 Expected default expression but instead found x"},
      {"CREATE TABLE t (a INT MIN (1))", "1:27 Expected minimum expression but instead found ("},
      {"CREATE TABLE t (a INT MAXIMUM NULL)",
       "1:31 Expected maximum expression but instead found NULL"},
      // A sign stands before a number, never before the closing parenthesis.
      {"CREATE TABLE t (a INT DEFAULT -)", "1:32 Expected default expression but instead found )"},
      {"CREATE TABLE t (a INT CHARCASE MIXED)",
       "1:32 Expected UPPER, LOWER, or NOCHANGE but instead found MIXED"},
      {"CREATE TABLE t (a INT COMPRESS x)", "1:32 Expected Integer but instead found x"},
      {"CREATE TABLE t (a INT, CONSTRAINT c KEY (a))",
       "1:37 Expected PRIMARY but instead found KEY"},
      {"CREATE TABLE t (a INT, PRIMARY (a))", "1:32 Expected KEY but instead found ("},
      {"CREATE TABLE t (a INT, PRIMARY KEY a)", "1:36 Expected ( but instead found a"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (1))", "1:37 Expected column name but instead found 1"},
      {"CREATE TABLE t (a INT, PRIMARY KEY ())", "1:37 Expected expression but instead found )"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (a) COMPRESS ALL)",
       "1:49 Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL"},
      {"CREATE TABLE t (a INT TEXT (a))", "1:28 Expected INDEX but instead found ("},
      {"CREATE TABLE t (a INT TEXT INDEX a)", "1:34 Expected ( but instead found a"},
      {"CREATE TABLE t (a INT STOP a)", "1:28 Expected WORDS but instead found a"},
      {"CREATE TABLE t (a INT SPACE WORDS ' ')", "1:29 Expected CHARS but instead found WORDS"},
      {"CREATE TABLE t (a INT INCLUDE 'x')", "1:31 Expected CHARS but instead found 'x'"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (a) INDEX SIZE 1)",
       "1:46 Expected PAGE but instead found SIZE"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (a) INDEX PAGE 1)",
       "1:51 Expected SIZE but instead found 1"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (a) INDEX PAGE SIZE x)",
       "1:56 Expected Integer but instead found x"},
      {"CREATE TABLE t (a INT BLOB SIZE 1)", "1:28 Expected BLOCK but instead found SIZE"},
      {"CREATE TABLE t (a INT BLOB BLOCK 1)", "1:34 Expected SIZE but instead found 1"},
      {"CREATE TABLE t (a INT USER VERSION 1)",
       "1:28 Expected MAJOR or MINOR but instead found VERSION"},
      {"CREATE TABLE t (a INT USER MAJOR 1)", "1:34 Expected VERSION but instead found 1"},
      // The version is read twice, not three times.
      {"CREATE TABLE t (a INT USER MAJOR VERSION 1 USER MINOR VERSION 2 USER MAJOR VERSION 3)",
       "1:65 Expected ) but instead found USER"},
      {"CREATE TABLE t (a INT LAST 5)", "1:28 Expected AUTOINC but instead found 5"},
      {"CREATE TABLE t (a INT) x", "1:24 Expected end of statement but instead found x"},
      {"CREATE TABLE t (a INT STOP WORDS ?)", "1:34 Invalid expression ? found "},
      // The texts are read at the additive level.
      {"CREATE TABLE t (a INT STOP WORDS 'a' = 'b')", "1:38 Expected ) but instead found ="},
  };
  // Each row is joined to the fixed code and the CREATE TABLE context before it is compared, so a
  // row that belongs to another kind of statement can't be added to this table.
  for (const auto& [text, error] : cases) {
    // The second member of the pair is a std::string, which is what lets the literal in front be
    // joined with plus. The loop in IntegersFitTheirFields has const char* there and must wrap its
    // literal first.
    EXPECT_EQ(ShowSql(text), "error 11949 " + error + in) << text;
  }
}

// These rows spell out the whole error because the context changes from row to row. The context of
// a failed CREATE holds its first two words: CREATE UNIQUE i reports "in CREATE UNIQUE", and
// CREATE NOCASE UNIQUE i reports "in CREATE NOCASE", without the UNIQUE that was read after it.
TEST(SqlParseDefinitions, AlterAndIndexErrors) {
  // An integer here is a bare number token with no sign, so AT -1 fails at the minus, 1:28, and
  // not at the 1. A key column takes one direction, so in (a ASC DESC) the parser already wants
  // the closing parenthesis at DESC. NOKEYSTATS closes the index options, which is why a COMPRESS
  // behind it is taken as text after the end of the statement.
  ExpectAll({
      {"ALTER TABLE IF t",
       "error 11949 1:16 Expected EXISTS but instead found t in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD a",
       "error 11949 1:20 Missing SQL data type in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD IF EXISTS a INT",
       "error 11949 1:22 Expected NOT but instead found EXISTS in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD a INT AT x",
       "error 11949 1:28 Expected Integer but instead found x in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD a INT AT -1",
       "error 11949 1:28 Expected Integer but instead found - in ALTER TABLE SQL statement"},
      {"ALTER TABLE t DROP CONSTRAINT c KEY",
       "error 11949 1:33 Expected PRIMARY but instead found KEY in ALTER TABLE SQL statement"},
      {"ALTER TABLE t DROP PRIMARY a",
       "error 11949 1:28 Expected KEY but instead found a in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD PRIMARY (a)",
       "error 11949 1:27 Expected KEY but instead found ( in ALTER TABLE SQL statement"},
      {"ALTER TABLE t DROP 5",
       "error 11949 1:20 Expected column name but instead found 5 in ALTER TABLE SQL statement"},
      // After a "," another word ends the change list.
      {"ALTER TABLE t ADD a INT, x",
       "error 11949 1:26 Expected end of statement but instead found x in ALTER TABLE SQL "
       "statement"},
      {"ALTER TABLE t NOBACKUP x",
       "error 11949 1:24 Expected end of statement but instead found x in ALTER TABLE SQL "
       "statement"},
      {"CREATE INDEX", "error 11949 1:13 Missing index name in CREATE INDEX SQL statement"},
      {"CREATE INDEX 'i' ON t (a)",
       "error 11949 1:14 Expected index name but instead found 'i' in CREATE INDEX SQL statement"},
      {"CREATE INDEX i t (a)",
       "error 11949 1:16 Expected ON but instead found t in CREATE INDEX SQL statement"},
      {"CREATE INDEX i ON t a",
       "error 11949 1:21 Expected ( but instead found a in CREATE INDEX SQL statement"},
      {"CREATE UNIQUE i ON t (a)",
       "error 11949 1:15 Expected INDEX but instead found i in CREATE UNIQUE SQL statement"},
      {"CREATE NOCASE UNIQUE i ON t (a)",
       "error 11949 1:22 Expected INDEX but instead found i in CREATE NOCASE SQL statement"},
      {"CREATE INDEX IF EXISTS i ON t (a)",
       "error 11949 1:17 Expected NOT but instead found EXISTS in CREATE INDEX SQL statement"},
      {"CREATE INDEX i ON t (a ASC DESC)",
       "error 11949 1:28 Expected ) but instead found DESC in CREATE INDEX SQL statement"},
      {"CREATE INDEX i ON t (a) NOKEYSTATS COMPRESS FULL",
       "error 11949 1:36 Expected end of statement but instead found COMPRESS in CREATE INDEX "
       "SQL statement"},
  });
}

// These statements are short, so most rows test what may follow the last accepted word. Several
// options have a fixed place: COMMIT WORK FLUSH parses in DocumentedCases, but COMMIT FLUSH WORK
// fails at WORK, and OPTIMIZE takes ON before NOBACKUP and not after it. Adding an option to one
// of these statements means checking the "Expected end of statement" rows again.
TEST(SqlParseDefinitions, MaintenanceTransferAndTransactionErrors) {
  // DELIMITER takes an expression that is checked twice, and the two rows at 1:31 keep those
  // checks apart: 1 is constant but of the wrong type, while c is a name and so no constant. DATE
  // and TIME take a string token directly, hence their own messages for yyyy and 5. A trailing
  // comma always asks for another name, as in COLUMNS (a,) at the parenthesis and WITH a, at the
  // end of the text, 1:26.
  ExpectAll({
      {"EMPTY TABLE", "error 11949 1:12 Missing table name in EMPTY TABLE SQL statement"},
      {"EMPTY TABLE t x",
       "error 11949 1:15 Expected end of statement but instead found x in EMPTY TABLE SQL "
       "statement"},
      {"OPTIMIZE TABLE t ON 'i'",
       "error 11949 1:21 Expected index name but instead found 'i' in OPTIMIZE TABLE SQL "
       "statement"},
      {"OPTIMIZE TABLE t NOBACKUP ON i",
       "error 11949 1:27 Expected end of statement but instead found ON in OPTIMIZE TABLE SQL "
       "statement"},
      {"REPAIR TABLE t FORCE",
       "error 11949 1:16 Expected end of statement but instead found FORCE in REPAIR TABLE SQL "
       "statement"},
      {"RENAME TABLE t u",
       "error 11949 1:16 Expected TO but instead found u in RENAME TABLE SQL statement"},
      {"RENAME TABLE t TO 'u'",
       "error 11949 1:19 Expected table name but instead found 'u' in RENAME TABLE SQL statement"},
      {"DROP INDEX t.", "error 11949 1:14 Missing index name in DROP INDEX SQL statement"},
      {"DROP INDEX t.'i'",
       "error 11949 1:14 Expected index name but instead found 'i' in DROP INDEX SQL statement"},
      {"DROP TABLE IF EXISTS", "error 11949 1:21 Missing table name in DROP TABLE SQL statement"},
      {"EXPORT TABLE t out",
       "error 11949 1:16 Expected TO but instead found out in EXPORT TABLE SQL statement"},
      {"IMPORT TABLE t TO x",
       "error 11949 1:16 Expected FROM but instead found TO in IMPORT TABLE SQL statement"},
      {"IMPORT TABLE t EXCLUSIVE FROM",
       "error 11949 1:30 Missing file name in IMPORT TABLE SQL statement"},
      {"EXPORT TABLE t TO x DELIMITER 1",
       "error 11949 1:31 Expected NULL, String expression but instead found 1 in EXPORT TABLE "
       "SQL statement"},
      {"EXPORT TABLE t TO x DELIMITER c",
       "error 11949 1:31 Expected constant value but instead found c in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO x WITH COLUMNS",
       "error 11949 1:26 Expected HEADERS but instead found COLUMNS in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO x COLUMNS a",
       "error 11949 1:29 Expected ( but instead found a in EXPORT TABLE SQL statement"},
      {"EXPORT TABLE t TO x COLUMNS ('a')",
       "error 11949 1:30 Expected column name but instead found 'a' in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO x COLUMNS (a,)",
       "error 11949 1:32 Expected column name but instead found ) in EXPORT TABLE SQL statement"},
      {"EXPORT TABLE t TO x DATE yyyy",
       "error 11949 1:26 Expected date format string but instead found yyyy in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO x TIME 5",
       "error 11949 1:26 Expected time format string but instead found 5 in EXPORT TABLE SQL "
       "statement"},
      {"EXPORT TABLE t TO x DECIMAL 5",
       "error 11949 1:29 Expected NULL, String expression but instead found 5 in EXPORT TABLE "
       "SQL statement"},
      // The transfer options stand in their order only.
      {"EXPORT TABLE t TO x DECIMAL ',' DATE 'd'",
       "error 11949 1:33 Expected end of statement but instead found DATE in EXPORT TABLE SQL "
       "statement"},
      {"START TRANSACTION WITH",
       "error 11949 1:23 Missing table name in START TRANSACTION SQL statement"},
      {"START TRANSACTION WITH a,",
       "error 11949 1:26 Missing table name in START TRANSACTION SQL statement"},
      {"START TRANSACTION a",
       "error 11949 1:19 Expected end of statement but instead found a in START TRANSACTION SQL "
       "statement"},
      {"ROLLBACK WORK WORK",
       "error 11949 1:15 Expected end of statement but instead found WORK in ROLLBACK SQL "
       "statement"},
      {"COMMIT FLUSH WORK",
       "error 11949 1:14 Expected end of statement but instead found WORK in COMMIT SQL "
       "statement"},
  });
}

// Each value fits its field or fails at its token: none wraps into another value.
TEST(SqlParseDefinitions, IntegersFitTheirFields) {
  // The largest values that must still be accepted: 255 for a column's COMPRESS, 65535 for each
  // half of the user version, 2147483647 for LAST AUTOINC. The print also shows where each value
  // lands. COMPRESS stays with the column a, while the version and the last number belong to the
  // table, though they are written inside the same parentheses.
  EXPECT_EQ(
      ShowSql("CREATE TABLE t (a INT COMPRESS 255 USER MAJOR VERSION 65535 USER MINOR VERSION "
              "65535 LAST AUTOINC 2147483647)"),
      "CREATE \"CREATE TABLE t (a INT COMPRESS 255 USER MAJOR VERSION 65535 USER MINOR "
      "VERSION 65535 LAST AUTOINC 2147483647)\" into=t major=65535 minor=65535 "
      "last-autoinc=2147483647 altered cols=[a type=6/0/0/0 compress=255]");
  // Both sizes are accepted up to 2147483647, the largest signed 32-bit value. The index page size
  // is read here straight after a column, with no primary key before it; the failing rows below
  // give it after a PRIMARY KEY, so both places are covered.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT INDEX PAGE SIZE 2147483647 BLOB BLOCK SIZE 2147483647)"),
            "CREATE \"CREATE TABLE t (a INT INDEX PAGE SIZE 2147483647 BLOB BLOCK SIZE "
            "2147483647)\" into=t page-size=2147483647 blob-size=2147483647 cols=[a "
            "type=6/0/0/0]");
  // The highest position AT accepts. The check at the end of this test tries the next number, so
  // the two together fix the limit.
  EXPECT_EQ(ShowSql("ALTER TABLE t ADD a INT AT 65535"),
            "ALTER \"ALTER TABLE t ADD a INT AT 65535\" into=t cols=[a type=6/0/0/0 add at=65535]");
  // Each value is past its field's limit, and several are picked because cutting them down would
  // give a plausible number. 265 would become 9 in 8 bits, 65537 would become 1 in 16 bits,
  // 4294967808 would become 512 in 32 bits, and 4294967296 would become 0, a locale code that the
  // first documented case accepts. The last row is larger than an unsigned 64-bit integer can
  // hold, so it also covers the conversion from digits.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"CREATE TABLE t (a INT COMPRESS 256)", "1:32 Expected Integer but instead found 256"},
      {"CREATE TABLE t (a INT COMPRESS 265)", "1:32 Expected Integer but instead found 265"},
      {"CREATE TABLE t (a INT USER MAJOR VERSION 65536)",
       "1:42 Expected Integer but instead found 65536"},
      {"CREATE TABLE t (a INT USER MINOR VERSION 65537)",
       "1:42 Expected Integer but instead found 65537"},
      {"CREATE TABLE t (a INT, PRIMARY KEY (a) INDEX PAGE SIZE 2147483648)",
       "1:56 Expected Integer but instead found 2147483648"},
      {"CREATE TABLE t (a INT BLOB BLOCK SIZE 4294967808)",
       "1:39 Expected Integer but instead found 4294967808"},
      {"CREATE TABLE t (a INT LOCALE CODE 4294967296)",
       "1:35 Expected locale code but instead found 4294967296"},
      {"CREATE TABLE t (a INT LAST AUTOINC 2147483648)",
       "1:36 Expected Integer but instead found 2147483648"},
      {"CREATE TABLE t (a INT LAST AUTOINC 99999999999999999999)",
       "1:36 Expected Integer but instead found 99999999999999999999"},
  };
  for (const auto& [text, error] : cases) {
    // Both the literal and the row's text are const char*, and two pointers can't be added, so the
    // first is made a std::string before the joining starts.
    EXPECT_EQ(ShowSql(text), std::string("error 11949 ") + error + " in CREATE TABLE SQL statement")
        << text;
  }
  // Cut to 16 bits, 65536 would be 0, and DocumentedCases shows that AT 0 prints like an ADD with
  // no position. A wrapped value would therefore lose the requested position without any sign of
  // it, so the number must fail at its own token.
  EXPECT_EQ(ShowSql("ALTER TABLE t ADD a INT AT 65536"),
            "error 11949 1:28 Expected Integer but instead found 65536 in ALTER TABLE SQL "
            "statement");
}

// ALTER TABLE applies no index a column option makes, so it refuses both options rather than
// add the column without the index and report success; CREATE TABLE keeps them.
TEST(SqlParseDefinitions, AlterRefusesColumnIndexOptions) {
  // The refusal is reported at the option's first word and must hold wherever that word can stand:
  // after the type, after NOT NULL, and after either name of a REDEFINE. The accepted rows guard
  // against refusing too much. ADD UNIQUE PRIMARY KEY (a) begins with a refused word but defines a
  // key of the table, marked add and placed at UNIQUE, 1:19, and the CREATE TABLE row still makes
  // the index c(c).
  ExpectAll({
      {"ALTER TABLE t ADD c INTEGER UNIQUE",
       "error 11949 1:29 Invalid expression UNIQUE found  in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD a INT PRIMARY KEY",
       "error 11949 1:25 Invalid expression PRIMARY found  in ALTER TABLE SQL statement"},
      {"ALTER TABLE t ADD a INT NOT NULL UNIQUE",
       "error 11949 1:34 Invalid expression UNIQUE found  in ALTER TABLE SQL statement"},
      // Right after a REDEFINE's first name the words would become the new name.
      {"ALTER TABLE t REDEFINE a PRIMARY KEY",
       "error 11949 1:26 Invalid expression PRIMARY found  in ALTER TABLE SQL statement"},
      {"ALTER TABLE t REDEFINE a UNIQUE",
       "error 11949 1:26 Invalid expression UNIQUE found  in ALTER TABLE SQL statement"},
      {"ALTER TABLE t REDEFINE a b UNIQUE",
       "error 11949 1:28 Invalid expression UNIQUE found  in ALTER TABLE SQL statement"},
      // The primary-key change itself stays.
      {"ALTER TABLE t ADD UNIQUE PRIMARY KEY (a)",
       "ALTER \"ALTER TABLE t ADD UNIQUE PRIMARY KEY (a)\" into=t indexes=[(a) unique add "
       "@1:19]"},
      {"CREATE TABLE t (c INTEGER UNIQUE)",
       "CREATE \"CREATE TABLE t (c INTEGER UNIQUE)\" into=t cols=[c type=6/0/0/0] "
       "indexes=[c(c) unique]"},
  });
}

// The word and character texts are constants checked by the verifier before they are
// evaluated; what the evaluation raises is the statement's parse error, except the value
// limit's own error.
TEST(SqlParseDefinitions, ConstantTextsAreVerifiedFirst) {
  // This ending serves the checks that compare a whole message. The value-limit check further down
  // compares just the first 12 characters, "error 11016 ", so it pins the error code and leaves
  // the wording free.
  const std::string in = " in CREATE TABLE SQL statement";
  // A bare name parses as a column reference, which has no value while a table is being defined,
  // so it is refused at the name.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT STOP WORDS a)"),
            "error 11949 1:34 Expected constant value but instead found a" + in);
  // The check goes into function arguments. The error stands at the a inside the call, 1:43, and
  // not at UPPER, 1:37, so a constant function around a column doesn't hide the column.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT INCLUDE CHARS UPPER(a))"),
            "error 11949 1:43 Expected constant value but instead found a" + in);
  // The left operand decides what the right one may be: after 1 + a number or a date or time is
  // wanted, so the text 'a' is refused at 1:38. The same plus joins two texts in the INCLUDE CHARS
  // case of DocumentedCases, so the operator alone doesn't settle the type.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT STOP WORDS 1 + 'a')"),
            "error 11949 1:38 Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
            "Currency, Float, BCD, Date, Time, or Timestamp expression but instead found 'a'" +
                in);
  // The expression is constant and valid in itself, but its result has to be text. This is a check
  // of the whole expression's type, separate from the operand check above.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT SPACE CHARS 5)"),
            "error 11949 1:35 Expected NULL, FixedChar, GUID, or String expression but instead "
            "found 5" +
                in);
  // NULL is a constant but gives no text to split into words, so it fails at its own token. The
  // message is the same one the number 5 gets, although its list of types begins with NULL.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT STOP WORDS NULL)"),
            "error 11949 1:34 Expected NULL, FixedChar, GUID, or String expression but instead "
            "found NULL" +
                in);
  // A text past the evaluator's value limit.
  EXPECT_EQ(
      ShowSql("CREATE TABLE t (a INT STOP WORDS 'x' + REPEAT('ab' FOR 2000000000))").substr(0, 12),
      "error 11016 ");
  // The functions run and the pieces are joined before the text is split at blanks: UPPER gives 'X
  // Y', LOWER gives 'z', together 'X Yz', hence the two words X and Yz. Splitting each piece first
  // would give three words. The model keeps the source expression only in its quoted statement
  // text; the stop words are the evaluated result.
  EXPECT_EQ(ShowSql("CREATE TABLE t (a INT STOP WORDS UPPER('x y') || LOWER('Z'))"),
            "CREATE \"CREATE TABLE t (a INT STOP WORDS UPPER('x y') || LOWER('Z'))\" into=t "
            "stop-words=[X, Yz] cols=[a type=6/0/0/0]");
}

}  // namespace
}  // namespace zeltim::test
