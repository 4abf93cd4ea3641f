// Random operations on an in-memory dataset seen through two data links (3 and 7 rows),
// with failing writes and fetches, checked after every step against a plain model of the
// rows, the current record, the state and the values.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/db/memory_dataset.h"

namespace zplat::testing {
namespace {

// An empty optional stands for NULL, which is kept apart from an empty string or a zero amount.
struct TModelRow {
  int32_t Id = 0;
  std::optional<std::string> Name;
  std::optional<double> Amount;
};

// Rows holds posted rows only, and the record being edited lives in Pending until Post. Pending,
// Modified, InsertAt and ReturnTo mean something only in edit or insert state, and starting an
// edit or insert must reset those that apply.
struct TModel {
  std::vector<TModelRow> Rows;
  int Current = -1;  // index into Rows; -1 when there are none
  TDataSetState State = TDataSetState::dsBrowse;
  TModelRow Pending;
  bool Modified = false;
  // The index in Rows before which the pending record appears; the size of Rows means at the end.
  // ReturnTo is the row that becomes current again if the insert is cancelled.
  int InsertAt = 0;
  int ReturnTo = -1;

  bool Editing() const {
    return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert;
  }
  // What a user of the dataset should see: the posted rows with the pending record laid over them.
  // Appending to 12 rows shows 13, with the current one at index 12.
  std::vector<TModelRow> VisibleRows() const {
    std::vector<TModelRow> rows = Rows;
    if (State == TDataSetState::dsInsert) {
      rows.insert(rows.begin() + InsertAt, Pending);
    } else if (State == TDataSetState::dsEdit) {
      rows[size_t(Current)] = Pending;
    }
    return rows;
  }
  int VisibleCurrent() const { return State == TDataSetState::dsInsert ? InsertAt : Current; }

  // Call it only while editing; in browse state it would take the insert branch and add a stale
  // Pending. After an insert the new row becomes the current one.
  void Post() {
    if (State == TDataSetState::dsEdit) {
      Rows[size_t(Current)] = Pending;
    } else {
      Rows.insert(Rows.begin() + InsertAt, Pending);
      Current = InsertAt;
    }
    State = TDataSetState::dsBrowse;
  }
  void Cancel() {
    if (State == TDataSetState::dsInsert) Current = ReturnTo;
    State = TDataSetState::dsBrowse;
  }
  // What every navigation does first: a changed record is posted, an unchanged one dropped.
  void CheckBrowseMode() {
    if (!Editing()) return;
    if (Modified) {
      Post();
    } else {
      Cancel();
    }
  }
  void MoveTo(int Index) {
    // The empty check is needed because std::clamp is undefined when the upper bound, here -1,
    // lies below the lower one.
    if (!Rows.empty()) Current = std::clamp(Index, 0, int(Rows.size()) - 1);
  }
  // Also ends an edit in progress, and its pending values are dropped. Deleting the last of three
  // rows moves Current from 2 to 1; deleting the only row gives -1. Rows must not be empty.
  void DeleteCurrent() {
    Rows.erase(Rows.begin() + Current);
    Current = std::min(Current, int(Rows.size()) - 1);
    State = TDataSetState::dsBrowse;
  }
};

class TDataSetModelTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  TDataSetModelTest()
      : Data({{"ID", ftInteger, 0, true},
              {"NAME", ftString, 10, false},
              {"AMOUNT", ftFloat, 0, false}}) {
    // Persistent fields, bound by name at open, and one calculated field.
    for (auto [name, field] : {std::pair<const char*, TField*>{"ID", new TIntegerField(&Data)},
                               {"NAME", new TStringField(&Data)},
                               {"AMOUNT", new TFloatField(&Data)}}) {
      field->SetFieldName(name);
      field->SetDataSet(&Data);
    }
    // Works before the open because persistent fields belong to the dataset already. It makes
    // posting a NULL ID fail later on.
    Data.FieldByName("ID")->SetRequired(true);
    // Has no column behind it; its value comes from OnCalcFields, and Check compares it with twice
    // the current ID.
    Twice = new TIntegerField(&Data);
    Twice->SetFieldName("TWICE");
    Twice->SetFieldKind(TFieldKind::fkCalculated);
    Twice->SetDataSet(&Data);

    // Reads NextId without advancing it. The model takes the same number and increments it once
    // the dataset call has returned, so both sides agree on the ID. A value set here does not
    // count as a change, so an untouched insert is still dropped.
    Data.OnNewRecord = [this](TDataSet* d) { d->FieldByName("ID")->SetAsInteger(NextId); };
    Data.OnCalcFields = [](TDataSet* d) {
      TField* id = d->FieldByName("ID");
      // The ID can be NULL for a while, as the post step clears it on purpose.
      if (!id->IsNull()) d->FieldByName("TWICE")->SetAsInteger(id->AsInteger() * 2);
    };
    Data.AfterPost = [this](TDataSet*) { ++AfterPosts; };
    Source.SetDataSet(&Data);
    Small.SetBufferCount(3);
    Large.SetBufferCount(7);
    Small.SetDataSource(&Source);
    Large.SetDataSource(&Source);
  }

