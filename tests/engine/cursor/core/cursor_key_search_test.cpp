// Index selection, key searches, locating and ranges of the cursor: random tables under the
// Turkish locale checked against a model sorted by the same key comparison, and the edges of
// the people table of the navigation tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/field_sizes.h"
#include "tests/engine/cursor/core/navigation_fixture.h"
#include "tests/engine/cursor/core/record_buffer_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {
namespace {

constexpr const char* KEYED_TABLE = "keyed";
constexpr uint8_t BY_TEXT = 1;        // Name, case-insensitive, non-unique
constexpr uint8_t BY_GROUP_TEXT = 2;  // Grp descending, Name; non-unique
constexpr uint8_t BY_CODE = 3;        // Id, unique
constexpr uint8_t BY_TEXT_GROUP = 4;  // Name, Grp descending; non-unique
constexpr uint16_t NAME_LENGTH = 10;

struct TKeyedRow {
  int32_t Id = 0;
  std::string Name;  // empty: NULL
  std::optional<int32_t> Grp;
  int32_t Number = 0;
  std::vector<uint8_t> Buffer;
};

class CursorKeySearchTest : public NavigationTest {
 protected:
  static std::vector<TFieldDefinition> KeyedFields() {
    std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                            SampleField("Name", dtString, 0, NAME_LENGTH),
                                            SampleField("Grp", dtInteger)};
    return LaidOut(std::move(fields));
  }

  void CreateKeyed() {
    const std::vector<TFieldDefinition> fields = KeyedFields();
    const uint16_t name = FieldKeySize(fields[1]) + 1;
    TIndexDefinition byText =
        OneFieldIndex("ByText", 2, static_cast<uint16_t>(name + KEY_RECORD_ID_SIZE), false);
    byText.KeyCaseInsensitive = true;
    byText.KeyCompressionType = KEY_COMPRESSION_LEAD;
    TIndexDefinition byGroupText;
    byGroupText.IndexName = "ByGroupText";
    byGroupText.KeyCompressionType = KEY_COMPRESSION_TRAIL;
    byGroupText.KeyFieldCount = 2;
    byGroupText.KeyFields[0] = 3;
    byGroupText.KeyFields[1] = 2;
    byGroupText.KeyDescendingFields[0] = true;
    byGroupText.KeySize = static_cast<uint16_t>(5 + name + KEY_RECORD_ID_SIZE);
    TIndexDefinition byCode = OneFieldIndex("ByCode", 1, 5, true);
    byCode.KeyCompressionType = KEY_COMPRESSION_BOTH;
    TIndexDefinition byTextGroup;
    byTextGroup.IndexName = "ByTextGroup";
    byTextGroup.KeyFieldCount = 2;
    byTextGroup.KeyFields[0] = 2;
    byTextGroup.KeyFields[1] = 3;
    byTextGroup.KeyDescendingFields[1] = true;
    byTextGroup.KeySize = static_cast<uint16_t>(name + 5 + KEY_RECORD_ID_SIZE);
    TIndexDefinitionSlots indexes{};
    indexes[BY_TEXT_GROUP] = &byTextGroup;
    indexes[BY_TEXT] = &byText;
    indexes[BY_GROUP_TEXT] = &byGroupText;
    indexes[BY_CODE] = &byCode;
    TDataTable* table =
        Directory()->CreateDataTable(KEYED_TABLE, TURKISH_LOCALE, 1, 0, false, "", "Keyed", 1024,
                                     512, 0, fields, 4, indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
  }

  TDataCursor& OpenKeyed() {
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(KEYED_TABLE);
    cursor.OpenCursor(false);
    return cursor;
  }

  // A record image with the values; an empty name and no group are NULL.
  static std::vector<uint8_t> MakeBuffer(TDataCursor& Cursor, int32_t Id, const std::string& Name,
                                         std::optional<int32_t> Grp) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.ClearRecord(buffer.data());
    Cursor.PutField(1, buffer.data(), &Id, false, false);
    char text[NAME_LENGTH + 1] = {};
    std::strncpy(text, Name.c_str(), NAME_LENGTH);
    Cursor.PutField(2, buffer.data(), Name.empty() ? nullptr : text, false, false);
    Cursor.PutField(3, buffer.data(), Grp ? &*Grp : nullptr, false, false);
    return buffer;
  }

