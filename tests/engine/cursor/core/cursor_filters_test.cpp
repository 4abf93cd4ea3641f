// Cursor filters: adding them (limits, errors, the stored tree, the list order), switching
// them on and off, failures during activation, filters that narrow earlier ones, locating
// without an index, and random sequences of filter operations against a model that tests
// every record itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/cursor/core/navigation_fixture.h"

namespace zeltim::test {
namespace {

// A record test of the caller: the predicate on the record's Id, and how often it was asked.
struct TIdTest {
  explicit TIdTest(std::function<bool(int32_t)> Test) : Passes(std::move(Test)) {}
  std::function<bool(int32_t)> Passes;
  // The Ids in the order they were asked, repeats included.
  std::vector<int32_t> Asked;
};

// ClientData is the TIdTest whose address was given to AddFilter, so that object must live as long
// as the filter can be evaluated. The Id is taken from the record buffer handed in, as the record
// being tested need not be the cursor's current one.
bool TestIdCallback(void* ClientData, TDataCursor* Cursor, uint16_t /*RecordSize*/,
                    const uint8_t* RecordBuffer, int32_t /*RecordNum*/) {
  auto* test = static_cast<TIdTest*>(ClientData);
  const int32_t id = NavigationTest::IdIn(*Cursor, RecordBuffer);
  // Noted before the predicate runs, so a record whose test throws is in the list as well.
  test->Asked.push_back(id);
  return test->Passes(id);
}

// Expected results come from FModel and actual ones from walking the cursor. FillPeople is what
// keeps the two in step; tests that create their table themselves leave the model empty and have
// to spell out the expected Ids.
class CursorFilterTest : public NavigationTest {
 protected:
  // A people table with Ids 10, 20 ... Count * 10; names NameOf(i), or NULL where NullName
  // says so; the records Deleted names are deleted again.
  void FillPeople(int32_t Count, const std::function<bool(int32_t)>& NullName = {},
                  const std::function<bool(int32_t)>& Deleted = {}) {
    CreatePeople(Directory());
    TDataCursor& writer = OpenPeople();
    TPeopleWriter write(writer);
    std::vector<TRow> rows;
    for (int32_t i = 1; i <= Count; ++i) {
      // Both predicates may be missing. An empty std::function throws when called, so it is tested
      // first.
      const bool null = NullName && NullName(i * 10);
      rows.push_back(write.Insert(i * 10, null ? "" : NameOf(i * 10)));
    }
    // Deleting waits until all rows are inserted, so no insert follows a delete, and only the
    // surviving rows enter the model.
    for (const TRow& row : rows) {
      if (Deleted && Deleted(row.Id)) {
        write.Delete(row.Number);
      } else {
        FModel.Rows.push_back(row);
      }
    }
  }

  // Adds the filter switched off and returns its handle. With UseExisting it narrows the result of
  // the filters ahead of it instead of starting from the whole table.
  int32_t AddText(TDataCursor& Cursor, const char* Text, bool UseExisting = false,
                  bool CaseInsensitive = false) {
    int32_t handle = 0;
    Cursor.AddFilter(nullptr, Text, nullptr, true, nullptr, UseExisting, true, CaseInsensitive,
                     false, handle);
    return handle;
  }

  // Hands over the address of Test, which therefore must not be a temporary and must outlast the
  // filter.
  int32_t AddCallback(TDataCursor& Cursor, TIdTest& Test, bool UseExisting = false) {
    int32_t handle = 0;
    Cursor.AddFilter(&Test, nullptr, nullptr, false, &TestIdCallback, UseExisting, true, false,
                     false, handle);
    return handle;
  }

  // Ids in primary key order. FillPeople inserts ascending Ids, so the same list also serves for a
  // walk in physical order.
  std::vector<int32_t> LiveIds(const std::function<bool(int32_t)>& Passes) const {
    std::vector<int32_t> ids;
    for (const TRow& row : FModel.InOrder(PRIMARY_INDEX_POS)) {
      if (Passes(row.Id)) ids.push_back(row.Id);
    }
    return ids;
  }

  // Keeps the order of the cursor's list, which is the order of evaluation and can differ from the
  // order of the numbers.
  std::vector<int32_t> Handles(const TDataCursor& Cursor) const {
    std::vector<int32_t> handles;
    for (const TFilter* filter : Cursor.Filters()) handles.push_back(filter->Handle());
    return handles;
  }

