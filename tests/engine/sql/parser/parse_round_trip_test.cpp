// Round trip through the grammar: statements drawn from a small grammar of every clause and
// option, written with varied keyword case, blanks, comments, line breaks and name quoting,
// joins in parentheses, set-operation chains, nested sub-selects and "?" markers; and the
// definition statements with every type word, column option, primary-key form and table
// option, column names that collide with the words ending a column list (quoted), ALTER change
// lists, CREATE INDEX forms, the maintenance, transfer and transaction statements. The drawing
// builds the model each statement must give, printed the way the test printer writes a parsed
// query; the parse must print the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/values/field_types.h"
#include "tests/engine/sql/parser/sql_parse_fixture.h"

namespace zeltim::test {
namespace {

// The statement text with the line and column of the next byte, the end of the last token
// written, and the "?" markers in text order.
class TSqlText {
 public:
  // Keeps a reference to the caller's generator, so choices of spelling and choices of clauses
  // come from one stream and a seed fixes both. The generator must outlive this object.
  explicit TSqlText(std::mt19937& Random) : FRandom(Random) {}

  // Gives 0 to Count - 1. Count must be above zero, since it is the divisor. The mt19937 sequence
  // is fixed by the C++ standard and a plain remainder adds nothing library-specific, which a
  // standard distribution would.
  int Pick(int Count) { return static_cast<int>(FRandom() % static_cast<uint32_t>(Count)); }
  // Uses up one draw. Chance(30) is true for the picks 0 to 29, so in about 30 of 100 calls.
  bool Chance(int Percent) { return Pick(100) < Percent; }

  // Blanks, comments and line breaks between two tokens (at least one byte).
  void Gap() {
    // The single blank stands three times to make it the commonest gap. The "--" comment must end
    // in its line break, or it would swallow the next token.
    static const char* const GAPS[] = {" ",      " ",           " ",          "  ", "\n",
                                       "\r\n  ", " /* c\n */ ", " -- note\n", "\t"};
    // The 9 is the number of entries in GAPS; an entry added there needs this count raised too.
    Write(GAPS[Pick(9)]);
  }
  // A token after a gap; answers its position as "line:column".
  std::string Token(const std::string& Text) {
    // The first token gets no gap, so it stands at 1:1. A gap already written by NextStart is not
    // followed by a second one, which would leave the offset it answered pointing at a blank.
    if (!FText.empty() && !FGapWritten) Gap();
    FGapWritten = false;
    // Read before the write, which moves the line and the column on to the token's end.
    const std::string at = Position();
    Write(Text);
    // Gaps and appended text leave this mark alone, so a cut up to it ends exactly at the last
    // token.
    FTokenEnd = FText.size();
    return at;
  }
  // A keyword in upper, lower or mixed case.
  std::string Keyword(std::string Word) {
    // Form 0 keeps the capitals, form 1 lowers every letter and form 2 every second one: SELECT
    // becomes SeLeCt.
    const int form = Pick(3);
    for (size_t i = 0; i < Word.size(); ++i) {
      // Setting bit 0x20 lowers an ASCII capital. It suits the words passed here, which are
      // capitals throughout; an underscore would turn into another character.
      if (form == 1 || (form == 2 && i % 2 == 1)) Word[i] = static_cast<char>(Word[i] | 0x20);
    }
    // Holds just one word, so a caller that needs it must copy it before writing the next keyword.
    FLastKeyword = Word;
    return Token(Word);
  }
  // A name plain, in brackets or in double quotes.
  std::string Name(const std::string& Name) {
    // Forms 0 and 3 are both plain, so about half the names are unquoted. The answered position is
    // that of the bracket or quote when there is one.
    const int form = Pick(4);
    return Token(form == 1 ? "[" + Name + "]" : form == 2 ? "\"" + Name + "\"" : Name);
  }
  // Calls happen in the order the text is written, so the list needs no sorting to be in text
  // order.
  void Marker() { FMarkers.push_back(Token("?")); }
  // The last keyword as written: a tree's text keeps its operators' words as written.
  const std::string& LastKeyword() const { return FLastKeyword; }

  size_t Size() const { return FText.size(); }
  size_t TokenEnd() const { return FTokenEnd; }
  // Takes the bytes from From up to, but not including, To, with the blanks and comments between
  // the tokens as they were written.
  std::string Cut(size_t From, size_t To) const { return FText.substr(From, To - From); }
  // The offset the next token will start at once its gap is written: tokens are cut from it.
  size_t NextStart() {
    // Same test as in Token, so a second call in a row adds no further gap and answers the same
    // offset.
    if (!FText.empty() && !FGapWritten) Gap();
    // Tells the next Token to start right here. It is set for an empty text too, where no gap was
    // needed.
    FGapWritten = true;
    return FText.size();
  }
  const std::string& Text() const { return FText; }
  const std::vector<std::string>& Markers() const { return FMarkers; }
  // Adds bytes with no gap and without moving the token end, so what is appended after a statement
  // stays out of its cut text.
  void Append(const std::string& Raw) { Write(Raw); }

 private:
  std::string Position() const {
    // Columns count bytes from 1: with a line start at offset 10 and 12 bytes written, the next
    // byte is in column 3.
    return std::to_string(FLine) + ":" + std::to_string(FText.size() - FLineStart + 1);
  }
  void Write(const std::string& Text) {
    for (size_t i = 0; i < Text.size(); ++i) {
      const char c = Text[i];
      FText += c;
      // A "\r\n" pair counts once, at its "\n"; a lone "\r" counts by itself. The gap of "\r\n"
      // and two blanks therefore moves one line down and puts the next token in column 3.
      if (c == '\n' || (c == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) {
        ++FLine;
        // The break is already appended, so the size is the offset of the next line's first byte.
        // Breaks inside comments pass here as well: after the gap holding a block comment the next
        // token is in column 5.
        FLineStart = FText.size();
      }
    }
  }

  std::mt19937& FRandom;
  std::string FText;
  int FLine = 1;
  size_t FLineStart = 0;
  size_t FTokenEnd = 0;
  bool FGapWritten = false;
  std::string FLastKeyword;
  std::vector<std::string> FMarkers;
};

// Where a query stands decides who writes its parentheses and what it may hold. A top query may
// open its own and take INTO; an IN sub-select leaves both to its caller; an operand or an
// INSERT's SELECT finds "(" written and closes it. An operand has no ORDER BY and no chain of its
// own.
enum class TKind { kTop, kInSelect, kOperand, kInsertSelect };

// Draws statements into a TSqlText and writes the model they must give.
class TStatementDraw {
 public:
  // FRandom is declared before T, so it is seeded by the time T gets its reference.
  explicit TStatementDraw(uint32_t Seed) : FRandom(Seed), T(FRandom) {}

  // Call once per object, and read Text afterwards: the text and the table numbers are not reset.
  // Each drawing method writes its tokens and gathers the printed pieces in the same pass, then
  // puts the pieces in the printer's order, which often differs from the text's. Picks 8 and 9
  // both fall to the default, so a SELECT comes up twice as often as any other case.
  std::string Draw() {
    std::string model;
    switch (T.Pick(10)) {
      case 0:
        model = Insert();
        break;
      case 1:
        model = Update();
        break;
      case 2:
        model = Delete();
        break;
      case 3:
        model = CreateTable();
        break;
      case 4:
        model = AlterTable();
        break;
      case 5:
        model = CreateIndex();
        break;
      case 6:
        model = Maintenance();
        break;
      case 7:
        model = Transaction();
        break;
      default:
        model = Select(TKind::kTop, 0);
        break;
    }
    // Markers are listed for the whole statement, after every nested query's model, as in "
    // params=[1:33, 1:45]". Without markers the list is left out altogether.
    if (!T.Markers().empty()) {
      model += " params=[";
      for (size_t i = 0; i < T.Markers().size(); ++i) {
        model += (i > 0 ? ", " : "") + T.Markers()[i];
      }
      model += "]";
    }
    // Nothing after a ";" is read, not even an unclosed quote.
    if (T.Chance(30)) T.Append(T.Chance(50) ? " ;" : "; garbage 'unclosed");
    return model;
  }
  const std::string& Text() const { return T.Text(); }