  // The ASSERT macros leave only this method, not the test, so the caller must look at
  // HasFatalFailure afterwards. The trace lists the latest steps as number:operation.
  void Check(int Step) {
    std::string history;
    for (const std::string& h : History) history += h + " ";
    SCOPED_TRACE("step " + std::to_string(Step) + " after " + history);
    ASSERT_EQ(Data.State(), Model.State);
    std::vector<TModelRow> rows = Model.VisibleRows();
    if (rows.empty()) {
      ASSERT_TRUE(Data.IsEmpty());
      return;
    }
    ASSERT_FALSE(Data.IsEmpty());
    const TModelRow& current = rows[size_t(Model.VisibleCurrent())];
    ASSERT_EQ(Data.FieldByName("ID")->AsInteger(), current.Id);
    EXPECT_EQ(Twice->AsInteger(), current.Id * 2);
    EXPECT_EQ(Data.FieldByName("NAME")->IsNull(), !current.Name);
    EXPECT_EQ(Data.FieldByName("NAME")->AsString(), current.Name.value_or(""));
    EXPECT_EQ(Data.FieldByName("AMOUNT")->IsNull(), !current.Amount);
    if (current.Amount) {
      EXPECT_EQ(Data.FieldByName("AMOUNT")->AsFloat(), *current.Amount);
    }
    // The larger link asks for 7 rows and so sets the number of buffers that both links share.
    ASSERT_EQ(Data.BufferedRecords(), std::min(7, int(rows.size())));

    for (TDataLink* link : {&Small, &Large}) {
      int count = link->RecordCount();
      ASSERT_EQ(count, std::min(link->BufferCount(), Data.BufferedRecords()));
      int active = link->ActiveRecord();
      std::vector<int32_t> ids;
      for (int i = 0; i < count; ++i) {
        // Makes the fields read the link's row i. The original position has to be put back
        // afterwards, or the check itself would disturb the state it examines.
        link->SetActiveRecord(i);
        ids.push_back(Data.FieldByName("ID")->AsInteger());
      }
      link->SetActiveRecord(active);
      // The window is a run of consecutive rows holding the current one at ActiveRecord.
      auto start = std::find_if(rows.begin(), rows.end(),
                                [&](const TModelRow& r) { return r.Id == ids.front(); });
      // The search by the first ID finds one row at most, because IDs are unique: 1 to 12 at the
      // start, then 1000 and upwards, without reuse. At least one row is buffered here, so ids is
      // not empty.
      ASSERT_NE(start, rows.end());
      int first = int(start - rows.begin());
      ASSERT_LE(first + count, int(rows.size()));
      for (int i = 0; i < count; ++i) ASSERT_EQ(ids[size_t(i)], rows[size_t(first + i)].Id);
      // Ties the link to the model: if the window starts at row 4 and the active index is 2, the
      // current row must be 6.
      ASSERT_EQ(first + active, Model.VisibleCurrent());
    }
  }

  // Returns the text to write and leaves what the field should keep in PendingCut, which the next
  // call overwrites. Twelve letters are cut to the first ten. The cut counts letters, not bytes,
  // since several of them take more than one byte in UTF-8. Length 0 gives an empty text, which
  // must not read back as NULL.
  std::string RandomName(std::mt19937& Rng) {
    static const std::vector<std::string> letters = {"a", "b", "ç", "ğ", "ı",
                                                     "İ", "ö", "ş", "ü", "z"};
    std::string text, cut;
    int length = int(Rng() % 13);
    for (int i = 0; i < length; ++i) {
      text += letters[Rng() % letters.size()];
      if (i < 10) cut = text;
    }
    // The field holds 10 characters of the code page: the model keeps what fits.
    PendingCut = cut;
    return text;
  }

