// Filters, record search, Locate and Lookup of the engine dataset, on a table component shaped
// like the program's register (serial number, place, date, period, notes): the program's own
// filters and searches, the edges of locating, the handler and activation failures, and random
// filter texts and handlers against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "engine/cursor/core/data_cursor.h"
#include "platform/db/components/exception_hook.h"
#include "platform/db/fields/float_fields.h"
#include "platform/db/fields/string_field.h"
#include "platform/rtl/date_time.h"
#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

// Model of one register record. Place and Period without a value stand for fields never written,
// so null in the table. Day is the day of the month that MakeRegister puts into September 2026.
struct TRegisterRow {
  int32_t SN = 0;
  std::optional<std::string> Place;
  int Day = 1;
  std::optional<std::string> Period;
};

// The expected numbers in the tests hang on these spellings: "ank" occurs in rows 1, 2 and 3 when
// case is ignored but in row 3 alone when it counts, and row 7 is the one row without a period.
// Changing a row means checking the tests that name its SN.
const std::vector<TRegisterRow>& SmallRegister() {
  static const std::vector<TRegisterRow> rows = {
      {1, "Ankara", 1, "DÖNEM A"},  {2, "BANKA", 2, "DÖNEM B"},     {3, "Sankal", 3, "2025"},
      {4, "o'nun evi", 4, "2025"},  {5, "Şanlıurfa", 5, "DÖNEM C"}, {6, "İzmir", 6, "2025"},
      {7, "Bursa", 7, std::nullopt}};
  return rows;
}

// FilterRecordCounts as a test sets it, put back afterwards.
class TFilterRecordCountsScope {
 public:
  // The old setting is read in the initialiser, before the body overwrites it. The setting belongs
  // to the engine instance and not to a table, so without the restore it would carry over into
  // later tests.
  explicit TFilterRecordCountsScope(bool Value) : FSaved(EngineInstance()->FilterRecordCounts()) {
    EngineInstance()->SetFilterRecordCounts(Value);
  }
  ~TFilterRecordCountsScope() { EngineInstance()->SetFilterRecordCounts(FSaved); }

 private:
  bool FSaved;
};

// The application's exception handler for one test: the messages it was shown.
class TShownExceptions {
 public:
  // The installed handler holds this object's address, so the object must stay where it is until
  // the destructor takes the handler out. The destructor sets none rather than putting back an
  // earlier one, so two of these must not overlap.
  TShownExceptions() {
    zplat::SetApplicationExceptionHandler(
        [this](zplat::TComponent*, const std::exception& E) { Messages.push_back(E.what()); });
  }
  ~TShownExceptions() { zplat::SetApplicationExceptionHandler(nullptr); }
  std::vector<std::string> Messages;
};

class DataSetFilterTest : public TableTest {
 protected:
  // "Evrak": SN under a unique index, YER under a case-insensitive one, TARIH, an unindexed
  // DONEM and a memo.
  void MakeRegister(const std::vector<TRegisterRow>& Rows) {
    // The rows are appended in the order given, so REF_ID rises with the list and the tests expect
    // to walk the rows in SN order. The maker is closed at the end; a test reads the data through
    // a table of its own.
    auto maker = NewTable("Evrak");
    maker->FieldDefs().Add("REF_ID", zplat::ftAutoInc);
    maker->FieldDefs().Add("SN", zplat::ftFloat);
    maker->FieldDefs().Add("YER", zplat::ftString, 100);
    maker->FieldDefs().Add("TARIH", zplat::ftDate);
    maker->FieldDefs().Add("DONEM", zplat::ftString, 30);
    maker->FieldDefs().Add("NOTLAR", zplat::ftMemo);
    maker->IndexDefs().Add("", "REF_ID", zplat::ixPrimary);
    maker->IndexDefs().Add("SNX", "SN", zplat::ixUnique);
    maker->IndexDefs().Add("YERX", "YER", zplat::ixCaseInsensitive);
    maker->CreateTable();
    maker->Open();
    for (const TRegisterRow& row : Rows) {
      maker->Append();
      maker->FieldByName("SN")->SetAsFloat(row.SN);
      // A missing place is skipped rather than written as an empty text, which leaves the field
      // null. The IS NULL filter and the search for a null period depend on this difference.
      if (row.Place) maker->FieldByName("YER")->SetAsString(*row.Place);
      // Day 3 becomes 2026-09-03, the form the date filter compares with. Day has to stay within 1
      // to 30.
      maker->FieldByName("TARIH")->SetAsDateTime(zplat::EncodeDate(2026, 9, row.Day));
      if (row.Period) maker->FieldByName("DONEM")->SetAsString(*row.Period);
      maker->Post();
    }
    maker->Close();
  }

