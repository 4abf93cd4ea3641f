// The dataset's protocol in fixed scenarios: the order of its events, a failed open, closed
// and open checks, binding of persistent fields, BLOB release after a post, master and
// detail, and data-aware controls switched off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/db/memory_dataset.h"

namespace zplat::testing {
namespace {

std::vector<TColumn> Columns() {
  return {{"ID", ftInteger, 0, true}, {"NAME", ftString, 10, false}};
}

// IDs start at 1, so in a freshly filled dataset the ID equals the number of the row. Only two
// values are given per row, whatever the columns are called.
void Fill(TMemoryDataSet& Data, int Rows) {
  for (int i = 1; i <= Rows; ++i) Data.AddRow({TVariant(i), TVariant("n" + std::to_string(i))});
}

// Records every event of a dataset by name.
void Trace(TDataSet& Data, std::vector<std::string>& Log, const std::string& Prefix = "") {
  // The prefix is copied into the handlers but the log is held by reference, so it must live as
  // long as the dataset can fire events.
  auto add = [&Log, Prefix](const char* name) {
    return [&Log, Prefix, name](TDataSet*) { Log.push_back(Prefix + name); };
  };
  // Assignment replaces a handler set earlier, OnNewRecord included, so a dataset that relies on
  // its own handler loses it once it is traced.
  Data.BeforeOpen = add("BeforeOpen");
  Data.AfterOpen = add("AfterOpen");
  Data.BeforeClose = add("BeforeClose");
  Data.AfterClose = add("AfterClose");
  Data.BeforeInsert = add("BeforeInsert");
  Data.AfterInsert = add("AfterInsert");
  Data.BeforeEdit = add("BeforeEdit");
  Data.AfterEdit = add("AfterEdit");
  Data.BeforePost = add("BeforePost");
  Data.AfterPost = add("AfterPost");
  Data.BeforeCancel = add("BeforeCancel");
  Data.AfterCancel = add("AfterCancel");
  Data.BeforeDelete = add("BeforeDelete");
  Data.AfterDelete = add("AfterDelete");
  Data.BeforeScroll = add("BeforeScroll");
  Data.AfterScroll = add("AfterScroll");
  Data.OnNewRecord = add("OnNewRecord");
}

using TLog = std::vector<std::string>;

TEST(DataSetTest, EventsComeInTheirOrder) {
  TMemoryDataSet data(Columns());
  Fill(data, 3);
  TLog log;
  Trace(data, log);
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    TLog Expected;
  };
  // The cases form one session and cannot be reordered. The cursor goes from row 1 to 2, stays
  // there through the cancelled insert, moves to 3, returns to 1, and that row is deleted, which
  // leaves two stored rows.
  std::vector<TCase> cases = {
      {"open", [&] { data.Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
      {"next", [&] { data.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"edit", [&] { data.Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {"post unchanged", [&] { data.Post(); }, {"BeforePost", "AfterPost"}},
      {"insert",
       [&] { data.Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"cancel insert",
       [&] { data.Cancel(); },
       {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}},
      {"edit then next posts",
       [&] {
         // The changed value is what makes Next post the record. Clearing the log afterwards
         // removes the edit's own events from the comparison.
         data.Edit();
         data.FieldByName("NAME")->SetAsString("x");
         log.clear();
         data.Next();
       },
       {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"append then first drops the untouched record",
       [&] {
         // Nothing was written to the new record, so First cancels it instead of posting. The
         // first pair of scroll events comes from that cancel, the second from First itself.
         data.Append();
         log.clear();
         data.First();
       },
       {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll", "BeforeScroll",
        "AfterScroll"}},
      {"delete",
       [&] { data.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"close", [&] { data.Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (const TCase& c : cases) {
    log.clear();
    c.Run();
    EXPECT_EQ(log, c.Expected) << c.Name;
  }
  EXPECT_EQ(data.StoredRows(), 2);
}

TEST(DataSetTest, AFailedOpenHoldsNothing) {
  // Two ways to fail: the source refuses to open, or it opens and a fetch raises while the buffers
  // are being filled. Both must leave the same clean slate.
  for (bool failFetch : {false, true}) {
    TLog log;
    TMemoryDataSet data(Columns());
    Fill(data, 5);
    Trace(data, log);
    // A grid of five rows: the open fills five buffers.
    TDataSource source;
    source.SetDataSet(&data);
    TDataLink grid;
    grid.SetBufferCount(5);
    grid.SetDataSource(&source);
    if (failFetch) {
      // Two fetches succeed and the third raises, so the open has to undo a partly filled set of
      // buffers.
      data.FetchesBeforeFailure = 2;
    } else {
      data.FailOpen = true;
    }
    EXPECT_THROW(data.Open(), EDatabaseError);
    EXPECT_FALSE(data.Active());
    EXPECT_EQ(data.State(), TDataSetState::dsInactive);
    EXPECT_EQ(data.FieldCount(), 0) << "default fields freed";
    EXPECT_EQ(data.BuffersAlive(), 0);
    EXPECT_FALSE(data.SourceOpen());
    // A failed open reports neither AfterOpen nor the close events, so a handler must not count on
    // a partner for BeforeOpen.
    EXPECT_EQ(log, TLog{"BeforeOpen"});
    EXPECT_FALSE(grid.Active());
    // Nothing stuck: the next open works.
    data.FetchesBeforeFailure = -1;
    data.Open();
    EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 1);
    data.Close();
    EXPECT_EQ(data.BuffersAlive(), 0);
  }
}

TEST(DataSetTest, ChecksOfStateAndFields) {
  TMemoryDataSet data(Columns());
  data.SetName("Gelen");
  try {
    data.Next();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Gelen: Cannot perform this operation on a closed dataset");
  }
  data.Open();
  EXPECT_TRUE(data.IsEmpty());
  // The dataset is open but has no row, so there is nothing to delete and the call must raise.
  EXPECT_THROW(data.Delete(), EDatabaseError);
  try {
    data.FieldByName("MISSING");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Gelen: Field 'MISSING' not found");
  }
  // A field joins only a closed dataset.
  TStringField extra;
  // The field has neither an owner nor a dataset. The refused SetDataSet leaves it that way, so it
  // is simply destroyed with the test.
  extra.SetFieldName("EXTRA");
  try {
    extra.SetDataSet(&data);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Gelen: Cannot perform this operation on an open dataset");
  }
  // Edit on an empty dataset inserts; CheckBrowseMode drops the untouched new record.
  data.Edit();
  EXPECT_EQ(data.State(), TDataSetState::dsInsert);
  // Cancels rather than posts because no value was set after Edit switched to insert. The row
  // count in the store stays 0.
  data.CheckBrowseMode();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(data.StoredRows(), 0);
  // Freeing a field of an open dataset closes the dataset, which lets go of everything.
  delete data.FieldByName("NAME");
  EXPECT_FALSE(data.Active());
  // The close triggered by the deletion also frees the remaining default field, ID, so pointers to
  // default fields must not be kept across a close.
  EXPECT_EQ(data.FieldCount(), 0);
  EXPECT_EQ(data.BuffersAlive(), 0);
}

// One persistent field is enough to stop default fields from being created, so ID is not reachable
// here.
TEST(DataSetTest, PersistentFieldsBindByNameAtOpen) {
  TMemoryDataSet data(Columns());
  Fill(data, 2);
  // The constructor argument makes the dataset the owner, which decides who frees the field.
  // SetDataSet below is what makes it one of the dataset's fields.
  auto* name = new TStringField(&data);
  name->SetFieldName("name");
  // Deliberately different from the column's 10, to show that opening overwrites it.
  name->SetSize(3);
  name->SetDataSet(&data);
  data.Open();
  EXPECT_EQ(data.FieldCount(), 1) << "only the persistent field";
  // Field numbers count the columns from 1, and NAME is the second. The number goes back to 0 on
  // close, which marks the field as unbound.
  EXPECT_EQ(name->FieldNo(), 2);
  EXPECT_EQ(name->Size(), 10) << "size from the definition";
  EXPECT_EQ(name->AsString(), "n1");
  data.Close();
  EXPECT_EQ(name->FieldNo(), 0);

  auto* wrong = new TIntegerField(&data);
  wrong->SetFieldName("NAME");
  // Detached before the wrongly typed field joins, so the two do not compete for the NAME column.
  // The dataset remains its owner.
  name->SetDataSet(nullptr);
  wrong->SetDataSet(&data);
  try {
    data.Open();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Type mismatch for field 'NAME', expecting: Integer actual: String");
  }
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.BuffersAlive(), 0);
}

TEST(DataSetTest, OldValueAndValidation) {
  TMemoryDataSet data(Columns());
  Fill(data, 2);
  data.Open();
  TField* name = data.FieldByName("NAME");
  std::string seen;
  // Inside the handler the field already reads as the value being proposed. Throwing refuses it,
  // and the field falls back to the last accepted value, "new", not to the stored "n1".
  name->OnValidate = [&](TField* f) {
    seen = f->AsString();
    if (seen == "bad") throw EDatabaseError("refused");
  };
  data.Edit();
  name->SetAsString("new");
  EXPECT_EQ(seen, "new");
  // OldValue reads the record as it was before the edit, however many values have been set since.
  EXPECT_EQ(name->OldValue().AsString(), "n1");
  EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(name->AsString(), "new") << "a refused value never reaches the record";
  data.Cancel();
  EXPECT_EQ(name->AsString(), "n1");
}

TEST(DataSetTest, PostAndCancelReleaseBlobsAStreamChanged) {
  TMemoryDataSet data({{"ID", ftInteger, 0, false}, {"DOC", ftBlob, 0, false}});
  Fill(data, 2);
  data.Open();
  auto* doc = dynamic_cast<TBlobField*>(data.FieldByName("DOC"));
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> released;
  // Both ways of ending an edit go through the same steps: whether the record is written or
  // dropped, the mark on the BLOB field is cleared and its release is recorded once.
  for (auto finish : {&TDataSet::Post, &TDataSet::Cancel}) {
    data.Edit();
    data.FieldByName("ID")->SetAsInteger(7);
    doc->SetModified(true);  // as a BLOB stream marks the field it changed
    (data.*finish)();
    EXPECT_FALSE(doc->Modified());
  }
  data.Edit();
  data.Cancel();  // nothing changed: nothing to release
  // Two entries for the post and the cancel above. The last edit adds none, because the mark had
  // already been cleared.
  EXPECT_EQ(data.ReleasedBlobs, (std::vector<std::string>{"DOC", "DOC"}));
}

TEST(DataSetTest, PostErrorEventCanRetry) {
  TMemoryDataSet data(Columns());
  Fill(data, 1);
  data.Open();
  int calls = 0;
  // Retry is chosen on the first call only; a second failure would end the post instead of looping
  // for ever.
  data.OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    EXPECT_STREQ(e.what(), "Write failed");
    action = ++calls == 1 ? TDataAction::daRetry : TDataAction::daFail;
  };
  data.Edit();
  data.FieldByName("NAME")->SetAsString("again");
  // The fault lasts for one write, so the retry goes through and the handler is called just once.
  data.FailNextWrite = true;
  data.Post();  // fails once, retried, written
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  data.OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) {
    action = TDataAction::daAbort;
  };
  data.Edit();
  data.FieldByName("NAME")->SetAsString("x");
  data.FailNextWrite = true;
  // Aborting raises EAbort in place of the write error and leaves the dataset in edit state, so
  // the entered values can still be corrected or cancelled.
  EXPECT_THROW(data.Post(), EAbort);
  EXPECT_EQ(data.State(), TDataSetState::dsEdit);
}

// A data link that counts what it hears.
class TCountingLink : public TDataLink {
 public:
  // Data, scroll and record notices share one counter because the test only asks whether the link
  // heard anything. Opening and closing are counted apart.
  int Changes = 0;
  int ActiveChanges = 0;

 protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int) override { ++Changes; }
  void RecordChanged(TField*) override { ++Changes; }
  void ActiveChanged() override { ++ActiveChanges; }
};

TEST(DataSetTest, DisableControlsHoldsNotificationsBack) {
  TMemoryDataSet data(Columns());
  Fill(data, 20);
  TDataSource source;
  source.SetDataSet(&data);
  TCountingLink link;
  link.SetBufferCount(5);
  link.SetDataSource(&source);
  int dataChanges = 0;
  source.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
  data.Open();
  EXPECT_TRUE(link.Active());
  // The open has just sent its own notices; starting from zero leaves only those that follow.
  link.Changes = dataChanges = 0;

  data.DisableControls();
  // Calls nest: notices resume only after as many EnableControls calls as DisableControls calls.
  data.DisableControls();
  for (int i = 0; i < 12; ++i) data.Next();
  data.EnableControls();
  EXPECT_EQ(link.Changes + dataChanges, 0) << "still disabled once";
  data.EnableControls();
  // Twelve moves are condensed into one notice for the link and one data change event.
  EXPECT_EQ(link.Changes, 1);
  EXPECT_EQ(dataChanges, 1);
  EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 13);
  // Twelve steps from ID 1 lead to ID 13. The five-row window then holds 9 to 13, with the active
  // row at index 4.
  EXPECT_EQ(link.ActiveRecord(), 4) << "the window followed the active record";

  // A close while disabled still reaches the links.
  data.DisableControls();
  // This notice cannot be held back: a link that still believed itself active would go on reading
  // records that are gone.
  data.Close();
  EXPECT_FALSE(link.Active());
  data.EnableControls();
}

// The dataset keeps as many buffers as its largest link asks for and at least one. Growing or
// shrinking that number must not change the active record.
TEST(DataSetTest, LinksSizeTheBuffers) {
  TMemoryDataSet data(Columns());
  Fill(data, 10);
  TDataSource source;
  source.SetDataSet(&data);
  data.Open();
  EXPECT_EQ(data.BufferCount(), 1);
  TDataLink grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(7);
  EXPECT_EQ(data.BufferCount(), 7);
  EXPECT_EQ(grid.RecordCount(), 7);
  data.MoveBy(8);
  EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 9);
  // The active record, ID 9, must be among the three buffers that survive the shrinking.
  grid.SetBufferCount(3);
  EXPECT_EQ(data.BufferCount(), 3);
  EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 9) << "the active record is kept";
  grid.SetDataSource(nullptr);
  EXPECT_EQ(data.BufferCount(), 1);
  EXPECT_EQ(data.FieldByName("ID")->AsInteger(), 9);
}

// Master holds IDs 1 to 3. Detail holds 101 to 109 with master keys running 1, 2, 3, 1 and so on,
// so master 1 owns 101, 104 and 107.
class TMasterDetailTest : public ::testing::Test {
 protected:
  TMasterDetailTest()
      : Master(Columns()), Detail({{"ID", ftInteger, 0, false}, {"MASTER", ftInteger, 0, false}}) {
    Fill(Master, 3);
    for (int i = 1; i <= 9; ++i) Detail.AddRow({TVariant(100 + i), TVariant((i - 1) % 3 + 1)});
    // Names the detail column compared with the master's linked field, which is its ID, set
    // through SetFieldNames below.
    Detail.FilterColumn = "MASTER";
    MasterSource.SetDataSet(&Master);
    DetailSource.SetDataSet(&Detail);
    Detail.SetMasterSource(&MasterSource);
    Detail.MasterLink().SetFieldNames("ID");
    // Copies the master's key into a new detail record; without it the record would not belong to
    // the current master.
    Detail.OnNewRecord = [this](TDataSet* d) {
      d->FieldByName("MASTER")->SetAsInteger(Master.FieldByName("ID")->AsInteger());
    };
    // The master opens first, so there is a current record to select by when the detail opens.
    Master.Open();
    Detail.Open();
  }

  // Walks the dataset itself, so it moves the cursor, and its opening First settles any edit in
  // progress. It ends back on the first row.
  std::vector<int> DetailIds() {
    std::vector<int> ids;
    for (Detail.First(); !Detail.Eof(); Detail.Next())
      ids.push_back(Detail.FieldByName("ID")->AsInteger());
    Detail.First();
    return ids;
  }

  TLog Log;  // first, so it outlives the datasets whose events write to it
  // The sources are declared after the datasets they point to and are therefore destroyed before
  // them.
  TMemoryDataSet Master, Detail;
  TDataSource MasterSource, DetailSource;
};

TEST_F(TMasterDetailTest, DetailFollowsTheMastersRecord) {
  EXPECT_EQ(DetailIds(), (std::vector<int>{101, 104, 107}));
  Master.Next();
  EXPECT_EQ(DetailIds(), (std::vector<int>{102, 105, 108}));
  Master.Last();
  EXPECT_EQ(DetailIds(), (std::vector<int>{103, 106, 109}));
  // A new detail record takes the master's key; it stays with its master.
  Detail.Append();
  Detail.FieldByName("ID")->SetAsInteger(110);
  Detail.Post();
  EXPECT_EQ(DetailIds(), (std::vector<int>{103, 106, 109, 110}));
  // The record appended under master 3 must not show up under master 1.
  Master.First();
  EXPECT_EQ(DetailIds(), (std::vector<int>{101, 104, 107}));
  // Without its master the detail shows everything.
  Detail.MasterLink().SetDataSource(nullptr);
  // The nine original rows plus the one appended above.
  EXPECT_EQ(DetailIds().size(), 10u);
}

TEST_F(TMasterDetailTest, TheDetailsEditIsSettledBeforeTheMasterMoves) {
  // Tracing Detail replaces the OnNewRecord handler set by the fixture, so no detail record may be
  // added in this test after this point.
  Trace(Master, Log, "master.");
  Trace(Detail, Log, "detail.");
  Detail.Edit();
  Detail.FieldByName("ID")->SetAsInteger(111);
  Log.clear();
  Master.Next();
  // The detail posts before the master moves, and follows it before the master is done.
  EXPECT_EQ(Log, (TLog{"detail.BeforePost", "detail.AfterPost", "master.BeforeScroll",
                       "detail.BeforeScroll", "detail.AfterScroll", "master.AfterScroll"}));
  Master.Prior();
  // ID 111 stands where 101 was, so the edit reached the row of the master that was current when
  // it was made.
  EXPECT_EQ(DetailIds(), (std::vector<int>{111, 104, 107}));
}

TEST_F(TMasterDetailTest, CircularLinksAreRefused) {
  try {
    // Detail already follows Master, so this would close the smallest loop, with two datasets.
    Master.SetMasterSource(&DetailSource);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Circular data links are not allowed");
  }
  TMemoryDataSet third(Columns());
  TDataSource thirdSource;
  thirdSource.SetDataSet(&third);
  // Builds the chain Master, Detail, third. Letting Master follow third would close a loop of
  // three, so checking only the immediate master is not enough.
  third.SetMasterSource(&DetailSource);
  EXPECT_THROW(Master.SetMasterSource(&thirdSource), EDatabaseError);
  // The same from the data source's side: Master may not show a dataset that follows it.
  EXPECT_THROW(MasterSource.SetDataSet(&third), EDatabaseError);
}

}  // namespace
}  // namespace zplat::testing