  // Writes the row into the data file and every index, as the people writer does.
  static void Insert(TDataCursor& Cursor, TKeyedRow& Row) {
    TRecord* record = nullptr;
    while (!Cursor.AllocateRecord(record)) {
    }
    Row.Buffer = MakeBuffer(Cursor, Row.Id, Row.Name, Row.Grp);
    Row.Number = record->Number();
    TDataCursor::PutRecordStatus(0, Row.Buffer.data());
    TDataCursor::PutRecordNo(Row.Number, Row.Buffer.data());
    TDataCursor::PutRecordID(Cursor.NextRecordID(), Row.Buffer.data());
    std::memcpy(record->Buffer(), Row.Buffer.data(), Cursor.DataTable()->RecordSize());
    record->SetIsDirty(true);
    Cursor.ReleaseRecordBuffer(record);
    Cursor.DataTable()->IncRecordCount();
    for (uint8_t slot : {PRIMARY_INDEX_POS, BY_TEXT, BY_GROUP_TEXT, BY_CODE, BY_TEXT_GROUP}) {
      Cursor.SelectIndexPos(slot);
      TIndexTree tree(Cursor, *Cursor.DataTable(), &Cursor);
      TKeyBuffer key{};
      Cursor.GetKeyValues(Row.Buffer.data(), key.data());
      tree.InsertIndexKey(key.data(), Row.Number);
    }
  }

  // The rows in the order of the cursor's current index, by the index's own key comparison.
  static std::vector<TKeyedRow> InKeyOrder(TDataCursor& Cursor, std::vector<TKeyedRow> Rows) {
    std::stable_sort(Rows.begin(), Rows.end(), [&](const TKeyedRow& A, const TKeyedRow& B) {
      return KeyCompare(Cursor, A.Buffer.data(), B.Buffer.data(), Cursor.KeySize()) < 0;
    });
    return Rows;
  }

  // Compares the keys of two record images over Length bytes.
  static int32_t KeyCompare(TDataCursor& Cursor, const uint8_t* A, const uint8_t* B,
                            int32_t Length) {
    TKeyBuffer ka{};
    TKeyBuffer kb{};
    Cursor.GetKeyValues(A, ka.data());
    Cursor.GetKeyValues(B, kb.data());
    return CompareKeys(Cursor, ka.data(), kb.data(), Length);
  }

  // The first row whose key is not below the probe's over Length bytes; Rows.size() if none.
  static size_t LowerBound(TDataCursor& Cursor, const std::vector<TKeyedRow>& Rows,
                           const uint8_t* Probe, int32_t Length) {
    for (size_t i = 0; i < Rows.size(); ++i) {
      if (KeyCompare(Cursor, Rows[i].Buffer.data(), Probe, Length) >= 0) return i;
    }
    return Rows.size();
  }

  static std::string RandomName(std::mt19937& Random) {
    // Turkish letters in code page 1254 (c cedilla, dotless i, dotted capital I, s cedilla)
    // beside plain ones of both cases.
    static const char* letters[] = {"a", "b", "c",    "\xE7", "\xFD", "i", "\xDD",
                                    "I", "s", "\xFE", "z",    "A",    "C"};
    if (Random() % 12 == 0) return {};
    std::string name;
    const int32_t length = int32_t(Random() % 4) + 1;
    for (int32_t i = 0; i < length; ++i) name += letters[Random() % std::size(letters)];
    return name;
  }

  static std::optional<int32_t> RandomGroup(std::mt19937& Random) {
    if (Random() % 8 == 0) return std::nullopt;
    return int32_t(Random() % 6) - 1;
  }
};

