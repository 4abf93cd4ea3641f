// EXTRACT, the millisecond functions and the clock and GUID functions as expression texts:
// the edge cases, and every part over random dates and timestamps against Python's datetime,
// and the millisecond parts against Python's integers.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/os/os_services.h"
#include "tests/engine/expr/eval/number_date_harness.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

using zplat::MSECS_PER_DAY;

// Day numbers count from 1 for 0001-01-01, the same scale as Python's date.fromordinal, so the
// valid range is 1 to LAST_DAY and day 0 is no date.
constexpr int32_t LAST_DAY = 3652059;  // 9999-12-31

// A Timestamp is one double of milliseconds in which day 1 starts at 86400000, not at 0. The
// 64-bit Day keeps the product from overflowing, and even LAST_DAY gives about 3.2e14, far below
// 2^53, so whole milliseconds stay exact.
TNode Timestamp(int64_t Day, int64_t MSecs) {
  return Real(dtTimestamp, double(Day * MSECS_PER_DAY + MSecs));
}

void SetDateFields(TFakeRecord& Record) {
  const int32_t may6 = DayNumberOf(2024, 5, 6);
  // 10:20:30.456 as milliseconds since midnight, 37230456, shared by T and TS so that both give
  // the same time parts.
  const int32_t clock = ((10 * 60 + 20) * 60 + 30) * 1000 + 456;
  Record.Set("D", Whole(dtDate, may6));
  Record.Set("T", Whole(dtTime, clock));
  Record.Set("TS", Timestamp(may6, clock));
  Record.Set("D0", Whole(dtDate, 0));
  Record.Set("DNeg", Whole(dtDate, -5));
  // Together with D0 and DLast this pins both ends of the calendar: LAST_DAY must pass while 0 and
  // LAST_DAY + 1 must fail.
  Record.Set("DPast", Whole(dtDate, LAST_DAY + 1));
  Record.Set("DLast", Whole(dtDate, LAST_DAY));
  // A time of day runs from 0 to 86399999, so a full day's worth is the first value too large.
  Record.Set("TLong", Whole(dtTime, MSECS_PER_DAY));
  // 5000 ms lies before the start of day 1, so the split leaves day 0 and the error text reads
  // '0.5000'. The negative twin below splits toward zero into day 0 and -5000 ms.
  Record.Set("TSSmall", Real(dtTimestamp, 5000));
  Record.Set("TSNeg", Real(dtTimestamp, -5000));
  Record.Set("TSNan", Real(dtTimestamp, std::numeric_limits<double>::quiet_NaN()));
  Record.Set("TSHuge", Real(dtTimestamp, 1e300));
  Record.Set("TSN", Null(Typed(dtTimestamp)));
  // 90000000 ms is one day plus 3600000 ms, so both the days part and the hours part are 1.
  Record.Set("M", Whole(dtLargeInt, 90000000));
  Record.Set("Nan", Real(dtFloat, std::numeric_limits<double>::quiet_NaN()));
  Record.Set("N", Null(Typed(dtLargeInt)));
}

// Expected is the text that Show gives back: the value, NULL, or "error: " followed by the
// message.
struct TCase {
  const char* Text;
  const char* Expected;
};