  TPeopleModel FModel;
};

// Returns empty text when nothing is thrown, so a test of the message alone cannot tell success
// from an empty message. Exceptions of other types pass through.
std::string EngineMessage(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EZELTIMEngineError& E) {
    return E.what();
  }
  return {};
}

TEST_F(CursorFilterTest, AddingChecksTheLimitFirstAndTheTextWhole) {
  FillPeople(10);
  TDataCursor& cursor = OpenPeople();
  // Only activation changes what the cursor shows.
  const int32_t handle = AddText(cursor, "Id > 50");
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(cursor.RecordCount(), 10);
  EXPECT_FALSE(cursor.FiltersInEffect());

  struct TBadText {
    const char* Text;
    const char* MessagePart;
  };
  for (const TBadText& bad : std::vector<TBadText>{
           {"Name", "filter expression must be a boolean expression"},
           {"Nope > 1", ""},
           {"Id > 5 ANDD Name = 'x'", "Invalid expression ANDD found"},
           {"Id > 5)", "Invalid expression ) found"},
           {"Id >", "filter expression"},
       }) {
    SCOPED_TRACE(bad.Text);
    // Each text is tried twice, once for the code and once for the message. An empty MessagePart
    // is found in any message, so for the unknown column the code is the real check.
    EXPECT_EQ(ErrorCodeOf([&] { AddText(cursor, bad.Text); }), ZELTIM_INVALIDFILTER);
    EXPECT_NE(EngineMessage([&] { AddText(cursor, bad.Text); }).find(bad.MessagePart),
              std::string::npos);
  }
  int32_t unused = 0;
  // Neither a text nor a tree nor a record test is given, which leaves nothing to filter by.
  EXPECT_NE(EngineMessage([&] {
              cursor.AddFilter(nullptr, nullptr, nullptr, true, nullptr, false, true, false, false,
                               unused);
            }).find("invalid filter specified"),
            std::string::npos);
  // None of the failed attempts left an entry or used up a number.
  EXPECT_EQ(Handles(cursor), std::vector<int32_t>{1});

  TIdTest all{[](int32_t) { return true; }};
  // One filter exists already, so counting from 2 fills the list exactly to its limit.
  for (int32_t i = 2; i <= MAX_CURSOR_FILTERS; ++i) AddCallback(cursor, all);
  EXPECT_EQ(cursor.Filters().size(), 64u);
  // The sixty-fifth fails on the limit before its invalid text is read.
  EXPECT_EQ(ErrorCodeOf([&] { AddText(cursor, "Id >"); }), ZELTIM_INTERNALLIMIT);

  // A tree of the caller stays the caller's when adding fails.
  TExpToken* tree = new TExpToken;
  // A lone Boolean constant is a complete filter tree, so the limit is the one reason left for
  // refusing it.
  tree->SetTokenType(etCONST);
  tree->SetDataType(dtBoolean);
  tree->SetDataSize(2);
  EXPECT_EQ(ErrorCodeOf([&] {
              cursor.AddFilter(nullptr, nullptr, tree, true, nullptr, false, true, false, false,
                               unused);
            }),
            ZELTIM_INTERNALLIMIT);
  // Had the failed call taken the tree over, this would free it a second time.
  FreeExpTokens(tree);

  // A dropped filter's number is the next one handed out; a dropped handle is unknown.
  cursor.DropFilter(7);
  for (const std::function<void()>& action : std::vector<std::function<void()>>{
           [&] { cursor.FindFilter(7); }, [&] { cursor.ActivateFilter(7); },
           [&] { cursor.DropFilter(7); }, [&] { cursor.DeactivateFilter(7); }}) {
    EXPECT_EQ(ErrorCodeOf(action), ZELTIM_NOSUCHFILTER);
  }
  EXPECT_EQ(AddText(cursor, "Id < 30"), 7);
  // Handle 0 means every filter. With the list empty, numbering starts again at 1.
  cursor.DropFilter(0);
  EXPECT_TRUE(cursor.Filters().empty());
  EXPECT_EQ(AddText(cursor, "Id < 30"), 1);
}

TEST_F(CursorFilterTest, OnlyAWholeComparisonIsTurnedToLeadWithItsField) {
  FillPeople(3);
  TDataCursor& cursor = OpenPeople();
  // Swapping the operands has to turn the operator as well: 5 < Id becomes Id > 5, so eoLT becomes
  // eoGT.
  const TExpToken* whole = cursor.FindFilter(AddText(cursor, "5 < Id"))->FilterTokens();
  EXPECT_EQ(whole->TokenOperator(), eoGT);
  EXPECT_EQ(whole->LeftExpToken()->TokenType(), etFIELD);
  // The indexed Name = 'A' goes first in the AND; the other comparison stays as written.
  const TExpToken* inner =
      cursor.FindFilter(AddText(cursor, "5 < Id AND Name = 'A'"))->FilterTokens()->RightExpToken();
  EXPECT_EQ(inner->TokenOperator(), eoLT);
  EXPECT_EQ(inner->RightExpToken()->TokenType(), etFIELD);
}

TEST_F(CursorFilterTest, FiltersOfTheirOwnGoAheadOfThoseThatNarrowEarlierOnes) {
  FillPeople(3);
  TDataCursor& cursor = OpenPeople();
  TIdTest all{[](int32_t) { return true; }};
  // The handles run from 1 to 5 in the order of these calls. Filter 3 moves ahead of 1 and 2, and
  // filter 5 goes behind 3 but still ahead of 1, giving 3, 5, 1, 2, 4. Within each kind the order
  // of adding is kept.
  const int32_t narrow1 = AddCallback(cursor, all, true);
  const int32_t narrow2 = AddText(cursor, "Id > 0", true);
  const int32_t own1 = AddText(cursor, "Id > 0");
  const int32_t narrow3 = AddCallback(cursor, all, true);
  const int32_t own2 = AddCallback(cursor, all);
  EXPECT_EQ(Handles(cursor), (std::vector<int32_t>{own1, own2, narrow1, narrow2, narrow3}));
}

TEST_F(CursorFilterTest, SwitchingOffLeavesPhysicalOrderFiltered) {
  // With 40 deleted nine records are live, and five of them, 60 to 100, pass the filter.
  FillPeople(10, {}, [](int32_t Id) { return Id == 40; });
  for (const uint8_t order : {PRIMARY_INDEX_POS, PHYSICAL_INDEX_POS}) {
    SCOPED_TRACE(order);
    TDataCursor& cursor = OpenPeople(order);
    cursor.SetIndexPos(order);
    const int32_t handle = AddText(cursor, "Id > 50");
    cursor.ActivateFilter(handle);
    EXPECT_TRUE(cursor.FiltersInEffect());
    EXPECT_EQ(cursor.RecordCount(), 5);
    EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{60, 70, 80, 90, 100}));
    cursor.DeactivateFilter(0);
    // FiltersInEffect is not the same as having an active filter: in physical order it stays true
    // after the last one is switched off, and the deleted 40 stays out of the walk.
    EXPECT_EQ(cursor.FiltersInEffect(), order == PHYSICAL_INDEX_POS);
    EXPECT_EQ(cursor.RecordCount(), 9);
    EXPECT_EQ(Walk(cursor, true), LiveIds([](int32_t) { return true; }));
  }
}

