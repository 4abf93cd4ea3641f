// TEXTSEARCH filters answered from the full-text index: through random appends, changes and
// deletes of random texts in a string and a memo field, the index selects exactly the records
// the search of one value accepts, alone and combined with an indexed range by AND and OR,
// without testing a record; and the records this cursor changes keep their bits.
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/expr/tree/exp_data_source.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

// Keeps a list of rows in memory beside a table with a full-text index and checks that TEXTSEARCH
// filters select the records whose text passes the search of a single value. Each append, change
// or delete is made in the table and in the list, and the list then gives the expected record
// numbers. A counting data source placed between a filter and the cursor shows whether the answer
// came from the index or from testing records. It has to be put in after the filter is added and
// before it is activated, and the filter must be dropped first.
constexpr uint16_t TS_ID = 1;
constexpr uint16_t TS_QTY = 2;
constexpr uint16_t TS_TITLE = 3;
constexpr uint16_t TS_BODY = 4;
constexpr int32_t TS_TURKISH = 0x041F;

struct TSearchRow {
  // The record number is 0 until Append has stored the row. Bitmaps are addressed by this number
  // and not by the Id. A missing title stands for NULL, while the body is at least an empty text.
  int32_t Number = 0;
  int32_t Id = 0;
  int32_t Qty = 0;
  std::optional<std::string> Title;
  std::string Body;
};

// Counts the record tests TEXTSEARCH makes in one filter: it becomes the data source of the
// filter's columns in the cursor's place and passes every question on to the cursor. It
// must outlive the filter.
class TCountedTextSearch final : public TExpDataSource {
 public:
  TCountedTextSearch(TDataCursor& Cursor, TFilter& Filter) : FCursor(Cursor) {
    // Redirects the columns at once, so the object must be made before the filter is activated, or
    // the tests made during activation would go uncounted.
    Take(Filter.FilterTokens());
  }

  int32_t Calls() const { return FCalls; }

  std::string DataSourceTableName() const override { return FCursor.DataSourceTableName(); }
  bool DataSourceTextSearch(uint16_t Field, const std::string& Name, std::string_view Words,
                            std::string_view Value) override {
    // Only this question is counted. The others are passed on without a trace, so the number
    // stands for record tests of TEXTSEARCH alone.
    ++FCalls;
    return FCursor.DataSourceTextSearch(Field, Name, Words, Value);
  }
  int32_t DataSourceTextOccurs(uint16_t Field, const std::string& Name, std::string_view Words,
                               std::string_view Value) override {
    return FCursor.DataSourceTextOccurs(Field, Name, Words, Value);
  }
  int32_t DataSourceLastAutoIncID() override { return FCursor.DataSourceLastAutoIncID(); }

 private:
  void Take(TExpToken* Node) {
    if (Node == nullptr) return;
    // Only field nodes get the new data source, but they can sit anywhere in the tree, also as
    // arguments of TEXTSEARCH, so the walk follows both operands and all arguments.
    if (Node->TokenType() == etFIELD) Node->SetDataSource(this);
    Take(Node->LeftExpToken());
    Take(Node->RightExpToken());
    for (TExpToken* argument : Node->ArgumentExpTokens()) Take(argument);
  }

  TDataCursor& FCursor;
  int32_t FCalls = 0;
};

// Words in the engine's code page: mixed case, Turkish letters, stop words, a sharp s and a
// soft hyphen (which the collation passes over), and pieces of one another.
const char* const SEARCH_VOCABULARY[] = {"kitap",
                                         "Kitap",
                                         "KITAP",
                                         "k\xDDtap",
                                         "kita",
                                         "\xFDl\xFDk",
                                         "ILIK",
                                         "i\xFEik",
                                         "\xE7"
                                         "ay",
                                         "\xC7"
                                         "ay",
                                         "g\xF6z",
                                         "G\xFCl",
                                         "\xFE"
                                         "eker",
                                         "the",
                                         "The",
                                         "a",
                                         "of",
                                         "fox",
                                         "Fox",
                                         "foxes",
                                         "fog",
                                         "x7",
                                         "a_b",
                                         "stra\xDF"
                                         "e",
                                         "STRASSE",
                                         "ca\xAD"
                                         "fe",
                                         "cafe",
                                         "caf\xE9"};
// Texts reach the table as values, so an apostrophe needs no care here. Search words are joined by
// spaces and contain none, which lets them be put between quotes in a filter as they are.
const char* const SEARCH_SEPARATORS[] = {" ", "  ", "-", ", ", ".", "\t", "/", "'", "!"};