  std::unique_ptr<TZELTIMTable> OpenRegister() {
    auto table = NewTable("Evrak");
    // The component's name differs from the table's name on purpose of the error texts: they begin
    // with "Evraklar", not with "Evrak".
    table->SetName("Evraklar");
    table->Open();
    return table;
  }

  static int32_t SN(zplat::TDataSet& Data) { return Data.FieldByName("SN")->AsInteger(); }

  // The serial numbers from the first record to the last.
  static std::vector<int32_t> Visible(zplat::TDataSet& Data) {
    // Walking moves the dataset and leaves it at its end, so a test that cares about the position
    // must set it again afterwards. With no visible record, Eof holds straight after First and the
    // list stays empty.
    std::vector<int32_t> numbers;
    for (Data.First(); !Data.Eof(); Data.Next()) numbers.push_back(SN(Data));
    return numbers;
  }

  // The serial numbers FindFirst and FindNext reach, one after the other.
  static std::vector<int32_t> Found(zplat::TDataSet& Data) {
    // Works with Filtered on or off, since FindFirst and FindNext apply the filter themselves. The
    // first search that finds nothing ends the loop.
    std::vector<int32_t> numbers;
    for (bool found = Data.FindFirst(); found; found = Data.FindNext()) numbers.push_back(SN(Data));
    return numbers;
  }
};

using Numbers = std::vector<int32_t>;

TEST_F(DataSetFilterTest, TheProgramsFiltersShowTheirRecordsFromTheFirstOn) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  // Starting from record 7, which the filter hides, makes the check for record 1 show that
  // switching on moves to the first passing record.
  table->Last();
  table->SetFilter("YER LIKE '%ank%'");
  table->SetFilterOptions(zplat::foCaseInsensitive);
  table->SetFiltered(true);
  EXPECT_EQ(SN(*table), 1);
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3}));
  EXPECT_EQ(table->RecordCount(), 3);
  {
    // With the setting off, the count takes in the hidden records too: 7 instead of the 3 that
    // pass. The block ends the scope, so the counts further down follow the filter again.
    TFilterRecordCountsScope all(false);
    EXPECT_EQ(table->RecordCount(), 7);
  }

  struct TCase {
    const char* Text;
    zplat::TFilterOptions Options;
    Numbers Expected;
  };
  // The doubled quote stands for one quote inside the text. A closing asterisk asks for a prefix,
  // so 'şan*' without case finds Şanlıurfa; with foNoPartialCompare the asterisk is an ordinary
  // character and no place matches.
  const TCase cases[] = {
      {"YER LIKE '%ank%'", 0, {3}},
      {"YER = 'o''nun evi'", 0, {4}},
      {"[SN]>=1 AND [SN]<=3", 0, {1, 2, 3}},
      {"TARIH >= '2026-09-03' AND TARIH <= '2026-09-05'", 0, {3, 4, 5}},
      {"YER = 'şan*'", zplat::foCaseInsensitive, {5}},
      {"YER = 'Şan*'", zplat::foNoPartialCompare, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Filtered is still on, so the previous text is briefly in force under the new options. That
    // is harmless for the result, because the records are read after both are set.
    table->SetFilterOptions(c.Options);
    table->SetFilter(c.Text);
    EXPECT_EQ(Visible(*table), c.Expected);
    EXPECT_EQ(table->RecordCount(), int(c.Expected.size()));
  }

  // An emptied text shows every record, from the first on.
  table->SetFilter("[SN]>=2");
  // Moves off the filter's first record, 2, to 3. The jump to 1 after the text is emptied can then
  // be told from staying in place.
  table->Next();
  ASSERT_EQ(SN(*table), 3);
  table->SetFilter("");
  EXPECT_EQ(SN(*table), 1);
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4, 5, 6, 7}));

  // Setting Filtered to the value it has still goes to the first record.
  table->SetFilter("[SN]>=2");
  table->Last();
  table->SetFiltered(true);
  EXPECT_EQ(SN(*table), 2);
  table->SetFiltered(false);
  EXPECT_EQ(SN(*table), 1);
  EXPECT_EQ(table->RecordCount(), 7);
}

