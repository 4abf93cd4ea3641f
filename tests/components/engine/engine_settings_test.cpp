/*
 * Takes each engine setting through one cycle: its default, a set value, attempts to set it while
 * the engine is active, and back to the default. A table row holds small functions that read and
 * write one setting through the component and, where there is a counterpart, read the field of the
 * data engine object, so both sides are checked after the same steps. All rows share one component
 * and one engine object, so each row has to end with the engine inactive and the defaults restored
 * before the next begins. A second test covers the constant version string and the refusal to
 * apply defaults while active.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "engine/storage/engine/data_engine.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

std::string Text(const std::string& Value) { return Value; }
// Without this overload a literal would pick the template as the better match, and the pointer's
// address would be printed as a number.
std::string Text(const char* Value) { return Value; }
template <typename T>
std::string Text(T Value) {
  // Booleans take the spelling used in the table's default column; the other values widen to
  // int64_t, so fields of different integer widths compare by value, as in "8192".
  if constexpr (std::is_same_v<T, bool>) {
    return Value ? "True" : "False";
  } else {
    return std::to_string(int64_t(Value));
  }
}
// A plain overload wins over the template, which would otherwise print the enumerator's number.
std::string Text(TEngineType Value) {
  return Value == TEngineType::etClient ? "etClient" : "etServer";
}

struct TSettingCase {
  const char* Name;
  std::function<std::string(TZELTIMEngine&)> Get;
  // Expected before the first set and again after ApplyDefaults, in the form that Text produces.
  std::string Default;
  std::function<void(TZELTIMEngine&)> Set;  // a changed, clamped or ignored value
  // What the getter returns after Set. It differs from the input where that was clamped, completed
  // or ignored.
  std::string Stored;
  // The engine object's field after the set; nullptr for settings it does not hold.
  std::function<std::string(TDataEngine&)> EngineValue;
  std::function<void(TZELTIMEngine&)> SetStored;
  std::function<void(TZELTIMEngine&)> SetOther;  // any value other than the stored one
  // True when the setting may change only while the engine is inactive.
  bool Inactive;
};

#define GET(Name) [](TZELTIMEngine& e) { return Text(e.Name()); }
#define SET(Name, Value) [](TZELTIMEngine& e) { e.Set##Name(Value); }
#define ENGINE(Field) [](TDataEngine& d) { return Text(d.Field()); }
// Builds a row for a setting that is locked while active. Stored serves twice, as the expected
// text and as the argument of the repeated set, so it must be given in the setter's own type.
// FilterRecordCounts is written out by hand because its last member is false.
#define ROW(Name, Default, Input, Stored, Field, Other)                                  \
  {                                                                                      \
#Name, GET(Name), Default, SET(Name, Input), Text(Stored), Field, SET(Name, Stored), \
        SET(Name, Other), true                                                           \
  }

// Inputs are chosen to show each rule. A data buffer size of 100 is raised to 8192 and a count of
// 3 to 16, while a blob buffer size of 20000 is kept. An extension without a dot gets one, "dat2"
// becoming ".dat2". A filter threshold of 150 and a read lock count of 0 leave the defaults 1 and
// 100.
const std::vector<TSettingCase>& Cases() {
  static const std::vector<TSettingCase> cases = {
      ROW(EngineType, "etClient", TEngineType::etServer, TEngineType::etServer, nullptr,
          TEngineType::etClient),
      ROW(EngineSignature, "'ZELTIM 1'", "'Other 01'", "'Other 01'", ENGINE(Signature), "x"),
      ROW(LargeFileSupport, "False", true, true, ENGINE(LargeFileSupport), false),
      {"FilterRecordCounts", GET(FilterRecordCounts), "True", SET(FilterRecordCounts, false),
       "False", nullptr, SET(FilterRecordCounts, false), SET(FilterRecordCounts, true), false},
      ROW(LockFileName, "zeltim.lck", "other.lck", "other.lck", nullptr, "x.lck"),
      ROW(MaxTableDataBufferSize, "32768", 100, 8192, ENGINE(MaxDataBufferSize), 9000),
      ROW(MaxTableDataBufferCount, "8192", 3, 16, ENGINE(MaxDataBufferCount), 17),
      ROW(MaxTableIndexBufferSize, "65536", 1000, 32768, ENGINE(MaxIndexBufferSize), 40000),
      ROW(MaxTableIndexBufferCount, "8192", 1, 8, ENGINE(MaxIndexBufferCount), 9),
      ROW(MaxTableBlobBufferSize, "32768", 20000, 20000, ENGINE(MaxBlobBufferSize), 9000),
      ROW(MaxTableBlobBufferCount, "8192", 5, 32, ENGINE(MaxBlobBufferCount), 33),
      ROW(TableDataExtension, ".dat", "dat2", ".dat2", ENGINE(DataExtension), ".x"),
      ROW(TableIndexExtension, ".idx", ".xyz", ".xyz", ENGINE(IndexExtension), ".x"),
      ROW(TableBlobExtension, ".blb", "b", ".b", ENGINE(BlobExtension), ".x"),
      ROW(TableDataBackupExtension, ".dbk", "db", ".db", ENGINE(DataBackupExtension), ".x"),
      ROW(TableIndexBackupExtension, ".ibk", "ib", ".ib", ENGINE(IndexBackupExtension), ".x"),
      ROW(TableBlobBackupExtension, ".bbk", "bb", ".bb", ENGINE(BlobBackupExtension), ".x"),
      ROW(TableDataUpgradeExtension, ".dup", "du", ".du", ENGINE(DataUpgradeExtension), ".x"),
      ROW(TableIndexUpgradeExtension, ".iup", "iu", ".iu", ENGINE(IndexUpgradeExtension), ".x"),
      ROW(TableBlobUpgradeExtension, ".bup", "bu", ".bu", ENGINE(BlobUpgradeExtension), ".x"),
      ROW(TableDataTempExtension, ".dat", "dt", ".dt", ENGINE(DataTempExtension), ".x"),
      ROW(TableIndexTempExtension, ".idx", "it", ".it", ENGINE(IndexTempExtension), ".x"),
      ROW(TableBlobTempExtension, ".blb", "bt", ".bt", ENGINE(BlobTempExtension), ".x"),
      ROW(CreateTempTablesInDatabase, "False", true, true, ENGINE(TempTablesInDataDirectory),
          false),
      ROW(TableFilterIndexThreshhold, "1", 150, 1, ENGINE(FilterIndexThreshhold), 50),
      ROW(TableReadLockWaitTime, "3", 7, 7, ENGINE(ReadLockWaitTime), 8),
      ROW(TableReadLockRetryCount, "32768", 5, 5, ENGINE(ReadLockRetries), 6),
      ROW(TableWriteLockWaitTime, "3", 7, 7, ENGINE(WriteLockWaitTime), 8),
      ROW(TableWriteLockRetryCount, "32768", 5, 5, ENGINE(WriteLockRetries), 6),
      ROW(TableTransLockWaitTime, "3", 7, 7, ENGINE(TransLockWaitTime), 8),
      ROW(TableTransLockRetryCount, "32768", 5, 5, ENGINE(TransLockRetries), 6),
      ROW(TableMaxReadLockCount, "100", 0, 100, ENGINE(MaxReadLockCount), 50),
  };
  return cases;
}

#undef GET
#undef SET
#undef ENGINE
#undef ROW

TEST(EngineSettings, EveryRuleOfEverySetting) {
  TZELTIMEngine& engine = *EngineComponent();
  TDataEngine& object = *GetDataEngine();
  for (const TSettingCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // Stops the whole test if the engine is still active, since the sets that follow need it
    // inactive.
    ASSERT_FALSE(engine.Active());
    EXPECT_EQ(c.Get(engine), c.Default);
    // A row given nullptr here holds an empty function, which tests false and must not be called.
    if (c.EngineValue) {
      EXPECT_EQ(c.EngineValue(object), c.Default);
    }

    c.Set(engine);
    EXPECT_EQ(c.Get(engine), c.Stored);
    if (c.EngineValue) {
      EXPECT_EQ(c.EngineValue(object), c.Stored);
    }

    engine.SetActive(true);
    // The stored value again is no change, so no error even while active.
    EXPECT_NO_THROW(c.SetStored(engine)) << "setting the current value";
    if (c.Inactive) {
      try {
        c.SetOther(engine);
        ADD_FAILURE() << "changed while active";
      } catch (const zplat::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation when the engine is active");
      }
      // The refused set must have left both the component and the engine object untouched.
      EXPECT_EQ(c.Get(engine), c.Stored);
      if (c.EngineValue) {
        EXPECT_EQ(c.EngineValue(object), c.Stored);
      }
    } else {
      EXPECT_NO_THROW(c.SetOther(engine));
      EXPECT_NE(c.Get(engine), c.Stored);
    }
    // Deactivating comes first because ApplyDefaults throws while the engine is active.
    engine.SetActive(false);
    engine.Instance().ApplyDefaults();
    EXPECT_EQ(c.Get(engine), c.Default);
    if (c.EngineValue) {
      EXPECT_EQ(c.EngineValue(object), c.Default);
    }
  }
}

TEST(EngineSettings, ConstantVersionAndDefaultsOnlyWhileInactive) {
  TZELTIMEngine& engine = *EngineComponent();
  // The setter accepts the text without an error, but the getter keeps returning the constant.
  engine.SetEngineVersion("9");
  EXPECT_EQ(engine.EngineVersion(), "4.40 Build 1");
  engine.SetActive(true);
  EXPECT_THROW(engine.Instance().ApplyDefaults(), zplat::EDatabaseError);
  // The component is shared, so it is left inactive for whatever test runs next.
  engine.SetActive(false);
}

}  // namespace
}  // namespace zeltim