// Where a search left the cursor: its record number in the data file and in the order.
struct TLanding {
  int32_t Number;
  int32_t Rank;
};

TLanding LandingOf(TDataCursor& Cursor) {
  return {Cursor.PhysicalRecordNumber(), Cursor.RecordNumber()};
}

TEST_F(CursorKeySearchTest, RandomTablesAgreeWithASortedModel) {
  for (uint32_t seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    FCursors.clear();
    CreateKeyed();
    std::vector<TKeyedRow> rows(450);
    {
      TDataCursor& writer = OpenKeyed();
      writer.WriteLockTable();
      for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Id = int32_t(i) * 3 + 1;
        rows[i].Name = RandomName(random);
        rows[i].Grp = RandomGroup(random);
        Insert(writer, rows[i]);
      }
      writer.FlushBuffers(true, false, false, false, false);
      writer.WriteUnlockTable();
    }
    TDataCursor& cursor = OpenKeyed();
    // The model of the name index, for Locate.
    TDataCursor& textCursor = OpenKeyed();
    textCursor.SelectIndexPos(BY_TEXT);
    const std::vector<TKeyedRow> byText = InKeyOrder(textCursor, rows);
    const int32_t textBytes = textCursor.KeySize() - KEY_RECORD_ID_SIZE;
    for (uint8_t slot : {BY_TEXT, BY_GROUP_TEXT, BY_CODE, BY_TEXT_GROUP}) {
      SCOPED_TRACE(int(slot));
      cursor.SetIndexPos(slot);
      ASSERT_EQ(cursor.IndexPos(), slot);
      const std::vector<TKeyedRow> order = InKeyOrder(cursor, rows);
      const bool unique = slot == BY_CODE;
      const int32_t fieldBytes = cursor.KeySize() - (unique ? 0 : KEY_RECORD_ID_SIZE);
      // The bytes of the first of two key fields (a prefix of one field).
      const int32_t firstBytes =
          slot == BY_GROUP_TEXT ? 5 : (slot == BY_TEXT_GROUP ? textBytes : 0);
      std::vector<uint8_t> found(cursor.RecordSize());
      for (int probe = 0; probe < 50; ++probe) {
        const TKeyedRow& row = rows[random() % rows.size()];
        // Exact: the first record with the values (the probe has no record ID).
        std::vector<uint8_t> buffer = MakeBuffer(cursor, row.Id, row.Name, row.Grp);
        const size_t first = LowerBound(cursor, order, buffer.data(), fieldBytes);
        ASSERT_TRUE(cursor.Find(false, buffer.data(), 0, false, 0, found.data()));
        ASSERT_EQ(cursor.PhysicalRecordNumber(), order[first].Number);
        ASSERT_EQ(cursor.RecordNumber(), int32_t(first) + 1);
        ASSERT_EQ(IdIn(cursor, found.data()), order[first].Id);

        // Nearest, on values that may be absent: the first key not below, else the last.
        buffer =
            MakeBuffer(cursor, int32_t(random() % 1400), RandomName(random), RandomGroup(random));
        const size_t near = LowerBound(cursor, order, buffer.data(), fieldBytes);
        const bool equal = near < order.size() && KeyCompare(cursor, order[near].Buffer.data(),
                                                             buffer.data(), fieldBytes) == 0;
        ASSERT_EQ(cursor.Find(false, buffer.data(), 0, true, 0, nullptr), equal);
        ASSERT_EQ(cursor.PhysicalRecordNumber(), order[std::min(near, order.size() - 1)].Number);

        // A prefix: the first field alone, or two characters of the name.
        int32_t prefixBytes = 0;
        bool foundPrefix = false;
        if (firstBytes > 0) {
          prefixBytes = firstBytes;
          foundPrefix = cursor.Find(false, buffer.data(), 1, false, 0, nullptr);
        } else if (slot == BY_TEXT) {
          prefixBytes = 3;
          foundPrefix = cursor.Find(false, buffer.data(), 0, false, 2, nullptr);
        }
        if (prefixBytes > 0) {
          const size_t at = LowerBound(cursor, order, buffer.data(), prefixBytes);
          const bool exists = at < order.size() && KeyCompare(cursor, order[at].Buffer.data(),
                                                              buffer.data(), prefixBytes) == 0;
          ASSERT_EQ(foundPrefix, exists);
          if (exists) {
            ASSERT_EQ(cursor.PhysicalRecordNumber(), order[at].Number);
          }
        }
        if (firstBytes > 0) {
          const size_t at = LowerBound(cursor, order, buffer.data(), firstBytes);
          const bool exists = at < order.size() && KeyCompare(cursor, order[at].Buffer.data(),
                                                              buffer.data(), firstBytes) == 0;
          ASSERT_EQ(cursor.CompareFind(buffer.data(), 1), exists);
          ASSERT_EQ(cursor.PhysicalRecordNumber(), order[std::min(at, order.size() - 1)].Number);
        }
      }

      // Locate through the case-insensitive name index keeps the cursor in its own order.
      for (int probe = 0; probe < 20; ++probe) {
        const TKeyedRow& row = rows[random() % rows.size()];
        const std::vector<uint8_t> buffer = MakeBuffer(cursor, 0, row.Name, row.Grp);
        const size_t first = LowerBound(textCursor, byText, buffer.data(), textBytes);
        const uint16_t nameField[] = {2};
        ASSERT_TRUE(cursor.Locate(nameField, buffer.data(), true, 0, found.data()));
        ASSERT_EQ(cursor.IndexPos(), slot);
        ASSERT_EQ(cursor.PhysicalRecordNumber(), byText[first].Number);
        ASSERT_EQ(IdIn(cursor, found.data()), byText[first].Id);
        const auto rank = std::find_if(order.begin(), order.end(), [&](const TKeyedRow& R) {
          return R.Number == byText[first].Number;
        });
        ASSERT_EQ(cursor.RecordNumber(), int32_t(rank - order.begin()) + 1);
        // A value no record has: the cursor stays where it was.
        const std::vector<uint8_t> absent = MakeBuffer(cursor, 0, "qqq", std::nullopt);
        const TLanding here = LandingOf(cursor);
        ASSERT_FALSE(cursor.Locate(nameField, absent.data(), true, 0, nullptr));
        ASSERT_EQ(LandingOf(cursor).Number, here.Number);
        ASSERT_EQ(LandingOf(cursor).Rank, here.Rank);
      }

      // A range on the first key field holds exactly the records with that value.
      for (int probe = 0; firstBytes > 0 && probe < 4; ++probe) {
        const TKeyedRow& pick = rows[random() % rows.size()];
        const std::vector<uint8_t> buffer = MakeBuffer(cursor, 0, pick.Name, pick.Grp);
        std::vector<int32_t> expected;
        for (const TKeyedRow& row : order) {
          if (KeyCompare(cursor, row.Buffer.data(), buffer.data(), firstBytes) == 0) {
            expected.push_back(row.Id);
          }
        }
        cursor.SetRange(false, buffer.data(), 1, buffer.data(), 1);
        ASSERT_TRUE(cursor.RangeInEffect());
        ASSERT_EQ(cursor.RecordCount(), int32_t(expected.size()));
        std::vector<int32_t> ids;
        std::vector<uint8_t> next(cursor.RecordSize());
        cursor.SetToBegin();
        while (cursor.GetNextRecord(next.data()) == 0) {
          ids.push_back(IdIn(cursor, next.data()));
          ASSERT_EQ(cursor.RecordNumber(), int32_t(ids.size()));
        }
        ASSERT_EQ(ids, expected);
        cursor.ResetRange();
        ASSERT_EQ(cursor.RecordCount(), int32_t(rows.size()));
      }
    }
    FCursors.clear();
    Directory()->DeleteDataTable(KEYED_TABLE);
  }
}

