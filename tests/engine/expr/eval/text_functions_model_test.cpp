// Random nestings of the text functions over random short texts, NULLs and counts (negative,
// 0, past the length, LargeInt beyond 32 bits), checked against a small model of the rules:
// a NULL text reads as empty, UPPER and LOWER keep NULL, the listed functions make an empty
// result NULL, counts saturate to 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "tests/engine/expr/eval/text_function_harness.h"

namespace zeltim::test {
namespace {

using TText = std::optional<std::string>;

// One set of field values for a run. Texts[i] is stored in the field named T followed by i, and
// nullopt stands for NULL.
struct TTextRow {
  TText Texts[3];
  std::optional<int64_t> I, L;
};

// The model's value: a text (nullopt is NULL), a whole number, or the out-of-memory error.
struct TValue {
  // Whole carries the result of a count and Text that of a text expression. TooLarge overrides
  // both: each operand's flag is tested before its value is used.
  TText Text;
  int64_t Whole = 0;
  bool TooLarge = false;
};

using TModel = std::function<TValue(const TTextRow&)>;
// One random expression in two forms: the text the engine parses and a closure that computes the
// expected value. The closures capture their operands by value, so an expression stays usable
// after the generator call returns and can be applied to many rows.
struct TExpr {
  std::string Text;
  TModel Model;
};

// The result refers into the argument or to the static empty string, so the argument must outlive
// it.
const std::string& Read(const TText& Text) {
  static const std::string empty;
  return Text ? *Text : empty;
}
TText NullIfEmpty(std::string Text) {
  if (Text.empty()) return std::nullopt;
  return Text;
}
// 4294967297 becomes 2147483647, where keeping the low 32 bits would give 1.
int64_t Saturated(int64_t Value) { return std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX); }

// Matches are taken from the left without overlap, and inserted text is not searched again: 'aa'
// with 'b' in 'aaaaa' gives 'bba'. An empty Find returns early because it would match at the same
// position for ever.
std::string ReplaceAll(const std::string& Find, const std::string& With, const std::string& In) {
  if (Find.empty()) return In;
  std::string result;
  size_t from = 0;
  for (size_t at = In.find(Find); at != std::string::npos; at = In.find(Find, from)) {
    result += In.substr(from, at - from) + With;
    from = at + Find.size();
  }
  return result + In.substr(from);
}

// Counts without overlap, resuming after the whole match: 'aa' in 'aaaaa' is found at 0 and 2, so
// 2. An empty Sub would never move the search forward.
int64_t Occurrences(const std::string& Sub, const std::string& In) {
  if (Sub.empty()) return 0;
  int64_t count = 0;
  for (size_t at = In.find(Sub); at != std::string::npos; at = In.find(Sub, at + Sub.size())) {
    ++count;
  }
  return count;
}

// Text and Count call each other with Depth one lower, which ends the recursion. Every choice
// draws from the one random sequence, so adding or moving a Pick changes the expressions and rows
// that follow.
class TTextGenerator {
 public:
  explicit TTextGenerator(uint32_t Seed) : FRandom(Seed) {}
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }

  TTextRow Row() {
    static const char* TEXTS[] = {"", "a", "ab", "ba a", " a ", "aab", "abab", "b  "};
    static const int64_t WHOLES[] = {-4294967295LL,  -3, -1, 0, 1, 2, 3, 5, 9, INT32_MAX, 1LL << 32,
                                     (1LL << 32) + 1};
    TTextRow row;
    for (TText& text : row.Texts) {
      // The arguments of Pick here and below must equal the lengths of TEXTS and WHOLES. The texts
      // also have to fit the 8 characters of T0 to T2.
      if (Pick(5) != 0) text = TEXTS[Pick(8)];
    }
    if (Pick(5) != 0) row.I = Saturated(WHOLES[Pick(12)]);
    if (Pick(5) != 0) row.L = WHOLES[Pick(12)];
    return row;
  }

  // A count: a field, a small constant or a LENGTH; FOR counts of SUBSTRING as well.
  TExpr Count(int Depth) {
    // LENGTH needs a text operand, so it is left out once no depth remains. The constants run from
    // -2 to 4, and a NULL field counts as 0.
    switch (Pick(Depth > 0 ? 4 : 3)) {
      case 0:
        return {"I", [](const TTextRow& Row) { return TValue{{}, Row.I.value_or(0)}; }};
      case 1:
        return {"L", [](const TTextRow& Row) { return TValue{{}, Row.L.value_or(0)}; }};
      case 2: {
        const int64_t value = Pick(7) - 2;
        return {std::to_string(value), [value](const TTextRow&) { return TValue{{}, value}; }};
      }
      default: {
        TExpr a = Text(Depth - 1);
        return {"LENGTH(" + a.Text + ")", [a](const TTextRow& Row) {
                  const TValue v = a.Model(Row);
                  return TValue{{}, int64_t(Read(v.Text).size()), v.TooLarge};
                }};
      }
    }
  }