class FilterTextSearchTest : public MaintenanceTest {
 protected:
  // Books: Id (the primary key), Qty (indexed), Title (String 60) and Body (Memo), the two
  // texts in the full-text index.
  TDataCursor& OpenBooks(const std::string& Name = SAMPLE_TABLE) {
    TDefinitionSet set;
    set.LocaleID = TS_TURKISH;
    // The order of the Add calls decides the field numbers, and the TS constants repeat it: Id 1,
    // Qty 2, Title 3, Body 4.
    set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = set.Add("Id", dtInteger);
    set.AddIndex("ByQty", {set.Add("Qty", dtInteger)}, false);
    set.Indexes[TEXT_INDEX_POS].KeyFields[0] = set.Add("Title", dtString, 0, 60);
    set.Indexes[TEXT_INDEX_POS].KeyFields[1] = set.Add("Body", dtBlob, stMemo);
    Create(TableCursor(Name), set);
    // The table is created through one cursor and then opened through another, which is the one
    // returned.
    TDataCursor& cursor = TableCursor(Name);
    cursor.SetExclusive(false);
    cursor.OpenCursor(false);
    return cursor;
  }

  static std::string RandomText(std::mt19937& Random, size_t MaxWords, size_t MaxLength) {
    std::string text;
    // The count can be 0, so empty texts occur too.
    const size_t count = Random() % (MaxWords + 1);
    for (size_t i = 0; i < count; ++i) {
      std::string word = SEARCH_VOCABULARY[Random() % std::size(SEARCH_VOCABULARY)];
      // One word in ten gets a tail of 58 to 65 letters, so kitap grows to between 63 and 70
      // characters. This brings in words about as long as, and longer than, the text part of a
      // full-text key.
      if (Random() % 10 == 0) word += std::string(58 + Random() % 8, 'q');
      const std::string next = SEARCH_SEPARATORS[Random() % std::size(SEARCH_SEPARATORS)] + word;
      // The length is checked before the word is added, so the text stays within MaxLength, which
      // for Title is the field's 60 characters. The first word that doesn't fit ends the text.
      if (text.size() + next.size() > MaxLength) break;
      text += next;
    }
    return text;
  }

  // One or two search words, now and then a prefix of a vocabulary word.
  static std::string RandomSearch(std::mt19937& Random) {
    std::string search;
    const size_t count = 1 + Random() % 2;
    for (size_t i = 0; i < count; ++i) {
      std::string word = SEARCH_VOCABULARY[Random() % std::size(SEARCH_VOCABULARY)];
      // Keeps at least one letter: fox becomes f*, fo* or fox*, so a lone wildcard doesn't arise
      // here.
      if (Random() % 3 == 0) word = word.substr(0, 1 + Random() % word.size()) + "*";
      // Replaces whatever was chosen before, a prefix included, with a prefix of 61 letters, far
      // longer than any word of the vocabulary.
      if (Random() % 12 == 0) word = std::string(61, 'q') + "*";
      search += (i == 0 ? "" : " ") + word;
    }
    return search;
  }

  static void Fill(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, const TSearchRow& Row) {
    Cursor.PutField(TS_ID, Buffer.data(), &Row.Id, false, false);
    Cursor.PutField(TS_QTY, Buffer.data(), &Row.Qty, false, false);
    // A null pointer stores the missing title as NULL, which an empty text would not express.
    Cursor.PutField(TS_TITLE, Buffer.data(), Row.Title ? Row.Title->c_str() : nullptr, false,
                    false);
    TBlobValues blobs(Cursor);
    int32_t size = 0;
    blobs.OpenBlob(TS_BODY, Buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
    // The old body is cut to nothing before the new one is written. Otherwise a shorter text would
    // keep the end of the longer one, and the index would hold words the row in memory doesn't
    // have.
    blobs.TruncateBlob(TS_BODY, Buffer.data(), 0, false);
    blobs.PutBlob(TS_BODY, Buffer.data(), 0, Row.Body.data(), static_cast<int32_t>(Row.Body.size()),
                  false);
  }

  static void Append(TDataCursor& Cursor, TSearchRow& Row) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.InitRecord(buffer.data());
    Fill(Cursor, buffer, Row);
    Cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    // The number is read from the buffer after the append, as it is the append that assigns it.
    Row.Number = TDataCursor::GetRecordNo(buffer.data());
  }