 private:
  // Gathers what one query's tables print as. Text holds the entries between the brackets, and the
  // caller adds the label around them. Joined is set by a comma as well as by a JOIN.
  struct TTables {
    std::string Text;  // " tables=[...]"
    std::string Joins;
    int Count = 0;
    bool Joined = false;
  };

  // The blank comes with the name, so a flag that is not set leaves no trace and flags can be
  // strung together.
  static std::string Flag(bool Set, const char* Name) {
    return Set ? std::string(" ") + Name : std::string();
  }

  // A table reference; its printed form goes into Tables.
  void TableReference(TTables& Tables) {
    // The number runs through the whole statement, so names differ between a query and its
    // sub-selects. The "#" number printed below counts within one query: the statement's third
    // table can be the first of its sub-select, "t3 a3 #1".
    const int number = ++FTableNumber;
    const bool path = T.Chance(15);
    const std::string name = "t" + std::to_string(number);
    std::string at;
    // Directory, backslash and name are three tokens with gaps between them. The position is the
    // directory's, the first token, and the model joins the parts with "/".
    if (path) {
      at = T.Name("arsiv");
      T.Token("\\");
      T.Name(name);
    } else {
      at = T.Name(name);
    }
    // Without a correlation name the table's own name is printed in its place, as in "t2 t2 #1".
    std::string alias = name;
    if (T.Chance(50)) {
      alias = "a" + std::to_string(number);
      if (T.Chance(50)) T.Keyword("AS");
      T.Name(alias);
    }
    const bool exclusive = T.Chance(20);
    if (exclusive) T.Keyword("EXCLUSIVE");
    // Taken before the count goes up, so the first table gets no comma.
    const std::string separator = Tables.Count > 0 ? ", " : "";
    ++Tables.Count;
    Tables.Text += separator + (path ? "arsiv/" : "") + name + " " + alias + " #" +
                   std::to_string(Tables.Count) + " @" + at + (exclusive ? " X" : "");
  }

  // A simple comparison; written with varied blanks, printed canonically.
  std::string Comparison(bool Markers) {
    // The name goes out as one unquoted token because the model repeats it as written. It need not
    // belong to a table of the query; the model expects the parse to accept it either way.
    const std::string column = T.Chance(50) ? "c" + std::to_string(T.Pick(5)) : "t1.c";
    T.Token(column);
    const char* const OPERATORS[] = {"=", "<>", "<", ">="};
    const std::string op = OPERATORS[T.Pick(4)];
    T.Token(op);
    std::string value;
    // A marker in about 30 of 100 cases; the rest split evenly between a number and a string.
    if (Markers && T.Chance(30)) {
      T.Marker();
      value = "?";
    } else if (T.Chance(50)) {
      value = std::to_string(T.Pick(1000));
      T.Token(value);
    } else {
      value = "'x'";
      T.Token(value);
    }
    // Single blanks, whatever gaps were written: "c1", a line break, "<>", a tab and "5" still
    // print as "c1 <> 5".
    return column + " " + op + " " + value;
  }

  // Conditions joined by AND, perhaps with an IN sub-select that becomes a sub-query.
  std::string Condition(bool Markers, bool SubSelects, int Depth, std::string& Subs) {
    // The first condition is a plain comparison, so a sub-select can follow an AND but not open
    // the WHERE. Each further turn of the loop has a 40 in 100 chance, which leaves the length
    // open but usually short.
    std::string printed = Comparison(Markers);
    while (T.Chance(40)) {
      T.Keyword("AND");
      // Copied at once, since the IN below replaces the last keyword. The tree's text keeps the
      // spelling, so "AnD" must appear as "AnD" in the model.
      const std::string conjunction = " " + T.LastKeyword() + " ";
      // The depth test bounds the recursion: queries at depth 0 and 1 may open an IN, one at depth
      // 2 may not.
      if (SubSelects && Depth < 2 && T.Chance(40)) {
        T.Token("d");
        T.Keyword("IN");
        // Saved before the nested Select writes its own keywords over it.
        const std::string in = T.LastKeyword();
        T.Token("(");
        // Select leaves its text in FLastText, which the next line puts between the parentheses.
        // That text is raw, with its comments and line breaks, while the comparisons around it are
        // printed in canonical form.
        Subs += " sub{" + Select(TKind::kInSelect, Depth + 1) + "}";
        printed += conjunction + "d " + in + " (" + FLastText + ")";
        T.Token(")");
      } else {
        printed += conjunction + Comparison(Markers);
      }
    }
    return printed;
  }

  // A FROM list; Target: the UPDATE's target, whose name the first item repeats.
  void FromList(TTables& Tables, int Depth, const std::string& UpdateTarget,
                const std::string& UpdateAlias) {
    // One to three items separated by commas, each with up to two joins and up to two pairs of
    // parentheses around it.
    const int items = 1 + T.Pick(3);
    for (int item = 0; item < items; ++item) {
      if (item > 0) {
        T.Token(",");
        // A comma makes the query joined too, though it prints no " join=" entry.
        Tables.Joined = true;
      }
      // The pairs opened here are closed after the item's joins, so they enclose the joins as
      // well. They leave no trace in the model.
      const int open = T.Chance(30) ? 1 + T.Pick(2) : 0;
      for (int i = 0; i < open; ++i) T.Token("(");
      // The repeated target is the same table, not another one: it gets no number and no entry,
      // and later tables go on from #2.
      if (item == 0 && !UpdateTarget.empty()) {
        T.Name(UpdateTarget);
        if (T.Chance(50)) T.Name(UpdateAlias);
      } else {
        TableReference(Tables);
      }
      const int joins = T.Chance(40) ? 1 + T.Pick(2) : 0;
      for (int j = 0; j < joins; ++j) {
        // Entry 0 is a bare JOIN, 1 INNER, 2 LEFT, 3 LEFT OUTER and 4 RIGHT. Different spellings
        // of one join share a printed name, hence the repeats.
        static const char* const TYPES[] = {"inner", "inner", "left", "left", "right"};
        const int type = T.Pick(5);
        if (type == 1) T.Keyword("INNER");
        if (type == 2 || type == 4) T.Keyword(type == 2 ? "LEFT" : "RIGHT");
        if (type == 3) {
          T.Keyword("LEFT");
          T.Keyword("OUTER");
        }
        T.Keyword("JOIN");
        TableReference(Tables);
        // Finds the correlation name of the table just added. In "t1 a1 #1 @1:15, t3 a3 #2 @2:4"
        // the last " #" follows a3 and the blank before it starts the name, giving "a3 #2 @2:4";
        // the part from " #" on is dropped below.
        const std::string target =
            Tables.Text.substr(Tables.Text.rfind(' ', Tables.Text.rfind(" #") - 1) + 1);
        T.Keyword("ON");
        // Stays empty, because the call asks for no sub-selects in an ON condition.
        std::string ignored;
        const std::string condition = Condition(true, false, Depth, ignored);
        Tables.Joins += std::string(" join=") + TYPES[type] + " " +
                        target.substr(0, target.find(" #")) + " (" + condition + ")";
        Tables.Joined = true;
      }
      for (int i = 0; i < open; ++i) T.Token(")");
    }
  }

  // Two strings because the printer puts them apart: Flags before the "live" mark, Values after
  // it. Any lets a chain see whether options were written at all.
  struct TOptions {
    std::string Flags;   // nojoinoptimize, joinoptimizecosts
    std::string Values;  // top, locale, encrypted
    bool Any = false;
  };

