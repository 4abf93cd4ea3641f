// BLOB values against a model: random opens, writes, truncations, frees, cancels and record
// writes (in the cursor's order) over several records of raw and compressed values; a record's
// changed values are refused while another record's changed value is open. After each record
// write every stored value opens afresh as the model has it, and the values still open, on
// that record or others, hold what the model says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/storage/blob/blob_test_table.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::test {
namespace {

constexpr int32_t RECORDS = 6;
constexpr uint16_t FIELDS[] = {NOTE_FIELD, PACKED_FIELD};

// A value open in the cursor as the model sees it.
struct TOpenValue {
  TBytes Value;
  uint8_t Mode = BLOB_OPEN_READ;
  int32_t Uses = 0;
  bool Dirty = false;
};

// The record buffer a user works on, and its open values by field.
struct TEdit {
  TBytes Buffer;
  std::map<uint16_t, TOpenValue> Open;
};

class BlobModelTest : public BlobTableTest {
 protected:
  void Run(uint32_t Seed, int32_t Steps) {
    TDataTable& table = CreateBlobTable(false, "model" + std::to_string(Seed));
    TFakeBlobCursor& cursor = CursorOn(table);
    TBlobValues values(cursor);
    FRandom.seed(Seed);
    FStored.clear();
    FEdits.clear();

    for (int32_t id = 1; id <= RECORDS; ++id) Append(cursor, table, id);

    for (int32_t step = 0; step < Steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int32_t record = Pick(1, RECORDS);
      const uint16_t field = FIELDS[Pick(0, 1)];
      const int32_t action = Pick(0, 99);
      TEdit* edit = FEdits.contains(record) ? &FEdits[record] : nullptr;
      TOpenValue* open =
          edit != nullptr && edit->Open.contains(field) ? &edit->Open[field] : nullptr;

      if (action >= 95) {
        // The record deleted and a new one appended into its slot, on its chains; only
        // while no value is open on it.
        if (edit != nullptr) continue;
        DeleteRecord(cursor, table, record);
        ASSERT_EQ(Append(cursor, table, 100 + step), record);
        CheckStored(cursor, table);
      } else if (action < 25 || open == nullptr) {
        OpenValue(cursor, table, record, field);
      } else if (action < 50) {
        PutBytes(values, *edit, field, *open);
      } else if (action < 60) {
        const int32_t size = Pick(0, static_cast<int32_t>(open->Value.size()) + 60);
        values.TruncateBlob(field, edit->Buffer.data(), size, true);
        if (open->Mode == BLOB_OPEN_READ_WRITE) {
          open->Value.resize(static_cast<size_t>(size), 0);
          open->Dirty = true;
        }
      } else if (action < 70) {
        values.FreeBlob(field, edit->Buffer.data(), true, false);
        if (--open->Uses == 0) edit->Open.erase(field);
      } else if (action < 75) {
        values.CancelAllBlobs(edit->Buffer.data());
        for (auto it = edit->Open.begin(); it != edit->Open.end();) {
          if (!it->second.Dirty && --it->second.Uses == 0) {
            it = edit->Open.erase(it);
          } else {
            ++it;
          }
        }
      } else if (HoldsAChange(*edit) && AnotherRecordHoldsAChange(record)) {
        // A record's changed values wait while another record's changed value is open:
        // refused before anything is written, every open value left as it was. A record
        // with nothing to write is written.
        EXPECT_EQ(ErrorCodeOf([&] { ModifyRecord(cursor, table, edit->Buffer); }),
                  ZELTIM_MEMOCORRUPT);
        CheckStored(cursor, table);
      } else {
        ModifyRecord(cursor, table, edit->Buffer);
        for (auto& [number, value] : edit->Open) {
          if (value.Dirty) FStored[record][number] = value.Value;
          // An emptied value stays changed: its chain is kept, under a new signature.
          value.Dirty = value.Dirty && value.Value.empty();
        }
        if (Pick(0, 3) == 0) table.FlushBuffers(false, false, false, false, false);
        CheckStored(cursor, table);
      }
      if (edit != nullptr && edit->Open.empty()) FEdits.erase(record);
      CheckOpen(values);
      if (HasFatalFailure()) return;
    }
  }

 private:
  int32_t Pick(int32_t Low, int32_t High) {
    return std::uniform_int_distribution<int32_t>(Low, High)(FRandom);
  }