  static void Modify(TDataCursor& Cursor, const TSearchRow& Row) {
    Cursor.SetCurrentRecord(Row.Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    // A failed assertion leaves just this helper and not the test that called it, so the caller
    // has to ask for fatal failures itself.
    ASSERT_EQ(Cursor.GetCurrentRecord(buffer.data(), true), 0);
    Fill(Cursor, buffer, Row);
    Cursor.ModifyRecord(buffer.data(), true, true, false);
  }

  static void Delete(TDataCursor& Cursor, int32_t Number) {
    Cursor.SetCurrentRecord(Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    ASSERT_EQ(Cursor.GetCurrentRecord(buffer.data(), false), 0);
    Cursor.DeleteRecord(buffer.data(), true);
  }

  static int32_t AddFilter(TDataCursor& Cursor, const std::string& Text) {
    int32_t handle = 0;
    Cursor.AddFilter(nullptr, Text.c_str(), nullptr, true, nullptr, false, true, false, false,
                     handle);
    return handle;
  }

  static std::vector<int32_t> SetBits(const TDataBitmap& Bitmap) {
    std::vector<int32_t> bits;
    // The variable n is both the last number found and the place to go on from. The numbers come
    // out rising, so an expected list has to be sorted the same way.
    for (int32_t n = 0; Bitmap.NextBitSet(n);) bits.push_back(n);
    return bits;
  }

  // Whether the search of one value accepts the row's text in Field.
  static bool Accepts(TDataCursor& Cursor, const TSearchRow& Row, uint16_t Field,
                      const std::string& Words) {
    // A missing title is searched as an empty text. The conditional makes a temporary string, and
    // binding it to the reference keeps it alive until the function returns, so the pointer passed
    // on stays valid.
    const std::string& value = Field == TS_TITLE ? Row.Title.value_or("") : Row.Body;
    return Cursor.TextSearch(Field, Field == TS_TITLE ? "Title" : "Body", Words.data(),
                             static_cast<int32_t>(Words.size()),
                             reinterpret_cast<const uint8_t*>(value.data()),
                             static_cast<int32_t>(value.size()));
  }
};

TEST_F(FilterTextSearchTest, TheIndexSelectsWhatTheSearchOfEachRecordAccepts) {
  for (const uint32_t seed : {7u, 1213u, 90125u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Each seed has a table of its own, such as books7, because all of them are made within one
    // test.
    TDataCursor& cursor = OpenBooks("books" + std::to_string(seed));
    std::vector<TSearchRow> rows;
    int32_t nextId = 1;
    const auto randomRow = [&](int32_t Id) {
      TSearchRow row;
      row.Id = Id;
      row.Qty = static_cast<int32_t>(random() % 20);
      if (random() % 6 != 0) row.Title = RandomText(random, 5, 60);
      row.Body = RandomText(random, 14, 1000);
      return row;
    };
    // Ids go on rising after these 60 rows and are not given out twice, as the primary key
    // demands.
    for (; nextId <= 60; ++nextId) {
      rows.push_back(randomRow(nextId));
      Append(cursor, rows.back());
    }
    // A filter kept active through the changes: this cursor's changes test their records
    // one by one, and a refresh asks the index again.
    const std::string kept = "TEXTSEARCH('kitap fo*' IN Body)";
    const int32_t keptHandle = AddFilter(cursor, kept);
    cursor.ActivateFilter(keptHandle);

    for (int32_t round = 0; round < 8; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      for (int32_t change = 0; change < 12; ++change) {
        const int32_t kind = static_cast<int32_t>(random() % 3);
        // Small tables only grow. This also keeps the list from running empty, so the remainders
        // by its size below are never taken by zero.
        if (kind == 0 || rows.size() < 5) {
          rows.push_back(randomRow(nextId++));
          Append(cursor, rows.back());
        } else if (kind == 1) {
          TSearchRow& row = rows[random() % rows.size()];
          const TSearchRow fresh = randomRow(row.Id);
          // The fields are copied one by one so that the row keeps its record number, which a
          // fresh row doesn't have. The title changes only half of the time, so some changes leave
          // one indexed text as it was.
          row.Qty = fresh.Qty;
          if (random() % 2 == 0) row.Title = fresh.Title;
          row.Body = fresh.Body;
          Modify(cursor, row);
        } else {
          const size_t at = random() % rows.size();
          Delete(cursor, rows[at].Number);
          rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Stops as soon as a helper has failed, because table and list may differ from then on and
        // later failures would say nothing.
        if (HasFatalFailure()) return;
      }
      const auto expect = [&](auto&& Passes) {
        std::vector<int32_t> numbers;
        for (const TSearchRow& row : rows) {
          if (Passes(row)) numbers.push_back(row.Number);
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
      };
      const auto keptPasses = [&](const TSearchRow& R) {
        return Accepts(cursor, R, TS_BODY, "kitap fo*");
      };
      // Checked before the refresh, since that would work the bits out anew and hide a mistake
      // made while the changes were applied.
      ASSERT_EQ(SetBits(cursor.FindFilter(keptHandle)->FilterBitmap()), expect(keptPasses))
          << "kept, after changes";
      cursor.RefreshRangeAndFilters();
      ASSERT_EQ(SetBits(cursor.FindFilter(keptHandle)->FilterBitmap()), expect(keptPasses))
          << "kept, refreshed";

      for (int32_t query = 0; query < 6; ++query) {
        const std::string words = RandomSearch(random);
        const uint16_t field = random() % 2 == 0 ? TS_TITLE : TS_BODY;
        const std::string search =
            "TEXTSEARCH('" + words + "' IN " + (field == TS_TITLE ? "Title" : "Body") + ")";
        const int32_t low = static_cast<int32_t>(random() % 10);
        // The upper bound is low plus 0 to 9, so the range is never reversed. It ends at 18 at the
        // most, while Qty goes up to 19.
        const int32_t high = low + static_cast<int32_t>(random() % 10);
        const auto found = [&, words, field](const TSearchRow& R) {
          return Accepts(cursor, R, field, words);
        };
        struct TForm {
          std::string Text;
          std::function<bool(const TSearchRow&)> Passes;
          // Tells whether the filter must be answered without testing records. The search alone
          // and the OR form are held to that; the AND form is checked for its result only.
          bool IndexOnly;
        };
        const std::string range =
            "Qty BETWEEN " + std::to_string(low) + " AND " + std::to_string(high);
        const TForm forms[] = {
            {search, found, true},
            {search + " AND " + range,
             [&](const TSearchRow& R) { return found(R) && R.Qty >= low && R.Qty <= high; }, false},
            {range + " OR " + search,
             [&](const TSearchRow& R) { return found(R) || (R.Qty >= low && R.Qty <= high); },
             true},
        };
        for (const TForm& form : forms) {
          SCOPED_TRACE(form.Text);
          const std::vector<int32_t> expected = expect(form.Passes);
          // The kept filter is switched off so that the record count reflects this form alone, and
          // it is switched on again after the check, ready for the next round of changes.
          cursor.DeactivateFilter(keptHandle);
          int32_t tests = 0;
          {
            const int32_t handle = AddFilter(cursor, form.Text);
            // Declared inside the block and after the filter is added. The drop at the end of the
            // block comes before this object is destroyed, so no field node is left pointing to
            // it.
            TCountedTextSearch counted(cursor, *cursor.FindFilter(handle));
            cursor.ActivateFilter(handle);
            // Read straight after the activation, before the record count or anything else can
            // cause further tests.
            tests = counted.Calls();
            EXPECT_EQ(SetBits(cursor.FindFilter(handle)->FilterBitmap()), expected);
            EXPECT_EQ(cursor.RecordCount(), static_cast<int32_t>(expected.size()));
            cursor.DropFilter(handle);
          }
          // Activating a filter settles the cursor on one record, which is tested again.
          if (form.IndexOnly) {
            EXPECT_LE(tests, 1);
          }
          cursor.ActivateFilter(keptHandle);
        }
      }
    }
    cursor.DropFilter(keptHandle);
  }
}

TEST_F(FilterTextSearchTest, StopWordsAndPrefixesThroughTheIndex) {
  TDataCursor& cursor = OpenBooks();
  // The rows are appended to an empty table, so the record numbers in the cases below are the
  // positions here, counted from 1.
  const char* const bodies[] = {"The Quick-brown fox's tail", "the lazy dog", "Quiet quarters",
                                "fox fog foam"};
  std::vector<TSearchRow> rows;
  for (const char* body : bodies) {
    TSearchRow row;
    row.Id = static_cast<int32_t>(rows.size() + 1);
    row.Body = body;
    rows.push_back(row);
    Append(cursor, rows.back());
  }
  struct TCase {
    const char* Words;
    std::vector<int32_t> Numbers;
  };
  // Several words must all occur in one record: fo* dog finds nothing, as no body has both. Stop
  // words are passed over beside another word, so the dog finds record 2, but alone they find
  // nothing, even as th*. The apostrophe joins its parts, so foxs finds fox's in record 1. A lone
  // * finds every record and an empty search none.
  const TCase cases[] = {
      {"qu*", {1, 3}},     {"qUick", {1}},     {"foxs", {1}},   {"fo*", {1, 4}},
      {"fo* dog", {}},     {"the", {}},        {"th*", {}},     {"the dog", {2}},
      {"*", {1, 2, 3, 4}}, {"tail fox*", {1}}, {"quartz*", {}}, {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Words);
    const int32_t handle = AddFilter(cursor, std::string("TEXTSEARCH('") + c.Words + "' IN Body)");
    cursor.ActivateFilter(handle);
    EXPECT_EQ(SetBits(cursor.FindFilter(handle)->FilterBitmap()), c.Numbers);
    cursor.DropFilter(handle);
  }
  // The search of that one record agrees: a text of stop words finds nothing.
  const std::string the = "the";
  const std::string value = bodies[1];
  // The body does contain the word, so the refusal comes from its being a stop word and not from a
  // missing match.
  EXPECT_FALSE(cursor.TextSearch(TS_BODY, "Body", the.data(), 3,
                                 reinterpret_cast<const uint8_t*>(value.data()),
                                 static_cast<int32_t>(value.size())));
}

}  // namespace
}  // namespace zeltim::test