  // Each option may be left out, but those written keep this order. The values print in the same
  // order, TOP first.
  TOptions Options() {
    TOptions options;
    if (T.Chance(20)) {
      T.Keyword("TOP");
      const std::string rows = std::to_string(T.Pick(100000));
      T.Token(rows);
      options.Values += " top=" + rows;
    }
    if (T.Chance(15)) {
      T.Keyword("LOCALE");
      T.Keyword("CODE");
      T.Token("1055");
      options.Values += " locale=1055";
    }
    if (T.Chance(15)) {
      T.Keyword("ENCRYPTED");
      T.Keyword("WITH");
      const bool empty = T.Chance(30);
      T.Token(empty ? "''" : "'pw'");
      options.Values += empty ? " encrypted=off''" : " encrypted=on'pw'";
    }
    if (T.Chance(15)) {
      T.Keyword("NOJOINOPTIMIZE");
      options.Flags += " nojoinoptimize";
    }
    if (T.Chance(15)) {
      T.Keyword("JOINOPTIMIZECOSTS");
      options.Flags += " joinoptimizecosts";
    }
    options.Any = !options.Flags.empty() || !options.Values.empty();
    return options;
  }

  // NOCASE comes back through the parameter because it prints as a flag of the query, not inside
  // the order list.
  std::string OrderBy(bool& NoCase) {
    T.Keyword("ORDER");
    T.Keyword("BY");
    std::string printed;
    const int items = 1 + T.Pick(2);
    for (int i = 0; i < items; ++i) {
      if (i > 0) T.Token(",");
      std::string item;
      if (T.Chance(50)) {
        // Gives 1 to 65535, the whole range of column positions. The position may exceed the
        // number of columns drawn, which the model expects the parse to accept.
        item = std::to_string(1 + T.Pick(65535));
        T.Token(item);
        item = "#" + item;
      } else {
        item = T.Chance(50) ? "c1" : "t1.c2";
        T.Token(item);
      }
      // 0 writes no word and 1 and 2 are ascending, which all print nothing; 3 and 4 both print "
      // desc".
      const int direction = T.Pick(5);
      if (direction == 1) T.Keyword("ASC");
      if (direction == 2) T.Keyword("ASCENDING");
      if (direction == 3) T.Keyword("DESC");
      if (direction == 4) T.Keyword("DESCENDING");
      printed += (i > 0 ? ", " : "") + item + (direction >= 3 ? " desc" : "");
    }
    // One NOCASE follows the whole list, after the last item's direction.
    NoCase = T.Chance(30);
    if (NoCase) T.Keyword("NOCASE");
    return " order=[" + printed + "]";
  }

  // Writes the query clause by clause, then assembles its model at the end. For an operand or an
  // INSERT's SELECT the caller must set FParenthesised first and write the "(" itself. On return
  // FLastText holds this query's text, and set-operation names are resolved in the answered model.
  std::string Select(TKind Kind, int Depth) {
    const bool parens = (Kind == TKind::kOperand || Kind == TKind::kInsertSelect)
                            ? FParenthesised
                            : (Kind == TKind::kTop && T.Chance(15));
    // The flag is meant for one query; clearing it keeps it from reaching a query drawn later.
    FParenthesised = false;
    if (parens && Kind == TKind::kTop) T.Token("(");
    // Taken after the "(", so the kept text starts at SELECT and leaves the parenthesis out.
    const size_t start = T.NextStart();
    T.Keyword("SELECT");
    const bool distinct = T.Chance(20);
    // ALL prints nothing and may stand before DISTINCT, in which case the query still counts as
    // distinct.
    if (T.Chance(15)) T.Keyword("ALL");
    if (distinct) T.Keyword("DISTINCT");
    std::string columns;
    const bool star = T.Chance(20);
    if (star) {
      T.Token("*");
      columns = "*";
    } else {
      const int count = 1 + T.Pick(3);
      for (int i = 0; i < count; ++i) {
        if (i > 0) T.Token(",");
        std::string column;
        // Plain columns print as they are, anything computed prints inside "expr(...)". COUNT(*)
        // is written as four tokens with gaps, yet prints without blanks.
        switch (T.Pick(4)) {
          case 0:
            T.Token("c1");
            column = "c1";
            break;
          case 1:
            T.Token("t1.c2");
            column = "t1.c2";
            break;
          case 2:
            T.Token("COUNT");
            T.Token("(");
            T.Token("*");
            T.Token(")");
            column = "expr(COUNT(*))";
            break;
          default:
            T.Token("c3");
            T.Token("+");
            T.Token("1");
            column = "expr(c3 + 1)";
            break;
        }
        if (T.Chance(40)) {
          if (T.Chance(50)) T.Keyword("AS");
          const std::string name = "r" + std::to_string(i);
          T.Name(name);
          column += " as " + name;
        }
        columns += (i > 0 ? ", " : "") + column;
      }
    }
    std::string into;
    // INTO is drawn for a top query alone; the other kinds never write it.
    if (Kind == TKind::kTop && T.Chance(15)) {
      T.Keyword("INTO");
      T.Name("sonuc");
      into = " into=sonuc";
    }
    T.Keyword("FROM");
    TTables tables;
    std::string subs;
    FromList(tables, Depth, "", "");
    std::string where;
    if (T.Chance(50)) {
      T.Keyword("WHERE");
      where = " where=(" + Condition(true, true, Depth, subs) + ")";
    }
    std::string group;
    std::string having;
    // HAVING is drawn inside this branch, so it comes with a GROUP BY every time. A grouping
    // position prints with "#", like one in ORDER BY.
    if (T.Chance(25)) {
      T.Keyword("GROUP");
      T.Keyword("BY");
      if (T.Chance(50)) {
        T.Token("c1");
        group = " group=[c1]";
      } else {
        T.Token("2");
        group = " group=[#2]";
      }
      if (T.Chance(50)) {
        T.Keyword("HAVING");
        T.Token("COUNT");
        T.Token("(");
        T.Token("*");
        T.Token(")");
        T.Token(">");
        T.Token("1");
        having = " having=(COUNT(*) > 1)";
      }
    }
    std::string order;
    bool noCase = false;
    const bool operand = Kind == TKind::kOperand;
    // A chain of operands takes its order and options after the last operand.
    const bool chain = !operand && Depth < 2 && T.Chance(30);
    // Operands take no ORDER BY, since one after an operand would order the whole chain. A query
    // that starts a chain waits for the same reason.
    if (!operand && !chain && T.Chance(25)) order = OrderBy(noCase);
    // An operand may still have options here, and they are its own. For the head of a chain they
    // are left empty and drawn after the last operand.
    TOptions options = chain ? TOptions() : Options();
    std::string text;
    // Cut before the ")" and before any operands, so a parenthesised query keeps only what is
    // between its parentheses: "(SELECT a FROM t) UNION ..." keeps "SELECT a FROM t".
    if (parens) {
      text = T.Cut(start, T.TokenEnd());
      T.Token(")");
    }
    std::string merges;
    if (chain) {
      // One or two operands, side by side in this query's model. An operand starts no chain of its
      // own.
      const int count = 1 + T.Pick(2);
      bool lastParenthesised = false;
      for (int i = 0; i < count; ++i) {
        static const char* const WORDS[] = {"UNION", "INTERSECT", "EXCEPT"};
        static const char* const NAMES[] = {"union", "intersect", "except"};
        const int word = T.Pick(3);
        T.Keyword(WORDS[word]);
        // 0 writes nothing, 1 ALL and 2 DISTINCT. DISTINCT prints like the bare word, so only ALL
        // adds to the printed name.
        const int all = T.Pick(3);
        if (all == 1) T.Keyword("ALL");
        if (all == 2) T.Keyword("DISTINCT");
        FParenthesised = T.Chance(40);
        // Kept here because Select clears FParenthesised.
        lastParenthesised = FParenthesised;
        if (FParenthesised) T.Token("(");
        // The operand's model puts its text before the operation's name, but the name is known
        // here, outside Select. It is parked in front as "SELECT@union-all|" and moved into place
        // once the chain is done.
        merges += std::string(" merge{") + "SELECT" + "@" + NAMES[word] + (all == 1 ? "-all" : "");
        merges += "|" + Select(TKind::kOperand, Depth + 1) + "}";
      }
      // The whole chain's order and options: options right after an unparenthesised operand
      // are that operand's, so here they follow an ORDER BY.
      if (T.Chance(50)) {
        // Order and options go to the chain's first query, which stands for the whole chain in the
        // model.
        order = OrderBy(noCase);
        TOptions after = Options();
        if (after.Any) options = after;
      } else if (lastParenthesised) {
        // The ")" has closed the last operand, so options may follow without an ORDER BY and
        // belong to the chain. After a bare operand with no ORDER BY this step is skipped.
        TOptions after = Options();
        if (after.Any) options = after;
      }
    }
    // Without parentheses the text runs on through the operands, the ORDER BY and the options of
    // the chain.
    if (!parens) text = T.Cut(start, T.TokenEnd());
    // Set after every nested Select has returned, so it is this query's text and not that of a
    // sub-select or operand.
    FLastText = text;
    // An IN sub-select with no ORDER BY is expected to be ordered by its first column. The model
    // then shows "ordered", "auto-ordered" and " order=[#1]", while the text stays as written.
    const bool autoOrdered = Kind == TKind::kInSelect && order.empty();
    if (autoOrdered) order = " order=[#1]";
    std::string model = "SELECT \"" + text + "\"";
    // A mark for the place of the set operation's name, filled in by the query that owns the
    // chain.
    if (Kind == TKind::kOperand) model += " %MERGE%";
    // The printer's order: flags, "live" on every query but the top one, values, tables, joins,
    // columns and the clauses, then sub-selects. Operands are added last.
    model += Flag(Kind == TKind::kInSelect, "in-select") +
             Flag(Kind == TKind::kInsertSelect, "insert-select") + Flag(parens, "parens") +
             Flag(distinct, "distinct") + Flag(star, "all-columns") +
             Flag(tables.Joined, "joined") + Flag(!group.empty(), "grouped") +
             Flag(!having.empty(), "having") + Flag(!order.empty(), "ordered") +
             Flag(autoOrdered, "auto-ordered") + Flag(noCase, "nocase") + options.Flags +
             Flag(Kind != TKind::kTop, "live") + options.Values + into + " tables=[" + tables.Text +
             "]" + tables.Joins + " columns=[" + columns + "]" + where + group + having + order +
             subs;
    // Operands name their set operation right after their text.
    size_t at;
    // Turns "SELECT@union|SELECT "..." %MERGE% live" into "SELECT "..." union live". Each pass
    // removes one parked name, so the loop ends when none is left. Nested queries resolved theirs
    // before returning.
    while ((at = merges.find("SELECT@")) != std::string::npos) {
      const size_t bar = merges.find('|', at);
      // 7 is the length of "SELECT@", and also of "%MERGE%" in the replacement below.
      const std::string name = merges.substr(at + 7, bar - at - 7);
      merges.erase(at, bar - at + 1);
      // The first mark after this spot is the operand's own, since its model now starts there.
      const size_t mark = merges.find("%MERGE%", at);
      merges.replace(mark, 7, name);
    }
    return model + merges;
  }