// Weeks and weekdays follow ISO 8601: 2024-05-06 is a Monday, hence 1, and 2021-01-03 is a Sunday
// still in week 53 of 2020. The error texts name the day and the milliseconds split from the
// value; a Time is shown with day 1. In the count functions a fraction is cut off first and the
// sign stays on the part: -1234.9 becomes -1234, which is -1 second and -234 ms.
const TCase kCases[] = {
    {"EXTRACT(DAYOFWEEK FROM '2024-05-06')", "1"},
    {"EXTRACT(WEEK FROM '2021-01-03')", "53"},
    {"EXTRACT(DAYOFYEAR FROM '2024-12-31')", "366"},
    {"EXTRACT(HOUR FROM D)", "0"},
    {"EXTRACT(YEAR FROM T)", "0"},
    {"EXTRACT(WEEK FROM T)", "0"},
    {"EXTRACT(MINUTE FROM T)", "20"},
    {"EXTRACT(MSECOND FROM TS)", "456"},
    {"EXTRACT(DAY FROM TS)", "6"},
    {"EXTRACT(YEAR FROM DLast)", "9999"},
    {"EXTRACT(SECOND FROM TSN)", "NULL"},
    {"EXTRACT(YEAR FROM NULL)", "NULL"},
    // What is no date of the calendar or no time of a day cannot be taken apart.
    {"EXTRACT(YEAR FROM D0)", "error: '0.0' is not a valid timestamp"},
    {"EXTRACT(HOUR FROM DNeg)", "error: '-5.0' is not a valid timestamp"},
    {"EXTRACT(DAY FROM DPast)", "error: '3652060.0' is not a valid timestamp"},
    {"EXTRACT(HOUR FROM TLong)", "error: '1.86400000' is not a valid timestamp"},
    {"EXTRACT(HOUR FROM TSSmall)", "error: '0.5000' is not a valid timestamp"},
    {"EXTRACT(HOUR FROM TSNeg)", "error: '0.-5000' is not a valid timestamp"},
    {"EXTRACT(MINUTE FROM TSNan)", "error: '0.0' is not a valid timestamp"},
    {"EXTRACT(YEAR FROM TSHuge)", "error: '0.0' is not a valid timestamp"},
    // Millisecond counts.
    {"YEARSFROMMSECS(31536000000)", "1"},
    {"DAYSFROMMSECS(M)", "1"},
    {"HOURSFROMMSECS(M)", "1"},
    {"MSECSFROMMSECS(-1234.9)", "-234"},
    {"YEARSFROMMSECS(N)", "NULL"},
    {"DAYSFROMMSECS(1e19)", "error: Integer overflow"},
    {"HOURSFROMMSECS(Nan)", "error: Invalid floating point operation"},
};

TEST(DateFunctions, EdgeCases) {
  TNumberFunctionRun run;
  SetDateFields(run.Record());
  for (const TCase& c : kCases) EXPECT_EQ(run.Show(c.Text), c.Expected) << c.Text;
}

// One prepared tree is evaluated twice, so the node already holds 9999 when the NULL arrives and a
// leftover result would show.
TEST(DateFunctions, NullDateZeroesTheBytes) {
  TNumberFunctionRun run;
  SetDateFields(run.Record());
  run.Record().Set("X", Whole(dtDate, LAST_DAY));
  const TTree tree = run.Prepare("EXTRACT(YEAR FROM X)");
  run.Evaluate(*tree);
  ASSERT_EQ(ShowResult(*tree), "9999");
  run.Record().Set("X", Null(Whole(dtDate, LAST_DAY)));
  run.Evaluate(*tree);
  EXPECT_EQ(ShowResult(*tree), "NULL");
}

