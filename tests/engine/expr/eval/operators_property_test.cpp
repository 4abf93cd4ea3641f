// Random operands for every type pair and operator the type checker admits, checked against an
// independent model in Python: exact integers and fractions, decimal rounding, datetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/expr/eval/operators.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/expr/eval/operand_nodes.h"
#include "tests/support/python_check.h"

namespace zeltim {
namespace {

using test::TNode;
using test::Typed;

// Booleans are left out on purpose: they meet integers only under = and <>, so ResultTypeOf admits
// them by rules of its own instead of through IsNumeric.
bool IsInt(uint8_t T) {
  return T == dtSmallInt || T == dtInteger || T == dtWord || T == dtLargeInt;
}
bool IsNumeric(uint8_t T) { return IsInt(T) || T == dtFloat || T == dtBCD; }
bool IsTemporal(uint8_t T) { return T == dtDate || T == dtTime || T == dtTimestamp; }
bool IsText(uint8_t T) { return T == dtString || T == dtBlob; }
bool IsBytes(uint8_t T) { return T == dtBytes || T == dtVarBytes; }

// The type checker's result type of a binary operator, 0 for a pair it rejects.
uint8_t ResultTypeOf(TExpOperator Operator, uint8_t Left, uint8_t Right) {
  // The range tests lean on the enumerators being consecutive, with eoEQ and eoNE first and the
  // four orderings from eoGT to eoLE after them.
  if (Operator >= eoEQ && Operator <= eoLE) {
    const bool ordering = Operator >= eoGT;
    bool admitted = false;
    // A left type belongs to exactly one of these classes, so at most one of the assignments runs,
    // and a type that none of them names stays rejected.
    if (IsText(Left)) admitted = IsText(Right);
    if (Left == dtDate || Left == dtTimestamp) admitted = Right == dtDate || Right == dtTimestamp;
    if (Left == dtTime) admitted = Right == dtTime;
    if (Left == dtBoolean) admitted = !ordering && (Right == dtBoolean || IsInt(Right));
    if (IsInt(Left)) admitted = IsNumeric(Right) || (!ordering && Right == dtBoolean);
    if (Left == dtFloat || Left == dtBCD) admitted = IsNumeric(Right);
    // With bytes on the left an ordering is admitted against any right type, even a date. The
    // model answers such a mixed pair with 0.
    if (IsBytes(Left)) admitted = ordering || IsBytes(Right);  // orderings leave it unchecked
    return admitted ? dtBoolean : 0;
  }
  if (Operator == eoADD && IsText(Left)) {
    if (!IsText(Right)) return 0;
    // One Blob operand is enough to make the joined text a Blob.
    return Left == dtString && Right == dtString ? dtString : dtBlob;
  }
  if (Operator == eoADD || Operator == eoSUB) {
    // A whole number added or subtracted keeps the temporal type. A difference needs equal types,
    // or a Timestamp on the left: Timestamp - Date is a Float of milliseconds, Date - Date an
    // Integer, and Date - Time is rejected.
    if (IsTemporal(Left)) {
      if (IsInt(Right)) return Left;
      if (Operator == eoSUB && (Left == Right || (Left == dtTimestamp && IsTemporal(Right)))) {
        return Left == dtTimestamp ? dtFloat : dtInteger;
      }
      return 0;
    }
    // Only addition commutes. An integer minus a date falls through to the numeric test below,
    // which rejects it because a date is not numeric.
    if (Operator == eoADD && IsInt(Left) && IsTemporal(Right)) return Right;
  }
  // MOD is tested by itself because its value lies outside the run from eoADD to eoDIV that the
  // next branch checks.
  if (Operator == eoMOD) {
    if (!IsInt(Left) || !IsInt(Right)) return 0;
  } else if (!IsNumeric(Left) || !IsNumeric(Right) || Operator < eoADD || Operator > eoDIV) {
    return 0;
  }
  // The order of these tests is the precedence: Float wins over BCD, and BCD over the integers.
  // Only a pair of integers reaches the last two lines, where division gives Float and SmallInt ×
  // SmallInt gives Integer.
  if (Left == dtFloat || Right == dtFloat) return dtFloat;
  if (Left == dtBCD || Right == dtBCD) return dtBCD;
  if (Operator == eoDIV) return dtFloat;
  return Left == dtLargeInt || Right == dtLargeInt ? dtLargeInt : dtInteger;
}

std::string Hex(const uint8_t* Bytes, size_t Count) {
  // The model splits its lines at white space, so an empty value needs a visible mark or the later
  // fields would shift. The model's parse turns "-" back into empty bytes.
  if (Count == 0) return "-";
  std::string text;
  char pair[3];
  for (size_t i = 0; i < Count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", Bytes[i]);
    text += pair;
  }
  return text;
}

std::string RealText(double Value) {
  // The model accepts a NaN only when both texts are equal, so its sign and payload must not show
  // in the text.
  if (std::isnan(Value)) return "nan";
  char text[40];
  // The hexadecimal form keeps every bit of the double. It need not match Python's spelling
  // (0x1.8p+1 against 0x1.8000000000000p+1 for 3.0), so the model compares by value when the texts
  // differ.
  std::snprintf(text, sizeof text, "%a", Value);
  return text;
}

// Draws operands from one seeded generator. Integer and Count leave their number in FLast, and
// later draws build on it, so the right operand often lands on or beside the left one. Each draw
// advances the generator, so adding, removing or reordering a draw changes all the operands that
// follow.
class TOperandDraw {
 public:
  explicit TOperandDraw(uint64_t Seed) : FRandom(Seed) {}