  // Writes COMMIT with an interval, with FLUSH, or with both, and nothing at all in about 70 of
  // 100 calls.
  std::string CommitInterval() {
    std::string printed;
    if (!T.Chance(30)) return printed;
    T.Keyword("COMMIT");
    const bool interval = T.Chance(60);
    if (interval) {
      T.Keyword("INTERVAL");
      // Gives 0 to 2147483646, so the number stays within the grammar's 2^31 - 1.
      const std::string rows = std::to_string(T.Pick(2147483647));
      T.Token(rows);
      printed += " interval=" + rows;
    }
    // Without an interval FLUSH is a must, so a bare COMMIT is not written here.
    if (!interval || T.Chance(50)) {
      T.Keyword("FLUSH");
      printed += " flush";
    }
    return printed;
  }

  std::string Insert() {
    const size_t start = T.NextStart();
    T.Keyword("INSERT");
    T.Keyword("INTO");
    TTables tables;
    TableReference(tables);
    // What the model prints when the statement names no columns.
    std::string set = "*";
    const bool columns = T.Chance(50);
    if (columns) {
      T.Token("(");
      set.clear();
      const int count = 1 + T.Pick(3);
      for (int i = 0; i < count; ++i) {
        if (i > 0) T.Token(",");
        // The second column is qualified, so a list of three reads c0, t1.c1, c2 and both forms
        // are covered.
        const std::string column = i == 1 ? "t1.c" + std::to_string(i) : "c" + std::to_string(i);
        T.Token(column);
        set += (i > 0 ? ", " : "") + column;
      }
      T.Token(")");
    }
    std::string values;
    std::string subs;
    if (T.Chance(50)) {
      T.Keyword("VALUES");
      T.Token("(");
      // Drawn apart from the number of columns: the two may differ, and the model still expects
      // the statement to parse.
      const int count = 1 + T.Pick(3);
      for (int i = 0; i < count; ++i) {
        if (i > 0) T.Token(",");
        std::string value;
        switch (T.Pick(3)) {
          case 0:
            T.Marker();
            value = "?";
            break;
          case 1:
            T.Token("'x'");
            value = "'x'";
            break;
          default:
            T.Token("c1");
            T.Token("+");
            T.Token("1");
            value = "c1 + 1";
            break;
        }
        values += (i > 0 ? ", " : "") + value;
      }
      T.Token(")");
      values = " values=[" + values + "]";
    } else {
      // A parenthesised SELECT takes the place of the column list.
      FParenthesised = !columns && T.Chance(40);
      if (FParenthesised) T.Token("(");
      // Starts at depth 1, which leaves room for one more level of IN sub-selects or a chain.
      subs = " sub{" + Select(TKind::kInsertSelect, 1) + "}";
    }
    const std::string commit = CommitInterval();
    // Taken after COMMIT, which belongs to the INSERT. The SELECT cut its own text earlier and
    // does not include it.
    const std::string text = T.Cut(start, T.TokenEnd());
    const size_t flush = commit.find(" flush");
    return "INSERT \"" + text + "\" live" + commit.substr(0, flush) +
           (flush != std::string::npos ? " flush" : "") + " tables=[" + tables.Text + "] set=[" +
           set + "]" + values + subs;
  }

