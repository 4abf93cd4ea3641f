// Key searches and ranges of the table component against a sorted model of the same rows:
// a unique index, compound non-unique indexes with a descending field (second or leading), a
// case-insensitive string index and a large-integer index, with NULLs in the key fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

using zplat::TVariant;

// The table with its key buffers in view, to compare them byte for byte.
class TKeysTestTable : public TZELTIMTable {
 public:
  using TZELTIMDataSet::KeyBuffer;
};

// One field value of the model: NULL, a number or a text.
struct TModelValue {
  bool Null = true;
  int64_t Number = 0;
  std::string Text;
};

enum TModelField { mfNo, mfGrup, mfKonu, mfSira, MODEL_FIELD_COUNT };
const char* const MODEL_FIELD_NAMES[] = {"No", "Grup", "Konu", "Sira"};

using TModelRow = std::array<TModelValue, MODEL_FIELD_COUNT>;

struct TModelKeyField {
  TModelField Field;
  bool Descending;
  bool CaseInsensitive;
};

struct TModelIndex {
  std::string Name;
  std::vector<TModelKeyField> Fields;
};

// The indexes of "Evrak" as the engine orders them: NULL below every value, descending
// fields inverted (NULL then last), text compared byte for byte or upper-cased.
const std::vector<TModelIndex> EVRAK_INDEXES = {
    {"", {{mfNo, false, false}}},
    {"ByGrupKonu", {{mfGrup, false, false}, {mfKonu, true, false}}},
    {"ByKonu", {{mfKonu, false, true}}},
    {"BySira", {{mfSira, false, false}}},
    {"ByKonuGrup", {{mfKonu, true, false}, {mfGrup, false, false}}},
};