TEST_F(DataSetFilterTest, FilterSettingsOfAClosedTableApplyAtOpen) {
  MakeRegister(SmallRegister());
  auto table = NewTable("Evrak");
  // Nothing is read from the table yet. The three settings are held by the closed table, and the
  // first walk after Open has to show them combined: rows 1, 2 and 3.
  table->SetFilter("YER LIKE '%ank%'");
  table->SetFilterOptions(zplat::foCaseInsensitive);
  table->SetFiltered(true);
  table->Open();
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3}));
  table->Close();
  // Options changed while closed are only stored, and count at the next open.
  table->SetFilterOptions(0);
  EXPECT_EQ(table->FilterOptions(), 0);
  table->Open();
  EXPECT_EQ(Visible(*table), (Numbers{3}));
  table->Close();
  // A text the engine cannot read is stored while closed and fails the open.
  table->SetFilter("YER LIKE");
  EXPECT_NE(test::ErrorCodeOf([&] { table->Open(); }), 0);
  EXPECT_FALSE(table->Active());
}

TEST_F(DataSetFilterTest, SearchingWithFilteredOffFindsPassingRecordsAndShowsAllAfterwards) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  // Case counts here: BANKA has only capital A's and does not pass, while Ankara passes by its
  // small ones. That leaves 1, 3, 5 and 7.
  table->SetFilter("YER LIKE '%a%'");
  EXPECT_EQ(Found(*table), (Numbers{1, 3, 5, 7}));
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), 7);
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_TRUE(table->FindLast());
  EXPECT_EQ(SN(*table), 7);
  // From 7 the search passes over 6, İzmir, which has no small a, and stops at 5.
  ASSERT_TRUE(table->FindPrior());
  EXPECT_EQ(SN(*table), 5);
  // From a record the filter does not pass, the search goes on from there.
  table->First();
  table->Next();
  ASSERT_EQ(SN(*table), 2);
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(SN(*table), 3);
  // Under Filtered the search walks the visible records.
  table->SetFilter("[SN]>=3");
  table->SetFiltered(true);
  EXPECT_EQ(Found(*table), (Numbers{3, 4, 5, 6, 7}));
  int scrolls = 0;
  table->BeforeScroll = [&](zplat::TDataSet*) { ++scrolls; };
  table->Last();
  // Last may have raised the event itself, so the count starts again here. The failed FindNext
  // then accounts for exactly one BeforeScroll, although the dataset stays on 7.
  scrolls = 0;
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(SN(*table), 7);
}

