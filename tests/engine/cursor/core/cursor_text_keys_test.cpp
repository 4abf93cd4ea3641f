// The full-text word keys of records kept by the cursor's key routines: the keys a record's
// string and memo fields give, replaced when the texts change, removed with the record,
// rebuilt and checked; and the search of one record's value that expressions use.
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/expr/tree/exp_data_source.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/tables/data_table.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim::test {
namespace {

constexpr uint16_t TITLE = 2;
constexpr uint16_t BODY = 3;
using zplat::test::TURKISH;

// (field number, word, record ID, record number) of one key in the full-text slot.
using TWordEntry = std::tuple<uint16_t, std::string, int32_t, int32_t>;
using TWordEntries = std::set<TWordEntry>;

// A key path on the full-text slot for reading and changing its tree directly.
struct TTextKeysPath : TCursorKeyPath {
  explicit TTextKeysPath(TDataCursor& Cursor) {
    FIndexPos = TEXT_INDEX_POS;
    FKeySize = TEXT_INDEX_KEY_SIZE;
    FKeyCompressionType = KEY_COMPRESSION_BOTH;
    FNoKeyStatistics = true;
    FLocaleID = Cursor.DataTable()->LocaleID();
  }
};

class TextKeysTest : public MaintenanceTest {
 protected:
  // The key routines are tried on keys of made-up records that are never stored, and the
  // memos are written into chains no stored record holds: the table is thrown away, so that no
  // test leaves it behind as if it were one.
  void TearDown() override {
    if (FBooksMade) {
      for (auto& cursor : FCursors) {
        if (cursor->IsOpen()) cursor->CloseCursor(true);
      }
      TableCursor().DeleteTable();
    }
    MaintenanceTest::TearDown();
  }

  // Books: Id (Integer, the primary key), Title (String 80) and Body (Memo), both of them in
  // the full-text index.
  TDataCursor& OpenBooks(int32_t LocaleID = 0) {
    TDefinitionSet set;
    set.LocaleID = LocaleID;
    set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = set.Add("Id", dtInteger);
    set.Indexes[TEXT_INDEX_POS].KeyFields[0] = set.Add("Title", dtString, 0, 80);
    set.Indexes[TEXT_INDEX_POS].KeyFields[1] = set.Add("Body", dtBlob, stMemo);
    TDataCursor& creator = TableCursor();
    Create(creator, set);
    FBooksMade = true;
    TDataCursor& cursor = TableCursor();
    cursor.OpenCursor(false);
    return cursor;
  }

  static std::vector<uint8_t> NewRecord(TDataCursor& Cursor, int32_t Number, int32_t ID,
                                        const std::string& Title) {
    std::vector<uint8_t> record(Cursor.RecordSize());
    Cursor.InitRecord(record.data());
    TDataCursor::PutRecordNo(Number, record.data());
    TDataCursor::PutRecordID(ID, record.data());
    Cursor.PutField(TITLE, record.data(), Title.empty() ? nullptr : Title.c_str(), false, false);
    return record;
  }

  // Opens the record's Body for writing (keeping the stored value as it was opened) and
  // gives it Text: the changed value the record routines take the memo's words from.
  static void SetBody(TDataCursor& Cursor, std::vector<uint8_t>& Record, const std::string& Text) {
    TBlobValues blobs(Cursor);
    int32_t size = 0;
    blobs.OpenBlob(BODY, Record.data(), BLOB_OPEN_READ_WRITE, true, false, size);
    blobs.TruncateBlob(BODY, Record.data(), 0, true);
    blobs.PutBlob(BODY, Record.data(), 0, Text.data(), static_cast<int32_t>(Text.size()), true);
  }

  // Writes the changed values into the BLOB file, the record keeping their references.
  static void StoreBodies(TDataCursor& Cursor, std::vector<uint8_t>& Record) {
    TBlobValues blobs(Cursor);
    blobs.UpdateBlobSignatures(Record.data(), true);
    blobs.WriteDirtyBlobs(Record.data(), true);
    blobs.UpdateBlobBlocks(Record.data(), false, true);
    blobs.FreeAllBlobs(true);
  }

  // The record removed as a delete does: its values emptied first, their old contents saved.
  static void DeleteKeys(TDataCursor& Cursor, const std::vector<uint8_t>& Record) {
    std::vector<uint8_t> copy = Record;
    TBlobValues blobs(Cursor);
    blobs.DeleteAllBlobs(copy.data());
    Cursor.DeleteTextIndexKeys(copy.data());
    blobs.FreeAllBlobs(true);
  }

  // Every key of the full-text slot, read along the leaves of its tree.
  static TWordEntries StoredKeys(TDataCursor& Cursor) {
    TWordEntries entries;
    TTextKeysPath path(Cursor);
    TIndexTree tree(path, *Cursor.DataTable(), &Cursor);
    int32_t number = tree.GetRootPageNumber();
    if (number == 0) return entries;
    TPageRef page(tree);
    for (int level = 0; level < MAX_INDEX_LEVELS; ++level) {
      EXPECT_TRUE(tree.GetPage(number, page));
      if (page->IsLeaf()) break;
      number = page->GetRecordNumber(1);
    }
    while (true) {
      for (int32_t k = 1; k <= page->NumberOfKeys(); ++k) {
        const uint8_t* key = page->GetKey(k);
        EXPECT_EQ(key[0], 1);
        const uint16_t field = static_cast<uint16_t>(key[1] << 8 | key[2]);
        const std::string word(reinterpret_cast<const char*>(key + 3),
                               strnlen(reinterpret_cast<const char*>(key + 3), 61));
        uint32_t id = 0;
        for (int i = 0; i < 4; ++i) id = id << 8 | key[64 + i];
        entries.emplace(field, word, static_cast<int32_t>(id ^ 0x80000000u),
                        page->GetRecordNumber(k));
      }
      number = page->RightNumber();
      if (number == 0) break;
      EXPECT_TRUE(tree.GetPage(number, page));
    }
    return entries;
  }

  static void RemoveKey(TDataCursor& Cursor, uint16_t Field, const std::string& Word, int32_t ID) {
    TTextKeysPath path(Cursor);
    TIndexTree tree(path, *Cursor.DataTable(), &Cursor);
    uint8_t key[TEXT_INDEX_KEY_SIZE];
    BuildTextIndexKey(Field, Word, ID, path.FLocaleID, key);
    tree.DeleteIndexKey(key);
  }

  bool FBooksMade = false;
};

TEST_F(TextKeysTest, RecordKeysFollowAppendChangeAndDelete) {
  TDataCursor& cursor = OpenBooks();
  std::vector<uint8_t> first = NewRecord(cursor, 1, 5, "The Quick-brown fox's tail");
  SetBody(cursor, first, "red green " + std::string(70, 'w'));
  cursor.AddTextIndexKeys(first.data());
  StoreBodies(cursor, first);
  std::vector<uint8_t> second = NewRecord(cursor, 2, 6, "");
  cursor.AddTextIndexKeys(second.data());  // a NULL title and no body give no key
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "QUICK", 5, 1},
                                              {TITLE, "BROWN", 5, 1},
                                              {TITLE, "FOXS", 5, 1},
                                              {TITLE, "TAIL", 5, 1},
                                              {BODY, "RED", 5, 1},
                                              {BODY, "GREEN", 5, 1},
                                              {BODY, std::string(61, 'W'), 5, 1}}));
  EXPECT_TRUE(cursor.VerifyTextIndexKeys(first.data()));

  // Red green becomes green blue: RED goes, BLUE comes and GREEN is not touched, which shows
  // once its key is gone beforehand: it is neither missed nor put back.
  RemoveKey(cursor, BODY, "GREEN", 5);
  std::vector<uint8_t> changed = first;
  SetBody(cursor, changed, "green blue " + std::string(70, 'w'));
  EXPECT_TRUE(cursor.UpdateTextIndexKeys(changed.data(), first.data()));
  StoreBodies(cursor, changed);
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "QUICK", 5, 1},
                                              {TITLE, "BROWN", 5, 1},
                                              {TITLE, "FOXS", 5, 1},
                                              {TITLE, "TAIL", 5, 1},
                                              {BODY, "BLUE", 5, 1},
                                              {BODY, std::string(61, 'W'), 5, 1}}));
  EXPECT_FALSE(cursor.VerifyTextIndexKeys(changed.data()));  // GREEN is missing

  // A change whose old words lack their keys goes through; an unchanged text changes none.
  RemoveKey(cursor, TITLE, "TAIL", 5);
  std::vector<uint8_t> retitled = changed;
  cursor.PutField(TITLE, retitled.data(), "quick head", false, false);
  EXPECT_TRUE(cursor.UpdateTextIndexKeys(retitled.data(), changed.data()));
  EXPECT_FALSE(cursor.UpdateTextIndexKeys(retitled.data(), retitled.data()));

  // Rebuilt from the stored record, the keys are complete again.
  DeleteKeys(cursor, retitled);
  EXPECT_EQ(StoredKeys(cursor), TWordEntries{});
  cursor.BuildTextIndexKeys(retitled.data());
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "QUICK", 5, 1},
                                              {TITLE, "HEAD", 5, 1},
                                              {BODY, "GREEN", 5, 1},
                                              {BODY, "BLUE", 5, 1},
                                              {BODY, std::string(61, 'W'), 5, 1}}));
  EXPECT_TRUE(cursor.VerifyTextIndexKeys(retitled.data()));
  RemoveKey(cursor, BODY, "BLUE", 5);
  EXPECT_FALSE(cursor.VerifyTextIndexKeys(retitled.data()));
}