  uint64_t Next() { return FRandom(); }
  // Gives 0 to N - 1, and N must not be 0. A plain remainder is used because the standard fixes
  // the output of mt19937_64 but not that of its distributions.
  uint64_t Below(uint64_t N) { return FRandom() % N; }

  // Limits, zeros, small values and divisors that leave halves often, full-width values
  // otherwise.
  int64_t Integer() {
    static const int64_t limits[] = {
        0,         1,         -1,        2,         INT16_MIN, INT16_MAX, UINT16_MAX,
        INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 10000,     -10000,    922337203685477};
    static const int64_t divisors[] = {2, 4, 8, 10, 16, 20, 40, 80, 100, 1000, -2, -8, 3};
    switch (Below(5)) {
      case 0:
        return FLast = limits[Below(std::size(limits))];
      case 1:
        return FLast = int64_t(Below(2001)) - 1000;
      case 2:
        return FLast = divisors[Below(std::size(divisors))];
      // The sum is made in unsigned arithmetic, so stepping past INT64_MAX or INT64_MIN wraps
      // instead of overflowing. Below(3) - 1 stands for -1, 0 or 1, the -1 being a wrapped
      // unsigned value.
      case 3:
        // A neighbour of the value drawn before, so that near misses between types come up.
        return FLast = int64_t(uint64_t(FLast) + Below(3) - 1);
      default:
        // The shift of 0 to 63 bits copies the sign, so values of every width come up on both
        // sides of zero; a shift by 63 leaves 0 or -1.
        return FLast = int64_t(Next()) >> Below(64);
    }
  }

  // Counts whose products and quotients often end in a half.
  int64_t Count() {
    // Counts are ten-thousandths: 5 is 0.0005 and 5000 is 0.5, and their product 0.00025 lies
    // halfway between the counts 2 and 3.
    static const int64_t counts[] = {5,    15,  25,   -25, 125, 2500,  5000,
                                     7500, 800, 2560, 9,   -15, 12500, 50};
    switch (Below(4)) {
      case 0:
        return FLast = counts[Below(std::size(counts))];
      case 1:
        // Makes a whole number of units. The remainder is at most 922337203685476 in size, so
        // multiplying by 10,000 stays within 64 bits. Integer has already set FLast by then, and
        // the scaled count replaces it.
        return FLast = Integer() % 922337203685477 * 10000;
      default:
        return Integer();
    }
  }