class CursorKeySearchEdgeTest : public CursorKeySearchTest {
 protected:
  void SetUp() override {
    CursorKeySearchTest::SetUp();
    CreatePeople(Directory());
    TDataCursor& writer = OpenPeople();
    TPeopleWriter write(writer);
    for (int32_t id = 1; id <= 300; ++id) FModel.Rows.push_back(write.Insert(id, NameOf(id)));
  }

  std::vector<uint8_t> Person(TDataCursor& Cursor, int32_t Id, const std::string& Name) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.ClearRecord(buffer.data());
    Cursor.PutField(1, buffer.data(), &Id, false, false);
    char name[PEOPLE_NAME_LENGTH + 1] = {};
    std::strncpy(name, Name.c_str(), PEOPLE_NAME_LENGTH);
    Cursor.PutField(2, buffer.data(), name, false, false);
    return buffer;
  }

  TPeopleModel FModel;
};

TEST_F(CursorKeySearchEdgeTest, IndexSelectionByNameAndNumber) {
  TDataCursor& cursor = OpenPeople();
  cursor.SetIndexName("byname");
  EXPECT_EQ(cursor.IndexPos(), BY_NAME);
  cursor.SetIndexName("");
  EXPECT_EQ(cursor.IndexPos(), PRIMARY_INDEX_POS);
  cursor.SetIndexPos(BY_NAME);
  // Unknown names and slots the table has no index in (two secondary indexes: 3 to 30, and
  // 32 to 254 past the slots) raise 10022 and keep the index.
  struct TCase {
    std::optional<std::string> Name;
    uint8_t Slot;
    std::string Reported;
  };
  for (const TCase& c : {TCase{"Nope", 0, "Nope"}, TCase{std::nullopt, 7, "7"},
                         TCase{std::nullopt, 3, "3"}, TCase{std::nullopt, 40, "40"}}) {
    try {
      if (c.Name) {
        cursor.SetIndexName(*c.Name);
      } else {
        cursor.SetIndexPos(c.Slot);
      }
      ADD_FAILURE() << c.Reported;
    } catch (const EZELTIMEngineError& E) {
      EXPECT_EQ(E.ErrorCode(), ZELTIM_INVALIDINDEXNAME);
      EXPECT_EQ(E.ErrorIndexName(), c.Reported);
    }
    EXPECT_EQ(cursor.IndexPos(), BY_NAME);
    EXPECT_EQ(cursor.IndexName(), "ByName");
  }
  // The cursor keeps its record across a change of index; physical order and back.
  std::vector<uint8_t> buffer = Person(cursor, 0, "n5");
  ASSERT_TRUE(cursor.Find(false, buffer.data(), 0, false, 0, nullptr));
  const int32_t number = cursor.PhysicalRecordNumber();
  cursor.SetIndexPos(PHYSICAL_INDEX_POS);
  EXPECT_TRUE(cursor.IsPhysicalNavigation());
  EXPECT_EQ(cursor.PhysicalRecordNumber(), number);
  cursor.SetIndexName("ByIdDescending");
  EXPECT_EQ(cursor.IndexPos(), BY_ID_DESCENDING);
  EXPECT_EQ(cursor.PhysicalRecordNumber(), number);
  EXPECT_EQ(cursor.RecordNumber(), 300 - CurrentId(cursor) + 1);

  // Switching the index removes the range.
  cursor.SetRange(false, Person(cursor, 200, "").data(), 0, Person(cursor, 100, "").data(), 0);
  EXPECT_EQ(cursor.RecordCount(), 101);
  cursor.SetIndexPos(BY_NAME);
  EXPECT_FALSE(cursor.RangeInEffect());
  EXPECT_EQ(cursor.RecordCount(), 300);
}