  TMemoryDataSet Data;
  TDataSource Source;
  TDataLink Small, Large;
  TIntegerField* Twice;
  TModel Model;
  int32_t NextId = 1000;
  int AfterPosts = 0;
  std::string PendingCut;
  std::vector<std::string> History;
  // Counts the rarer events so that the end of the run can show they really took place.
  struct {
    int FetchFailures = 0, WriteFailures = 0, Inserts = 0, CancelledInserts = 0;
  } Seen;
};

TEST_P(TDataSetModelTest, RandomOperationsFollowTheModel) {
  // The engine's sequence is fixed by the C++ standard, and plain remainders are used rather than
  // distributions, so a failing seed repeats its steps.
  std::mt19937 rng(GetParam());
  for (int i = 0; i < 12; ++i) {
    Data.AddRow({TVariant(i + 1), TVariant("row" + std::to_string(i)), TVariant(i * 1.5)});
    Model.Rows.push_back({i + 1, "row" + std::to_string(i), i * 1.5});
  }
  Data.Open();
  Model.Current = 0;
  Check(0);

  TBookmark saved;
  int32_t savedId = 0;
  for (int step = 1; step <= 600; ++step) {
    int op = int(rng() % 14);
    // Taken before the operation, because the model's state may change while the step is carried
    // out.
    bool browsing = Model.State == TDataSetState::dsBrowse;
    History.push_back(std::to_string(step) + ":" + std::to_string(op));
    if (History.size() > 6) History.erase(History.begin());
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3: {  // navigation, sometimes with a fetch that raises
        // Armed only while browsing, so a raised fetch belongs to the move itself and not to the
        // settling of an open edit.
        bool fault = browsing && rng() % 4 == 0;
        // Lets zero to two fetches succeed before one raises. A move that needs fewer fetches
        // finishes normally, so an armed fault need not fire.
        if (fault) Data.FetchesBeforeFailure = int(rng() % 3);
        int kind = int(rng() % 6);
        int distance = int(rng() % 9) - 4;
        bool raised = false;
        try {
          switch (kind) {
            case 0:
              Data.Next();
              break;
            case 1:
              Data.Prior();
              break;
            case 2:
              Data.First();
              break;
            case 3:
              Data.Last();
              break;
            case 4:
              Data.MoveBy(distance);
              break;
            default:
              Data.Refresh();
              break;
          }
        } catch (const EDatabaseError& e) {
          ASSERT_TRUE(fault) << e.what();
          ASSERT_STREQ(e.what(), "Fetch failed");
          raised = true;
          ++Seen.FetchFailures;
        }
        // Disarms a fault that did not fire, which would otherwise hit a later step that expects
        // no error.
        Data.FetchesBeforeFailure = -1;
        // The dataset settled its pending record inside the call above. The model must do so
        // before moving, since a posted insert shifts the rows and changes Current.
        Model.CheckBrowseMode();
        if (raised) {
          // The failure reached the caller; the dataset is usable again from its start.
          ASSERT_EQ(Data.State(), TDataSetState::dsBrowse);
          // Where the cursor stands after a failed fetch is left open, so both sides are sent to
          // the first row to agree again.
          Data.First();
          Model.MoveTo(0);
          break;
        }
        switch (kind) {
          case 0:
            Model.MoveTo(Model.Current + 1);
            break;
          case 1:
            Model.MoveTo(Model.Current - 1);
            break;
          case 2:
            Model.MoveTo(0);
            break;
          case 3:
            Model.MoveTo(int(Model.Rows.size()) - 1);
            break;
          case 4:
            Model.MoveTo(Model.Current + distance);
            break;
          // A refresh keeps the current row, so the model has nothing to move.
          default:
            break;
        }
        break;
      }
      case 4:
      case 5: {  // insert or append
        bool append = op == 5;
        if (append) {
          Data.Append();
        } else {
          Data.Insert();
        }
        // Has to come before the positions are worked out: posting the previous record may add a
        // row and move Current.
        Model.CheckBrowseMode();
        Model.State = TDataSetState::dsInsert;
        Model.Pending = {NextId++, std::nullopt, std::nullopt};
        Model.Modified = false;
        // With 12 rows and Current at 3, an insert goes to 3 and returns to 3 when cancelled. An
        // append goes to 12 and returns to 11, the last row. With no rows both go to 0 and return
        // to -1.
        Model.InsertAt = append || Model.Rows.empty() ? int(Model.Rows.size()) : Model.Current;
        Model.ReturnTo = append ? int(Model.Rows.size()) - 1 : Model.Current;
        break;
      }
      case 6: {  // edit (an empty dataset inserts)
        Data.Edit();
        // Edit has no effect on a record already being edited or inserted, so the pending values
        // stay.
        if (!browsing) break;
        if (Model.Rows.empty()) {
          Model.State = TDataSetState::dsInsert;
          Model.Pending = {NextId++, std::nullopt, std::nullopt};
          Model.InsertAt = 0;
          Model.ReturnTo = -1;
        } else {
          Model.State = TDataSetState::dsEdit;
          Model.Pending = Model.Rows[size_t(Model.Current)];
        }
        Model.Modified = false;
        break;
      }
      case 7:
      case 8: {  // change a value
        bool name = op == 7;
        // The name and the amount are both drawn whichever field gets written, and PendingCut is
        // set even when the text is not used.
        std::string text = RandomName(rng);
        double amount = double(rng() % 1000) / 4;
        auto write = [&] {
          if (name) {
            Data.FieldByName("NAME")->SetAsString(text);
          } else {
            Data.FieldByName("AMOUNT")->SetAsFloat(amount);
          }
        };
        if (!Model.Editing()) {
          // Outside edit and insert state a field refuses to be written, and the model stays as it
          // is.
          EXPECT_THROW(write(), EDatabaseError);
          break;
        }
        write();
        if (name) {
          Model.Pending.Name = PendingCut;
        } else {
          Model.Pending.Amount = amount;
        }
        Model.Modified = true;
        break;
      }
      case 9:
      case 10: {  // post: sometimes the write fails, sometimes a required field is empty
        if (!Model.Editing()) break;
        int posts = AfterPosts;
        int fault = int(rng() % 5);
        if (fault == 0) {
          Data.FailNextWrite = true;
          EXPECT_THROW(Data.Post(), EDatabaseError);
          ++Seen.WriteFailures;
          // Shows that the post got as far as the write and used the fault up. The model is left
          // alone, so Check then requires the same state and the same pending values.
          EXPECT_FALSE(Data.FailNextWrite);
          EXPECT_EQ(AfterPosts, posts);
        } else if (fault == 1) {
          Data.FieldByName("ID")->Clear();
          try {
            Data.Post();
            ADD_FAILURE() << "a NULL required field was posted";
          } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
          }
          EXPECT_EQ(AfterPosts, posts);
          // Puts the ID back so that the record matches the model again. Clearing and setting it
          // counts as a change, so the model marks it too: the next move will post even an insert
          // that was otherwise untouched.
          Data.FieldByName("ID")->SetAsInteger(Model.Pending.Id);
          Model.Modified = true;
        } else {
          if (Model.State == TDataSetState::dsInsert) ++Seen.Inserts;
          Data.Post();
          Model.Post();
          EXPECT_EQ(AfterPosts, posts + 1);
        }
        break;
      }
      case 11: {  // cancel
        if (Model.State == TDataSetState::dsInsert) ++Seen.CancelledInserts;
        Data.Cancel();
        if (Model.Editing()) Model.Cancel();
        break;
      }
      case 12: {  // delete, sometimes failing
        // Deleting a record not yet posted only discards it, so the model cancels and keeps its
        // rows.
        if (Model.State == TDataSetState::dsInsert) {
          Data.Delete();
          Model.Cancel();
        } else if (Model.Rows.empty()) {
          EXPECT_THROW(Data.Delete(), EDatabaseError);
        } else if (rng() % 4 == 0) {
          Data.FailNextWrite = true;
          // The model is not touched, so a failed delete must keep the row, the position and even
          // an edit in progress.
          EXPECT_THROW(Data.Delete(), EDatabaseError);
        } else {
          Data.Delete();
          Model.DeleteCurrent();
        }
        break;
      }
      default: {  // bookmarks
        // Bookmarks are taken only on a posted row in browse state. While none is saved, one is
        // taken at the first chance; after that about half of these steps take a new one and the
        // rest go back to the old.
        if (browsing && !Model.Rows.empty() && (saved.empty() || rng() % 2)) {
          saved = Data.Bookmark();
          ASSERT_EQ(saved.size(), size_t(Data.BookmarkSize()));
          savedId = Model.Rows[size_t(Model.Current)].Id;
          break;
        }
        Model.CheckBrowseMode();
        auto it = std::find_if(Model.Rows.begin(), Model.Rows.end(),
                               [&](const TModelRow& r) { return r.Id == savedId; });
        // The bookmarked row may have been deleted since. The jump is then skipped, but the
        // dataset still has to settle its edit, as the model did just above.
        if (saved.empty() || it == Model.Rows.end()) {
          Data.CheckBrowseMode();
          break;
        }
        // Settles a pending edit by itself, which is why the model did so before looking up the
        // row's index.
        Data.GotoBookmark(saved);
        Model.Current = int(it - Model.Rows.begin());
        break;
      }
    }
    Check(step);
    if (HasFatalFailure()) return;
  }
  // The run met every kind of event it is meant to check.
  EXPECT_GT(Seen.FetchFailures, 0);
  EXPECT_GT(Seen.WriteFailures, 0);
  EXPECT_GT(Seen.Inserts, 0);
  EXPECT_GT(Seen.CancelledInserts, 0);
}

// Each seed must by itself reach all the events counted in Seen, so a newly added seed can fail on
// those counts alone.
INSTANTIATE_TEST_SUITE_P(Seeds, TDataSetModelTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace zplat::testing