  double Real() {
    static const double specials[] = {0.0, -0.0, 0.5,    0.1,  -2.5, 1e308, -1e308,   1e-310,
                                      3.0, 1e15, 0.0001, 0.25, 7.0,  -0.1,  INFINITY, std::nan("")};
    switch (Below(6)) {
      case 0:
        // The last two entries are the infinity and the NaN. Seven times in eight the range stops
        // short of them, so they must stay at the end of the table; drawn more often, they would
        // turn too many arithmetic results into exceptions.
        return specials[Below(std::size(specials) - (Below(8) == 0 ? 0 : 2))];
      // If the left operand was the count 5000, this gives 5000.0 or 0.5, and the second is equal
      // to that BCD value. Such ties put the exact mixed comparisons to the test.
      case 5:
        // The double nearest the value drawn before, as an integer or as a count.
        return Below(2) == 0 ? double(FLast) : double(FLast) / 10000.0;
      case 1:
        return double(Integer());
      case 2:
        return double(Integer()) / 10000.0;  // often the double nearest a BCD value
      case 3:
        // Eighths from -250 to 250 are exact in binary, so sums and products of two of them have
        // no rounding to hide behind.
        return double(int64_t(Below(4001)) - 2000) / 8;
      default: {
        double value;
        // Any bit pattern may come up, which spreads the values over all exponents. Infinities and
        // NaNs are drawn again here, since the table above supplies them at its own rate.
        do value = std::bit_cast<double>(Next());
        while (!std::isfinite(value));
        return value;
      }
    }
  }

  std::string Chars(const char* Alphabet, size_t MaxLength) {
    std::string text;
    // The alphabet ends at its first zero byte, so a zero can never be drawn from it; Operand
    // appends zeros to byte values itself.
    const size_t length = Below(MaxLength + 1), letters = std::strlen(Alphabet);
    for (size_t i = 0; i < length; ++i) text += Alphabet[Below(letters)];
    return text;
  }

  // A node of the type with a drawn value, NULL now and then (its buffer keeps the value), and
  // the value as the model reads it.
  TNode Operand(uint8_t DataType, std::string& ValueText) {
    TNode node;
    switch (DataType) {
      case dtSmallInt:
      case dtInteger:
      case dtWord:
      case dtLargeInt:
        node = test::Whole(DataType, Integer());
        // The text is read back from the node, not taken from the draw, so the model gets the
        // number the operator will see even where the drawn one is wider than the type.
        ValueText = std::to_string(test::WholeOf(*node));
        break;
      case dtBoolean: {
        // Several non-zero patterns count as true, so comparing two Booleans by their stored bits
        // would disagree with the model.
        static const int64_t booleans[] = {0, 1, 0xFFFF, 2};
        node = test::Whole(DataType, booleans[Below(4)]);
        ValueText = std::to_string(test::WholeOf(*node));
        break;
      }
      case dtDate:
      case dtTime: {
        // Days run from 1 to the last ordinal of Python's date, the range in which the model also
        // checks its sums against datetime. Times run from 1 to a full day in milliseconds. One
        // draw in eight ignores the span, which is what brings results out of range.
        const int64_t span = DataType == dtDate ? 3652059 : 86400000;
        node = test::Whole(DataType, Below(8) == 0 ? Integer() : int64_t(Below(span)) + 1);
        ValueText = std::to_string(test::WholeOf(*node));
        break;
      }
      case dtFloat:
        node = test::Real(DataType, Real());
        ValueText = RealText(test::RealOf(*node));
        break;
      case dtTimestamp: {
        double stamp = double(Below(3652059) + 1) * 86400000.0;
        // Half of the stamps stay at midnight, the only place where a Timestamp can equal a Date.
        // Day and milliseconds together stay far below 2^53, so the double is exact.
        if (Below(2) == 0) stamp += double(Below(86400000));
        if (Below(10) == 0) stamp = Real();
        node = test::Real(DataType, stamp);
        ValueText = RealText(stamp);
        break;
      }
      case dtBCD: {
        const uint8_t decimals = uint8_t(Below(7));
        const int64_t count = Count();
        node = test::Currency(count, decimals);
        TCurrency stored = 0;
        TNativeBCD image;
        std::memcpy(&image, node->Value(), sizeof(image));
        // An image that does not convert back to a count has no text for the model, so zero takes
        // its place. Rounding 922337203685477.5807 to no decimals, for example, would need the
        // count 9223372036854780000, which is above INT64_MAX.
        if (!TryNativeBCDToCurrency(image, stored)) node = test::Currency(0, decimals);
        // The model reads only the count before the colon; the decimals are there for whoever
        // reads a failing line.
        ValueText = std::to_string(test::CurrencyOf(*node)) + ":" + std::to_string(decimals);
        break;
      }
      case dtString:
      case dtBlob: {
        // The two bytes above 0x7F show whether texts are ordered as unsigned bytes, which is how
        // Python orders them.
        const std::string text = Chars("aAb\xE7\xFD", 4);
        node = test::Text(text, DataType);
        ValueText = Hex(node->Value(), text.size());
        break;
      }
      default: {
        // The literal is split because a hexadecimal escape takes every hex digit after it:
        // "\x01a" would be one escape, not the byte 1 and the letter a.
        std::string bytes = Chars(
            "\x01"
            "a\x80\xFF",
            4);
        // Zero to two trailing zero bytes produce values that differ in length but are equal once
        // the shorter one is padded, such as "a" and "a\0".
        for (size_t n = Below(3); n > 0; --n) bytes += '\0';
        if (bytes.empty()) bytes = "a";
        node = test::ByteValue(bytes, DataType);
        ValueText = Hex(node->Value(), bytes.size());
        break;
      }
    }
    if (Below(8) == 0) node->SetIsNull(true);
    return node;
  }