  std::string Update() {
    const size_t start = T.NextStart();
    T.Keyword("UPDATE");
    TTables tables;
    TableReference(tables);
    // TableReference has just counted the target, so FTableNumber is its number.
    const std::string target = "t" + std::to_string(FTableNumber);
    // Cuts the correlation name out of the printed entry: in "arsiv/t1 a1 #1 @1:8" it is what
    // stands between "t1 " and " #", so a1. Without one it is the table's name again.
    const std::string alias =
        tables.Text.substr(tables.Text.find(target) + target.size() + 1,
                           tables.Text.find(" #") - tables.Text.find(target) - target.size() - 1);
    T.Keyword("SET");
    std::string set;
    std::string values;
    const int count = 1 + T.Pick(3);
    for (int i = 0; i < count; ++i) {
      if (i > 0) T.Token(",");
      const std::string column = "c" + std::to_string(i);
      T.Token(column);
      T.Token("=");
      std::string value;
      if (T.Chance(40)) {
        T.Marker();
        value = "?";
      } else {
        T.Token("t1.c2");
        value = "t1.c2";
      }
      // Columns and values go into two lists that match by place; the model prints them as
      // separate brackets.
      set += (i > 0 ? ", " : "") + column;
      values += (i > 0 ? ", " : "") + value;
    }
    std::string subs;
    if (T.Chance(40)) {
      T.Keyword("FROM");
      // The target and its correlation name are passed on so that the first item can repeat them;
      // only further items add tables.
      FromList(tables, 0, target, alias);
    }
    std::string where;
    if (T.Chance(50)) {
      T.Keyword("WHERE");
      where = " where=(" + Condition(true, true, 0, subs) + ")";
    }
    const std::string commit = CommitInterval();
    std::string flags;
    // The join options come after COMMIT in the text but print before "live". Their order between
    // themselves is fixed.
    if (T.Chance(20)) {
      T.Keyword("NOJOINOPTIMIZE");
      flags += " nojoinoptimize";
    }
    if (T.Chance(20)) {
      T.Keyword("JOINOPTIMIZECOSTS");
      flags += " joinoptimizecosts";
    }
    const std::string text = T.Cut(start, T.TokenEnd());
    // SET and its values print after the WHERE, although they are written before it.
    return "UPDATE \"" + text + "\"" + Flag(tables.Joined, "joined") + flags + " live" + commit +
           " tables=[" + tables.Text + "]" + tables.Joins + where + " set=[" + set + "] values=[" +
           values + "]" + subs;
  }

  std::string Delete() {
    const size_t start = T.NextStart();
    T.Keyword("DELETE");
    T.Keyword("FROM");
    TTables tables;
    std::string subs;
    // With no target to repeat, the first item is an ordinary table reference. Joins and commas
    // are drawn as for a SELECT.
    FromList(tables, 0, "", "");
    std::string where;
    if (T.Chance(50)) {
      T.Keyword("WHERE");
      where = " where=(" + Condition(true, true, 0, subs) + ")";
    }
    const std::string commit = CommitInterval();
    std::string flags;
    if (T.Chance(20)) {
      T.Keyword("NOJOINOPTIMIZE");
      flags += " nojoinoptimize";
    }
    if (T.Chance(20)) {
      T.Keyword("JOINOPTIMIZECOSTS");
      flags += " joinoptimizecosts";
    }
    const std::string text = T.Cut(start, T.TokenEnd());
    return "DELETE \"" + text + "\"" + Flag(tables.Joined, "joined") + flags + " live" + commit +
           " tables=[" + tables.Text + "]" + tables.Joins + where + subs;
  }

  // ---- Definition, maintenance, transfer and transaction statements ----

  // A name as written (plain, bracketed or quoted) and its text in the model.
  std::string WrittenName(const std::string& Name, bool Quoted) {
    // Forms 1 and 2 are the bracketed and the quoted one, so Quoted rules out the plain forms 0
    // and 3.
    const int form = Quoted ? 1 + T.Pick(2) : T.Pick(4);
    const std::string written = form == 1   ? "[" + Name + "]"
                                : form == 2 ? "\"" + Name + "\""
                                            : Name;
    T.Token(written);
    return written;
  }

  // The statement's table, perhaps with a directory; answers its printed name.
  std::string StatementTable() {
    const std::string name = "t" + std::to_string(++FTableNumber);
    if (T.Chance(15)) {
      T.Name("arsiv");
      T.Token("\\");
      T.Name(name);
      // Here the model keeps the backslash, unlike a table of a query, which prints "/". The
      // blanks written around it are dropped.
      return "arsiv\\" + name;
    }
    T.Name(name);
    return name;
  }

  std::string IfExists(bool Not) {
    // Used in both senses: with Not for statements that create or add something, without it for
    // those that need an existing object.
    if (!T.Chance(30)) return "";
    T.Keyword("IF");
    if (Not) T.Keyword("NOT");
    T.Keyword("EXISTS");
    return Not ? " if-not-exists" : " if-exists";
  }

  // A data type word with its size; answers " type=..." as printed.
  std::string DataType() {
    struct TTypeWord {
      const char* Word;
      int Type;
      int SubType;
      int Size;  // 0 none, 1 (length), 2 optional (precision, scale)
    };
    // Synonyms have rows with equal values, such as INT and INTEGER, and must print the same. The
    // Pick(30) below is the number of rows.
    static const TTypeWord TYPES[] = {
        {"SMALLINT", dtSmallInt, 0, 0},
        {"WORD", dtWord, 0, 0},
        {"INTEGER", dtInteger, 0, 0},
        {"INT", dtInteger, 0, 0},
        {"LARGEINT", dtLargeInt, 0, 0},
        {"AUTOINC", dtInteger, stAutoInc, 0},
        {"DECIMAL", dtBCD, 0, 2},
        {"NUMERIC", dtBCD, 0, 2},
        {"FLOAT", dtFloat, 0, 2},
        {"MONEY", dtFloat, stCurrency, 0},
        {"CHARACTER", dtString, stFixedChar, 1},
        {"CHAR", dtString, stFixedChar, 1},
        {"VARCHAR", dtString, stNone, 1},
        {"WIDECHAR", dtString, stWideChar, 1},
        {"GUID", dtString, stGUID, 0},
        {"BYTES", dtBytes, 0, 1},
        {"BINARY", dtBytes, 0, 1},
        {"VARBYTES", dtVarBytes, 0, 1},
        {"VARBINARY", dtVarBytes, 0, 1},
        {"DATE", dtDate, 0, 0},
        {"TIME", dtTime, 0, 0},
        {"TIMESTAMP", dtTimestamp, 0, 0},
        {"BOOLEAN", dtBoolean, 0, 0},
        {"BOOL", dtBoolean, 0, 0},
        {"BIT", dtBoolean, 0, 0},
        {"BLOB", dtBlob, stNone, 0},
        {"LONGVARBINARY", dtBlob, stNone, 0},
        {"LONGVARCHAR", dtBlob, stMemo, 0},
        {"MEMO", dtBlob, stMemo, 0},
        {"GRAPHIC", dtBlob, stGraphic, 0},
    };
    const TTypeWord& type = TYPES[T.Pick(30)];
    T.Keyword(type.Word);
    int subType = type.SubType;
    // GUID takes no length in the text but prints 38.
    int length = type.Type == dtString && type.SubType == stGUID ? 38 : 0;
    int decimals = 0;
    // Only INTEGER and INT take IDENTITY. AUTOINC shares their type but already has the subtype,
    // so the test on SubType leaves it out.
    if (type.Type == dtInteger && type.SubType == 0 && T.Chance(20)) {
      T.Keyword("IDENTITY");
      subType = stAutoInc;
    }
    if (type.Size == 1) {
      // At least 1, and at most 256 for WIDECHAR or 512 for the other types with a length.
      length = 1 + T.Pick(type.SubType == stWideChar ? 256 : 512);
      T.Token("(");
      T.Token(std::to_string(length));
      T.Token(")");
    } else if (type.Size == 2 && T.Chance(50)) {
      const int scale = T.Pick(5);
      T.Token("(");
      T.Token(std::to_string(1 + T.Pick(20)));
      T.Token(",");
      T.Token(std::to_string(scale));
      T.Token(")");
      // The scale is kept for DECIMAL and NUMERIC alone. FLOAT accepts the pair but prints 0, and
      // the precision prints nowhere.
      if (type.Type == dtBCD) decimals = scale;
    }
    return " type=" + std::to_string(type.Type) + "/" + std::to_string(subType) + "/" +
           std::to_string(length) + "/" + std::to_string(decimals);
  }

