// BLOB streams of an engine dataset over the stock table's memo: opening modes and their
// refusals, positions inside and outside the engine's range, random reads, writes, seeks and
// size changes against a byte model over edits posted or cancelled, and the engine BLOBs a
// stream opens, which are always let go again.
#include "components/dataset/blob_stream.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/handle_objects.h"
#include "platform/db/components/exception_hook.h"
#include "platform/db/fields/blob_fields.h"
#include "tests/components/dataset/dataset_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::dataset_test {
namespace {

using namespace zplat;

// The memo's field number as a cursor counts it. StoredNote reads by this number, while the
// dataset side finds the same field by its name.
constexpr uint16_t NOTE = 4;
// The largest signed 32-bit number, held in 64 bits so that LARGEST + 1 and LARGEST + 7 below are
// computed without overflow.
constexpr int64_t LARGEST = 2147483647;

// Engine BLOBs open in a cursor.
int OpenBlobCount(TDataCursor* Cursor) {
  // Walks the cursor's BLOB buffers until NextObject answers false. Values held by the dataset's
  // edit count as well as those opened by streams, so during an edit that wrote the memo the tests
  // expect 1, and 0 once it is posted or cancelled.
  int count = 0;
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (Cursor->BlobBuffers().NextObject(handle, object)) ++count;
  return count;
}

// A cast to a reference throws std::bad_cast for another kind of stream, so a wrong type fails at
// once instead of giving a null pointer.
TZELTIMBlobStream& Blob(TStream& Stream) { return dynamic_cast<TZELTIMBlobStream&>(Stream); }

// Rewinds first, so the caller's position is lost. The string is cut to what Read answered: a
// short read shows up as a shorter value, and a stream that answers 0 gives an empty one.
std::string ReadAll(TStream& Stream) {
  Stream.SetPosition(0);
  std::string bytes(size_t(Stream.Size()), '\0');
  bytes.resize(size_t(Stream.Read(bytes.data(), int64_t(bytes.size()))));
  return bytes;
}

// Looks at one table from two sides: the dataset whose streams are tested, and a separate cursor
// that sees what is really stored. Comparing the two tells an edit still pending from one that was
// posted.
class BlobStreamTest : public DataSetTest {
 protected:
  TStockDataSet& OpenStock(int Rows) {
    CreateStock();
    FillStock(Rows);
    TStockDataSet& data = NewDataSet(BY_CODE);
    data.Open();
    return data;
  }
  // Null if the field is not a BLOB field; the callers use the result unchecked.
  static TBlobField* Note(TDataSet& Data) {
    return dynamic_cast<TBlobField*>(Data.FieldByName("Note"));
  }
  // The caller owns the stream. Used as a temporary it is freed at the end of the full statement,
  // which several tests rely on to have it gone before the next line.
  static std::unique_ptr<TStream> Stream(TDataSet& Data, TBlobStreamMode Mode) {
    return Data.CreateBlobStream(Note(Data), Mode);
  }
  // The memo of the record with Id, as a cursor of its own reads it from the table.
  std::string StoredNote(int32_t Id) {
    TDataCursor& cursor = NewCursor();
    cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    cursor.SetToBegin();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    // Kept if no record has this Id, so that a missing record cannot pass for an empty memo.
    std::string value = "<none>";
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &id, blank);
      if (id != Id) continue;
      value = test::BlobValueOf(cursor, NOTE, buffer.data());
      break;
    }
    // Drops the cursor NewCursor added at the back of the list, so no other cursor may be added in
    // between. The reference is dead from here on; the value is already a copy.
    FCursors.pop_back();
    return value;
  }
  // The memo's bytes as the dataset reads them, without any code-page conversion.
  static std::string NoteBytes(TDataSet& Data) {
    const TBytes bytes = Note(Data)->AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  // Works on the current record and posts, so the dataset is out of edit mode afterwards and a
  // test must call Edit again before it writes.
  void SetNote(TDataSet& Data, const std::string& Value) {
    Data.Edit();
    Note(Data)->SetAsString(Value);
    Data.Post();
  }
};