TEST_F(CursorKeySearchEdgeTest, SearchesAtTheEdgesOfTheKeys) {
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  std::vector<uint8_t> found(cursor.RecordSize());
  // Past the last key (the lowest id in descending order): the last record, False.
  EXPECT_FALSE(cursor.Find(false, Person(cursor, 0, "").data(), 0, true, 0, found.data()));
  EXPECT_FALSE(cursor.IsEOF());
  EXPECT_EQ(CurrentId(cursor), 1);
  EXPECT_EQ(IdIn(cursor, found.data()), 1);
  // Before the first: the first record.
  EXPECT_FALSE(cursor.Find(false, Person(cursor, 999, "").data(), 0, true, 0, nullptr));
  EXPECT_EQ(CurrentId(cursor), 300);
  EXPECT_TRUE(cursor.Find(false, Person(cursor, 17, "").data(), 0, false, 0, nullptr));
  EXPECT_EQ(CurrentId(cursor), 17);

  // A non-unique key without its record ID finds the first record with the name.
  cursor.SetIndexPos(BY_NAME);
  const std::vector<TRow> byName = FModel.InOrder(BY_NAME);
  EXPECT_TRUE(cursor.Find(false, Person(cursor, 0, "n13").data(), 0, false, 0, nullptr));
  const auto first =
      std::find_if(byName.begin(), byName.end(), [](const TRow& R) { return R.Name == "n13"; });
  EXPECT_EQ(CurrentId(cursor), first->Id);
  EXPECT_EQ(cursor.RecordNumber(), int32_t(first - byName.begin()) + 1);

  // A begin key above the end key: no records.
  cursor.SetRange(false, Person(cursor, 0, "n5").data(), 0, Person(cursor, 0, "n1").data(), 0);
  EXPECT_EQ(cursor.RecordCount(), 0);
  cursor.ResetRange();
  EXPECT_EQ(cursor.RecordCount(), 300);

  // Locate with two characters of the name: the first name starting with them.
  cursor.SetIndexPos(PRIMARY_INDEX_POS);
  const uint16_t nameField[] = {2};
  EXPECT_TRUE(cursor.Locate(nameField, Person(cursor, 0, "n2xyz").data(), false, 2, nullptr));
  EXPECT_EQ(cursor.IndexPos(), PRIMARY_INDEX_POS);
  EXPECT_EQ(NameIn(cursor, cursor.CurrentRecordBuffer()), "n2");
  EXPECT_EQ(CurrentId(cursor), 2);
  EXPECT_EQ(cursor.RecordNumber(), 2);
  // A partial length on a last field that is no string: the whole value is searched.
  const uint16_t idField[] = {1};
  EXPECT_TRUE(cursor.Locate(idField, Person(cursor, 123, "").data(), false, 2, nullptr));
  EXPECT_EQ(CurrentId(cursor), 123);
  EXPECT_FALSE(cursor.Locate(idField, Person(cursor, 1234, "").data(), false, 2, nullptr));
  EXPECT_EQ(CurrentId(cursor), 123);
}