  // A DEFAULT, MIN or MAX constant; answers the kept text.
  std::string ColumnConstant() {
    // The kept text can differ from the written one: a sign joins its number with the gap dropped,
    // and a string loses its quotes and has a doubled quote made single. TRUE keeps the letter
    // case drawn.
    switch (T.Pick(7)) {
      case 0:
        T.Token("-");
        T.Token("1");
        return "-1";
      case 1:
        T.Token("+");
        T.Token("2.5");
        return "+2.5";
      case 2:
        T.Token("'it''s'");
        return "it's";
      case 3:
        T.Token("Current_Date");
        return "Current_Date";
      case 4:
        T.Keyword("TRUE");
        return T.LastKeyword();
      case 5:
        T.Token("1.5E3");
        return "1.5E3";
      default:
        T.Token("12");
        return "12";
    }
  }

  // A column's options in their order; Indexes gets the index a PRIMARY KEY or UNIQUE makes.
  std::string ColumnOptions(const std::string& Name, const std::string& Written, bool AllowIndexes,
                            std::string& Indexes) {
    std::string printed;
    if (T.Chance(20)) {
      T.Keyword("DESCRIPTION");
      T.Token("'d x'");
      printed += " desc='d x'";
    }
    if (T.Chance(25)) {
      if (T.Chance(50)) {
        T.Keyword("NOT");
        T.Keyword("NULL");
        printed += " required";
      } else {
        T.Keyword("NULLABLE");
        printed += " nullable";
      }
    }
    // An index column also prints its written form when that differs from the name: c1 written as
    // [c1] gives "c1 '[c1]'".
    const std::string literal = Written == Name ? "" : " '" + Written + "'";
    // These options make an index instead of changing the column, so they add to Indexes and not
    // to the answered text.
    if (AllowIndexes && T.Chance(15)) {
      if (T.Chance(50)) {
        // The index of a PRIMARY KEY has no name and prints the position of PRIMARY. The one made
        // by UNIQUE is named after its column and prints no position, as in "c1(c1) unique".
        const std::string at = T.Keyword("PRIMARY");
        T.Keyword("KEY");
        Indexes += (Indexes.empty() ? "" : ", ") + std::string("(") + Name + literal + ") @" + at;
      } else {
        T.Keyword("UNIQUE");
        Indexes += (Indexes.empty() ? "" : ", ") + Name + "(" + Name + literal + ") unique";
      }
    }
    if (T.Chance(20)) {
      T.Keyword("DEFAULT");
      printed += " default='" + ColumnConstant() + "'";
    }
    if (T.Chance(15)) {
      T.Keyword(T.Chance(50) ? "MIN" : "MINIMUM");
      printed += " min='" + ColumnConstant() + "'";
    }
    if (T.Chance(15)) {
      T.Keyword(T.Chance(50) ? "MAX" : "MAXIMUM");
      printed += " max='" + ColumnConstant() + "'";
    }
    if (T.Chance(15)) {
      T.Keyword("CHARCASE");
      // The number is what prints: 0 for NOCHANGE, 1 for LOWER and 2 for UPPER.
      const int which = T.Pick(3);
      T.Keyword(which == 0 ? "NOCHANGE" : which == 1 ? "LOWER" : "UPPER");
      printed += " charcase=" + std::to_string(which);
    }
    if (T.Chance(15)) {
      T.Keyword("COMPRESS");
      // Gives 0 to 255.
      const std::string level = std::to_string(T.Pick(256));
      T.Token(level);
      printed += " compress=" + level;
    }
    return printed;
  }

  // A column name: mostly plain, sometimes one of the words that end a column list, quoted.
  std::string ColumnName(int Number, std::string& Written) {
    // Unquoted, these words would be read as the start of an option or a table option, so they are
    // written in brackets or quotes. Two columns may draw the same word; the model then lists
    // both.
    static const char* const STOPS[] = {"Description", "Text",   "Primary", "Unique",
                                        "User",        "Locale", "Blob"};
    if (T.Chance(15)) {
      const std::string name = STOPS[T.Pick(7)];
      Written = WrittenName(name, true);
      return name;
    }
    const std::string name = "c" + std::to_string(Number);
    Written = WrittenName(name, false);
    return name;
  }

  // "(" index columns ")"; answers them as printed.
  std::string IndexColumns(bool AllowEmpty) {
    T.Token("(");
    std::string printed;
    // Only the text index asks for AllowEmpty; an empty list prints as "()".
    const int count = AllowEmpty && T.Chance(20) ? 0 : 1 + T.Pick(3);
    for (int i = 0; i < count; ++i) {
      if (i > 0) T.Token(",");
      const std::string name = "k" + std::to_string(i);
      const std::string written = WrittenName(name, false);
      const int direction = T.Pick(5);
      if (direction == 1) T.Keyword("ASC");
      if (direction == 2) T.Keyword("ASCENDING");
      if (direction == 3) T.Keyword("DESC");
      if (direction == 4) T.Keyword("DESCENDING");
      // The direction prints before the written form: k0 written as [k0] with DESC gives "k0 desc
      // '[k0]'".
      printed += (i > 0 ? ", " : "") + name + (direction >= 3 ? " desc" : "") +
                 (written != name ? " '" + written + "'" : "");
    }
    T.Token(")");
    return "(" + printed + ")";
  }

  // COMPRESS and NOKEYSTATS after index columns.
  std::string IndexTail() {
    std::string printed;
    if (T.Chance(30)) {
      static const char* const LEVELS[] = {"NONE", "DUPBYTE", "TRAILBYTE", "FULL"};
      const int level = T.Pick(4);
      T.Keyword("COMPRESS");
      T.Keyword(LEVELS[level]);
      // NONE is written but prints nothing, like leaving COMPRESS out.
      if (level != 0) printed += " compress=" + std::to_string(level);
    }
    if (T.Chance(20)) {
      T.Keyword("NOKEYSTATS");
      printed += " nokeystats";
    }
    return printed;
  }

  // The primary-key clause from its first word: the index as printed, without its change flags.
  std::string PrimaryKey(const char* Change) {
    std::string at;
    std::string kind;
    const bool constraint = T.Chance(30);
    if (constraint) {
      // The position is that of the clause's first word, so each optional word sets it only if
      // none came before. The constraint's name is not printed.
      at = T.Keyword("CONSTRAINT");
      T.Name("pk");
    }
    if (T.Chance(20)) {
      const std::string where = T.Keyword("UNIQUE");
      if (at.empty()) at = where;
      kind += " unique";
    }
    if (T.Chance(20)) {
      const std::string where = T.Keyword("NOCASE");
      if (at.empty()) at = where;
      kind += " nocase";
    }
    const std::string primary = T.Keyword("PRIMARY");
    if (at.empty()) at = primary;
    T.Keyword("KEY");
    const std::string columns = IndexColumns(false);
    // The change flag stands between the tail and the position, as in "(k0) unique add @2:3".
    // CREATE TABLE passes an empty one.
    return columns + kind + IndexTail() + Change + " @" + at;
  }