  TExpr Text(int Depth) {
    if (Depth <= 0 || Pick(4) == 0) {
      const int index = Pick(3);
      return {"T" + std::to_string(index),
              [index](const TTextRow& Row) { return TValue{Row.Texts[index]}; }};
    }
    // Each form applies Apply to its operands' values; an operand's error passes on.
    auto unary = [&](const std::string& Name, auto Apply) {
      TExpr a = Text(Depth - 1);
      return TExpr{Name + "(" + a.Text + ")", [a, Apply](const TTextRow& Row) {
                     const TValue v = a.Model(Row);
                     if (v.TooLarge) return v;
                     return Apply(v);
                   }};
    };
    auto withCount = [&](const std::string& Name, auto Apply) {
      // Declaring the operands one after another fixes the order of their random draws; as
      // arguments of a single call their order would be unspecified.
      TExpr a = Text(Depth - 1), n = Count(Depth - 1);
      return TExpr{Name + "(" + a.Text + ", " + n.Text + ")", [a, n, Apply](const TTextRow& Row) {
                     const TValue v = a.Model(Row), c = n.Model(Row);
                     if (v.TooLarge || c.TooLarge) return TValue{{}, 0, true};
                     // Apply gets a text without NULL and a count from 0 to 2147483647, so the
                     // forms below need no check for negative counts.
                     return Apply(Read(v.Text), std::max<int64_t>(Saturated(c.Whole), 0));
                   }};
    };
    switch (Pick(10)) {
      case 0:
        return unary("UPPER", [](const TValue& V) {
          TValue r = V;
          // An empty text that is not NULL stays an empty text here, unlike in the forms that use
          // NullIfEmpty.
          if (r.Text) std::transform(r.Text->begin(), r.Text->end(), r.Text->begin(), ::toupper);
          return r;
        });
      case 1: {
        static const char* FORMS[] = {"TRIM(BOTH 'a' FROM ",
                                      "TRIM(LEADING 'a' FROM ",
                                      "TRIM(TRAILING ' ' FROM ",
                                      "LTRIM(",
                                      "RTRIM(",
                                      "ALLTRIM("};
        const int form = Pick(6);
        TExpr a = Text(Depth - 1);
        return {FORMS[form] + a.Text + ")", [a, form](const TTextRow& Row) {
                  TValue v = a.Model(Row);
                  if (v.TooLarge) return v;
                  const char trim = form < 2 ? 'a' : ' ';
                  std::string text = Read(v.Text);
                  // Forms 0 and 5 trim both ends, 1 and 3 the start, 2 and 4 the end.
                  const bool leading = form != 2 && form != 4, trailing = form != 1 && form != 3;
                  if (leading) text.erase(0, std::min(text.find_first_not_of(trim), text.size()));
                  if (trailing) {
                    const size_t last = text.find_last_not_of(trim);
                    // When nothing but the trimmed character is left, everything goes and the
                    // result becomes NULL.
                    text.erase(last == std::string::npos ? 0 : last + 1);
                  }
                  return TValue{NullIfEmpty(text)};
                }};
      }
      case 2:
        return withCount("LEFT", [](const std::string& T, int64_t N) {
          return TValue{NullIfEmpty(T.substr(0, size_t(std::min<int64_t>(N, int64_t(T.size())))))};
        });
      case 3:
        return withCount("RIGHT", [](const std::string& T, int64_t N) {
          // Capping at the length keeps the start from wrapping below zero: 'ab' with 5 gives n =
          // 2 and start 0.
          const size_t n = size_t(std::min<int64_t>(N, int64_t(T.size())));
          return TValue{NullIfEmpty(T.substr(T.size() - n))};
        });
      case 4:
        return withCount("REPEAT", [](const std::string& T, int64_t N) {
          // Tested before the size, so an empty text with a huge count is NULL and not an error.
          if (T.empty() || N == 0) return TValue{};
          // The limit is 16777216 bytes including one beyond the text. 'ab' repeated 2147483647
          // times needs 4294967295, computed in 64 bits, and is too large.
          if (N * int64_t(T.size()) + 1 > (16 << 20)) return TValue{{}, 0, true};
          std::string result;
          for (int64_t i = 0; i < N; ++i) result += T;
          return TValue{NullIfEmpty(result)};
        });
      case 5: {
        TExpr a = Text(Depth - 1), from = Count(Depth - 1);
        const bool hasFor = Pick(2) == 0;
        TExpr count = hasFor ? Count(Depth - 1) : TExpr{};
        return {"SUBSTRING(" + a.Text + " FROM " + from.Text +
                    (hasFor ? " FOR " + count.Text : "") + ")",
                [=](const TTextRow& Row) {
                  const TValue v = a.Model(Row), s = from.Model(Row);
                  // Without FOR the count has an empty Model, which would throw if called.
                  const TValue n = hasFor ? count.Model(Row) : TValue{};
                  if (v.TooLarge || s.TooLarge || n.TooLarge) return TValue{{}, 0, true};
                  const std::string& text = Read(v.Text);
                  // A start below 1 moves to 1 without shortening the FOR count: 'abcdef' FROM 0
                  // FOR 2 gives 'ab'.
                  const int64_t start = std::max<int64_t>(Saturated(s.Whole), 1);
                  int64_t length = int64_t(text.size()) - start + 1;
                  if (hasFor) length = std::min(length, Saturated(n.Whole));
                  // This also catches a start past the end, where substr could throw: 'ab' FROM 5
                  // has length -2.
                  if (length <= 0) return TValue{};
                  return TValue{text.substr(size_t(start - 1), size_t(length))};
                }};
      }
      case 6: {
        TExpr f = Text(Depth - 1), w = Text(Depth - 1), x = Text(Depth - 1);
        return {
            "REPLACE(" + f.Text + " WITH " + w.Text + " IN " + x.Text + ")",
            [=](const TTextRow& Row) {
              const TValue vf = f.Model(Row), vw = w.Model(Row), vx = x.Model(Row);
              if (vf.TooLarge || vw.TooLarge || vx.TooLarge) return TValue{{}, 0, true};
              return TValue{NullIfEmpty(ReplaceAll(Read(vf.Text), Read(vw.Text), Read(vx.Text)))};
            }};
      }
      case 7: {
        TExpr a = Text(Depth - 1), b = Text(Depth - 1);
        return {"CONCAT(" + a.Text + ", " + b.Text + ")", [=](const TTextRow& Row) {
                  const TValue va = a.Model(Row), vb = b.Model(Row);
                  if (va.TooLarge || vb.TooLarge) return TValue{{}, 0, true};
                  // No NullIfEmpty here: two NULL fields join to an empty text, not to NULL.
                  return TValue{Read(va.Text) + Read(vb.Text)};
                }};
      }
      case 8:
        return unary("LOWER", [](const TValue& V) {
          TValue r = V;
          if (r.Text) std::transform(r.Text->begin(), r.Text->end(), r.Text->begin(), ::tolower);
          return r;
        });
      default: {
        // A text made of a number: POSITION or OCCURS as a count, repeated as 'b'.
        TExpr s = Text(Depth - 1), x = Text(Depth - 1);
        const bool position = Pick(2) == 0;
        return {std::string("REPEAT('b', ") + (position ? "POSITION(" : "OCCURS(") + s.Text +
                    " IN " + x.Text + "))",
                [=](const TTextRow& Row) {
                  const TValue vs = s.Model(Row), vx = x.Model(Row);
                  if (vs.TooLarge || vx.TooLarge) return TValue{{}, 0, true};
                  int64_t n = 0;
                  // An empty search text counts as not found, though find would report it at 0.
                  if (vx.Text && !Read(vs.Text).empty()) {
                    const size_t at = vx.Text->find(Read(vs.Text));
                    // For 'a' in 'abab', POSITION is 1 and gives 'b', while OCCURS is 2 and gives
                    // 'bb'.
                    n = position ? (at == std::string::npos ? 0 : int64_t(at) + 1)
                                 : Occurrences(Read(vs.Text), *vx.Text);
                  }
                  return TValue{NullIfEmpty(std::string(size_t(n), 'b'))};
                }};
      }
    }
  }

