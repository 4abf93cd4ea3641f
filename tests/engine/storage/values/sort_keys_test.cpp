/*
 * Checks the encoders that turn integer, currency and floating-point values into byte keys, and
 * the helpers that compare, measure and clear such bytes. One test pins exact key bytes; another
 * encodes pairs of fixed and seeded random values and asks CompareBytes to rank the keys just as
 * operator< ranks the values. Both paths supply the output buffer themselves, so an encoder only
 * fills memory it is handed. The tests share no state and can run in any order.
 */
#include "engine/storage/values/sort_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zeltim {
namespace {

using TKey = std::vector<uint8_t>;

// Width must be the number of bytes the encoder writes. Bytes it leaves untouched stay 0xEE, so a
// key that comes out too short also shows up when the caller compares it.
template <typename T, typename TEncoder>
TKey KeyOf(TEncoder Encoder, T Value, size_t Width) {
  TKey key(Width + 2, 0xEE);  // guard bytes show any write beyond the width
  Encoder(Value, key.data());
  EXPECT_EQ(key[Width], 0xEE);
  EXPECT_EQ(key[Width + 1], 0xEE);
  key.resize(Width);
  return key;
}

TEST(SortKeys, ByteExactForms) {
  struct TCase {
    std::string Name;
    TKey Key;
    TKey Expected;
  };
  // Signed integers are stored high byte first with the sign bit flipped: -1 is FFFFFFFF and
  // becomes 7FFFFFFF, just below 0 at 80000000. A positive double only gets its sign bit set, so
  // 1.0 goes from 3FF0... to BFF0.... A negative one has its bits inverted, so -1.0 goes from
  // BFF0... to 400FFF.... Negative zero must share the key of zero, which inversion alone would
  // not give. Currency 1.5 is passed as 15000, which is 0x3A98.
  const TCase cases[] = {
      {"int -1", KeyOf(IntegerToSortKey, -1, 4), {0x7F, 0xFF, 0xFF, 0xFF}},
      {"int 0", KeyOf(IntegerToSortKey, 0, 4), {0x80, 0x00, 0x00, 0x00}},
      {"int 1", KeyOf(IntegerToSortKey, 1, 4), {0x80, 0x00, 0x00, 0x01}},
      {"int min", KeyOf(IntegerToSortKey, INT32_MIN, 4), {0x00, 0x00, 0x00, 0x00}},
      {"smallint -32768", KeyOf(SmallIntToSortKey, int16_t(-32768), 2), {0x00, 0x00}},
      {"smallint 32767", KeyOf(SmallIntToSortKey, int16_t(32767), 2), {0xFF, 0xFF}},
      {"word 1", KeyOf(WordToSortKey, uint16_t(1), 2), {0x00, 0x01}},
      {"word 65535", KeyOf(WordToSortKey, uint16_t(65535), 2), {0xFF, 0xFF}},
      {"largeint -2",
       KeyOf(LargeIntToSortKey, int64_t(-2), 8),
       {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"float -1",
       KeyOf(FloatToSortKey, -1.0, 8),
       {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"float 0", KeyOf(FloatToSortKey, 0.0, 8), {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"float -0", KeyOf(FloatToSortKey, -0.0, 8), {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"float 1", KeyOf(FloatToSortKey, 1.0, 8), {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"currency 1.5",
       KeyOf(CurrencyToSortKey, TCurrency(15000), 8),
       {0x80, 0, 0, 0, 0, 0, 0x3A, 0x98}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Key, c.Expected) << c.Name;
}

// Keys compared as unsigned bytes must order exactly as the values do.
template <typename T, typename TEncoder>
void ExpectKeysOrderAsValues(TEncoder Encoder, const std::vector<T>& Values) {
  // Both loops run over the whole list, so a pair is tried in both orders and a value also meets
  // itself, where the result must be 0.
  for (size_t i = 0; i < Values.size(); ++i) {
    for (size_t j = 0; j < Values.size(); ++j) {
      std::array<uint8_t, 8> a{}, b{};
      Encoder(Values[i], a.data());
      Encoder(Values[j], b.data());
      // sizeof(T) serves as the key width, so this helper fits only encoders whose key is as wide
      // as the value, up to the 8 bytes of the arrays.
      int32_t byKey = CompareBytes(a.data(), b.data(), sizeof(T), false);
      // Built from operator< alone, so -0.0 and 0.0 count as equal and must get equal keys. A NaN
      // would come out equal to everything here, so the value lists must not hold one.
      int32_t byValue = Values[i] < Values[j] ? -1 : (Values[j] < Values[i] ? 1 : 0);
      ASSERT_EQ(byKey, byValue) << Values[i] << " vs " << Values[j];
    }
  }
}

TEST(SortKeys, KeysOrderAsValues) {
  // The fixed seed makes a failing pair come back on the next run.
  std::mt19937_64 random(7);
  std::vector<int64_t> large = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX};
  std::vector<int32_t> ints = {INT32_MIN, -65536, -1, 0, 1, 255, 256, INT32_MAX};
  std::vector<int16_t> smalls = {-32768, -256, -1, 0, 1, 255, 256, 32767};
  std::vector<uint16_t> words = {0, 1, 255, 256, 32767, 32768, 65535};
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> floats = {-inf,
                                -1e300,
                                -1.0,
                                -0.5,
                                -std::numeric_limits<double>::denorm_min(),
                                -0.0,
                                0.0,
                                std::numeric_limits<double>::denorm_min(),
                                0.5,
                                1.0,
                                1e300,
                                inf};
  for (int i = 0; i < 40; ++i) {
    // One 64-bit draw feeds the four integer lists, cut down to the width of the type.
    uint64_t r = random();
    large.push_back(int64_t(r));
    ints.push_back(int32_t(r));
    smalls.push_back(int16_t(r));
    words.push_back(uint16_t(r));
    // The factor runs from -500000 to 499999 and the top ten bits give an exponent from -512 to
    // 511, so the doubles spread over a wide range of magnitudes yet stay finite.
    double d = std::ldexp(double(r % 1000000) - 500000.0, int(r >> 54) - 512);
    floats.push_back(d);
  }
  ExpectKeysOrderAsValues(LargeIntToSortKey, large);
  ExpectKeysOrderAsValues(CurrencyToSortKey, large);
  ExpectKeysOrderAsValues(IntegerToSortKey, ints);
  ExpectKeysOrderAsValues(SmallIntToSortKey, smalls);
  ExpectKeysOrderAsValues(WordToSortKey, words);
  ExpectKeysOrderAsValues(FloatToSortKey, floats);
}

TEST(SortKeys, CompareBytes) {
  EXPECT_EQ(CompareBytes("AB", "AC", 2, false), -1);
  // The last argument reverses the result of a byte difference.
  EXPECT_EQ(CompareBytes("AB", "AC", 2, true), 1);
  EXPECT_EQ(CompareBytes("AC", "AB", 2, false), 1);
  EXPECT_EQ(CompareBytes("AB", "AC", 1, false), 0);
  EXPECT_EQ(CompareBytes("AB", "AC", 0, false), 0);
  // A null first buffer gives 1 with the flag off and on alike, so the flag does not reverse this
  // case.
  EXPECT_EQ(CompareBytes(nullptr, "AC", 2, false), 1);
  EXPECT_EQ(CompareBytes(nullptr, "AC", 2, true), 1);
  // Unsigned: 0x80 is above 0x7F.
  const uint8_t high[] = {0x80}, low[] = {0x7F};
  EXPECT_EQ(CompareBytes(high, low, 1, false), 1);
  // Nothing after the first difference is read: the second buffer ends right there.
  std::vector<uint8_t> shortKey = {'A', 'B'};
  std::vector<uint8_t> longKey(100000, 'A');
  // The buffers differ at index 1, 'A' against 'B', which settles the result as -1 although the
  // length passed is 100000.
  EXPECT_EQ(CompareBytes(longKey.data(), shortKey.data(), longKey.size(), false), -1);
}

TEST(SortKeys, CompressionCountsAreCapped) {
  std::vector<uint8_t> a(300, 7), b(300, 7);
  // 300 bytes match but the count stops at 254, and a smaller length given by the caller limits it
  // further.
  EXPECT_EQ(SharedPrefixLength(a.data(), b.data(), 300), 254);
  EXPECT_EQ(SharedPrefixLength(a.data(), b.data(), 10), 10);
  b[5] = 8;
  EXPECT_EQ(SharedPrefixLength(a.data(), b.data(), 300), 5);
  EXPECT_EQ(SharedPrefixLength(a.data(), b.data(), 0), 0);

  std::vector<uint8_t> zeros(300, 0);
  // The pointer names the last byte of the key and the count runs backwards from it.
  EXPECT_EQ(TrailingZeroLength(&zeros.back(), 300), 254);
  const uint8_t key[] = {1, 2, 0, 0, 0};
  // Indexes 4, 3 and 2 are zero and the 2 at index 1 ends the run, giving 3. With a length of 2
  // the limit ends it first.
  EXPECT_EQ(TrailingZeroLength(&key[4], 5), 3);
  EXPECT_EQ(TrailingZeroLength(&key[4], 2), 2);
  EXPECT_EQ(TrailingZeroLength(&key[1], 2), 0);
  EXPECT_EQ(TrailingZeroLength(&key[4], 0), 0);

  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ZeroBytes(buffer + 1, 6);
  // The bytes at both ends must survive, which shows that exactly six were cleared. The length is
  // explicit because the literal contains zero bytes.
  EXPECT_EQ(std::memcmp(buffer, "\x01\0\0\0\0\0\0\x08", 8), 0);
}

TEST(SortKeys, InvertBlobReference) {
  EXPECT_EQ(InvertBlobReference(5), -5);
  EXPECT_EQ(InvertBlobReference(InvertBlobReference(123456)), 123456);
  EXPECT_EQ(InvertBlobReference(0), 0);
  // The smallest int32_t has no positive counterpart, so it must come back unchanged; plain signed
  // negation would overflow.
  EXPECT_EQ(InvertBlobReference(INT32_MIN), INT32_MIN);
}

}  // namespace
}  // namespace zeltim