TEST_F(CursorKeySearchEdgeTest, CountsAndPartialLengthsBeyondTheKeyAreClamped) {
  TDataCursor& cursor = OpenPeople(BY_NAME);
  const std::vector<uint8_t> buffer = Person(cursor, 0, "n7");
  // More fields than the key has count as all of them; a partial length past the name (and
  // one with no string field after the whole ones) is cut or dropped.
  struct TCase {
    uint8_t Fields;
    uint16_t Partial;
  };
  for (const TCase& c : {TCase{200, 0}, TCase{1, 500}, TCase{0, 500}, TCase{255, 65535}}) {
    SCOPED_TRACE(int(c.Fields));
    EXPECT_TRUE(cursor.Find(false, buffer.data(), c.Fields, false, c.Partial, nullptr));
    EXPECT_EQ(NameIn(cursor, cursor.CurrentRecordBuffer()), "n7");
  }
  cursor.SetRange(false, buffer.data(), 200, buffer.data(), 255);
  EXPECT_EQ(cursor.RecordCount(), 11);  // ids 7, 36, ..., 297
  cursor.ResetRange();
  uint8_t slot = 0;
  const std::vector<uint16_t> many(200, 2);
  EXPECT_FALSE(cursor.IndexAvailableForFields(many, false, false, slot));
  const uint16_t idThenName[] = {1, 2};
  EXPECT_FALSE(cursor.IndexAvailableForFields(idThenName, false, false, slot));
  const uint16_t id[] = {1};
  EXPECT_TRUE(cursor.IndexAvailableForFields(id, false, false, slot));
  EXPECT_EQ(slot, BY_ID_DESCENDING);
  EXPECT_FALSE(cursor.IndexAvailableForFields(id, false, true, slot));
}