// The order is a contract with EXTRACT_CHECK_SCRIPT, which compares by position: six date parts
// first, then four time parts.
constexpr const char* PARTS[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                 "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

// Each input line is a kind, its value and the ten results in the order of PARTS. T carries
// milliseconds only and expects zeros for the six date parts; D and S carry day and milliseconds,
// and D expects zeros for the four time parts. At most 20 mismatches are printed, and the exit
// code tells the test whether there were any.
const char* EXTRACT_CHECK_SCRIPT = R"(
import sys, datetime
bad = []
for line in sys.stdin:
    kind, *v = line.split()
    v = [int(x) for x in v]
    if kind == "T":
        ms, got = v[0], v[1:]
        t = datetime.datetime(1, 1, 1) + datetime.timedelta(milliseconds=ms)
        want = [0] * 6 + [t.hour, t.minute, t.second, t.microsecond // 1000]
    else:
        day, ms, got = v[0], v[1], v[2:]
        d = datetime.date.fromordinal(day)
        t = datetime.datetime.combine(d, datetime.time()) + datetime.timedelta(milliseconds=ms)
        want = [d.year, d.month, d.isocalendar()[1], d.day, d.isoweekday(),
                d.timetuple().tm_yday]
        want += [0] * 4 if kind == "D" else [t.hour, t.minute, t.second, t.microsecond // 1000]
    if want != got:
        bad.append(line.strip() + " python: %s" % want)
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)";

// Every part of random Dates, Times and Timestamps of years 1 to 9999, the calendar's first
// and last days and the days around new year included. A Timestamp carries a fraction of a
// millisecond that rounding to the nearest millisecond removes.
TEST(DateFunctions, ExtractAgreesWithPython) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  TNumberFunctionRun run;
  std::vector<TTree> trees[3];
  // The position here is the Field index passed to evaluate below: 0 for D, 1 for TS, 2 for T.
  const char* const fields[3] = {"D", "TS", "T"};
  // The fields need a value of the right type before the expressions are prepared; the loop below
  // replaces these values.
  run.Record().Set("D", Whole(dtDate, 1));
  run.Record().Set("TS", Timestamp(1, 0));
  run.Record().Set("T", Whole(dtTime, 0));
  for (int f = 0; f < 3; ++f) {
    for (const char* part : PARTS) {
      trees[f].emplace_back(
          run.Prepare(std::string("EXTRACT(") + part + " FROM " + fields[f] + ")"));
    }
  }
  std::mt19937 random(20240506);
  std::vector<int32_t> days = {1, 2, 7, 8, LAST_DAY - 7, LAST_DAY - 1, LAST_DAY};
  for (int year : {2, 1600, 1900, 2000, 2020, 2021, 2024, 9998}) {
    // Around new year the ISO week can belong to the neighbouring year. Years 2 and 9998 are the
    // outermost ones, so an offset of 4 days stays inside the calendar.
    for (int offset = -4; offset <= 4; ++offset) days.push_back(DayNumberOf(year, 1, 1) + offset);
  }
  while (days.size() < 3000) days.push_back(std::uniform_int_distribution(1, LAST_DAY)(random));
  // All stay below half a millisecond, so rounding to nearest restores the whole count. Late in
  // the calendar doubles are 0.0625 apart, which turns 0.4 into 0.375, still below half.
  const double jitters[] = {0, 0.25, -0.25, 0.4};
  std::string lines;
  // Appends one script line for the field's current value, so the record must be set before each
  // call.
  auto evaluate = [&](int Field, const char* Kind, const std::string& Prefix) {
    lines += std::string(Kind) + " " + Prefix;
    for (auto& tree : trees[Field]) {
      run.Evaluate(*tree);
      lines += " " + std::to_string(WholeOf(*tree));
    }
    lines += "\n";
  };
  for (size_t i = 0; i < days.size(); ++i) {
    const int32_t day = days[i];
    // Every fifth case sits on an edge of the day: i = 0, 10, 20 take midnight and i = 5, 15 take
    // 86399999. At i = 10 the jitter is -0.25, so the value lies just before midnight and has to
    // round back up to it.
    const int32_t msecs = i % 5 == 0 ? (i % 2 == 0 ? 0 : MSECS_PER_DAY - 1)
                                     : std::uniform_int_distribution(0, MSECS_PER_DAY - 1)(random);
    run.Record().Set("D", Whole(dtDate, day));
    evaluate(0, "D", std::to_string(day) + " 0");
    // A fraction must not lift the last millisecond of a day into the next day.
    const double jitter = msecs == MSECS_PER_DAY - 1 ? 0.25 : jitters[i % 4];
    run.Record().Set("TS",
                     Real(dtTimestamp, double(int64_t(day) * MSECS_PER_DAY + msecs) + jitter));
    evaluate(1, "S", std::to_string(day) + " " + std::to_string(msecs));
    run.Record().Set("T", Whole(dtTime, msecs));
    evaluate(2, "T", std::to_string(msecs));
  }
  std::string output;
  EXPECT_TRUE(RunPython(EXTRACT_CHECK_SCRIPT, output, lines)) << output;
}

// Python's // rounds down, so -1234 // 1000 would give -2. The script therefore divides the
// absolute value and puts the sign back on each part, giving -1 and -234. The units stand in the
// same order as the function names in the test.
const char* MSECS_CHECK_SCRIPT = R"(
import sys
bad = []
for line in sys.stdin:
    kind, text, *got = line.split()
    x = int(text) if kind == "L" else int(float(text))
    sign, rest = (-1 if x < 0 else 1), abs(x)
    want = []
    for unit in (31536000000, 86400000, 3600000, 60000, 1000, 1):
        want.append(sign * (rest // unit))
        rest %= unit
    if want != [int(g) for g in got]:
        bad.append(line.strip() + " python: %s" % want)
print("\n".join(bad[:20]))
sys.exit(1 if bad else 0)
)";

// The six parts of random counts of every magnitude and sign, LargeInt and Float (truncated
// toward zero), against Python's integers taken apart with divisions toward zero.
TEST(DateFunctions, MSecsPartsAgreeWithPython) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  TNumberFunctionRun run;
  run.Record().Set("X", Whole(dtLargeInt, 0));
  std::vector<TTree> trees;
  for (const char* word : {"YEARSFROMMSECS", "DAYSFROMMSECS", "HOURSFROMMSECS", "MINSFROMMSECS",
                           "SECSFROMMSECS", "MSECSFROMMSECS"}) {
    trees.emplace_back(run.Prepare(std::string(word) + "(X)"));
  }
  std::mt19937_64 random(31536000000);
  std::vector<int64_t> counts = {0, 1, -1, INT64_MIN, INT64_MAX, 31536000000, -31536000000};
  while (counts.size() < 2000) {
    const int bits = int(random() % 64);
    // Keeps the top `bits` bits, so small and large magnitudes are equally likely. The shift is
    // split in two because bits = 0 needs a shift by 64, which is undefined in one step. With at
    // most 63 bits the value fits int64_t and can be negated.
    int64_t value = int64_t(random() >> (64 - bits - 1) >> 1);
    counts.push_back(random() % 2 == 0 ? value : -value);
  }
  std::string lines;
  auto evaluate = [&](const char* Kind, const std::string& Text) {
    lines += std::string(Kind) + " " + Text;
    for (auto& tree : trees) {
      run.Evaluate(*tree);
      lines += " " + std::to_string(WholeOf(*tree));
    }
    lines += "\n";
  };
  for (size_t i = 0; i < counts.size(); ++i) {
    run.Record().Set("X", Whole(dtLargeInt, counts[i]));
    evaluate("L", std::to_string(counts[i]));
    // Doubles below 2^53 with a fraction: truncation toward zero decides.
    const double real = double(counts[i] % (int64_t(1) << 52)) + (i % 2 == 0 ? 0.75 : -0.75);
    // The trees were prepared with X as a LargeInt; the same trees now load a Float.
    run.Record().Set("X", Real(dtFloat, real));
    char text[40];
    // 17 significant digits bring back the identical double when Python parses the text.
    std::snprintf(text, sizeof text, "%.17g", real);
    evaluate("F", text);
  }
  std::string output;
  EXPECT_TRUE(RunPython(MSECS_CHECK_SCRIPT, output, lines)) << output;
}

// Each evaluation reads the clock: the values lie between readings taken just before and
// just after it.
TEST(DateFunctions, ClockIsReadAtEachEvaluation) {
  TNumberFunctionRun run;
  const TTree date = run.Prepare("CURRENT_DATE");
  const TTree time = run.Prepare("CURRENT_TIME");
  const TTree stamp = run.Prepare("CURRENT_TIMESTAMP");
  for (int round = 0; round < 2; ++round) {
    int32_t day0 = 0, ms0 = 0, day1 = 0, ms1 = 0;
    // The readings before and after enclose all three evaluations, so the checks need no
    // tolerance.
    zplat::DateTimeToDayAndMSecs(zplat::Now(), day0, ms0);
    run.Evaluate(*date);
    run.Evaluate(*time);
    run.Evaluate(*stamp);
    zplat::DateTimeToDayAndMSecs(zplat::Now(), day1, ms1);
    ASSERT_EQ(date->DataType(), dtDate);
    ASSERT_EQ(time->DataType(), dtTime);
    ASSERT_EQ(stamp->DataType(), dtTimestamp);
    EXPECT_FALSE(date->IsNull() || time->IsNull() || stamp->IsNull());
    const int32_t day = int32_t(WholeOf(*date)), msecs = int32_t(WholeOf(*time));
    EXPECT_TRUE(day == day0 || day == day1) << day;
    // Around midnight the time of day starts again from 0.
    if (day0 == day1) {
      EXPECT_TRUE(msecs >= ms0 && msecs <= ms1) << msecs;
    }
    // Counted across days, these bounds hold over midnight too, so the Timestamp needs no same-day
    // condition.
    const double first = double(day0) * MSECS_PER_DAY + ms0;
    const double last = double(day1) * MSECS_PER_DAY + ms1;
    EXPECT_TRUE(RealOf(*stamp) >= first && RealOf(*stamp) <= last);
    // Lets the clock move on, so a value kept from the first round would fall below the second
    // round's lower bound.
    if (round == 0) SleepMilliseconds(3);
  }
}

TEST(DateFunctions, CurrentGuidIsNewEachTime) {
  TNumberFunctionRun run;
  const TTree tree = run.Prepare("CURRENT_GUID");
  run.Evaluate(*tree);
  // A copy of the text, since the second evaluation writes its result into the same node.
  const std::string first = TextOf(*tree);
  // 36 characters of GUID text plus two braces; the first hyphen follows the opening brace and
  // eight digits, at index 9.
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first.back(), '}');
  EXPECT_EQ(first[9], '-');
  // The data size also counts the terminating zero: 38 + 1.
  EXPECT_GE(tree->DataSize(), 39);
  EXPECT_FALSE(tree->IsNull());
  run.Evaluate(*tree);
  EXPECT_NE(TextOf(*tree), first);
}

}  // namespace
}  // namespace zeltim::test