TEST_F(DataSetFilterTest, LocateFindsByValuesCaseAndTurkishPrefixes) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  using zplat::loCaseInsensitive;
  using zplat::loPartialKey;
  using zplat::TVariant;
  struct TCase {
    const char* Fields;
    TVariant Values;
    zplat::TLocateOptions Options;
    int32_t Expected;  // 0: not found
  };
  // Where several records match, the first one counts: "DÖN" fits 1, 2 and 5 and gives 1. {3,
  // "20"} finds "2025" by prefix because text comes last; in {"DÖN", 1} a number comes last, so
  // "DÖN" is compared whole and nothing matches. The null value finds row 7.
  const TCase cases[] = {
      // An unindexed field, ignoring case.
      {"DONEM", "dönem a", loCaseInsensitive, 1},
      {"DONEM", "dönem a", 0, 0},
      {"DONEM", "DÖNEM C", 0, 5},
      // A prefix counts characters of the engine's code page: "Şan" is four bytes of UTF-8.
      {"YER", "Şan", loPartialKey, 5},
      {"YER", "şan", loPartialKey | loCaseInsensitive, 5},
      {"DONEM", "DÖN", loPartialKey, 1},
      {"YER", "Şan", 0, 0},
      {"YER", "bAnKa", loCaseInsensitive, 2},
      {"YER", "o'nun evi", 0, 4},
      // A partial key counts only for a last field of text.
      {"SN;DONEM", TVariant(std::vector<TVariant>{3, "20"}), loPartialKey, 3},
      {"DONEM;SN", TVariant(std::vector<TVariant>{"DÖN", 1}), loPartialKey, 0},
      {"DONEM;SN", TVariant(std::vector<TVariant>{"DÖNEM B", 2}), loPartialKey, 2},
      {"SN", 6, 0, 6},
      {"SN", 8, 0, 0},
      {"DONEM", TVariant::Null(), 0, 7},
  };
  for (const TCase& c : cases) {
    // A list or a null has no single text to show, so the trace gives the field names alone for
    // those.
    SCOPED_TRACE(std::string(c.Fields) + " " +
                 (c.Values.IsArray() || c.Values.IsNull() ? "" : c.Values.AsString()));
    // Each case starts on record 2. Expecting record 1 then shows that the search does not begin
    // at the current record, and a failed search has to leave 2 in place.
    table->First();
    table->Next();
    int before = 0, after = 0;
    table->BeforeScroll = [&](zplat::TDataSet*) { ++before; };
    table->AfterScroll = [&](zplat::TDataSet*) { ++after; };
    const bool found = table->Locate(c.Fields, c.Values, c.Options);
    // The handlers refer to counters local to this pass, so they are taken off before the counters
    // go and before the Next below could add to them.
    table->BeforeScroll = nullptr;
    table->AfterScroll = nullptr;
    EXPECT_EQ(found, c.Expected != 0);
    EXPECT_EQ(SN(*table), found ? c.Expected : 2);
    // BeforeScroll comes before the outcome is known and so is raised for a failed search as well;
    // AfterScroll follows a hit only.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, found ? 1 : 0);
    EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
    // The window reads on from the record it shows.
    const int32_t at = found ? c.Expected : 2;
    table->Next();
    // After a hit on 5 the next record must be 6, and after a miss it must be 3. From record 7
    // there is nowhere to go, hence the limit of 7.
    EXPECT_EQ(SN(*table), std::min(at + 1, 7));
  }

  // A record the filters hide is not found.
  table->SetFilter("[SN]<>5");
  table->SetFiltered(true);
  EXPECT_FALSE(table->Locate("YER", "Şanlıurfa", 0));
  EXPECT_TRUE(table->Locate("YER", "Sankal", 0));
  EXPECT_EQ(SN(*table), 3);
}

TEST_F(DataSetFilterTest, LocateTakesUpToOneHundredTwentyEightFields) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  // Builds a list of any length by repeating two fields: SN = 3 at even places, YER = "Sankal" at
  // odd ones. Row 3 meets every pair, so a list can be longer than the table has fields and still
  // have a match.
  const auto fieldsAndValues = [](int Count) {
    std::string names;
    std::vector<zplat::TVariant> values;
    for (int i = 0; i < Count; ++i) {
      if (i > 0) names += ";";
      names += i % 2 == 0 ? "SN" : "YER";
      values.push_back(i % 2 == 0 ? zplat::TVariant(3) : zplat::TVariant("Sankal"));
    }
    return std::make_pair(names, zplat::TVariant(std::move(values)));
  };
  const auto [names128, values128] = fieldsAndValues(128);
  EXPECT_TRUE(table->Locate(names128, values128, 0));
  EXPECT_EQ(SN(*table), 3);

  struct TCase {
    std::string Fields;
    zplat::TVariant Values;
    const char* Message;
  };
  // The 129th pair is again SN = 3, which row 3 satisfies, so the length of the list is the one
  // thing that can make this search fail.
  const auto [names129, values129] = fieldsAndValues(129);
  const TCase cases[] = {
      {names129, values129, "Too many fields for locate"},
      {"", 1, "No fields specified for locate"},
      {"NOTLAR", "x", "Evraklar: Blob field 'NOTLAR' not allowed in locate or lookup"},
      {"SN;YOK", zplat::TVariant(std::vector<zplat::TVariant>{1, 2}),
       "Evraklar: Field 'YOK' not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      table->Locate(c.Fields, c.Values, 0);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& E) {
      EXPECT_STREQ(E.what(), c.Message);
    }
    EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
    // Record 3 is where the search over 128 fields left the dataset. Each refused call must leave
    // it there, since the next case starts from the same place.
    EXPECT_EQ(SN(*table), 3);
  }
}