  // The table options in their order; Pre gets locale and password, which the printer writes
  // before the table.
  // Description: DESCRIPTION would not be the last column's; Blob: BLOB would not be its type.
  std::string TableOptions(bool Description, bool Blob, std::string& Pre) {
    std::string printed;
    std::string text;
    if (T.Chance(20)) {
      T.Keyword("TEXT");
      T.Keyword("INDEX");
      // Written first but held back, since the printer puts the text index after the word lists.
      text = " text-index=" + IndexColumns(true) + " text";
    }
    // Writes one constant as several quoted parts joined by "+" or "||". The model shows the
    // joined value, so its text must match the parts given.
    auto constantText = [&](const std::vector<std::string>& Parts) {
      for (size_t i = 0; i < Parts.size(); ++i) {
        if (i > 0) T.Token(T.Chance(50) ? "+" : "||");
        T.Token("'" + Parts[i] + "'");
      }
    };
    if (T.Chance(20)) {
      T.Keyword("STOP");
      T.Keyword("WORDS");
      // The parts join to "a the of", which splits into three words. The blank at the start of the
      // second part keeps "the" and "of" apart.
      constantText({"a the", " of"});
      printed += " stop-words=[a, the, of]";
    }
    if (T.Chance(15)) {
      T.Keyword("SPACE");
      T.Keyword("CHARS");
      // The parts join to ";--", which prints with each character once and in byte order: "-;".
      constantText({";-", "-"});
      printed += " space='-;'";
    }
    if (T.Chance(15)) {
      T.Keyword("INCLUDE");
      T.Keyword("CHARS");
      constantText({"_"});
      printed += " include='_'";
    }
    printed += text;
    std::string values;
    if (Description && T.Chance(20)) {
      T.Keyword("DESCRIPTION");
      T.Token("'table'");
      values += " description='table'";
    }
    if (T.Chance(15)) {
      T.Keyword("INDEX");
      T.Keyword("PAGE");
      T.Keyword("SIZE");
      T.Token("8192");
      values += " page-size=8192";
    }
    if (Blob && T.Chance(15)) {
      T.Keyword("BLOB");
      T.Keyword("BLOCK");
      T.Keyword("SIZE");
      T.Token("1024");
      values += " blob-size=1024";
    }
    if (T.Chance(15)) {
      T.Keyword("LOCALE");
      T.Keyword("CODE");
      T.Token("1055");
      Pre += " locale=1055";
    }
    if (T.Chance(15)) {
      T.Keyword("ENCRYPTED");
      T.Keyword("WITH");
      T.Token("'pw'");
      Pre += " encrypted=on'pw'";
    }
    std::string major;
    std::string minor;
    // None, one or both versions. With both, majorFirst decides which is written first, and
    // neither can come twice.
    const int versions = T.Pick(3);
    const bool majorFirst = T.Chance(50);
    for (int i = 0; i < versions; ++i) {
      const bool isMajor = (i == 0) == majorFirst;
      T.Keyword("USER");
      T.Keyword(isMajor ? "MAJOR" : "MINOR");
      T.Keyword("VERSION");
      const std::string value = std::to_string(T.Pick(65536));
      T.Token(value);
      (isMajor ? major : minor) = value;
    }
    // Major prints before minor whichever was written first.
    if (!major.empty()) values += " major=" + major;
    if (!minor.empty()) values += " minor=" + minor;
    if (T.Chance(15)) {
      T.Keyword("LAST");
      T.Keyword("AUTOINC");
      // The largest 32-bit signed number. Setting it also makes the model print "altered".
      T.Token("2147483647");
      values += " last-autoinc=2147483647 altered";
    }
    // The printer writes the word texts and the text index after the table's values.
    return values + printed;
  }

  std::string CreateTable() {
    const size_t start = T.NextStart();
    T.Keyword("CREATE");
    T.Keyword("TABLE");
    const std::string ifNot = IfExists(true);
    const std::string table = StatementTable();
    T.Token("(");
    std::string columns;
    std::string indexes;
    const int count = 1 + T.Pick(4);
    bool lastHasOptions = false;
    for (int i = 0; i < count; ++i) {
      if (i > 0) T.Token(",");
      std::string written;
      const std::string name = ColumnName(i, written);
      const std::string type = DataType();
      const std::string options = ColumnOptions(name, written, true, indexes);
      // Only the printed options count: a column with just PRIMARY KEY or UNIQUE passes as having
      // none, and then no DESCRIPTION is drawn for the table.
      lastHasOptions = !options.empty();
      columns += (i > 0 ? ", " : "") + name + type + options;
    }
    const bool primary = T.Chance(40);
    if (primary) {
      // Without the "," PRIMARY or UNIQUE could be the last column's option.
      T.Token(",");
      // Comes after the indexes made by column options, in text order. A column's PRIMARY KEY and
      // this clause may both be present, and the model lists both.
      indexes += (indexes.empty() ? "" : ", ") + PrimaryKey("");
    }
    std::string pre;
    // Right after a column without options DESCRIPTION would be the column's.
    const std::string options = TableOptions(primary || lastHasOptions, true, pre);
    // The table options stand inside the parentheses, after the columns and the key, with no comma
    // before them.
    T.Token(")");
    const std::string text = T.Cut(start, T.TokenEnd());
    return "CREATE \"" + text + "\"" + pre + " into=" + table + ifNot + options + " cols=[" +
           columns + "]" + (indexes.empty() ? "" : " indexes=[" + indexes + "]");
  }

  std::string AlterTable() {
    const size_t start = T.NextStart();
    T.Keyword("ALTER");
    T.Keyword("TABLE");
    const std::string ifExists = IfExists(false);
    const std::string table = StatementTable();
    std::string columns;
    std::string indexes;
    // None is allowed: the statement then has table options at most.
    const int count = T.Pick(4);
    // Whether a DESCRIPTION or a BLOB after the changes would be read as the last column's.
    bool descriptionOk = true;
    bool blobOk = true;
    for (int i = 0; i < count; ++i) {
      if (i > 0) T.Token(",");
      // 0 adds a column, 1 redefines one, 2 adds the primary key, 3 redefines it, 4 drops it and 5
      // drops a column.
      const int change = T.Pick(6);
      // Only the last change matters for what follows it, so both are set anew each time. The key
      // changes leave by continue with both still true.
      descriptionOk = true;
      blobOk = true;
      std::string printed;
      if (change == 2 || change == 3) {
        T.Keyword(change == 2 ? "ADD" : "REDEFINE");
        indexes += (indexes.empty() ? "" : ", ") + PrimaryKey(change == 2 ? " add" : " redefine");
        continue;
      }
      if (change == 4) {
        T.Keyword("DROP");
        std::string at;
        if (T.Chance(40)) {
          at = T.Keyword("CONSTRAINT");
          T.Name("pk");
        }
        const std::string primary = T.Keyword("PRIMARY");
        T.Keyword("KEY");
        // A dropped key prints an empty column list and the position of CONSTRAINT, or of PRIMARY
        // when no constraint is named.
        indexes +=
            (indexes.empty() ? "" : ", ") + std::string("() drop @") + (at.empty() ? primary : at);
        continue;
      }
      T.Keyword(change == 0 ? "ADD" : change == 1 ? "REDEFINE" : "DROP");
      if (T.Chance(30)) T.Keyword("COLUMN");
      const std::string exists = IfExists(change == 0);
      const std::string name = "c" + std::to_string(i);
      T.Name(name);
      printed = name;
      std::string type;
      // Whether a type may still follow the last name read.
      bool typeOpen = change != 0;
      if (change == 0) {
        type = DataType();
      } else if (change == 1) {
        if (T.Chance(50)) {
          type = DataType();
          typeOpen = false;
        }
        if (T.Chance(40)) {
          const std::string renamed = "n" + std::to_string(i);
          T.Name(renamed);
          printed += ">" + renamed;
          typeOpen = T.Chance(50);
          // The type may be given before the new name, after it, both or not at all. One after the
          // new name replaces the earlier one in the model.
          if (!typeOpen) type = DataType();
        }
      }
      printed += type + (change == 0 ? " add" : change == 1 ? " redefine" : " drop") + exists;
      if (change < 2) {
        if (T.Chance(25)) {
          // A position is taken by ADD and REDEFINE only. Once it is written, no type can follow.
          T.Keyword("AT");
          const std::string at = std::to_string(1 + T.Pick(65535));
          T.Token(at);
          printed += " at=" + at;
          typeOpen = false;
        }
        std::string ignored;
        // Indexes are not allowed here, so the last argument stays empty. Name is passed as its
        // own written form for that reason.
        const std::string options = ColumnOptions(name, name, false, ignored);
        descriptionOk = !options.empty();
        if (!options.empty()) typeOpen = false;
        printed += options;
      }
      // After DROP, or a REDEFINE that ends in a name, BLOB would be taken as a type, so BLOB
      // BLOCK SIZE is then not drawn.
      blobOk = !typeOpen;
      columns += (columns.empty() ? "" : ", ") + printed;
    }
    std::string pre;
    std::string options = TableOptions(descriptionOk, blobOk, pre);
    if (T.Chance(20)) {
      T.Keyword("NOBACKUP");
      // The printer writes it before the table's values.
      options = " nobackup" + options;
    }
    const std::string text = T.Cut(start, T.TokenEnd());
    return "ALTER \"" + text + "\"" + pre + " into=" + table + ifExists + options +
           (columns.empty() ? "" : " cols=[" + columns + "]") +
           (indexes.empty() ? "" : " indexes=[" + indexes + "]");
  }