TEST_F(CursorFilterTest, ConstantFiltersReadNoRecordAndDropTheDeleted) {
  FillPeople(6, {}, [](int32_t Id) { return Id == 20 || Id == 50; });
  TDataCursor& cursor = OpenPeople();
  EXPECT_EQ(cursor.FilterOptimizeLevel(), olNone);
  cursor.ActivateFilter(AddText(cursor, "1 = 1"));
  // Six records less the two deleted ones. A condition that is true for every record must not
  // bring deleted ones back.
  EXPECT_EQ(cursor.RecordCount(), 4);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{10, 30, 40, 60}));
  // The first filter stays on, and active filters combine as AND, so one that is false empties the
  // result.
  cursor.ActivateFilter(AddText(cursor, "1 = 0"));
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_TRUE(Walk(cursor, true).empty());

  // Levels combine as for AND: a fully graded filter beside an ungraded one is partial.
  cursor.DropFilter(0);
  TIdTest all{[](int32_t) { return true; }};
  // The level is set by hand, which tests the combining apart from the grading. Neither filter
  // here is activated, so the level is formed from the filters in the list, switched on or not.
  cursor.FindFilter(AddText(cursor, "Id > 0"))->SetOptimizeLevel(olFull);
  EXPECT_EQ(cursor.FilterOptimizeLevel(), olFull);
  AddCallback(cursor, all);
  EXPECT_EQ(cursor.FilterOptimizeLevel(), olPartial);
}

TEST_F(CursorFilterTest, ACaseFreeFilterMatchesLikeWithoutRegardToCase) {
  CreatePeople(Directory());
  {
    TPeopleWriter write(OpenPeople());
    int32_t id = 0;
    // The Ids become 10, 20, 30 and 40 in the order of the names.
    for (const char* name : {"Ankara", "BANKA", "Sankal", "Konya"}) write.Insert(id += 10, name);
  }
  TDataCursor& cursor = OpenPeople();
  struct TCase {
    const char* Text;
    bool CaseInsensitive;
    std::vector<int32_t> Ids;
  };
  // Only Sankal contains the letters in lower case, so it alone passes the exact match. Ignoring
  // case adds Ankara and BANKA and leaves Konya to the negated test. Anchored at the start, the
  // pattern fits Ankara, and only when case is ignored.
  const TCase cases[] = {
      {"Name LIKE '%ank%'", true, {10, 20, 30}}, {"Name LIKE '%ank%'", false, {30}},
      {"Name NOT LIKE '%ank%'", true, {40}},     {"Name LIKE 'ank%'", true, {10}},
      {"Name LIKE 'ank%'", false, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Text) + (test.CaseInsensitive ? " ignoring case" : ""));
    // A filter left from the previous case would be combined with the new one and hide records.
    cursor.DropFilter(0);
    cursor.ActivateFilter(AddText(cursor, test.Text, false, test.CaseInsensitive));
    EXPECT_EQ(Walk(cursor, true), test.Ids);
  }
}