// A calculated field has no engine field to search: locating on it names the dataset and the
// field, and leaves the dataset where it was.
TEST_F(DataSetFilterTest, LocateOnACalculatedFieldNamesTheField) {
  MakeRegister(SmallRegister());
  // The table is not taken from OpenRegister because that opens it at once, and these fields have
  // to be attached before Open.
  auto table = NewTable("Evrak");
  table->SetName("Evraklar");
  auto* sn = new zplat::TFloatField(table.get());
  sn->SetFieldName("SN");
  sn->SetDataSet(table.get());
  auto* label = new zplat::TStringField(table.get());
  label->SetFieldName("ETIKET");
  label->SetSize(20);
  label->SetFieldKind(zplat::TFieldKind::fkCalculated);
  label->SetDataSet(table.get());
  table->OnCalcFields = [](zplat::TDataSet* Data) {
    Data->FieldByName("ETIKET")->SetAsString("No " + Data->FieldByName("SN")->AsString());
  };
  table->Open();
  ASSERT_TRUE(table->Locate("SN", 3, 0));
  EXPECT_EQ(table->FieldByName("ETIKET")->AsString(), "No 3");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->Locate("ETIKET", "No 5", 0); }),
            "Evraklar: Field 'ETIKET' not found");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->Lookup("ETIKET", "No 5", "SN"); }),
            "Evraklar: Field 'ETIKET' not found");
  EXPECT_EQ(table->State(), zplat::TDataSetState::dsBrowse);
  EXPECT_EQ(SN(*table), 3);
}

TEST_F(DataSetFilterTest, LookupAnswersValuesWithoutMovingTheDataSet) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  // Record 2 is neither the first record nor one of those looked up with events counted at 5 or
  // 99, so a lookup that moved the dataset would show in the check below.
  table->Next();
  int scrolls = 0;
  table->BeforeScroll = [&](zplat::TDataSet*) { ++scrolls; };
  table->AfterScroll = [&](zplat::TDataSet*) { ++scrolls; };
  // Several result fields come back as an array in the order named; a single one, as in the calls
  // below, comes back as a plain value.
  const zplat::TVariant values = table->Lookup("SN", 5, "YER;DONEM");
  ASSERT_TRUE(values.IsArray());
  EXPECT_EQ(values[0].AsString(), "Şanlıurfa");
  EXPECT_EQ(values[1].AsString(), "DÖNEM C");
  // Lookup takes no options and compares case, so "dönem b" misses "DÖNEM B" and the answer is
  // null rather than an error.
  EXPECT_EQ(table->Lookup("DONEM", "dönem b", "YER").IsNull(), true);
  EXPECT_EQ(table->Lookup("DONEM", "DÖNEM B", "YER").AsString(), "BANKA");
  EXPECT_TRUE(table->Lookup("SN", 99, "YER").IsNull());
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(SN(*table), 2);
  // The cursor moved, the dataset did not: reading on starts from its own record.
  table->Next();
  EXPECT_EQ(SN(*table), 3);
}

TEST_F(DataSetFilterTest, ChangesOfTheFilterOnAnOpenTable) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  table->SetFilter("[SN]<=4");
  table->SetFiltered(true);
  // A text that does not parse raises; the filter and the text stay.
  EXPECT_NE(test::ErrorCodeOf([&] { table->SetFilter("[SN] <="); }), 0);
  EXPECT_EQ(table->Filter(), "[SN]<=4");
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4}));
  // New options rebuild the filter and go to the first record.
  table->SetFilter("YER = 'bursa'");
  // Without foCaseInsensitive 'bursa' does not equal "Bursa", so the table shows nothing. The
  // option alone, with the text unchanged, then brings up row 7.
  EXPECT_TRUE(Visible(*table).empty());
  table->SetFilterOptions(zplat::foCaseInsensitive);
  EXPECT_EQ(Visible(*table), (Numbers{7}));
  // A handler joins the text; taking it away leaves the text alone.
  table->SetFilter("[SN]<=4");
  table->SetOnFilterRecord(
      [](zplat::TDataSet* Data, bool& Accept) { Accept = SN(*Data) % 2 == 0; });
  // Text and handler must both pass: 1 to 4 by the text, of which the handler keeps the even ones.
  EXPECT_EQ(Visible(*table), (Numbers{2, 4}));
  EXPECT_EQ(table->RecordCount(), 2);
  table->SetOnFilterRecord(nullptr);
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4}));
  // Off, the text and the handler wait for Filtered.
  table->SetFiltered(false);
  table->SetOnFilterRecord([](zplat::TDataSet* Data, bool& Accept) { Accept = SN(*Data) > 2; });
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4, 5, 6, 7}));
  table->SetFiltered(true);
  // The text still in force allows 1 to 4 and the new handler 3 and up, which leaves 3 and 4.
  EXPECT_EQ(Visible(*table), (Numbers{3, 4}));
}