  std::string CreateIndex() {
    const size_t start = T.NextStart();
    T.Keyword("CREATE");
    std::string kind;
    // 0 is a plain index, 1 starts with UNIQUE and 2 with NOCASE. With both words the model prints
    // "unique nocase" in either order.
    const int form = T.Pick(3);
    if (form == 0) {
      T.Keyword("INDEX");
    } else {
      const bool unique = form == 1;
      T.Keyword(unique ? "UNIQUE" : "NOCASE");
      const bool both = T.Chance(50);
      if (both) T.Keyword(unique ? "NOCASE" : "UNIQUE");
      kind = both ? " unique nocase" : unique ? " unique" : " nocase";
      T.Keyword("INDEX");
    }
    const std::string ifNot = IfExists(true);
    T.Name("i1");
    T.Keyword("ON");
    const std::string table = StatementTable();
    const std::string columns = IndexColumns(false);
    const std::string tail = IndexTail();
    const std::string text = T.Cut(start, T.TokenEnd());
    return "CREATE-INDEX \"" + text + "\" into=" + table + ifNot + " indexes=[i1" + columns + kind +
           tail + "]";
  }

  // EXPORT and IMPORT's options in their order.
  std::string TransferOptions() {
    // The delimiter prints even when none is written, and is then a comma.
    std::string printed = " delimiter=,";
    if (T.Chance(30)) {
      T.Keyword("DELIMITER");
      // Only the first character of the string counts, so ";x" prints as ";".
      T.Token("';x'");
      printed = " delimiter=;";
    }
    if (T.Chance(30)) {
      T.Keyword("WITH");
      T.Keyword("HEADERS");
      printed += " headers";
    }
    if (T.Chance(30)) {
      T.Keyword("COLUMNS");
      T.Token("(");
      const int count = 1 + T.Pick(3);
      printed += " fields=[";
      for (int i = 0; i < count; ++i) {
        if (i > 0) T.Token(",");
        const std::string name = "f" + std::to_string(i);
        T.Name(name);
        printed += (i > 0 ? ", " : "") + name;
      }
      printed += "]";
      T.Token(")");
    }
    if (T.Chance(25)) {
      T.Keyword("DATE");
      T.Token("'dd.mm.yyyy'");
      printed += " date='dd.mm.yyyy'";
    }
    if (T.Chance(25)) {
      T.Keyword("TIME");
      T.Token("'hh:mm'");
      printed += " time='hh:mm'";
    }
    if (T.Chance(25)) {
      T.Keyword("DECIMAL");
      T.Token("','");
      printed += " decimal=,";
    }
    return printed;
  }

  std::string Maintenance() {
    // KINDS holds the words written and PRINTED the names in the model, matched by index. DROP
    // stands twice: 7 drops a table and 9 an index.
    static const char* const KINDS[] = {"EMPTY",  "OPTIMIZE", "EXPORT", "IMPORT", "VERIFY",
                                        "REPAIR", "UPGRADE",  "DROP",   "RENAME", "DROP"};
    static const char* const PRINTED[] = {"EMPTY",  "OPTIMIZE", "EXPORT", "IMPORT", "VERIFY",
                                          "REPAIR", "UPGRADE",  "DROP",   "RENAME", "DROP-INDEX"};
    const int kind = T.Pick(10);
    const size_t start = T.NextStart();
    T.Keyword(KINDS[kind]);
    T.Keyword(kind == 9 ? "INDEX" : "TABLE");
    const std::string ifExists = IfExists(false);
    const std::string table = StatementTable();
    std::string printed;
    switch (kind) {
      case 1:
        if (T.Chance(50)) {
          T.Keyword("ON");
          T.Name("i1");
          printed += " index=i1";
        }
        if (T.Chance(50)) {
          T.Keyword("NOBACKUP");
          printed += " nobackup";
        }
        break;
      case 2:
      case 3: {
        // EXCLUSIVE is written before TO or FROM but prints after the file name.
        bool exclusive = T.Chance(30);
        if (exclusive) T.Keyword("EXCLUSIVE");
        T.Keyword(kind == 2 ? "TO" : "FROM");
        // The path holds a colon and a backslash, so it is quoted or bracketed; the model shows it
        // bare.
        T.Token(T.Chance(50) ? "\"c:\\out.txt\"" : "[c:\\out.txt]");
        printed += " file=c:\\out.txt" + Flag(exclusive, "exclusive") + TransferOptions();
        break;
      }
      case 5:
        if (T.Chance(50)) {
          T.Keyword("FORCEINDEXREBUILD");
          printed += " force-rebuild";
        }
        break;
      case 8:
        T.Keyword("TO");
        T.Name("renamed");
        printed += " new-name=renamed";
        break;
      case 9:
        // The index name follows a dot that is a token of its own. It may be left out, and then no
        // index prints.
        if (T.Chance(60)) {
          T.Token(".");
          T.Name("i1");
          printed += " index=i1";
        }
        break;
      // EMPTY, VERIFY, UPGRADE and DROP TABLE have nothing after the table.
      default:
        break;
    }
    const std::string text = T.Cut(start, T.TokenEnd());
    return std::string(PRINTED[kind]) + " \"" + text + "\" into=" + table + ifExists + printed;
  }

  std::string Transaction() {
    const size_t start = T.NextStart();
    std::string printed;
    const int kind = T.Pick(3);
    if (kind == 0) {
      T.Keyword("START");
      T.Keyword("TRANSACTION");
      if (T.Chance(60)) {
        T.Keyword("WITH");
        const int count = 1 + T.Pick(3);
        printed = " tx=[";
        for (int i = 0; i < count; ++i) {
          if (i > 0) T.Token(",");
          printed += (i > 0 ? ", " : "") + StatementTable();
        }
        printed += "]";
      }
    } else {
      T.Keyword(kind == 1 ? "ROLLBACK" : "COMMIT");
      // WORK is optional and leaves no trace in the model.
      if (T.Chance(50)) T.Keyword("WORK");
      // FLUSH belongs to COMMIT alone; a ROLLBACK is not given one.
      if (kind == 2 && T.Chance(50)) {
        T.Keyword("FLUSH");
        printed = " flush";
      }
    }
    const std::string text = T.Cut(start, T.TokenEnd());
    static const char* const PRINTED[] = {"START", "ROLLBACK", "COMMIT"};
    return std::string(PRINTED[kind]) + " \"" + text + "\"" + printed;
  }

  // Must stay declared before T, which is built from it.
  std::mt19937 FRandom;
  TSqlText T;
  int FTableNumber = 0;
  // The next operand or INSERT's SELECT was opened with "(" by its caller.
  bool FParenthesised = false;
  // The text of the last query drawn.
  std::string FLastText;
};

TEST(SqlParseRoundTrip, DrawnStatementsGiveTheirModel) {
  // The seeds are fixed, so each run draws the same statements. The loop stops at the first
  // mismatch and reports seed and text, which is enough to draw that statement again.
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    TStatementDraw draw(seed);
    // Draw comes first, since it writes the text that is parsed on the next line.
    const std::string model = draw.Draw();
    ASSERT_EQ(ShowSql(draw.Text()), model) << "seed " << seed << ": " << draw.Text();
  }
}

}  // namespace
}  // namespace zeltim::test