TEST_F(CursorFilterTest, AFailedActivationShowsNoUntestedRecord) {
  FillPeople(8);
  TDataCursor& cursor = OpenPeople();
  bool fail = false;
  // The switch is captured by reference, so the same filter can be made to fail or succeed between
  // activations. It throws at Id 50, after some records have been tested and before others.
  TIdTest failing{[&fail](int32_t Id) {
    if (fail && Id == 50) throw std::runtime_error("record test failed");
    return Id % 20 == 0;
  }};
  const std::vector<int32_t> everything = LiveIds([](int32_t) { return true; });

  // A filter that fails on its first activation is off again and the cursor as it was.
  const int32_t handle = AddCallback(cursor, failing);
  fail = true;
  // The exception of the record test reaches the caller unchanged; the cursor puts its own state
  // back first.
  EXPECT_THROW(cursor.ActivateFilter(handle), std::runtime_error);
  EXPECT_FALSE(cursor.FindFilter(handle)->IsActive());
  EXPECT_FALSE(cursor.FiltersInEffect());
  EXPECT_EQ(cursor.RecordCount(), 8);
  EXPECT_EQ(Walk(cursor, true), everything);

  // One already on that fails shows nothing rather than records it never tested.
  fail = false;
  cursor.ActivateFilter(handle);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{20, 40, 60, 80}));
  fail = true;
  // Activating a filter that is already on evaluates it again, which is how the failure is brought
  // about here.
  EXPECT_THROW(cursor.ActivateFilter(handle), std::runtime_error);
  EXPECT_TRUE(cursor.FindFilter(handle)->IsActive());
  EXPECT_EQ(cursor.RecordCount(), 0);
  fail = false;
  // Making the test succeed again does not bring the records back by itself, as nothing has
  // evaluated the filter since.
  EXPECT_TRUE(Walk(cursor, true).empty());

  // A record that vanished while it was tested only drops out.
  cursor.DropFilter(0);
  // This error code is taken as the record being gone, so 30 counts as not passing and the
  // activation goes on. Other exceptions end it, as shown above.
  TIdTest vanishing{[](int32_t Id) {
    if (Id == 30) GetDataEngine()->RaiseError(ZELTIM_KEYORRECDELETED);
    return true;
  }};
  cursor.ActivateFilter(AddCallback(cursor, vanishing));
  EXPECT_EQ(Walk(cursor, true), LiveIds([](int32_t Id) { return Id != 30; }));
}

TEST_F(CursorFilterTest, NarrowingFiltersFollowTheFiltersAheadOfThem) {
  FillPeople(10);
  TDataCursor& cursor = OpenPeople();
  const int32_t own = AddText(cursor, "Id > 50");
  TIdTest even{[](int32_t Id) { return Id % 20 == 0; }};
  const int32_t narrowing = AddCallback(cursor, even, true);
  // Handle 0 switches on both filters, the one of its own first and the narrowing one on its
  // result.
  cursor.ActivateFilter(0);
  // The scan asked only about the records the filter ahead passed; the record under the
  // cursor is asked once more when the cursor checks its place.
  EXPECT_LE(
      std::count_if(even.Asked.begin(), even.Asked.end(), [](int32_t Id) { return Id <= 50; }), 1);
  // Five records, 60 to 100, pass the filter ahead, so each of them must have been asked about at
  // least once.
  EXPECT_GE(even.Asked.size(), 5u);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{60, 80, 100}));

  // Whatever changes a filter ahead: the narrowing one is evaluated again.
  const std::vector<int32_t> evens = LiveIds([](int32_t Id) { return Id % 20 == 0; });
  cursor.DeactivateFilter(own);
  EXPECT_EQ(Walk(cursor, true), evens);
  cursor.ActivateFilter(own);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{60, 80, 100}));
  // A reset without new values evaluates the filter again as it stands, and the narrowing filter
  // behind it has to come out the same.
  cursor.ResetFilter(own, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{60, 80, 100}));
  // The narrowing filter now has nothing ahead of it and must look at the whole table: 20, 40, 60,
  // 80 and 100.
  cursor.DropFilter(own);
  EXPECT_EQ(Walk(cursor, true), evens);
  EXPECT_EQ(cursor.RecordCount(), 5);
  cursor.DropFilter(narrowing);
  EXPECT_EQ(cursor.RecordCount(), 10);
}

TEST_F(CursorFilterTest, LocatingWithoutAFittingIndexFiltersAndStaysInOrder) {
  FillPeople(40, [](int32_t Id) { return Id == 70; });
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  std::vector<uint8_t> wanted(cursor.RecordSize(), 0);
  std::vector<uint8_t> found(cursor.RecordSize(), 0);
  // Looks for a value in field 2, the name. The record is cleared first so that nothing but the
  // name is set, and Partial limits how many leading characters count, 0 meaning the whole text.
  const auto locate = [&](const char* Name, bool CaseInsensitive, uint16_t Partial) {
    cursor.ClearRecord(wanted.data());
    cursor.PutField(2, wanted.data(), Name, false, false);
    const uint16_t fields[] = {2};
    return cursor.Locate(fields, wanted.data(), CaseInsensitive, Partial, found.data());
  };
  cursor.SetToBegin();
  std::vector<uint8_t> buffer(cursor.RecordSize());
  cursor.GetNextRecord(buffer.data());
  cursor.GetNextRecord(buffer.data());
  // Two moves from the start in descending order pass 400 and stop at 390, a known place away from
  // the start.
  ASSERT_EQ(CurrentId(cursor), 390);

  // The first record in the cursor's own order (descending ids) whose name starts so.
  const auto firstFrom = [this](const std::string& Prefix) {
    for (const TRow& row : FModel.InOrder(BY_ID_DESCENDING)) {
      if (row.Name.substr(0, Prefix.size()) == Prefix) return row.Id;
    }
    return 0;
  };
  // No index on names ignores case: the filter finds the record, which becomes current.
  ASSERT_TRUE(locate("N5", true, 0));
  EXPECT_EQ(IdIn(cursor, found.data()), firstFrom("n5"));
  EXPECT_EQ(CurrentId(cursor), firstFrom("n5"));
  // Only the first two characters count, so the x is ignored and the first n2 is found. The same
  // text with Partial 0 finds nothing below.
  ASSERT_TRUE(locate("N2x", true, 2));
  EXPECT_EQ(IdIn(cursor, found.data()), firstFrom("n2"));
  EXPECT_EQ(CurrentId(cursor), firstFrom("n2"));
  // Nothing found: the cursor stays on its record.
  EXPECT_FALSE(locate("Nx", true, 0));
  EXPECT_EQ(CurrentId(cursor), firstFrom("n2"));
  EXPECT_FALSE(locate("n2x", true, 0));
  EXPECT_EQ(CurrentId(cursor), firstFrom("n2"));
  // The filter made for locating is gone again and the cursor shows all its records.
  EXPECT_TRUE(cursor.Filters().empty());
  EXPECT_EQ(cursor.RecordCount(), 40);
}