TEST_F(DataSetFilterTest, AHandlerSeesACopyOfTheRecordAndItsFailuresAreShown) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  TShownExceptions shown;
  // Writing the candidate changes neither the table's data nor what other cursors read.
  table->SetOnFilterRecord([](zplat::TDataSet* Data, bool& Accept) {
    Data->FieldByName("YER")->SetAsString("Bozuk");
    // Accept is set before anything is thrown, and that decides the outcome: 4 throws with Accept
    // true and stays visible, 6 sets it to false first and is hidden. Record 2 is refused without
    // an error.
    Accept = SN(*Data) != 2;
    if (SN(*Data) == 4) throw std::runtime_error("dört");
    if (SN(*Data) == 6) {
      Accept = false;
      throw std::runtime_error("altı");
    }
  });
  table->SetFiltered(true);
  // A failing handler leaves the record judged by Accept as it stood.
  EXPECT_EQ(Visible(*table), (Numbers{1, 3, 4, 5, 7}));
  ASSERT_FALSE(shown.Messages.empty());
  // Looks for the messages instead of counting them, as the handler may judge a record more than
  // once during a walk.
  EXPECT_NE(std::find(shown.Messages.begin(), shown.Messages.end(), "dört"), shown.Messages.end());
  EXPECT_NE(std::find(shown.Messages.begin(), shown.Messages.end(), "altı"), shown.Messages.end());
  table->First();
  EXPECT_EQ(table->FieldByName("YER")->AsString(), "Ankara");
  auto reader = NewTable("Evrak");
  reader->Open();
  std::vector<std::string> places;
  for (reader->First(); !reader->Eof(); reader->Next())
    places.push_back(reader->FieldByName("YER")->AsString());
  EXPECT_EQ(places, (std::vector<std::string>{"Ankara", "BANKA", "Sankal", "o'nun evi", "Şanlıurfa",
                                              "İzmir", "Bursa"}));
  // A locate runs the handler on changes of others, and still finds by its own values.
  reader->First();
  // The second table changes row 1 while the first one has its filter on, so the Locate below
  // meets data altered since it last read.
  reader->Edit();
  reader->FieldByName("DONEM")->SetAsString("2024");
  reader->Post();
  EXPECT_TRUE(table->Locate("DONEM", "DÖNEM C", 0));
  EXPECT_EQ(SN(*table), 5);
  EXPECT_EQ(table->Lookup("DONEM", "DÖNEM C", "SN").AsInteger(), 5);
}

TEST_F(DataSetFilterTest, AFailedActivationLeavesFilteredOffAndNoFilterBehind) {
  MakeRegister(SmallRegister());
  auto table = OpenRegister();
  table->SetOnFilterRecord([](zplat::TDataSet* Data, bool& Accept) { Accept = SN(*Data) > 1; });
  // Stored while unfiltered: only switching on reads it.
  table->SetFilter("YER LIKE");
  table->Last();
  EXPECT_NE(test::ErrorCodeOf([&] { table->SetFiltered(true); }), 0);
  EXPECT_FALSE(table->Filtered());
  // The handler was a valid filter and the text was not. Neither may remain on the cursor, or the
  // count and the walk below would miss record 1.
  EXPECT_TRUE(table->Handle()->Filters().empty());
  EXPECT_EQ(table->RecordCount(), 7);
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4, 5, 6, 7}));
  // A search's own activation likewise.
  EXPECT_NE(test::ErrorCodeOf([&] { table->FindFirst(); }), 0);
  EXPECT_FALSE(table->Handle()->FiltersInEffect());
  EXPECT_TRUE(table->Handle()->Filters().empty());
  EXPECT_EQ(Visible(*table), (Numbers{1, 2, 3, 4, 5, 6, 7}));
  // Mended, the text switches on as usual.
  table->SetFilter("[SN]<4");
  table->SetFiltered(true);
  EXPECT_EQ(Visible(*table), (Numbers{2, 3}));
}