TEST_F(BlobStreamTest, ModesAndTheirStartingValue) {
  TStockDataSet& data = OpenStock(3);
  SetNote(data, "stored");
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);

  data.Edit();
  {
    auto stream = Stream(data, TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(ReadAll(*stream), "stored");
    // Past the end nothing is read; a larger size is the engine's zero fill.
    stream->SetPosition(100);
    char byte = 'x';
    EXPECT_EQ(stream->Read(&byte, 1), 0);
    stream->SetSize(9);
    // The length is given because the text holds zero bytes: 6 letters and 3 zeros make 9, and
    // without it the string would end after "stored".
    EXPECT_EQ(ReadAll(*stream), std::string("stored\0\0\0", 9));
    stream->SetSize(3);
    EXPECT_EQ(ReadAll(*stream), "sto");
    // One back from the end of "sto" is position 2. Truncate cuts at the position, so "st"
    // remains.
    EXPECT_EQ(stream->Seek(-1, TSeekOrigin::soEnd), 2);
    Blob(*stream).Truncate();
    EXPECT_EQ(ReadAll(*stream), "st");
  }
  // A second stream in the same edit sees what the first one wrote.
  EXPECT_EQ(ReadAll(*Stream(data, TBlobStreamMode::bmRead)), "st");
  EXPECT_TRUE(Note(data)->Modified());
  {
    auto stream = Stream(data, TBlobStreamMode::bmWrite);
    // A writing stream starts empty although the edit still holds "st".
    EXPECT_EQ(stream->Size(), 0);
    stream->WriteBuffer("new", 3);
  }
  data.Post();
  EXPECT_EQ(StoredNote(IdOf(data)), "new");
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  EXPECT_FALSE(Note(data)->Modified());
}

// DatabaseErrorOf gives the message, or an empty text when nothing was thrown. The open BLOBs are
// counted after the refusals, because a stream that fails while being made must not leave its BLOB
// behind.
TEST_F(BlobStreamTest, RefusedStreamsOpenNothing) {
  TStockDataSet& data = OpenStock(3);
  EXPECT_EQ(test::DatabaseErrorOf([&] { Stream(data, TBlobStreamMode::bmWrite); }),
            "Dataset is not in edit or insert mode");
  EXPECT_EQ(test::DatabaseErrorOf([&] { Stream(data, TBlobStreamMode::bmReadWrite); }),
            "Dataset is not in edit or insert mode");
  data.Edit();
  // Set once the dataset is in edit mode, so the refusal comes from the field and not from the
  // dataset's state. Reading a read-only field is still allowed.
  Note(data)->SetReadOnly(true);
  EXPECT_EQ(test::DatabaseErrorOf([&] { Stream(data, TBlobStreamMode::bmWrite); }),
            "Field 'Note' cannot be modified");
  EXPECT_EQ(test::DatabaseErrorOf([&] { Stream(data, TBlobStreamMode::bmRead); }), "");
  Note(data)->SetReadOnly(false);
  data.Cancel();
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  EXPECT_EQ(test::DatabaseErrorOf(
                [&] { data.CreateBlobStream(data.FieldByName("Code"), TBlobStreamMode::bmRead); }),
            "Field 'Code' is not a BLOB field of this dataset");
  // A stream needs an engine dataset.
  test::TUsingDataSet other;
  TBlobField field;
  field.SetFieldName("Picture");
  field.SetDataSet(&other);
  EXPECT_THROW(TZELTIMBlobStream(&field, TBlobStreamMode::bmRead), EInvalidCast);
}