std::string Upper(std::string Text) {
  for (char& c : Text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

int CompareValues(const TModelValue& A, const TModelValue& B, const TModelKeyField& Key) {
  int c = 0;
  if (A.Null || B.Null) {
    c = A.Null == B.Null ? 0 : (A.Null ? -1 : 1);
  } else if (Key.Field == mfKonu) {
    const std::string a = Key.CaseInsensitive ? Upper(A.Text) : A.Text;
    const std::string b = Key.CaseInsensitive ? Upper(B.Text) : B.Text;
    c = a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  } else {
    c = A.Number < B.Number ? -1 : (A.Number == B.Number ? 0 : 1);
  }
  return Key.Descending ? -c : c;
}

// Row against the key values of the first Values.size() key fields.
int CompareToKey(const TModelIndex& Index, const TModelRow& Row,
                 const std::vector<TModelValue>& Values) {
  for (size_t i = 0; i < Values.size(); ++i) {
    const TModelKeyField& key = Index.Fields[i];
    const int c = CompareValues(Row[key.Field], Values[i], key);
    if (c != 0) return c;
  }
  return 0;
}

std::vector<TModelValue> KeyOf(const TModelIndex& Index, const TModelRow& Row) {
  std::vector<TModelValue> key;
  for (const TModelKeyField& field : Index.Fields) key.push_back(Row[field.Field]);
  return key;
}

TModelValue Number(int64_t Value) { return {false, Value, {}}; }
TModelValue Text(const std::string& Value) { return {false, 0, Value}; }

TVariant AsVariant(const TModelValue& Value, TModelField Field) {
  if (Value.Null) return TVariant::Null();
  if (Field == mfKonu) return TVariant(Value.Text);
  if (Field == mfSira) return TVariant(Value.Number);
  return TVariant(int32_t(Value.Number));
}

class TableKeysTest : public TableTest {
 protected:
  // "Evrak" with Rows rows appended in an order no index keeps; Grup and Konu NULL now and
  // then, Konu in differing letter case.
  void MakeEvrak(int Rows) {
    static const char* const words[] = {"alfa", "Alfa",  "beta",  "BETA",  "delta",
                                        "Gama", "kappa", "omega", "Omega", "zeta"};
    std::mt19937 random(7);
    auto table = NewTable("Evrak");
    table->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    table->FieldDefs().Add("Grup", zplat::ftInteger);
    table->FieldDefs().Add("Konu", zplat::ftString, 20);
    table->FieldDefs().Add("Sira", zplat::ftLargeint);
    table->IndexDefs().Add("", "No", zplat::ixPrimary);
    table->IndexDefs().Add("ByGrupKonu", "Grup;Konu", 0, "Konu");
    table->IndexDefs().Add("ByKonu", "Konu", zplat::ixCaseInsensitive);
    table->IndexDefs().Add("BySira", "Sira", zplat::ixUnique);
    table->IndexDefs().Add("ByKonuGrup", "Konu;Grup", 0, "Konu");
    table->CreateTable();
    table->Open();
    for (int i = 0; i < Rows; ++i) {
      TModelRow row;
      row[mfNo] = Number((i * 37) % Rows + 1);
      if (random() % 6 != 0) row[mfGrup] = Number(int64_t(random() % 4) + 1);
      if (random() % 7 != 0) row[mfKonu] = Text(words[random() % 10]);
      row[mfSira] = Number(row[mfNo].Number * int64_t(3000000000));
      table->Append();
      for (int f = 0; f < MODEL_FIELD_COUNT; ++f) {
        zplat::TField* field = table->FieldByName(MODEL_FIELD_NAMES[f]);
        if (row[size_t(f)].Null) continue;
        field->SetValue(AsVariant(row[size_t(f)], TModelField(f)));
      }
      table->Post();
      FRows.push_back(row);
    }
  }

  // The model's rows in the index's order.
  std::vector<TModelRow> Sorted(const TModelIndex& Index) const {
    std::vector<TModelRow> rows = FRows;
    std::stable_sort(rows.begin(), rows.end(), [&](const TModelRow& A, const TModelRow& B) {
      return CompareToKey(Index, A, KeyOf(Index, B)) < 0;
    });
    return rows;
  }

  static TModelRow Current(TZELTIMTable& Table) {
    TModelRow row;
    for (int f = 0; f < MODEL_FIELD_COUNT; ++f) {
      zplat::TField* field = Table.FieldByName(MODEL_FIELD_NAMES[f]);
      if (field->IsNull()) continue;
      row[size_t(f)] = f == mfKonu ? Text(field->AsString()) : Number(field->AsLargeInt());
    }
    return row;
  }

  // Whether two rows have equal keys in the index (and the same row for a unique index).
  static bool SameKey(const TModelIndex& Index, const TModelRow& A, const TModelRow& B) {
    return CompareToKey(Index, A, KeyOf(Index, B)) == 0;
  }

  std::vector<TModelRow> FRows;
};

// A key to search for: mostly the key of a row, now and then one that no row has.
std::vector<TModelValue> RandomKey(std::mt19937& Random, const TModelIndex& Index,
                                   const std::vector<TModelRow>& Rows, size_t Count) {
  std::vector<TModelValue> key = KeyOf(Index, Rows[Random() % Rows.size()]);
  key.resize(Count);
  if (Random() % 4 == 0) {
    TModelValue& last = key.back();
    switch (Index.Fields[Count - 1].Field) {
      case mfKonu:
        last = Text(Random() % 2 ? "yok" : "BETA");
        break;
      case mfSira:
        last = Number(int64_t(Random() % 200) * int64_t(1500000000));
        break;
      default:
        last = Number(int64_t(Random() % 7));
    }
  }
  return key;
}

TEST_F(TableKeysTest, SearchesAndRangesMatchASortedModel) {
  MakeEvrak(60);
  auto table = NewTable("Evrak");
  table->Open();
  std::mt19937 random(11);
  for (const TModelIndex& index : EVRAK_INDEXES) {
    SCOPED_TRACE("index '" + index.Name + "'");
    table->SetIndexName(index.Name);
    const std::vector<TModelRow> sorted = Sorted(index);
    // The model orders as the index does.
    table->First();
    for (const TModelRow& row : sorted) {
      ASSERT_FALSE(table->Eof());
      ASSERT_TRUE(SameKey(index, Current(*table), row));
      table->Next();
    }
    ASSERT_TRUE(table->Eof());
    const size_t fieldCount = index.Fields.size();

    for (int round = 0; round < 60; ++round) {
      const size_t count = 1 + random() % fieldCount;
      const std::vector<TModelValue> key = RandomKey(random, index, sorted, count);
      std::vector<TVariant> values;
      for (size_t i = 0; i < count; ++i) values.push_back(AsVariant(key[i], index.Fields[i].Field));
      const auto firstAtLeast = std::find_if(sorted.begin(), sorted.end(), [&](const TModelRow& R) {
        return CompareToKey(index, R, key) >= 0;
      });
      const bool exists =
          firstAtLeast != sorted.end() && CompareToKey(index, *firstAtLeast, key) == 0;
      const int way = int(random() % 5);
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      if (way == 4) {
        // A range from this key to another, either side given by fewer values or open.
        const size_t endCount = 1 + random() % fieldCount;
        std::vector<TModelValue> endKey = RandomKey(random, index, sorted, endCount);
        std::vector<TModelValue> startKey = key;
        if (random() % 5 == 0) startKey.clear();
        if (random() % 5 == 0) endKey.clear();
        std::vector<TVariant> startValues, endValues;
        for (size_t i = 0; i < startKey.size(); ++i)
          startValues.push_back(AsVariant(startKey[i], index.Fields[i].Field));
        for (size_t i = 0; i < endKey.size(); ++i)
          endValues.push_back(AsVariant(endKey[i], index.Fields[i].Field));
        table->SetRange(startValues, endValues);
        std::vector<TModelRow> expected;
        for (const TModelRow& row : sorted)
          if ((startKey.empty() || CompareToKey(index, row, startKey) >= 0) &&
              (endKey.empty() || CompareToKey(index, row, endKey) <= 0))
            expected.push_back(row);
        EXPECT_EQ(table->RecordCount(), int(expected.size()));
        // Both sides open is no range at all: nothing is put on the cursor.
        EXPECT_EQ(table->Ranged(), !startKey.empty() || !endKey.empty());
        table->First();
        for (const TModelRow& row : expected) {
          ASSERT_FALSE(table->Eof());
          EXPECT_TRUE(SameKey(index, Current(*table), row));
          table->Next();
        }
        EXPECT_TRUE(table->Eof());
        table->CancelRange();
        EXPECT_FALSE(table->Ranged());
        EXPECT_EQ(table->RecordCount(), int(sorted.size()));
        continue;
      }
      // Searches start from a row away from the one sought.
      table->First();
      table->MoveBy(int(random() % sorted.size()));
      const TModelRow before = Current(*table);
      const bool exact = way == 0 || way == 2;
      bool found = false;
      if (way < 2) {
        if (exact) {
          found = table->FindKey(values);
        } else {
          table->FindNearest(values);
        }
      } else {
        table->SetKey();
        for (size_t i = 0; i < count; ++i) table->GetIndexField(int(i))->SetValue(values[i]);
        // Every field given: the count may stay 0, which searches every field.
        if (count < fieldCount || random() % 2) table->SetKeyFieldCount(int(count));
        table->Post();
        if (exact) {
          found = table->GotoKey();
        } else {
          table->GotoNearest();
        }
      }
      if (exact) {
        EXPECT_EQ(found, exists);
        if (exists) {
          EXPECT_TRUE(SameKey(index, Current(*table), *firstAtLeast));
          EXPECT_EQ(CompareToKey(index, Current(*table), key), 0);
        } else {
          EXPECT_EQ(Current(*table)[mfNo].Number, before[mfNo].Number);
        }
      } else {
        // Past the last key the cursor's soft seek leaves it on the last record.
        const TModelRow& expected = firstAtLeast == sorted.end() ? sorted.back() : *firstAtLeast;
        EXPECT_TRUE(SameKey(index, Current(*table), expected));
      }
      if (index.Name.empty() && exists) {
        EXPECT_EQ(Current(*table)[mfNo].Number, key[0].Number);
      }
    }
  }
}

TEST_F(TableKeysTest, RangeAndSearchEdges) {
  MakeEvrak(40);
  auto table = std::make_unique<TKeysTestTable>();
  table->SetDatabaseName(FFolder);
  table->SetTableName("Evrak");
  table->SetIndexName("ByGrupKonu");
  table->Open();
  int afterScrolls = 0;
  table->AfterScroll = [&](zplat::TDataSet*) { ++afterScrolls; };
  const TModelIndex& index = EVRAK_INDEXES[1];

  // The same range twice: the second leaves the dataset where it was, without scrolling.
  table->SetRange({int32_t(2)}, {int32_t(3)});
  table->Next();
  table->Next();
  const int64_t no = table->FieldByName("No")->AsInteger();
  afterScrolls = 0;
  table->SetRange({int32_t(2)}, {int32_t(3)});
  EXPECT_EQ(afterScrolls, 0);
  EXPECT_EQ(table->FieldByName("No")->AsInteger(), no);

  // An empty end list leaves the end open: every group from 3 on, NULL-free.
  table->SetRange({int32_t(3)}, {});
  int expected = 0;
  for (const TModelRow& row : FRows)
    if (!row[mfGrup].Null && row[mfGrup].Number >= 3) ++expected;
  EXPECT_EQ(table->RecordCount(), expected);
  // An empty start list: everything up to group 1, NULL groups included.
  table->SetRange({}, {int32_t(1)});
  expected = 0;
  for (const TModelRow& row : FRows)
    if (row[mfGrup].Null || row[mfGrup].Number <= 1) ++expected;
  EXPECT_EQ(table->RecordCount(), expected);
  table->CancelRange();

  // GotoNearest past the last key: no failure, the last record, and no before-scroll event;
  // GotoKey scrolls with both events, and a key not found scrolls no further.
  int beforeScrolls = 0;
  table->BeforeScroll = [&](zplat::TDataSet*) { ++beforeScrolls; };
  afterScrolls = 0;
  table->FindNearest({int32_t(99)});
  const std::vector<TModelRow> sorted = Sorted(index);
  EXPECT_TRUE(SameKey(index, Current(*table), sorted.back()));
  EXPECT_EQ(beforeScrolls, 0);
  EXPECT_EQ(afterScrolls, 1);
  EXPECT_TRUE(table->FindKey({int32_t(2)}));
  EXPECT_FALSE(table->FindKey({int32_t(99)}));
  EXPECT_EQ(beforeScrolls, 2);
  EXPECT_EQ(afterScrolls, 2);
  EXPECT_EQ(table->FieldByName("Grup")->AsInteger(), 2);
  table->BeforeScroll = nullptr;

  // Cancel in the key state restores the lookup buffer byte for byte.
  table->SetKey();
  table->FieldByName("Grup")->SetAsInteger(2);
  table->SetKeyFieldCount(1);
  table->Post();
  const size_t size = size_t(table->RecordSize()) + KEY_BUFFER_INFO_SIZE;
  const std::vector<uint8_t> saved(table->KeyBuffer(kbLookup), table->KeyBuffer(kbLookup) + size);
  table->EditKey();
  EXPECT_EQ(table->FieldByName("Grup")->AsInteger(), 2);
  EXPECT_TRUE(table->Modified());
  table->FieldByName("Grup")->SetAsInteger(4);
  table->FieldByName("Konu")->SetAsString("zeta");
  table->SetKeyFieldCount(2);
  table->Cancel();
  EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(std::vector<uint8_t>(table->KeyBuffer(kbLookup), table->KeyBuffer(kbLookup) + size),
            saved);
  // Only key fields of the active index can be written in the key state.
  table->SetKey();
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->FieldByName("No")->SetAsInteger(1); }),
            "Field 'No' is not in the current index");
  table->Cancel();

  // GotoKey without KeyFieldCount on a non-unique index searches every key field: group 1
  // with a NULL subject, not merely group 1.
  bool nullSubject = false;
  for (const TModelRow& row : FRows)
    if (!row[mfGrup].Null && row[mfGrup].Number == 1 && row[mfKonu].Null) nullSubject = true;
  table->SetKey();
  table->FieldByName("Grup")->SetAsInteger(1);
  table->Post();
  EXPECT_EQ(table->GotoKey(), nullSubject);
  // With fewer values, FindKey searches the leading fields only.
  EXPECT_TRUE(table->FindKey({int32_t(1)}));
  EXPECT_EQ(table->FieldByName("Grup")->AsInteger(), 1);

  // A 64-bit value reaches a large-integer key whole.
  table->SetIndexName("BySira");
  EXPECT_TRUE(table->FindKey({int64_t(int64_t(7) * 3000000000LL)}));
  EXPECT_EQ(table->FieldByName("No")->AsInteger(), 7);
  EXPECT_FALSE(table->FindKey({int64_t(int64_t(7) * 3000000000LL + 1)}));
  EXPECT_EQ(table->FieldByName("No")->AsInteger(), 7);

  // A value the key field cannot take: the field's error, and the dataset back in browse.
  table->SetIndexName("ByGrupKonu");
  EXPECT_ANY_THROW(table->FindKey({"kirk"}));
  EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_FALSE(table->Ranged());
}