 private:
  std::mt19937_64 FRandom;
  // A bare number without a type: an integer draw may leave 5000 here, and the next operand may
  // use it as a double or as the count for 0.5.
  int64_t FLast = 0;
};

// The result as the model prints it.
std::string Outcome(const TExpToken& Result) {
  // The model never prints DIRTYNULL, so a NULL result whose buffer still holds garbage always
  // counts as a disagreement.
  if (Result.IsNull()) return test::ValueZeroed(Result) ? "NULL" : "DIRTYNULL";
  switch (Result.DataType()) {
    case dtFloat:
    case dtTimestamp:
      return RealText(test::RealOf(Result));
    case dtBCD: {
      TNativeBCD image;
      std::memcpy(&image, Result.Value(), sizeof(image));
      TCurrency count = 0;
      // The model prints the same word when rounding to fewer than four decimals carries a count
      // out of 64 bits, so the two agree by text.
      return TryNativeBCDToCurrency(image, count) ? std::to_string(count) : "RANGE";
    }
    case dtString:
    case dtBlob: {
      const std::string text = test::TextOf(Result);
      return Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    default:
      return std::to_string(test::WholeOf(Result));
  }
}

// Reads one case per line and recomputes it with exact fractions. The type and operator numbers
// are written out by hand and must follow the C++ enumerators, since the test sends raw values. A
// BCD result rounds twice: to four places with halves to even, then to the result's decimals with
// halves away from zero, so 2.5 counts become 2, while the count 50 at two decimals becomes 100.
// Raise stands for EArithmeticError. Float results may be off by one unit in the last place;
// everything else must match exactly.
const char* MODEL = R"(
import sys, math
from fractions import Fraction as F
from decimal import Decimal, ROUND_HALF_UP, getcontext
from datetime import date, timedelta
getcontext().prec = 100
STRING, DATE, BLOB, BOOLEAN, SMALLINT, INTEGER, FLOAT, BCD = 1, 2, 3, 4, 5, 6, 7, 8
BYTES, TIME, TIMESTAMP, WORD, VARBYTES, LARGEINT = 9, 10, 11, 12, 15, 18
EQ, NE, GT, LT, GE, LE, NOT, MINUS, PLUS, ADD, SUB, MUL, DIV, MOD = 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 72
INTS, TEXTS, BYTESETS = {SMALLINT, INTEGER, WORD, LARGEINT}, {STRING, BLOB}, {BYTES, VARBYTES}
NUMERIC = INTS | {FLOAT, BCD}
TEMPORAL = {DATE, TIME, TIMESTAMP}
RANGE = {SMALLINT: 15, INTEGER: 31, DATE: 31, TIME: 31, LARGEINT: 63}
MSECS_PER_DAY = 86400000

class Raise(Exception):
    pass

def parse(t, s):
    if t in TEXTS or t in BYTESETS:
        return b"" if s == "-" else bytes.fromhex(s)
    if t in (FLOAT, TIMESTAMP):
        return float.fromhex(s)
    if t == BCD:
        return int(s.split(":")[0])
    return int(s)

def number(t, v):
    return F(v, 10000) if t == BCD else v

def order(a, b):
    if a < b: return -1
    if a > b: return 1
    if a == b: return 0
    return None

def compare_values(op, lt, lv, rt, rv):
    ordering = op not in (EQ, NE)
    if lt in BYTESETS and rt in BYTESETS:
        n = max(len(lv), len(rv))
        return order(lv.ljust(n, b"\0"), rv.ljust(n, b"\0"))
    if BOOLEAN in (lt, rt):
        if ordering: return None
        return 0 if (lv != 0) == (rv != 0) else None
    if lt in NUMERIC and rt in NUMERIC:
        return order(number(lt, lv), number(rt, rv))
    if lt in (DATE, TIMESTAMP) and rt in (DATE, TIMESTAMP):
        a = lv * MSECS_PER_DAY if lt == DATE and rt == TIMESTAMP else lv
        b = rv * MSECS_PER_DAY if rt == DATE and lt == TIMESTAMP else rv
        return order(a, b)
    if lt == TIME and rt == TIME:
        return order(lv, rv)
    return None

def compare(op, lt, ln, lv, rt, rn, rv):
    ordering = op not in (EQ, NE)
    texts = lt in TEXTS and rt in TEXTS
    if (ln or rn) and not (ordering and texts):
        if ordering: return 0
        return int((ln and rn) == (op == EQ))
    if texts:
        o = order(b"" if ln else lv, b"" if rn else rv)
    else:
        o = compare_values(op, lt, lv, rt, rv)
    return int({EQ: o == 0, NE: o != 0, GT: o == 1, LT: o == -1,
                GE: o in (0, 1), LE: o in (-1, 0)}[op])

def whole(restype, value):
    if restype == WORD:
        ok = 0 <= value <= 65535
    else:
        ok = -2**RANGE[restype] <= value < 2**RANGE[restype]
    if not ok: raise Raise()
    return value

def real(value):
    try:
        result = float(value)
    except OverflowError:
        raise Raise()
    if not math.isfinite(result): raise Raise()
    return result

def currency(value, decimals):
    count = round(value * 10000)  # halves to even
    if not -2**63 <= count < 2**63: raise Raise()
    if decimals < 4:
        stored = Decimal(count).scaleb(-4).quantize(Decimal(1).scaleb(-decimals), ROUND_HALF_UP)
        count = int(stored.scaleb(4))
        if not -2**63 <= count < 2**63: return "RANGE"
    return count

def shifted_date(day, n, sign):
    value = whole(DATE, day + sign * n)
    if 1 <= day <= 3652059 and 1 <= value <= 3652059:
        assert (date.fromordinal(day) + timedelta(days=sign * n)).toordinal() == value
    return value

def arithmetic(op, lt, ln, lv, rt, rn, rv, restype, resdec):
    if lt in TEXTS or rt in TEXTS:
        return (b"" if ln else lv) + (b"" if rn else rv)
    if ln or rn: return None
    for t, v in ((lt, lv), (rt, rv)):
        if t in (FLOAT, TIMESTAMP) and not math.isfinite(v): raise Raise()
    sign = 1 if op == ADD else -1
    if lt in TEMPORAL and rt in INTS or op == ADD and rt in TEMPORAL and lt in INTS:
        t, v, n = (lt, lv, rv) if lt in TEMPORAL else (rt, rv, lv)
        if t == DATE: return shifted_date(v, n, sign)
        if t == TIME: return whole(TIME, v + sign * n)
        return real(F(v) + sign * n)
    if lt in TEMPORAL and rt in TEMPORAL:
        if lt == TIMESTAMP:
            r = rv * MSECS_PER_DAY if rt == DATE else rv
            return real(F(lv) - F(r))
        if lt == DATE and 1 <= lv <= 3652059 and 1 <= rv <= 3652059:
            assert (date.fromordinal(lv) - date.fromordinal(rv)).days == lv - rv
        return whole(INTEGER, lv - rv)
    a, b = F(number(lt, lv)), F(number(rt, rv))
    if op in (DIV, MOD) and b == 0: return None
    if op == MOD:
        remainder = abs(lv) % abs(rv)  # with the dividend's sign
        return whole(restype, -remainder if lv < 0 else remainder)
    value = {ADD: a + b, SUB: a - b, MUL: a * b, DIV: a / b if b else 0}[op]
    if restype == FLOAT: return real(value)
    if restype == BCD: return currency(value, resdec)
    return whole(restype, int(value))

def unary(op, t, n, v, restype, resdec):
    if op == NOT: return int(v == 0)
    if n: return None
    if t == FLOAT: return -v if op == MINUS else v
    if t == BCD: return currency(F(-v if op == MINUS else v, 10000), resdec)
    return whole(t, -v if op == MINUS else v)

def text(result, restype):
    if result is None: return "NULL"
    if isinstance(result, bytes): return result.hex() or "-"
    if isinstance(result, float): return "nan" if math.isnan(result) else result.hex()
    return str(result)

def agrees(got, want, restype):
    if got == want: return True
    if restype not in (FLOAT, TIMESTAMP) or want in ("NULL", "EXC") or got in ("NULL", "EXC", "DIRTYNULL"):
        return False
    g, w = float.fromhex(got), float.fromhex(want)
    return math.isfinite(w) and abs(g - w) <= math.ulp(w)

bad = []
for line in sys.stdin:
    op, lt, ln, lv, rt, rn, rv, restype, resdec, got = line.split()
    op, lt, rt, restype, resdec = int(op), int(lt), int(rt), int(restype), int(resdec)
    ln, rn = ln == "1", rn == "1"
    lv, rv = parse(lt, lv), parse(rt, rv) if rt else None
    try:
        if op in (NOT, MINUS, PLUS):
            want = text(unary(op, lt, ln, lv, restype, resdec), restype)
        elif op <= LE:
            want = str(compare(op, lt, ln, lv, rt, rn, rv))
        else:
            want = text(arithmetic(op, lt, ln, lv, rt, rn, rv, restype, resdec), restype)
    except Raise:
        want = "EXC"
    if not agrees(got, want, restype if op > LE else BOOLEAN):
        bad.append(line.strip() + "   model: " + want)
print(len(bad), "disagreements")
print("\n".join(bad[:30]))
sys.exit(1 if bad else 0)
)";

// Draws each case, evaluates it at once and adds a line with operands and outcome to one text,
// which a single Python run then checks. Running the interpreter once keeps 60,000 cases
// affordable.
TEST(OperatorsProperty, AgreeWithAPythonModel) {
  if (test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  const uint8_t types[] = {dtString,    dtDate,  dtBlob,     dtBoolean, dtSmallInt,
                           dtInteger,   dtFloat, dtBCD,      dtBytes,   dtTime,
                           dtTimestamp, dtWord,  dtVarBytes, dtLargeInt};
  const TExpOperator binaries[] = {eoEQ,  eoNE,  eoGT,  eoLT,  eoGE, eoLE,
                                   eoADD, eoSUB, eoMUL, eoDIV, eoMOD};
  const uint8_t unaryTypes[] = {dtBoolean,  dtSmallInt, dtInteger, dtWord,
                                dtLargeInt, dtFloat,    dtBCD};
  // The fixed seed makes a failing case come up again on the next run.
  TOperandDraw draw(20240501);
  std::string lines;
  int counted[3] = {};
  for (int i = 0; i < 60000; ++i) {
    TNode left, right, result;
    std::string leftText, rightText = "-";
    TExpOperator op;
    uint8_t resultType = 0, decimals = 0;
    if (draw.Below(8) == 0) {
      const uint8_t type = unaryTypes[draw.Below(std::size(unaryTypes))];
      op = type == dtBoolean ? eoNOT : (draw.Below(2) ? eoMINUS : eoPLUS);
      left = draw.Operand(type, leftText);
      resultType = op == eoNOT ? uint8_t(dtBoolean) : type;
      decimals = op == eoNOT ? 0 : left->DataDecimals();
    } else {
      uint8_t leftType, rightType;
      // The triple is drawn anew until ResultTypeOf admits it, so rejected pairs reach neither the
      // evaluator nor the model. Operators that admit more pairs therefore come up more often.
      do {
        op = binaries[draw.Below(std::size(binaries))];
        leftType = types[draw.Below(std::size(types))];
        rightType = types[draw.Below(std::size(types))];
        resultType = ResultTypeOf(op, leftType, rightType);
      } while (resultType == 0);
      // The left operand must be drawn first and on its own, as the right one may be built from
      // the number it leaves in FLast.
      left = draw.Operand(leftType, leftText);
      right = draw.Operand(rightType, rightText);
      if (resultType == dtBCD) decimals = std::max(left->DataDecimals(), right->DataDecimals());
    }
    int32_t size = 0;
    // Each size counts a terminator and the joined text needs only one: "ab" (3) and "c" (2) need
    // 4. Only a binary operator has a text result, so right is set here.
    if (IsText(resultType)) size = left->DataSize() + right->DataSize() - 1;
    result = Typed(resultType, size, decimals);
    // Filling the buffer with garbage makes a result that was never written show up as a wrong
    // value, or as DIRTYNULL if only the flag was set.
    std::memset(result->Value(), 0xA5, size_t(result->DataSize()));
    std::string outcome;
    try {
      // An empty right node marks a unary case. Locale 0 orders texts by bytes, as the model does.
      if (right) {
        EvaluateBinaryOperator(op, *left, *right, *result, 0);
      } else {
        EvaluateUnaryOperator(op, *left, *result);
      }
      outcome = Outcome(*result);
      // The slots count values, NULLs and raised errors in that order. Any other exception type is
      // not caught and fails the test.
      ++counted[result->IsNull() ? 1 : 0];
    } catch (const zplat::EArithmeticError&) {
      outcome = "EXC";
      ++counted[2];
    }
    // The ten fields must keep the order in which the model unpacks them. A right type of 0 tells
    // it not to parse the "-" that stands in for the missing operand.
    lines += std::to_string(op) + " " + std::to_string(left->DataType()) + " " +
             (left->IsNull() ? "1 " : "0 ") + leftText + " " +
             std::to_string(right ? right->DataType() : 0) + " " +
             (right && right->IsNull() ? "1 " : "0 ") + rightText + " " +
             std::to_string(resultType) + " " + std::to_string(decimals) + " " + outcome + "\n";
  }
  // Every kind of outcome comes up often enough to mean something.
  EXPECT_GT(counted[0], 30000);
  EXPECT_GT(counted[1], 3000);
  EXPECT_GT(counted[2], 500);
  std::string output;
  // The script exits with 1 on any disagreement and lists up to 30 of them, each with the value it
  // expected, and that list becomes the failure message.
  EXPECT_TRUE(test::RunPython(MODEL, output, lines)) << output;
}

}  // namespace
}  // namespace zeltim
