// Walking an engine dataset against a model of its table: both directions, MoveBy, bookmarks
// and RecNo in physical, primary, unique and non-unique order with windows of 3 and 20
// records; then random edits, inserts, appends, deletes, cancels and posts, after each of
// which the dataset, the model and a cursor of its own agree.
#include <random>

#include "tests/components/dataset/dataset_fixture.h"

namespace zeltim::dataset_test {
namespace {

using namespace zplat;

// Fixture of its own so that both tests run under this suite name; everything they use comes from
// DataSetTest.
class DataSetWalkTest : public DataSetTest {};

TEST_F(DataSetWalkTest, WalksMovesAndBookmarksFollowEveryOrder) {
  CreateStock();
  FillStock(2000);
  for (uint8_t order : {PHYSICAL_INDEX_POS, uint8_t(0), BY_CODE, BY_NAME}) {
    for (int buffers : {3, 20}) {
      SCOPED_TRACE("order " + std::to_string(order) + ", " + std::to_string(buffers) + " buffers");
      TStockDataSet& data = NewDataSet(order);
      TStockWindow window(data, buffers);
      data.Open();
      const std::vector<int32_t> expected = IdsOf(FModel.InOrder(order));
      ASSERT_EQ(WalkForward(data), expected);
      std::vector<int32_t> backward = WalkBackward(data);
      // The backward walk lists ids from last to first, so it is turned round before it is held
      // against the same expected list.
      std::reverse(backward.begin(), backward.end());
      ASSERT_EQ(backward, expected);
      EXPECT_EQ(data.RecordCount(), int(expected.size()));

      // The seed differs by order and window size and is fixed, so a failing run repeats with the
      // same moves.
      std::mt19937 random(order * 31u + uint32_t(buffers));
      data.First();
      int at = 0;
      std::vector<std::pair<TBookmark, int>> marks;
      for (int step = 0; step < 200; ++step) {
        // Distances run from -30 to 30, past both window sizes, so moves land inside the window as
        // well as beyond it.
        const int distance = int(random() % 61) - 30;
        // MoveBy stops at the ends and returns the distance really moved. From place 5 a distance
        // of -12 gives target 0, and the expected result is -5.
        const int target = std::clamp(at + distance, 0, int(expected.size()) - 1);
        ASSERT_EQ(data.MoveBy(distance), target - at);
        at = target;
        ASSERT_EQ(IdOf(data), expected[size_t(at)]);
        // The record number is the place in an index; physical order has none.
        if (order != PHYSICAL_INDEX_POS) {
          ASSERT_EQ(data.RecNo(), at + 1);
        }
        if (step % 10 == 0) marks.emplace_back(data.Bookmark(), at);
      }
      for (const auto& [mark, place] : marks) {
        ASSERT_TRUE(data.BookmarkValid(mark));
        data.GotoBookmark(mark);
        ASSERT_EQ(IdOf(data), expected[size_t(place)]);
        const auto& [other, otherPlace] = marks.front();
        // The expected sign comes from the places in the walk, and two marks on one record must
        // compare as 0. The first mark is also compared with itself.
        const int order3 = place < otherPlace ? -1 : place > otherPlace ? 1 : 0;
        EXPECT_EQ(data.CompareBookmarks(mark, other), order3);
      }
      if (order != PHYSICAL_INDEX_POS) {
        // Record numbers count from 1 while the vector counts from 0: with 2000 ids, record number
        // 1000 is expected[999].
        data.SetRecNo(int(expected.size()) / 2);
        EXPECT_EQ(IdOf(data), expected[expected.size() / 2 - 1]);
        EXPECT_EQ(data.RecNo(), int(expected.size()) / 2);
      }
      data.Close();
      FDataSets.clear();
    }
  }
}

TEST_F(DataSetWalkTest, RandomChangesAgreeWithTheModelAndAnotherCursor) {
  CreateStock();
  FillStock(300);
  // The table is filled once, before this loop, so the second window size goes on with the records
  // and the model that the first left behind.
  for (int buffers : {3, 20}) {
    SCOPED_TRACE(std::to_string(buffers) + " buffers");
    TStockDataSet& data = NewDataSet(BY_NAME);
    TStockWindow window(data, buffers);
    data.Open();
    std::mt19937 random(static_cast<uint32_t>(buffers));
    // Draws codes from 200000 to 399999 until the model has no such row, so a posted code never
    // repeats one in the model.
    auto freshCode = [&] {
      int32_t code;
      do code = int32_t(random() % 200000) + 200000;
      while (FModel.CodeTaken(code));
      return code;
    };
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // 0 edits, 1 inserts, 2 appends, 3 deletes, 4 cancels an edit and 5 cancels an insert. On an
      // empty dataset all but 1 and 2 do nothing.
      const uint32_t choice = random() % 6;
      if (!data.IsEmpty()) data.MoveBy(int(random() % 21) - 10);
      const int32_t code = freshCode();
      const std::string name = NameFor(code);
      if (choice == 0 && !data.IsEmpty()) {
        const int32_t id = IdOf(data);
        data.Edit();
        data.FieldByName("Code")->SetAsInteger(code);
        data.FieldByName("Name")->SetAsString(name);
        data.Post();
        // The model row is found by id, since the edit has just changed both the code and the
        // name.
        TStockRow* row = FModel.ById(id);
        row->Code = code;
        row->Name = name;
      } else if (choice == 1 || choice == 2) {
        if (choice == 1) {
          data.Insert();
        } else {
          data.Append();
        }
        data.FieldByName("Code")->SetAsInteger(code);
        data.FieldByName("Name")->SetAsString(name);
        data.Post();
        // Id and record number are read after Post, when the dataset stands on the new record and
        // the engine has assigned them.
        FModel.Rows.push_back({IdOf(data), code, name, data.RecordID()});
      } else if (choice == 3 && !data.IsEmpty()) {
        const int32_t id = IdOf(data);
        data.Delete();
        std::erase_if(FModel.Rows, [id](const TStockRow& Row) { return Row.Id == id; });
      } else if (!data.IsEmpty()) {
        // An edit or a new record that is cancelled changes nothing.
        const int32_t id = IdOf(data);
        if (choice == 4) {
          data.Edit();
        } else {
          data.Insert();
        }
        data.FieldByName("Code")->SetAsInteger(code);
        data.Cancel();
        ASSERT_EQ(IdOf(data), id);
      }
      ASSERT_EQ(data.State(), TDataSetState::dsBrowse);
      if (!data.IsEmpty()) {
        // After a delete the test does not say which neighbour becomes current, just that it is a
        // row of the model with matching values.
        TStockRow* row = FModel.ById(IdOf(data));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(data.FieldByName("Code")->AsInteger(), row->Code);
        EXPECT_EQ(data.FieldByName("Name")->AsString(), row->Name);
      }
      // Full walks are kept to steps 24, 49 and so on up to 149, six for each window size.
      if (step % 25 == 24) {
        const std::vector<int32_t> expected = IdsOf(FModel.InOrder(BY_NAME));
        ASSERT_EQ(WalkForward(data), expected);
        ASSERT_EQ(CursorIds(BY_NAME), expected);
        ASSERT_EQ(CursorIds(BY_CODE), IdsOf(FModel.InOrder(BY_CODE)));
      }
    }
    data.Close();
    FDataSets.clear();
  }
}

}  // namespace
}  // namespace zeltim::dataset_test