// ---- Random filter texts and handlers against a model ----

// Places of ASCII letters only, without i and I, whose case the Turkish locale maps apart.
const char* const PLACES[] = {"Ankara", "BANKA", "Sankal", "Bursa", "BURSA kent",
                              "Konya",  "kONYA", "Mersa",  "Kars",  "Samsun"};

// Maps byte by byte and so suits ASCII only. The cast matters because tolower is undefined for a
// negative char.
std::string Lower(std::string Text) {
  for (char& c : Text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// A filter text with its meaning on a row.
struct TModelFilter {
  std::string Text;
  std::function<bool(const TRegisterRow&)> Passes;
};

// Draws one condition and returns its text together with the same rule in C++. Options must be
// those the table is given, since they decide how the rule treats case and the asterisk.
TModelFilter RandomAtom(std::mt19937& Random, zplat::TFilterOptions Options) {
  const bool caseless = (Options & zplat::foCaseInsensitive) != 0;
  const auto fold = [caseless](const std::string& Text) { return caseless ? Lower(Text) : Text; };
  const auto pick = [&Random](int Count) { return int(Random() % uint32_t(Count)); };
  switch (pick(6)) {
    case 0: {
      // Runs from 0 to 59 against serial numbers 1 to 60, so the extremes occur: "SN > 0" passes
      // all rows, and "[SN] <= 0" in the next case passes none.
      const int32_t k = pick(60);
      return {"SN > " + std::to_string(k), [k](const TRegisterRow& R) { return R.SN > k; }};
    }
    case 1: {
      const int32_t k = pick(60);
      return {"[SN] <= " + std::to_string(k), [k](const TRegisterRow& R) { return R.SN <= k; }};
    }
    case 2: {
      static const char* const parts[] = {"ank", "ANK", "ur", "on", "a", "sa", "Ka", "xx"};
      const std::string part = parts[pick(8)];
      // The rule is called after this function has returned, so it copies what it uses. A row
      // without a place fails before any text is compared, as a null does in the engine's LIKE.
      return {"YER LIKE '%" + part + "%'", [=](const TRegisterRow& R) {
                return R.Place && fold(*R.Place).find(fold(part)) != std::string::npos;
              }};
    }
    case 3: {
      std::string word = PLACES[pick(10)];
      // A word in small letters is still found when case is ignored; when case counts, "ankara"
      // equals none of the places.
      if (pick(2) == 0) word = Lower(word);
      return {"YER = '" + word + "'",
              [=](const TRegisterRow& R) { return R.Place && fold(*R.Place) == fold(word); }};
    }
    case 4: {
      static const char* const prefixes[] = {"Ank", "BUR", "K", "Sa", "kon"};
      const std::string prefix = prefixes[pick(5)];
      // Without partial comparison the asterisk is part of the text, and no place contains one, so
      // the rule passes nothing. Otherwise rfind from position 0 tests for the prefix: "K" fits
      // "Konya" but not "kONYA" when case counts.
      const bool partial = (Options & zplat::foNoPartialCompare) == 0;
      return {"YER = '" + prefix + "*'", [=](const TRegisterRow& R) {
                return R.Place && partial && fold(*R.Place).rfind(fold(prefix), 0) == 0;
              }};
    }
    default:
      return {"YER IS NULL", [](const TRegisterRow& R) { return !R.Place; }};
  }
}

TModelFilter RandomFilter(std::mt19937& Random, zplat::TFilterOptions Options, int Depth = 0) {
  // The depth limit keeps a text to four conditions at most and ends the recursion.
  if (Depth >= 2 || Random() % 3 == 0) return RandomAtom(Random, Options);
  // Drawing the sides in two statements fixes their order. Inside a single expression the order of
  // the calls could differ between compilers, and the same seed would give other filters.
  TModelFilter left = RandomFilter(Random, Options, Depth + 1);
  TModelFilter right = RandomFilter(Random, Options, Depth + 1);
  if (Random() % 2 == 0)
    return {"(" + left.Text + ") AND (" + right.Text + ")",
            [=](const TRegisterRow& R) { return left.Passes(R) && right.Passes(R); }};
  return {"(" + left.Text + ") OR (" + right.Text + ")",
          [=](const TRegisterRow& R) { return left.Passes(R) || right.Passes(R); }};
}

TEST_F(DataSetFilterTest, RandomFiltersAndHandlersAgreeWithAModel) {
  // A fixed seed makes every run draw the same rows and filters, so a failing round can be
  // repeated. An added or removed draw changes all that follow it.
  std::mt19937 random(20261213);
  std::vector<TRegisterRow> rows;
  for (int32_t sn = 1; sn <= 60; ++sn) {
    std::optional<std::string> place;
    if (random() % 8 != 0) place = PLACES[random() % 10];
    rows.push_back({sn, place, 1 + sn % 28, std::nullopt});
  }
  MakeRegister(rows);
  auto table = OpenRegister();
  table->SetFiltered(true);

  for (int round = 0; round < 40; ++round) {
    const zplat::TFilterOptions options = zplat::TFilterOptions(random() % 4);
    const TModelFilter filter = random() % 5 == 0
                                    ? TModelFilter{"", [](const TRegisterRow&) { return true; }}
                                    : RandomFilter(random, options);
    std::function<bool(int32_t)> handler;
    if (random() % 2 == 0) {
      // The handler keeps one remainder class: with m = 3 and r = 1 it passes 1, 4, 7 and so on up
      // to 58. As r is below m and there are 60 rows, it never refuses them all by itself.
      const int32_t m = 2 + int32_t(random() % 3);
      const int32_t r = int32_t(random() % uint32_t(m));
      handler = [m, r](int32_t SN) { return SN % m == r; };
    }
    SCOPED_TRACE(filter.Text + " options " + std::to_string(options) +
                 (handler ? " with a handler" : ""));
    const bool filtered = random() % 3 != 0;
    // The handler of the round before is still attached while these three are set. Text, options
    // and handler belong together only after the branch below, so nothing is checked earlier.
    table->SetFiltered(filtered);
    table->SetFilterOptions(options);
    table->SetFilter(filter.Text);
    if (handler) {
      // The lambda takes a copy of the handler, because the table keeps it beyond this round while
      // the local one is gone by then.
      table->SetOnFilterRecord(
          [handler](zplat::TDataSet* Data, bool& Accept) { Accept = handler(SN(*Data)); });
    } else {
      table->SetOnFilterRecord(nullptr);
    }
    Numbers expected;
    for (const TRegisterRow& row : rows)
      if (filter.Passes(row) && (!handler || handler(row.SN))) expected.push_back(row.SN);
    Numbers all;
    for (const TRegisterRow& row : rows) all.push_back(row.SN);

    // Checked whether Filtered is on or off, as a search applies text and handler either way. Off,
    // the walk further down must show all rows again after it.
    ASSERT_EQ(Found(*table), expected);
    if (filtered) {
      ASSERT_EQ(Visible(*table), expected);
      ASSERT_EQ(table->RecordCount(), int(expected.size()));
      for (int probe = 0; probe < 3; ++probe) {
        const int32_t sn = 1 + int32_t(random() % 60);
        const bool visible = std::find(expected.begin(), expected.end(), sn) != expected.end();
        table->First();
        // The serial number exists in the table in any case, so the answer depends on the filter
        // alone.
        ASSERT_EQ(table->Locate("SN", sn, 0), visible) << sn;
        if (visible) {
          ASSERT_EQ(SN(*table), sn);
        }
        const std::string place = PLACES[random() % 10];
        // The model's answer is the lowest visible serial number whose place matches without
        // regard to case. This search ignores case by its own option, whatever the filter's
        // options are in this round.
        std::optional<int32_t> first;
        for (const TRegisterRow& row : rows)
          if (!first && row.Place && Lower(*row.Place) == Lower(place) &&
              std::find(expected.begin(), expected.end(), row.SN) != expected.end())
            first = row.SN;
        ASSERT_EQ(table->Locate("YER", place, zplat::loCaseInsensitive), first.has_value())
            << place;
        if (first) {
          ASSERT_EQ(SN(*table), *first) << place;
        }
      }
    } else {
      ASSERT_EQ(Visible(*table), all);
      ASSERT_EQ(table->RecordCount(), int(all.size()));
    }
  }
}

}  // namespace
}  // namespace zeltim::table_test