TEST_F(CursorFilterTest, VeryFewPassingRecordsAreWalkedThroughTheirSortedKeys) {
  FillPeople(1000);
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  // With the default threshold the list is kept when at most 1 % pass: 5 of 1,000 do, 20
  // do not; a threshold of 0 never keeps one.
  struct TCase {
    int32_t Limit;
    uint8_t Threshold;
    bool KeyList;
  };
  // Ids are ten times the row number, so a limit of 50 passes 5 records, 0.5 %, and a limit of 200
  // passes 20, or 2 %.
  for (const TCase& test : {TCase{50, 1, true}, TCase{200, 1, false}, TCase{50, 0, false}}) {
    SCOPED_TRACE(test.Limit);
    // The setting belongs to the engine and is shared by its cursors. It matters during activation
    // and is put back to 1 right after it, before any check can end the test.
    GetDataEngine()->SetFilterIndexThreshhold(test.Threshold);
    const std::string text = "Id <= " + std::to_string(test.Limit);
    const int32_t handle = AddText(cursor, text.c_str());
    cursor.ActivateFilter(handle);
    GetDataEngine()->SetFilterIndexThreshhold(1);
    EXPECT_EQ(!cursor.FFilterKeys.empty(), test.KeyList);
    std::vector<int32_t> expected;
    for (const TRow& row : FModel.InOrder(BY_ID_DESCENDING)) {
      if (row.Id <= test.Limit) expected.push_back(row.Id);
    }
    EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Walk(cursor, true), expected);
    // The walk must give the same records backwards, whether it goes through the key list or
    // through the index.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Walk(cursor, false), expected);
    cursor.DropFilter(handle);
  }
}

TEST_F(CursorFilterTest, AnEmptyTableShowsNothing) {
  CreatePeople(Directory());
  TDataCursor& cursor = OpenPeople();
  TIdTest all{[](int32_t) { return true; }};
  cursor.ActivateFilter(AddCallback(cursor, all));
  // With no record to test, activation succeeds without calling the record test.
  EXPECT_TRUE(all.Asked.empty());
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_TRUE(Walk(cursor, true).empty());
}

// The field callback of an outer row: the row's value is the client data.
bool OuterRowValue(void* ClientData, const void* /*RecordData*/, TExpToken* FieldToken) {
  // ClientData must point at a four-byte integer. The record data is not needed, since the outer
  // row consists of that one value.
  FieldToken->SetDataSize(4);
  std::memcpy(FieldToken->Value(), ClientData, 4);
  FieldToken->SetIsNull(false);
  return true;
}

// Id <Operator> (the outer row's value), as a join hands it over: the constant carries
// Reference, a reference to the outer row's field, which the caller frees after the filter.
TExpToken* OuterRowFilter(TExpOperator Operator, TExpToken*& Reference) {
  auto* compare = new TExpToken;
  compare->SetTokenType(etBINARY);
  compare->SetTokenOperator(Operator);
  compare->SetDataType(dtBoolean);
  compare->SetDataSize(2);
  auto* field = new TExpToken;
  field->SetTokenType(etFIELD);
  field->SetFieldName("Id");
  field->SetFieldNumber(1);
  field->SetDataType(dtInteger);
  field->SetDataSize(4);
  // No value is put into the constant here. A later reset supplies one through the reference
  // attached below.
  auto* outer = new TExpToken;
  outer->SetTokenType(etCONST);
  outer->SetDataType(dtInteger);
  outer->SetDataSize(4);
  auto* reference = new TExpToken;
  reference->SetTokenType(etFIELD);
  reference->SetDataType(dtInteger);
  reference->SetDataSize(4);
  outer->SetParamExpToken(reference);
  compare->SetLeftExpToken(field);
  compare->SetRightExpToken(outer);
  // The tree is built by hand and not parsed, so the links back to the parent have to be set here
  // too.
  field->SetUpperExpToken(compare);
  outer->SetUpperExpToken(compare);
  Reference = reference;
  return compare;
}