TEST_F(TextKeysTest, KeysOfOneValueAreDistinctAndLeaveStopWordsOut) {
  TDataCursor& cursor = OpenBooks();
  const std::string text = "Fox fox FOX the a Dog fox-dog";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t size = static_cast<int32_t>(text.size());
  cursor.InsertTextWordKeys(TITLE, bytes, size, 9, 4);
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "FOX", 9, 4}, {TITLE, "DOG", 9, 4}}));
  EXPECT_TRUE(cursor.CheckTextWordKeys(TITLE, bytes, size, 9, 4));
  EXPECT_FALSE(cursor.CheckTextWordKeys(TITLE, bytes, size, 9, 5));  // another record number

  // A new record ID replaces every key, also of the words both values share.
  const std::string next = "dog cat";
  EXPECT_TRUE(cursor.ReplaceTextWordKeys(TITLE, bytes, size, 9,
                                         reinterpret_cast<const uint8_t*>(next.data()),
                                         static_cast<int32_t>(next.size()), 10, 4));
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "DOG", 10, 4}, {TITLE, "CAT", 10, 4}}));
  cursor.RemoveTextWordKeys(TITLE, bytes, size, 10);  // only DOG of these is there
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "CAT", 10, 4}}));
}

// The host's filters, installed for one test and removed on every way out.
class TTextFilterHost {
 public:
  TTextFilterHost() {
    GetDataEngine()->SetTextIndexFilterCallback(this, &TTextFilterHost::Text);
    GetDataEngine()->SetTextIndexTokenFilterCallback(this, &TTextFilterHost::Token);
  }
  ~TTextFilterHost() {
    GetDataEngine()->SetTextIndexFilterCallback(nullptr, nullptr);
    GetDataEngine()->SetTextIndexTokenFilterCallback(nullptr, nullptr);
  }
  TTextFilterHost(const TTextFilterHost&) = delete;
  TTextFilterHost& operator=(const TTextFilterHost&) = delete;