TEST_F(TableKeysTest, FailureTexts) {
  MakeEvrak(5);
  auto table = NewTable("Evrak");
  table->Open();
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->KeyFieldCount(); }),
            "Dataset is not in edit or insert mode");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->GetIndexField(1); }), "Field index out of range");
  EXPECT_EQ(test::DatabaseErrorOf([&] {
              table->FindKey({int32_t(1), int32_t(2)});
            }),
            "Field index out of range");
  EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(table->IndexFieldCount(), 1);
  table->SetIndexName("ByGrupKonu");
  EXPECT_EQ(table->IndexFieldCount(), 2);
  EXPECT_EQ(table->GetIndexField(1), table->FieldByName("Konu"));
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->SetIndexField(0, table->FieldByName("No")); }),
            "Dataset is not in edit or insert mode");
  table->SetKey();
  table->SetIndexField(0, table->FieldByName("No"));
  EXPECT_EQ(table->GetIndexField(0)->AsInteger(), table->FieldByName("No")->AsInteger());
  table->Cancel();

  // A table without a primary index of its own is read in the engine's on the record ID.
  auto bare = NewTable("Bare");
  bare->FieldDefs().Add("Ad", zplat::ftString, 10);
  bare->CreateTable();
  bare->Open();
  EXPECT_EQ(test::DatabaseErrorOf([&] { bare->FindKey({int32_t(1)}); }),
            "Cannot access index field 'RecordID'");
  EXPECT_EQ(bare->State(), zplat::TDataSetState::dsBrowse);
}

}  // namespace
}  // namespace zeltim::table_test
