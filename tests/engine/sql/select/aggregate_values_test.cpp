// The arithmetic of aggregate columns: conversion of source values, accumulation with its
// range checks, Welford's deviation sums against Python's statistics module, and averages.
#include "engine/sql/exec/aggregate_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

using RC = TResultCalculation;

// Drives the aggregate arithmetic directly on byte buffers, without a table or a query. The small
// helpers encode one value in native form, and Fold feeds such values one at a time into a shared
// group buffer. The tests read that buffer back as a native value or as a TAggregateNumber. The
// deviation tests keep their state in three variables instead: MergeDeviationSums updates count,
// mean and squared deviations in place, and SampleDeviation turns them into the result at the end.
std::vector<uint8_t> Int32Bytes(int32_t Value) {
  // A 32-bit value fills the first four bytes, and the rest stay zero.
  std::vector<uint8_t> bytes(8, 0);
  PutNativeValue<int32_t>(bytes.data(), Value);
  return bytes;
}

std::vector<uint8_t> Int64Bytes(int64_t Value) {
  std::vector<uint8_t> bytes(8, 0);
  PutNativeValue<int64_t>(bytes.data(), Value);
  return bytes;
}

std::vector<uint8_t> FloatBytes(double Value) {
  std::vector<uint8_t> bytes(8, 0);
  PutNativeValue<double>(bytes.data(), Value);
  return bytes;
}

// Folds Values into one group as the executors do: the first value taken, the others added.
TAccumulateResult Fold(RC Calculation, uint8_t Type,
                       const std::vector<std::vector<uint8_t>>& Values,
                       std::vector<uint8_t>& Group) {
  // Clearing here lets a test reuse one Group vector for several folds.
  Group.assign(64, 0);
  TAccumulateResult last = TAccumulateResult::arUnchanged;
  for (size_t i = 0; i < Values.size(); ++i) {
    std::vector<uint8_t> value = Values[i];
    // Padded to 64 bytes to match the size passed to AccumulateValue.
    value.resize(64, 0);
    // The flag i == 0 makes the first value replace the zeroed group. Without it, the maximum of
    // -5, -3 and -9 would be compared with 0 and come out as 0.
    last = AccumulateValue(Calculation, Type, 0, i == 0, value.data(), Group.data(), 64, 0);
    // Stops at once, since later values must not be added to a sum that has left its type.
    if (last == TAccumulateResult::arOverflow) return last;
  }
  return last;
}