TEST_F(CursorFilterTest, ResettingTakesTheOuterRowsValuesAndEvaluatesAgain) {
  FillPeople(10);
  TDataCursor& cursor = OpenPeople();
  TExpToken* reference = nullptr;
  TExpToken* compare = OuterRowFilter(eoGT, reference);
  int32_t handle = 0;
  // Once adding succeeds the tree belongs to the cursor, so the test does not free it; it frees
  // only the reference.
  cursor.AddFilter(nullptr, nullptr, compare, true, nullptr, true, true, false, false, handle);
  cursor.ActivateFilter(handle);
  EXPECT_EQ(cursor.RecordCount(), 10);
  // The values go up, down and past the last Id. After 70 leaves three records, 20 must show eight
  // again, so a reset has to start from the table and not from its previous result; 100 leaves
  // none.
  for (int32_t value : {70, 20, 100}) {
    cursor.ResetFilter(handle, nullptr, &value, &OuterRowValue, 0);
    EXPECT_EQ(Walk(cursor, true), LiveIds([value](int32_t Id) { return Id > value; }));
  }
  // The filter's constant points at the reference, so the filter must go first.
  cursor.DropFilter(handle);
  delete reference;
}

TEST_F(CursorFilterTest, CountingResetAnswersAndMovesAsAResetDoes) {
  // Beside a cursor that resets its filter, one that resets it only to count: the same
  // count, the same ends, and the same records from its next moves, wherever it stood, in
  // physical and in key order. A cursor that stands nowhere in physical order keeps no
  // record under it that a move starts from.
  FillPeople(10, {}, [](int32_t Id) { return Id == 40; });
  struct TCase {
    TExpOperator Operator;
    // None puts a cursor nowhere, because nothing passes. Some guarantees a record to stand on:
    // equality with 20 passes one record, and Id > 0 passes them all.
    int32_t None, Some;  // values that pass no record and some records
    // 40 is the deleted record, so equality with it must count zero. 100 is the largest Id, so Id
    // > 100 passes none either.
    std::vector<int32_t> Values;
    std::function<bool(int32_t Id, int32_t Value)> Passes;
  };
  const std::vector<TCase> cases = {
      {eoEQ, 35, 20, {35, 50, 10, 100, 40}, [](int32_t Id, int32_t Value) { return Id == Value; }},
      {eoGT, 1000, 0, {1000, 70, 20, 0, 100}, [](int32_t Id, int32_t Value) { return Id > Value; }},
  };
  enum class TPlace { Nowhere, BeforeFirst, PastLast, OnRecord };
  for (const TCase& c : cases) {
    for (const uint8_t order : {PHYSICAL_INDEX_POS, PRIMARY_INDEX_POS}) {
      for (const TPlace place :
           {TPlace::Nowhere, TPlace::BeforeFirst, TPlace::PastLast, TPlace::OnRecord}) {
        SCOPED_TRACE("operator " + std::to_string(c.Operator) + ", order " + std::to_string(order) +
                     ", place " + std::to_string(static_cast<int>(place)));
        TDataCursor& plain = OpenPeople(order);
        TDataCursor& counting = OpenPeople(order);
        std::vector<TExpToken*> references;
        std::map<TDataCursor*, int32_t> handles;
        // Each cursor gets a tree of its own, since adding hands the tree over. The references
        // stay with the test and are collected for freeing.
        for (TDataCursor* cursor : {&plain, &counting}) {
          TExpToken* reference = nullptr;
          TExpToken* tree = OuterRowFilter(c.Operator, reference);
          references.push_back(reference);
          int32_t handle = 0;
          cursor->AddFilter(nullptr, nullptr, tree, true, nullptr, true, true, false, false,
                            handle);
          cursor->ActivateFilter(handle);
          handles[cursor] = handle;
        }
        std::vector<uint8_t> buffer(plain.RecordSize());
        const auto move = [&buffer](TDataCursor& Cursor, bool Forward) {
          const int32_t code =
              Forward ? Cursor.GetNextRecord(buffer.data()) : Cursor.GetPriorRecord(buffer.data());
          // The Id is read only after a successful move; otherwise the buffer may still hold an
          // earlier record, and 0 stands in for it.
          return std::make_pair(code, code == 0 ? IdIn(Cursor, buffer.data()) : 0);
        };
        for (const int32_t value : c.Values) {
          SCOPED_TRACE("value " + std::to_string(value));
          for (TDataCursor* cursor : {&plain, &counting}) {
            // Both cursors are brought to the same place by a full reset before every value, so
            // nothing carries over from the previous one.
            int32_t from = place == TPlace::Nowhere ? c.None : c.Some;
            cursor->ResetFilter(handles[cursor], nullptr, &from, &OuterRowValue, 0);
            if (place == TPlace::BeforeFirst) cursor->SetToBegin();
            if (place == TPlace::PastLast) cursor->SetToEnd();
            if (place == TPlace::OnRecord) {
              cursor->SetToBegin();
              ASSERT_EQ(move(*cursor, true).first, 0);
            }
          }
          // The client data is an untyped pointer to writable memory, so the constant loop value
          // needs a copy.
          int32_t outer = value;
          plain.ResetFilter(handles[&plain], nullptr, &outer, &OuterRowValue, 0);
          const int32_t count =
              counting.ResetFilterCount(handles[&counting], nullptr, &outer, &OuterRowValue, 0);
          const std::vector<int32_t> passing =
              LiveIds([&](int32_t Id) { return c.Passes(Id, value); });
          EXPECT_EQ(count, static_cast<int32_t>(passing.size()));
          EXPECT_EQ(counting.RecordCount(), count);
          EXPECT_EQ(plain.RecordCount(), count);
          EXPECT_EQ(counting.IsBOF(), plain.IsBOF());
          EXPECT_EQ(counting.IsEOF(), plain.IsEOF());
          // One step forward and two back, started right where the reset left each cursor. This
          // has to come before the walk, which moves the cursor away from that place.
          for (const bool forward : {true, false, false}) {
            EXPECT_EQ(move(counting, forward), move(plain, forward)) << forward;
          }
          EXPECT_EQ(Walk(counting, true), passing);
        }
        // Every filter goes before the references its constants point at.
        for (TDataCursor* cursor : {&plain, &counting}) cursor->DropFilter(0);
        for (TExpToken* reference : references) delete reference;
      }
    }
  }
}