  bool FRaise = false;
  std::vector<std::string> FFields;

 private:
  static void Text(void* Client, const std::string&, const std::string& Field, std::string&) {
    auto* host = static_cast<TTextFilterHost*>(Client);
    host->FFields.push_back(Field);
    if (host->FRaise) throw std::runtime_error("text filter");
  }
  static void Token(void* Client, const std::string&, const std::string&, const std::string& Word,
                    bool& Include) {
    if (static_cast<TTextFilterHost*>(Client)->FRaise) throw std::runtime_error("word filter");
    Include = Word != "brown";
  }
};

TEST_F(TextKeysTest, HostFiltersShapeTheKeysAndTheirFailuresAreIgnored) {
  TDataCursor& cursor = OpenBooks();
  TTextFilterHost host;
  std::vector<uint8_t> record = NewRecord(cursor, 1, 1, "quick brown");
  cursor.AddTextIndexKeys(record.data());
  EXPECT_EQ(StoredKeys(cursor), (TWordEntries{{TITLE, "QUICK", 1, 1}}));
  EXPECT_EQ(host.FFields, std::vector<std::string>{"Title"});

  host.FRaise = true;
  std::vector<uint8_t> other = NewRecord(cursor, 2, 2, "red brown");
  cursor.AddTextIndexKeys(other.data());
  EXPECT_EQ(StoredKeys(cursor),
            (TWordEntries{{TITLE, "QUICK", 1, 1}, {TITLE, "RED", 2, 2}, {TITLE, "BROWN", 2, 2}}));
}