  TBytes RandomValue() {
    const auto length = static_cast<size_t>(Pick(0, 4) == 0 ? 0 : Pick(1, 300));
    return Pick(0, 1) == 0 ? TextOf(length, static_cast<uint8_t>(Pick(0, 255)))
                           : NoiseOf(length, static_cast<uint32_t>(Pick(0, 1 << 20)));
  }

  // Appends a record with random values; answers its number.
  int32_t Append(TFakeBlobCursor& Cursor, TDataTable& Table, int32_t Id) {
    TBytes caller = NewRecordBuffer(Table, Id);
    std::map<uint16_t, TBytes> stored;
    for (uint16_t field : FIELDS) {
      stored[field] = RandomValue();
      WriteValue(Cursor, caller, field, stored[field]);
    }
    const int32_t number = AppendRecord(Cursor, Table, caller);
    TBlobValues values(Cursor);
    for (uint16_t field : FIELDS) values.FreeBlob(field, caller.data(), true, false);
    FStored[number] = stored;
    return number;
  }

  void OpenValue(TFakeBlobCursor& Cursor, TDataTable& Table, int32_t Record, uint16_t Field) {
    TEdit& edit = FEdits[Record];
    if (edit.Buffer.empty()) edit.Buffer = ReadRecord(Table, Record);
    const uint8_t mode = Pick(0, 2) == 0 ? BLOB_OPEN_READ : BLOB_OPEN_READ_WRITE;
    int32_t size = -1;
    TBlobValues(Cursor).OpenBlob(Field, edit.Buffer.data(), mode, true, false, size);
    auto [it, added] = edit.Open.try_emplace(Field);
    TOpenValue& open = it->second;
    if (added) open.Value = FStored[Record][Field];
    if (mode == BLOB_OPEN_READ_WRITE) open.Mode = mode;
    ++open.Uses;
    EXPECT_EQ(size, static_cast<int32_t>(open.Value.size()));
  }

  void PutBytes(TBlobValues& Values, TEdit& Edit, uint16_t Field, TOpenValue& Open) {
    const int32_t offset = Pick(0, static_cast<int32_t>(Open.Value.size()) + 20);
    const TBytes bytes = NoiseOf(static_cast<size_t>(Pick(0, 120)), static_cast<uint32_t>(offset));
    Values.PutBlob(Field, Edit.Buffer.data(), offset, bytes.data(),
                   static_cast<int32_t>(bytes.size()), true);
    if (Open.Mode != BLOB_OPEN_READ_WRITE) return;
    const size_t end = static_cast<size_t>(offset) + bytes.size();
    if (end > Open.Value.size()) Open.Value.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), Open.Value.begin() + offset);
    Open.Dirty = true;
  }

  static bool HoldsAChange(const TEdit& Edit) {
    return std::any_of(Edit.Open.begin(), Edit.Open.end(),
                       [](const auto& Open) { return Open.second.Dirty; });
  }

  bool AnotherRecordHoldsAChange(int32_t Record) const {
    return std::any_of(FEdits.begin(), FEdits.end(), [&](const auto& Edit) {
      return Edit.first != Record && HoldsAChange(Edit.second);
    });
  }

  // Every stored value, opened afresh from its record.
  void CheckStored(TFakeBlobCursor& Cursor, TDataTable& Table) {
    for (const auto& [record, fields] : FStored) {
      for (const auto& [field, value] : fields) {
        ASSERT_EQ(StoredValue(Cursor, Table, record, field), value)
            << "record " << record << " field " << field;
      }
    }
  }

  // Every value still open holds what the model says.
  void CheckOpen(TBlobValues& Values) {
    for (auto& [record, edit] : FEdits) {
      for (const auto& [field, open] : edit.Open) {
        int32_t size = -1;
        Values.GetBlobSize(field, edit.Buffer.data(), size, true);
        ASSERT_EQ(size, static_cast<int32_t>(open.Value.size()));
        TBytes value(static_cast<size_t>(size));
        int32_t actual = 0;
        Values.GetBlob(field, edit.Buffer.data(), 0, value.data(), size, actual, true);
        ASSERT_EQ(value, open.Value) << "record " << record << " field " << field;
      }
    }
  }

  std::mt19937 FRandom;
  std::map<int32_t, std::map<uint16_t, TBytes>> FStored;
  std::map<int32_t, TEdit> FEdits;
};

TEST_F(BlobModelTest, RandomWorkOverSeveralRecordsMatchesTheModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Run(seed, 600);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zeltim::test