TEST_F(BlobStreamTest, PositionsOutsideTheEngineRange) {
  TStockDataSet& data = OpenStock(2);
  SetNote(data, "abc");
  data.Edit();
  auto stream = Stream(data, TBlobStreamMode::bmReadWrite);
  char bytes[4] = {};
  struct TCase {
    int64_t Position;
    int64_t ReadAnswer;
  };
  // Setting such a position is accepted; it is the read that answers 0. The two INT64 limits would
  // overflow a careless sum of position and length. From position 1 of "abc", 4 bytes are asked
  // for and 2 are left.
  for (const TCase& c : {TCase{-1, 0}, TCase{LARGEST + 1, 0}, TCase{INT64_MIN, 0},
                         TCase{INT64_MAX, 0}, TCase{1, 2}}) {
    SCOPED_TRACE(c.Position);
    stream->SetPosition(c.Position);
    EXPECT_EQ(stream->Read(bytes, 4), c.ReadAnswer);
  }
  // Refused writes, sizes and truncations change nothing.
  struct TRefusal {
    int64_t Position;
    std::function<void()> Action;
    uint16_t Code;
  };
  // A write is judged by where it ends, so 2 bytes at LARGEST are refused, and beyond LARGEST even
  // a write of 0 bytes is. Truncate takes its size from the position: -5 fails with the length
  // code as SetSize(-1) does, and LARGEST + 7 with the offset code as SetSize(LARGEST + 1) does.
  const TRefusal refusals[] = {
      {-1, [&] { stream->Write("x", 1); }, ZELTIM_INVALIDBLOBOFFSET},
      {LARGEST, [&] { stream->Write("xy", 2); }, ZELTIM_INVALIDBLOBOFFSET},
      {LARGEST + 1, [&] { stream->Write("x", 0); }, ZELTIM_INVALIDBLOBOFFSET},
      {0, [&] { stream->Write("x", -1); }, ZELTIM_INVALIDBLOBLEN},
      {0, [&] { stream->SetSize(-1); }, ZELTIM_INVALIDBLOBLEN},
      {0, [&] { stream->SetSize(LARGEST + 1); }, ZELTIM_INVALIDBLOBOFFSET},
      {-5, [&] { Blob(*stream).Truncate(); }, ZELTIM_INVALIDBLOBLEN},
      {LARGEST + 7, [&] { Blob(*stream).Truncate(); }, ZELTIM_INVALIDBLOBOFFSET},
  };
  for (const TRefusal& r : refusals) {
    SCOPED_TRACE(r.Position);
    stream->SetPosition(r.Position);
    EXPECT_EQ(test::ErrorCodeOf(r.Action), r.Code);
    // This read moves the position, which is why every case sets its own before acting.
    EXPECT_EQ(ReadAll(*stream), "abc");
  }
  EXPECT_FALSE(dynamic_cast<TZELTIMBlobStream&>(*stream).Modified());
  stream.reset();
  data.Post();
  EXPECT_EQ(StoredNote(IdOf(data)), "abc");
}

// With no record there is no engine BLOB to open, yet creating the stream succeeds. Its size
// counts as 0, so seeking 5 from the end gives 5, and a write answers 0 instead of throwing.
TEST_F(BlobStreamTest, StreamsWithoutARecordAnswerZero) {
  CreateStock();
  TStockDataSet& data = NewDataSet();
  data.Open();
  auto stream = Stream(data, TBlobStreamMode::bmRead);
  char byte = 0;
  EXPECT_FALSE(dynamic_cast<TZELTIMBlobStream&>(*stream).Opened());
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  EXPECT_EQ(stream->Write("x", 1), 0);
  EXPECT_EQ(stream->Size(), 0);
  EXPECT_EQ(stream->Seek(5, TSeekOrigin::soEnd), 5);
}

TEST_F(BlobStreamTest, RandomChangesAgainstAByteModel) {
  TStockDataSet& data = OpenStock(4);
  // The fixed seed repeats the same changes on every run, so the round number in the trace is
  // enough to find a failure again.
  std::mt19937 random(20261213);
  // Gives 0 to N - 1; N must be above 0, hence the constants the callers add to a size that may be
  // 0.
  auto below = [&](int N) { return int(random() % unsigned(N)); };
  // Starts empty, so the test relies on the first record's memo holding no bytes at the outset.
  std::string stored;  // what the table holds for the current record
  const int32_t id = IdOf(data);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    data.Edit();
    // One model serves all streams of this edit: a second stream must go on from what the first
    // one left.
    std::string model = stored;
    const int streams = 1 + below(2);
    for (int s = 0; s < streams; ++s) {
      const bool empties = below(5) == 0;
      auto stream = Stream(data, empties ? TBlobStreamMode::bmWrite : TBlobStreamMode::bmReadWrite);
      if (empties) model.clear();
      int64_t position = 0;
      for (int op = 0; op < 12; ++op) {
        switch (below(6)) {
          case 0: {
            std::string bytes(size_t(1 + below(200)), '\0');
            for (char& b : bytes) b = char(below(256));
            // May lie up to 49 bytes past the end, and the gap must read as zeros. With 10 bytes
            // stored, 5 bytes written at 30 make the size 35, with bytes 10 to 29 zero.
            stream->SetPosition(position = below(int(model.size()) + 50));
            EXPECT_EQ(stream->Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
            if (model.size() < size_t(position) + bytes.size())
              model.resize(size_t(position) + bytes.size(), '\0');
            model.replace(size_t(position), bytes.size(), bytes);
            position += int64_t(bytes.size());
            break;
          }
          case 1: {
            stream->SetPosition(position = below(int(model.size()) + 10));
            std::string bytes(size_t(below(300)), '\0');
            const int64_t got = stream->Read(bytes.data(), int64_t(bytes.size()));
            // A position at or past the end expects nothing; otherwise substr shortens the request
            // to the bytes that are left.
            const std::string expected = size_t(position) < model.size()
                                             ? model.substr(size_t(position), bytes.size())
                                             : std::string();
            EXPECT_EQ(bytes.substr(0, size_t(got)), expected);
            break;
          }
          case 2: {
            const int64_t size = below(int(model.size()) + 100);
            stream->SetSize(size);
            model.resize(size_t(size), '\0');
            break;
          }
          case 3:
            stream->SetPosition(position = below(int(model.size()) + 1));
            Blob(*stream).Truncate();
            model.resize(size_t(position));
            break;
          case 4: {
            const int back = below(10);
            // Seeking back beyond the start is not refused: with 4 bytes and 9 back the answer is
            // -5. The position is then put back to 0.
            position = stream->Seek(-back, TSeekOrigin::soEnd);
            EXPECT_EQ(position, int64_t(model.size()) - back);
            if (position < 0) stream->SetPosition(position = 0);
            break;
          }
          default:
            EXPECT_EQ(stream->Size(), int64_t(model.size()));
            break;
        }
      }
    }
    EXPECT_EQ(NoteBytes(data), model);
    // Only a post moves the stored value on; after a cancel the table and the dataset must both
    // show the value from before the edit.
    if (below(2) == 0) {
      data.Post();
      stored = model;
    } else {
      data.Cancel();
    }
    EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
    EXPECT_EQ(StoredNote(id), stored);
    EXPECT_EQ(NoteBytes(data), stored);
  }
}