 private:
  std::mt19937 FRandom;
};

// Must match the format of Describe. Its "NULL with bytes" never equals a value from here, so a
// NULL result with leftover bytes fails the test.
std::string Expected(const TValue& Value) {
  if (Value.TooLarge) return "error 11016";
  return Value.Text ? "'" + *Value.Text + "'" : "NULL";
}

TEST(TextFunctionsModel, RandomNestingsAgreeWithTheModel) {
  // The fixed seed makes a failure repeatable with the same standard library;
  // uniform_int_distribution may draw differently in another.
  TTextGenerator generator(20261212);
  TFunctionRun run;
  for (int tree = 0; tree < 400; ++tree) {
    const TExpr expr = generator.Text(1 + tree % 3);
    for (int row = 0; row < 12; ++row) {
      const TTextRow values = generator.Row();
      for (int i = 0; i < 3; ++i) run.SetText("T" + std::to_string(i), values.Texts[i]);
      run.SetWhole("I", values.I);
      run.SetWhole("L", values.L);
      // Eval keeps the checked tree while the text stays the same, so the 12 rows also test that
      // nothing of an earlier row survives in its nodes. After an engine error the text is parsed
      // anew.
      const std::string got = run.Eval(expr.Text);
      ASSERT_EQ(got, Expected(expr.Model(values))) << expr.Text << " (tree " << tree << ")";
    }
  }
}

}  // namespace
}  // namespace zeltim::test