TEST(AggregateValues, SumsStayInTheirTypeOrOverflow) {
  struct Case {
    const char* Name;
    uint8_t Type;
    std::vector<std::vector<uint8_t>> Values;
    bool Overflows;
    int64_t Sum;
  };
  // The cases sit on the type limits. 2000000000 + 147483647 is 2147483647, the largest 32-bit
  // integer, and one more overflows. For TIME, 29 values of 72000000 make 2088000000, which still
  // fits, and the thirtieth makes 2160000000, which does not.
  const std::vector<Case> cases = {
      {"integer sum",
       dtInteger,
       {Int32Bytes(2000000000), Int32Bytes(147483647)},
       false,
       2147483647},
      {"integer sum past 32 bits",
       dtInteger,
       {Int32Bytes(2000000000), Int32Bytes(147483648)},
       true,
       0},
      {"negative integers",
       dtInteger,
       {Int32Bytes(-2000000000), Int32Bytes(-147483648)},
       false,
       INT32_MIN},
      {"large integers", dtLargeInt, {Int64Bytes(INT64_MAX - 1), Int64Bytes(1)}, false, INT64_MAX},
      {"large integers past 64 bits", dtLargeInt, {Int64Bytes(INT64_MAX), Int64Bytes(1)}, true, 0},
      // Thirty times 20:00 in milliseconds passes 32 bits: a TIME sum cannot hold it.
      {"time past 32 bits", dtTime, std::vector<std::vector<uint8_t>>(30, Int32Bytes(72000000)),
       true, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> group;
    const TAccumulateResult result = Fold(RC::rcSum, c.Type, c.Values, group);
    EXPECT_EQ(result == TAccumulateResult::arOverflow, c.Overflows) << c.Name;
    // After an overflow the group holds no sum to compare, so the Sum of such a case is not used.
    if (c.Overflows) continue;
    TAggregateNumber number;
    ASSERT_TRUE(ReadAggregateNumber(c.Type, group.data(), number)) << c.Name;
    EXPECT_EQ(number.Integer, c.Sum) << c.Name;
  }
}

TEST(AggregateValues, MinAndMaxKeepTheExtremes) {
  std::vector<uint8_t> group;
  Fold(RC::rcMax, dtInteger, {Int32Bytes(-5), Int32Bytes(-3), Int32Bytes(-9)}, group);
  EXPECT_EQ(GetNativeValue<int32_t>(group.data()), -3);
  Fold(RC::rcMin, dtFloat, {FloatBytes(1.5), FloatBytes(-0.25), FloatBytes(3)}, group);
  EXPECT_EQ(GetNativeValue<double>(group.data()), -0.25);
  auto text = [](const char* Text) {
    // The extra byte keeps the terminating zero, which EXPECT_STREQ needs to find the end of the
    // text in the group.
    std::vector<uint8_t> bytes(Text, Text + std::string(Text).size() + 1);
    return bytes;
  };
  Fold(RC::rcMin, dtString, {text("pear"), text("apple"), text("fig")}, group);
  EXPECT_STREQ(reinterpret_cast<const char*>(group.data()), "apple");
  Fold(RC::rcMax, dtString, {text("pear"), text("apple"), text("fig")}, group);
  EXPECT_STREQ(reinterpret_cast<const char*>(group.data()), "pear");
}

TEST(AggregateValues, ConversionWidensAndCounts) {
  std::vector<uint8_t> target(64, 0);
  uint8_t small[2];
  PutNativeValue<int16_t>(small, -7);
  // The two-byte source is widened with its sign, so -7 stays -7 in four bytes.
  ASSERT_TRUE(ConvertAggregateValue(RC::rcSum, dtSmallInt, small, 2, dtInteger, 0, target.data()));
  EXPECT_EQ(GetNativeValue<int32_t>(target.data()), -7);
  const std::vector<uint8_t> integer = Int32Bytes(123456);
  ASSERT_TRUE(
      ConvertAggregateValue(RC::rcAvg, dtInteger, integer.data(), 4, dtLargeInt, 0, target.data()));
  EXPECT_EQ(GetNativeValue<int64_t>(target.data()), 123456);
  ASSERT_TRUE(
      ConvertAggregateValue(RC::rcStdDev, dtInteger, integer.data(), 4, dtFloat, 0, target.data()));
  EXPECT_EQ(GetNativeValue<double>(target.data()), 123456.0);
  // For a count the converted value is 1 whatever the source holds, so counting amounts to adding
  // up ones.
  ASSERT_TRUE(ConvertAggregateValue(RC::rcCount, dtInteger, integer.data(), 4, dtInteger, 0,
                                    target.data()));
  EXPECT_EQ(GetNativeValue<int32_t>(target.data()), 1);
  // A DECIMAL sum keeps its scale: 1.25 + 2.5 as currency counts.
  std::vector<uint8_t> left(64, 0);
  std::vector<uint8_t> right(64, 0);
  // Currency counts are ten-thousandths: 12500 is 1.25 and 25000 is 2.5, and their sum, 37500, is
  // 3.75.
  TAggregateNumber number{TAggregateNumber::nkCurrency, 12500, 0};
  ASSERT_TRUE(WriteAggregateNumber(number, dtBCD, 2, left.data()));
  number.Integer = 25000;
  ASSERT_TRUE(WriteAggregateNumber(number, dtBCD, 2, right.data()));
  // The first-value flag is false because the left buffer already holds a value. The sum is
  // written back into it.
  EXPECT_EQ(AccumulateValue(RC::rcSum, dtBCD, 2, false, right.data(), left.data(), 64, 0),
            TAccumulateResult::arChanged);
  ASSERT_TRUE(ReadAggregateNumber(dtBCD, left.data(), number));
  EXPECT_EQ(number.Integer, 37500);
}

TEST(AggregateValues, AveragesByResultType) {
  struct Case {
    const char* Name;
    TAggregateNumber Sum;
    int64_t Count;
    uint8_t Type;
    double Expected;
  };
  // Both signs are covered because rounding toward zero and rounding down differ only below zero:
  // -3 / 2 gives -1, not -2. For decimals 5 / 2 is 2.5 and becomes 3. A count of zero gives 0
  // instead of a division.
  const std::vector<Case> cases = {
      {"integers truncate", {TAggregateNumber::nkInteger, 3, 0}, 2, dtLargeInt, 1},
      {"negative integers truncate toward zero",
       {TAggregateNumber::nkInteger, -3, 0},
       2,
       dtInteger,
       -1},
      {"floats divide", {TAggregateNumber::nkFloat, 0, 3.0}, 2, dtFloat, 1.5},
      {"no values", {TAggregateNumber::nkFloat, 0, 3.0}, 0, dtFloat, 0},
      // 30 times 20:00 averages to 20:00 through the 64-bit sum.
      {"times", {TAggregateNumber::nkInteger, 30LL * 72000000, 0}, 30, dtTime, 72000000},
      {"decimals round half away from zero", {TAggregateNumber::nkCurrency, 5, 0}, 2, dtBCD, 3},
      {"negative decimals", {TAggregateNumber::nkCurrency, -5, 0}, 2, dtBCD, -3},
  };
  for (const Case& c : cases) {
    const TAggregateNumber average = AverageOf(c.Sum, c.Count, c.Type);
    // Kind tells which member holds the result; the other one is not meaningful.
    const double value = average.Kind == TAggregateNumber::nkFloat
                             ? average.Float
                             : static_cast<double>(average.Integer);
    EXPECT_EQ(value, c.Expected) << c.Name;
  }
}

// The deviation of each series as Welford's update over single values gives it, against
// Python's statistics.stdev; the naive sum-of-squares form fails the large and small ones.
TEST(AggregateValues, DeviationMatchesPythonStatistics) {
  // In the first series the mean is 5 and the squared deviations add up to 32, so the deviation is
  // the root of 32 / 7, about 2.138. The series of equal values must give practically 0.
  const std::vector<std::vector<double>> series = {
      {2, 4, 4, 4, 5, 5, 7, 9}, {100000000.1, 100000000.1, 100000000.1},
      {0.1, 0.1, 0.1},          {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16},
      {-3.5, 2.25, 1e-3, 42},
  };
  std::ostringstream input;
  // Seventeen significant digits carry a double through text and back unchanged, so both sides
  // compute from the same values.
  input.precision(17);
  for (const auto& values : series) {
    // One series per line. The script prints one number per line in the same order, which the
    // second loop relies on.
    for (double value : values) input << value << ' ';
    input << '\n';
  }
  std::string output;
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  ASSERT_TRUE(
      RunPython("import statistics, sys\n"
                "for line in sys.stdin:\n"
                "    print(repr(statistics.stdev([float(v) for v in line.split()])))\n",
                output, input.str()))
      << output;
  std::istringstream expected(output);
  for (const auto& values : series) {
    int64_t count = 0;
    double mean = 0;
    double m2 = 0;
    // A single value is merged as a group of its own, with count 1, itself as the mean and no
    // deviation.
    for (double value : values) MergeDeviationSums(count, mean, m2, 1, value, 0);
    double reference = 0;
    expected >> reference;
    // The tolerance is relative for references above 1 and absolute below that, so it does not
    // shrink to nothing when the reference is 0.
    EXPECT_NEAR(SampleDeviation(count, m2), reference, 1e-9 * std::max(1.0, reference))
        << values.front();
  }
  // A single value leaves a divisor of n - 1 = 0, so the result is defined as 0.
  EXPECT_EQ(SampleDeviation(1, 0), 0);
}

// Merging two groups gives the deviation of all their values together.
TEST(AggregateValues, DeviationGroupsMerge) {
  int64_t leftCount = 0;
  double leftMean = 0;
  double leftM2 = 0;
  for (double value : {2.0, 4.0, 4.0}) MergeDeviationSums(leftCount, leftMean, leftM2, 1, value, 0);
  int64_t rightCount = 0;
  double rightMean = 0;
  double rightM2 = 0;
  for (double value : {4.0, 5.0, 5.0, 7.0, 9.0}) {
    MergeDeviationSums(rightCount, rightMean, rightM2, 1, value, 0);
  }
  // The left group has mean 10/3 and squared deviations of 8/3, the right one mean 6 and 16. The
  // distance between the means adds (8/3)² · 3 · 5 / 8 = 40/3, which brings the total to 32, the
  // same as for the eight values taken one by one.
  MergeDeviationSums(leftCount, leftMean, leftM2, rightCount, rightMean, rightM2);
  EXPECT_EQ(leftCount, 8);
  EXPECT_DOUBLE_EQ(leftMean, 5.0);
  EXPECT_NEAR(SampleDeviation(leftCount, leftM2), 2.138089935299395, 1e-12);
}

}  // namespace
}  // namespace zeltim::test