TEST_F(BlobStreamTest, ManyEditsLeaveNoBlobOpen) {
  TStockDataSet& data = OpenStock(3);
  const int32_t id = IdOf(data);
  for (int i = 0; i < 300; ++i) {
    data.Edit();
    Note(data)->SetAsString("posted " + std::to_string(i));
    data.Post();
  }
  // None of these edits may reach the table, so the last posted text is still expected after the
  // loop.
  for (int i = 0; i < 300; ++i) {
    data.Edit();
    Note(data)->SetAsString("cancelled " + std::to_string(i));
    EXPECT_EQ(ReadAll(*Stream(data, TBlobStreamMode::bmRead)), "cancelled " + std::to_string(i));
    data.Cancel();
  }
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  EXPECT_EQ(StoredNote(id), "posted 299");
  EXPECT_EQ(Note(data)->AsString(), "posted 299");
}

// A stream frees exactly the BLOB it opened: one opened on the old record and freed after the
// state came back, and a reading stream freed after a writing one on the same field.
TEST_F(BlobStreamTest, EachStreamFreesTheBlobItOpened) {
  TStockDataSet& data = OpenStock(3);
  SetNote(data, "old");
  const int32_t id = IdOf(data);

  // A post closes every value the cursor holds, so the cancelled edit shows a leak first.
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "posted" : "cancelled");
    const std::string before = StoredNote(id);
    data.Edit();
    Note(data)->SetAsString("new");
    // The stream opens on the old record only while this state is set. Once it is restored, the
    // stream must still read the old value although the field now holds "new".
    const TDataSetState saved = data.SetTempState(TDataSetState::dsOldValue);
    auto old = Stream(data, TBlobStreamMode::bmRead);
    data.RestoreState(saved);
    EXPECT_EQ(ReadAll(*old), before);
    old.reset();
    // The one left is the edit's own value, which the post still needs; freeing the old record's
    // stream must not take it along.
    EXPECT_EQ(OpenBlobCount(data.Handle()), 1);
    post ? data.Post() : data.Cancel();
    EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
    EXPECT_EQ(StoredNote(id), post ? "new" : before);

    data.Edit();
    auto writer = Stream(data, TBlobStreamMode::bmWrite);
    auto reader = Stream(data, TBlobStreamMode::bmRead);
    writer->WriteBuffer("written", 7);
    writer.reset();
    EXPECT_EQ(ReadAll(*reader), "written");
    reader.reset();
    EXPECT_EQ(OpenBlobCount(data.Handle()), 1);
    post ? data.Post() : data.Cancel();
    EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
    EXPECT_EQ(StoredNote(id), post ? "written" : before);
  }

  // A stream on the old record kept past the post answers 0 and frees nothing another
  // stream opened since.
  data.Edit();
  Note(data)->SetAsString("newer");
  TDataSetState saved = data.SetTempState(TDataSetState::dsOldValue);
  auto kept = Stream(data, TBlobStreamMode::bmRead);
  data.RestoreState(saved);
  data.Post();
  // Opened before the kept stream is freed, so a wrong release there would show when this one is
  // read.
  auto later = Stream(data, TBlobStreamMode::bmRead);
  char byte = 0;
  EXPECT_EQ(kept->Read(&byte, 1), 0);
  kept.reset();
  EXPECT_EQ(ReadAll(*later), "newer");
  later.reset();
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  SetNote(data, "written");

  // Two writers alive at once: one value stays for the post, the other open is freed.
  data.Edit();
  auto first = Stream(data, TBlobStreamMode::bmReadWrite);
  auto second = Stream(data, TBlobStreamMode::bmReadWrite);
  first->WriteBuffer("1", 1);
  // The second stream has a position of its own, so it moves to the end before writing.
  second->Seek(0, TSeekOrigin::soEnd);
  second->WriteBuffer("2", 1);
  first.reset();
  second.reset();
  EXPECT_EQ(OpenBlobCount(data.Handle()), 1);
  data.Cancel();
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  EXPECT_EQ(StoredNote(id), "written");
}