TEST_F(TextKeysTest, SearchAndOccurrencesOfOneValue) {
  TDataCursor& cursor = OpenBooks();
  struct TCase {
    const char* Words;
    const char* Value;
    bool Found;
    int32_t Occurs;
  };
  const TCase cases[] = {
      {"qu*", "The Quick fox", true, 1},
      {"fox", "fox Fox FOX", true, 3},
      {"fo*", "fox fog foam", true, 3},
      {"fo* fox", "fox fog foam", true, 4},
      {"fox dog", "dog, fox; dog", true, 3},
      {"fox cat", "dog fox", false, 1},
      {"cat*", "dog fox", false, 0},
      // Stop words are not in the index: a text of them alone finds nothing, and a prefix
      // finds no stop word either.
      {"the", "the fox", false, 0},
      {"th*", "the fox", false, 1},
      {"the fox", "the fox", true, 1},
      {"", "fox", false, 0},
      {"fox", "", false, 0},
  };
  TExpDataSource& source = cursor;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Words) + " in " + c.Value);
    const auto* value = reinterpret_cast<const uint8_t*>(c.Value);
    const auto size = static_cast<int32_t>(std::strlen(c.Value));
    const auto words = static_cast<int32_t>(std::strlen(c.Words));
    EXPECT_EQ(cursor.TextSearch(TITLE, "Title", c.Words, words, value, size), c.Found);
    EXPECT_EQ(cursor.TextOccurs(TITLE, "Title", c.Words, words, value, size), c.Occurs);
    // The expression evaluator asks the cursor as the data source of a field node.
    EXPECT_EQ(source.DataSourceTextSearch(TITLE, "Title", c.Words, c.Value), c.Found);
    EXPECT_EQ(source.DataSourceTextOccurs(TITLE, "Title", c.Words, c.Value), c.Occurs);
  }
}