// Whether a key is there, answered from the index alone: the cursor stays on its record and
// no record is fetched. In a non-unique index the record-ID tail counts too.
TEST_F(CursorKeySearchEdgeTest, HoldsKeyOfNeitherMovesNorReads) {
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  std::vector<uint8_t> row(cursor.RecordSize());
  ASSERT_EQ(cursor.GetNextRecord(row.data()), 0);
  ASSERT_EQ(CurrentId(cursor), 300);
  const TDataFile& file = cursor.DataTable()->DataFile();
  for (const int32_t id : {1, 150, 299, 300, 0, 301, -5}) {
    SCOPED_TRACE(id);
    const int32_t fetches = file.CacheHits() + file.CacheMisses();
    EXPECT_EQ(cursor.HoldsKeyOf(Person(cursor, id, NameOf(id)).data()), id >= 1 && id <= 300);
    EXPECT_EQ(file.CacheHits() + file.CacheMisses(), fetches);
    EXPECT_EQ(CurrentId(cursor), 300);
  }
  ASSERT_EQ(cursor.GetNextRecord(row.data()), 0);
  EXPECT_EQ(IdIn(cursor, row.data()), 299);

  // By name: the stored record's own buffer has its record ID, a copy without it has none.
  cursor.SetIndexPos(BY_NAME);
  EXPECT_TRUE(cursor.HoldsKeyOf(cursor.CurrentRecordBuffer()));
  EXPECT_FALSE(cursor.HoldsKeyOf(Person(cursor, 299, NameOf(299)).data()));
  cursor.SetIndexPos(PHYSICAL_INDEX_POS);
  EXPECT_FALSE(cursor.HoldsKeyOf(cursor.CurrentRecordBuffer()));
}

TEST_F(CursorKeySearchEdgeTest, PhysicalOrderHasNoKeyToSearch) {
  TDataCursor& cursor = OpenPeople(PHYSICAL_INDEX_POS);
  std::vector<uint8_t> first(cursor.RecordSize());
  ASSERT_EQ(cursor.GetNextRecord(first.data()), 0);
  const int32_t number = cursor.PhysicalRecordNumber();
  const std::vector<uint8_t> buffer = Person(cursor, 150, "n5");
  EXPECT_FALSE(cursor.Find(false, buffer.data(), 0, false, 0, nullptr));
  EXPECT_FALSE(cursor.Find(false, buffer.data(), 0, true, 0, nullptr));
  EXPECT_FALSE(cursor.CompareFind(buffer.data(), 1));
  EXPECT_FALSE(cursor.ExactFind(buffer.data(), nullptr));
  EXPECT_EQ(cursor.PhysicalRecordNumber(), number);
  // Locate ends on the record found, by its number.
  const uint16_t idField[] = {1};
  std::vector<uint8_t> found(cursor.RecordSize());
  EXPECT_TRUE(cursor.Locate(idField, buffer.data(), false, 0, found.data()));
  EXPECT_TRUE(cursor.IsPhysicalNavigation());
  EXPECT_EQ(IdIn(cursor, found.data()), 150);
  EXPECT_EQ(CurrentId(cursor), 150);
  ASSERT_EQ(cursor.GetNextRecord(found.data()), 0);
  EXPECT_EQ(IdIn(cursor, found.data()), 151);
  // Nothing found: where it was.
  EXPECT_FALSE(cursor.Locate(idField, Person(cursor, 5000, "").data(), false, 0, nullptr));
  EXPECT_EQ(CurrentId(cursor), 151);
}

}  // namespace
}  // namespace zeltim::test