// A stream that outlives its dataset's buffers answers 0 and touches nothing freed.
TEST_F(BlobStreamTest, StreamsOutlivingTheBuffersAnswerZero) {
  TStockDataSet& data = OpenStock(3);
  SetNote(data, "kept");
  const int32_t id = IdOf(data);
  char bytes[4] = {};

  auto switched = Stream(data, TBlobStreamMode::bmRead);
  data.SwitchToIndex("ByName");
  EXPECT_EQ(OpenBlobCount(data.Handle()), 0);
  EXPECT_EQ(switched->Read(bytes, 4), 0);
  EXPECT_EQ(switched->Size(), 0);

  // The order has changed with the index, so the record is looked up again by its Id. The loop
  // ends on that Id alone, so the record must be there.
  for (data.First(); IdOf(data) != id; data.Next()) {
  }
  auto closed = Stream(data, TBlobStreamMode::bmRead);
  EXPECT_EQ(closed->Read(bytes, 4), 4);
  data.Close();
  // The read above left the position at the end, where 0 would be the answer even for an open
  // dataset.
  closed->SetPosition(0);
  EXPECT_EQ(closed->Read(bytes, 4), 0);
  EXPECT_EQ(closed->Write("x", 1), 0);
  EXPECT_EQ(closed->Size(), 0);

  data.Open();
  data.Edit();
  auto orphan = Stream(data, TBlobStreamMode::bmReadWrite);
  orphan->WriteBuffer("gone", 4);
  // Frees the dataset in the middle of its edit. The data reference is dead from here on, so the
  // rest uses only the stream and a cursor of its own.
  FDataSets.clear();
  EXPECT_EQ(orphan->Read(bytes, 4), 0);
  orphan.reset();
  EXPECT_EQ(StoredNote(id), "kept");
}

// The change a stream made is announced to the dataset; a failing listener reaches the
// application's handler, not the stream's owner.
TEST_F(BlobStreamTest, TheChangeIsAnnouncedOnce) {
  TStockDataSet& data = OpenStock(2);
  struct TLink : TDataLink {
    int Changes = 0;
    bool Fail = false;
    void RecordChanged(TField* Field) override {
      if (Field == nullptr || Field->FieldName() != "Note") return;
      ++Changes;
      if (Fail) throw EDatabaseError("listener failed");
    }
  } link;
  TDataSource source;
  source.SetDataSet(&data);
  link.SetDataSource(&source);
  data.Edit();
  Stream(data, TBlobStreamMode::bmRead).reset();
  EXPECT_EQ(link.Changes, 0);
  // The temporary stream is written and freed within this statement, so the count can be checked
  // on the next line.
  Stream(data, TBlobStreamMode::bmReadWrite)->WriteBuffer("a", 1);
  EXPECT_EQ(link.Changes, 1);
  link.Fail = true;
  std::string handled;
  // The handler is global and holds a reference to a local string, so it must be taken off again
  // before the test ends.
  SetApplicationExceptionHandler([&](TComponent*, const std::exception& E) { handled = E.what(); });
  EXPECT_NO_THROW(Stream(data, TBlobStreamMode::bmReadWrite)->WriteBuffer("b", 1));
  SetApplicationExceptionHandler(nullptr);
  EXPECT_EQ(handled, "listener failed");
  // Switched off before the post so that the listener cannot throw there.
  link.Fail = false;
  data.Post();
  // The second stream started at position 0, so "b" replaced "a" instead of following it.
  EXPECT_EQ(StoredNote(IdOf(data)), "b");
}

}  // namespace
}  // namespace zeltim::dataset_test