// Random texts of known words (mixed case, Turkish letters, characters that are dropped,
// stop words, words over 61 characters) through random appends, changes and deletes, on a
// Turkish table: the keys always equal the model's set of upper-cased non-stop words.
TEST_F(TextKeysTest, KeysMatchAModelThroughRandomChanges) {
  TDataCursor& cursor = OpenBooks(TURKISH);
  const std::vector<std::string> vocabulary = {
      "kitap", "Kitap", "KİTAP", "ılık", "IŞIK", "işık", "çay", "Çay", "göz", "Gül", "şeker",
      "the",   "The",   "A",     "of",   "it",   "IS",   "fox", "Fox", "x7",  "a_b", "naïve"};
  const std::string separators[] = {" ", "  ", "-", ", ", ".", "\t", "/"};
  const std::set<std::string> stopWords = {
      "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
      "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  // Turkish upper case of the engine's code page, as the keys hold it.
  const auto upper = [](const std::string& Word) {
    std::string result;
    for (unsigned char c : Word) {
      if (c == 'i') {
        c = 0xDD;  // i to İ
      } else if (c == 0xFD) {
        c = 'I';  // ı to I
      } else if (c >= 'a' && c <= 'z') {
        c = static_cast<unsigned char>(c - 'a' + 'A');
      } else if (c >= 0xE0 && c != 0xF7 && c != 0xFF) {
        c = static_cast<unsigned char>(c - 0x20);  // ç ö ü ğ ş ï and the other letters
      }
      result += static_cast<char>(c);
    }
    return result;
  };
  // The vocabulary in the engine's code page (Windows-1254).
  const auto toCodePage = [](const std::string& Utf8) {
    std::string result;
    for (size_t i = 0; i < Utf8.size(); ++i) {
      const unsigned char c = Utf8[i];
      if (c < 0x80) {
        result += static_cast<char>(c);
        continue;
      }
      const unsigned code = (c & 0x1F) << 6 | (Utf8[++i] & 0x3F);
      switch (code) {
        case 0x130:
          result += '\xDD';
          break;
        case 0x131:
          result += '\xFD';
          break;
        case 0x15E:
          result += '\xDE';
          break;
        case 0x15F:
          result += '\xFE';
          break;
        case 0x11E:
          result += '\xD0';
          break;
        case 0x11F:
          result += '\xF0';
          break;
        default:
          result += static_cast<char>(code);
          break;  // Latin-1 letters
      }
    }
    return result;
  };
  std::mt19937 random(1055);
  struct TText {
    std::string Text;
    std::set<std::string> Words;  // upper-cased, stop words left out
  };
  const auto randomText = [&](size_t MaxWords) {
    TText text;
    const size_t count = random() % (MaxWords + 1);
    for (size_t i = 0; i < count; ++i) {
      std::string word = toCodePage(vocabulary[random() % vocabulary.size()]);
      if (random() % 8 == 0) word += std::string(60 + random() % 10, 'q');
      std::string written = word;
      if (random() % 6 == 0) written.insert(random() % (written.size() + 1), "'");
      if (random() % 9 == 0) written.insert(random() % (written.size() + 1), "!");
      text.Text += separators[random() % std::size(separators)] + written;
      const std::string key = upper(word.substr(0, 61));
      if (stopWords.count(key) == 0) text.Words.insert(key);
    }
    return text;
  };
  struct TModelRecord {
    std::vector<uint8_t> Record;
    TText Title, Body;
    int32_t ID = 0;
  };
  std::vector<TModelRecord> records;
  int32_t nextID = 100;
  const auto expected = [&] {
    TWordEntries entries;
    for (size_t n = 0; n < records.size(); ++n) {
      if (records[n].ID == 0) continue;
      const int32_t number = static_cast<int32_t>(n + 1);
      for (const std::string& w : records[n].Title.Words)
        entries.emplace(TITLE, w, records[n].ID, number);
      for (const std::string& w : records[n].Body.Words)
        entries.emplace(BODY, w, records[n].ID, number);
    }
    return entries;
  };

  for (int step = 0; step < 80; ++step) {
    const size_t pick = records.empty() ? 0 : random() % records.size();
    const int action = records.size() < 3 ? 0 : static_cast<int>(random() % 3);
    if (action == 0 || records[pick].ID == 0) {
      TModelRecord added;
      added.ID = ++nextID;
      added.Title = randomText(5);
      while (added.Title.Text.size() > 79) added.Title = randomText(5);
      added.Body = randomText(12);
      const int32_t number = static_cast<int32_t>(records.size() + 1);
      added.Record = NewRecord(cursor, number, added.ID, added.Title.Text);
      SetBody(cursor, added.Record, added.Body.Text);
      cursor.AddTextIndexKeys(added.Record.data());
      StoreBodies(cursor, added.Record);
      records.push_back(std::move(added));
    } else if (action == 1) {
      TModelRecord& record = records[pick];
      std::vector<uint8_t> changed = record.Record;
      TText title = record.Title;
      if (random() % 2 == 0) {
        title = randomText(5);
        while (title.Text.size() > 79) title = randomText(5);
        cursor.PutField(TITLE, changed.data(), title.Text.empty() ? nullptr : title.Text.c_str(),
                        false, false);
      }
      TText body = randomText(12);
      SetBody(cursor, changed, body.Text);
      cursor.UpdateTextIndexKeys(changed.data(), record.Record.data());
      StoreBodies(cursor, changed);
      record.Record = changed;
      record.Title = title;
      record.Body = body;
    } else {
      DeleteKeys(cursor, records[pick].Record);
      records[pick].ID = 0;
    }
    ASSERT_EQ(StoredKeys(cursor), expected()) << "step " << step;
    for (const TModelRecord& record : records) {
      if (record.ID == 0) continue;
      ASSERT_TRUE(cursor.VerifyTextIndexKeys(record.Record.data()));
    }
  }
}

}  // namespace
}  // namespace zeltim::test