TEST_F(CursorFilterTest, RecordTestsAreAskedAgainWheneverTheReadLockIsTaken) {
  FillPeople(6);
  // This setting is what makes the cursor distrust earlier answers of a record test even though
  // the table is unchanged.
  Directory()->DataSession()->SetStrictChangeDetection(true);
  TDataCursor& cursor = OpenPeople();
  // Captured by reference, so the answers change without any call to the cursor.
  int32_t limit = 30;
  TIdTest below{[&limit](int32_t Id) { return Id <= limit; }};
  cursor.ActivateFilter(AddCallback(cursor, below));
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{10, 20, 30}));
  // Nothing in the table changed, only what the record test answers.
  limit = 50;
  // No reset and no activation happens in between; the walk itself brings the new evaluation, and
  // the count follows it.
  EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(cursor.RecordCount(), 5);
}

// ---- Random sequences against a model ----

// A filter the model can evaluate: a text with its meaning, or a record test on the Id.
struct TModelText {
  // Text is what the engine parses and Passes is the same condition written by hand, so a change
  // to one needs the same change to the other.
  const char* Text;
  std::function<bool(const TRow&)> Passes;
};

// Texts order as the empty text when NULL; = and <> never match NULL with a value.
bool IsNull(const TRow& Row) { return Row.Name.empty(); }

const std::vector<TModelText>& ModelTexts() {
  // The texts vary in what an evaluator can do with them: key ranges, a comparison written
  // backwards, NULL tests, AND, OR and a constant. For Name < 'n2' a NULL name is the empty text
  // in the model, which sorts first and passes.
  static const std::vector<TModelText> texts = {
      {"Id > 150", [](const TRow& R) { return R.Id > 150; }},
      {"5 < Id AND Id <= 230", [](const TRow& R) { return R.Id > 5 && R.Id <= 230; }},
      {"Name = 'n3'", [](const TRow& R) { return R.Name == "n3"; }},
      {"Name < 'n2'", [](const TRow& R) { return R.Name < "n2"; }},
      {"Name IS NULL", [](const TRow& R) { return IsNull(R); }},
      {"Id > 50 AND Name <> 'n4'", [](const TRow& R) { return R.Id > 50 && R.Name != "n4"; }},
      {"Id < 90 OR Name = 'n7'", [](const TRow& R) { return R.Id < 90 || R.Name == "n7"; }},
      {"1 = 1", [](const TRow&) { return true; }},
  };
  return texts;
}

// Mirrors one entry of the cursor's filter list; the model keeps these in the same order as the
// cursor does.
struct TModelFilter {
  int32_t Handle = 0;
  bool UseExisting = false;
  bool Active = false;
  std::function<bool(const TRow&)> Passes;
};

TEST_F(CursorFilterTest, RandomFilterSequencesMatchAModelTestingEveryRecord) {
  // The fixed seed and the plain remainders taken from it repeat the same sequence on every run,
  // so a failing step can be found again.
  std::mt19937 random(20261212);
  // Ids run from 10 to 3000. Every seventh row has a NULL name, and every eleventh is deleted,
  // which leaves 273 live records.
  FillPeople(
      300, [](int32_t Id) { return Id % 70 == 0; }, [](int32_t Id) { return Id % 110 == 0; });
  // Holds live rows only. If a walk returned a deleted record, the lookup with at() would throw
  // instead of inventing a row.
  std::map<int32_t, TRow> rowsById;
  for (const TRow& row : FModel.Rows) rowsById[row.Id] = row;
  // Declared outside the loop over the settings, because the filters and the model keep references
  // to them. The first rejects multiples of 30, the second passes Ids below 2000.
  TIdTest thirds{[](int32_t Id) { return Id % 30 != 0; }};
  TIdTest low{[](int32_t Id) { return Id < 2000; }};

  struct TSetting {
    uint8_t Order;
    bool Range;
  };
  for (const TSetting setting :
       {TSetting{PRIMARY_INDEX_POS, false}, TSetting{BY_NAME, true},
        TSetting{PHYSICAL_INDEX_POS, false}, TSetting{BY_ID_DESCENDING, false}}) {
    SCOPED_TRACE(static_cast<int>(setting.Order));
    TDataCursor& cursor = OpenPeople();
    // This cursor gets the same order and range but no filter, so its walk gives the sequence from
    // which the expected records are picked.
    TDataCursor& reference = OpenPeople();
    std::optional<std::vector<uint8_t>> begin;
    for (TDataCursor* each : {&cursor, &reference}) {
      each->SetIndexPos(setting.Order);
      if (setting.Range) {
        std::vector<uint8_t> from(each->RecordSize(), 0);
        std::vector<uint8_t> to(each->RecordSize(), 0);
        each->PutField(2, from.data(), "n1", false, false);
        each->PutField(2, to.data(), "n5", false, false);
        // The range runs from n1 to n5 on the one key field, so filters also have to work inside a
        // range.
        each->SetRange(false, from.data(), 1, to.data(), 1);
      }
    }
    // The records in the cursor's order without filters.
    const std::vector<int32_t> unfiltered = Walk(reference, true);
    std::vector<TModelFilter> model;

    // Compares list, active flags, count and walks in both directions with the model. Picking from
    // the unfiltered walk keeps the cursor's order, and a filter that is off lets everything pass.
    const auto check = [&](int32_t Step) {
      SCOPED_TRACE(Step);
      std::vector<int32_t> expected;
      for (const int32_t id : unfiltered) {
        const TRow& row = rowsById.at(id);
        if (std::all_of(model.begin(), model.end(), [&row](const TModelFilter& Filter) {
              return !Filter.Active || Filter.Passes(row);
            })) {
          expected.push_back(id);
        }
      }
      std::vector<int32_t> handles;
      for (const TModelFilter& filter : model) handles.push_back(filter.Handle);
      // Handles are compared in list order, so a filter placed wrongly fails here even if the
      // records come out right.
      ASSERT_EQ(Handles(cursor), handles);
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(cursor.Filters()[i]->IsActive(), model[i].Active);
      }
      ASSERT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size()));
      ASSERT_EQ(Walk(cursor, true), expected);
      std::reverse(expected.begin(), expected.end());
      ASSERT_EQ(Walk(cursor, false), expected);
    };
    const auto pick = [&]() -> int32_t {
      // Sometimes every filter, sometimes one.
      if (model.empty() || random() % 6 == 0) return 0;
      return model[random() % model.size()].Handle;
    };

    for (int32_t step = 0; step < 60; ++step) {
      // Of the five outcomes one adds, two activate, one resets or deactivates and one drops, so
      // filters are on often enough for their combinations to matter.
      switch (random() % 5) {
        case 0: {
          if (model.size() >= 6) break;
          TModelFilter added;
          added.UseExisting = random() % 2 == 0;
          // There are eight texts, so 0 to 7 choose a text, 8 the first record test and 9 the
          // second.
          const uint32_t kind = random() % (ModelTexts().size() + 2);
          if (kind < ModelTexts().size()) {
            added.Passes = ModelTexts()[kind].Passes;
            cursor.AddFilter(nullptr, ModelTexts()[kind].Text, nullptr, true, nullptr,
                             added.UseExisting, true, false, false, added.Handle);
          } else {
            TIdTest& test = kind == ModelTexts().size() ? thirds : low;
            // Calls the predicate directly, which leaves the record of the Ids asked untouched.
            added.Passes = [&test](const TRow& Row) { return test.Passes(Row.Id); };
            cursor.AddFilter(&test, nullptr, nullptr, false, &TestIdCallback, added.UseExisting,
                             true, false, false, added.Handle);
          }
          // The lowest free number, placed as its kind says.
          int32_t lowest = 1;
          while (std::any_of(model.begin(), model.end(),
                             [lowest](const TModelFilter& F) { return F.Handle == lowest; })) {
            ++lowest;
          }
          ASSERT_EQ(added.Handle, lowest);
          auto place = model.end();
          if (!added.UseExisting) {
            // A filter of its own goes ahead of the first narrowing one. If there is none, the
            // search returns the end, where it is appended.
            place = std::find_if(model.begin(), model.end(),
                                 [](const TModelFilter& F) { return F.UseExisting; });
          }
          model.insert(place, added);
          break;
        }
        case 1:
        case 2: {
          const int32_t handle = pick();
          cursor.ActivateFilter(handle);
          // Activating leaves filters that are already on as they are, so setting the flag again
          // is right for them too.
          for (TModelFilter& filter : model) {
            if (handle == 0 || filter.Handle == handle) filter.Active = true;
          }
          break;
        }
        case 3: {
          const int32_t handle = pick();
          // A reset needs one particular filter. It changes neither the list nor the active flags,
          // whether the filter is on or off, so the model stays as it is.
          if (handle != 0 && random() % 2 == 0) {
            cursor.ResetFilter(handle, nullptr, nullptr, nullptr, 0);
            break;
          }
          cursor.DeactivateFilter(handle);
          for (TModelFilter& filter : model) {
            if (handle == 0 || filter.Handle == handle) filter.Active = false;
          }
          break;
        }
        default: {
          const int32_t handle = random() % 3 == 0 ? pick() : (model.empty() ? 0 : pick());
          // Half of the requests to drop everything are skipped, so that lists of several filters
          // can build up.
          if (handle == 0 && random() % 2 == 0) break;
          cursor.DropFilter(handle);
          std::erase_if(
              model, [handle](const TModelFilter& F) { return handle == 0 || F.Handle == handle; });
          break;
        }
      }
      // Runs after steps that did nothing as well; those must leave the cursor unchanged.
      check(step);
      // A failed ASSERT inside the lambda leaves only the lambda. Without this line the sequence
      // would go on with a cursor and a model that no longer agree.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zeltim::test
