/*
 * Reads one closed table into a TTableImages and runs a series of independent checks over it, each
 * turning what it finds into text lines. The checks share two things: the read-only table images
 * and one TFindings, which limits how many lines a kind of finding may fill. Each check works by
 * building its own account of what should be there, from the record images or the file headers,
 * and comparing it with what the lists, chains and trees hold. TableCensus runs the checks for one
 * table, and FolderCensus runs TableCensus for each data file under a folder.
 */
#include "tests/support/table_census.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "engine/cursor/maintenance/full_text_params_stream.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/word_list.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/sort_keys.h"
#include "tests/support/table_images.h"

namespace zeltim::test {

namespace {

// Off until a test program sets it; this code keeps the value and does not act on it itself.
bool CensusAtRemoval = false;

// Findings of one kind are counted; the first few are shown.
constexpr size_t SHOWN_PER_KIND = 5;

// Writes into the caller's vector as findings arrive, but the "more" lines come from the
// destructor, so the object has to be gone before the lines are handed on. Eight findings of one
// kind give five detailed lines and, at the end, one line saying "3 more".
class TFindings {
 public:
  explicit TFindings(std::vector<std::string>& Lines) : FLines(Lines) {}
  ~TFindings() {
    // Kinds that stayed within the limit have no entry in FMore and so get no closing line. The
    // map gives the others in alphabetical order, not in the order they were found.
    for (const auto& [kind, count] : FMore) {
      FLines.push_back(kind + ": " + std::to_string(count) + " more");
    }
  }
  TFindings(const TFindings&) = delete;
  TFindings& operator=(const TFindings&) = delete;

  void Add(const std::string& Kind, const std::string& Detail) {
    // The count is compared before it goes up: the first five findings see 0 to 4 and are shown,
    // the sixth sees 5 and is counted in FMore.
    if (FShown[Kind]++ < SHOWN_PER_KIND) {
      FLines.push_back(Kind + ": " + Detail);
    } else {
      ++FMore[Kind];
    }
  }

 private:
  // A reference, so the vector must outlive this object, whose destructor still writes to it.
  std::vector<std::string>& FLines;
  std::map<std::string, size_t> FShown;
  std::map<std::string, size_t> FMore;
};

// Builds the number from the last byte down, whatever the machine's byte order: the bytes 01 02 00
// 00 give 513. The shifting is done unsigned and turned signed at the end, so negative numbers
// come out as stored.
int32_t GetLE32(const uint8_t* Bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | Bytes[i];
  return static_cast<int32_t>(value);
}

// Any status other than RECORD_FREE counts as live.
bool IsLive(const uint8_t* Record) { return GetRecordStatus(Record) != RECORD_FREE; }

std::string RecordText(int32_t Number) { return "record " + std::to_string(Number); }

std::string IndexText(const TIndexDefinition& Definition, int32_t Slot) {
  if (Slot == PRIMARY_INDEX_POS) return "primary index";
  return "index '" + Definition.IndexName + "' (slot " + std::to_string(Slot) + ")";
}

// ---- Deleted records ----

// The free-record list runs through deleted records only, each once, and holds every one of
// them: a deleted record off the list is a place no new record can ever take.
void CheckFreeRecords(const TTableImages& Table, TFindings& Findings) {
  // Record numbers start at 1, so the marks have one place more than there are records and place 0
  // stays unused.
  const int32_t used = Table.RecordsUsed();
  std::vector<bool> listed(static_cast<size_t>(used) + 1, false);
  int32_t number = Table.Data().NextFreeRecord;
  // Zero ends the list. The range is tested before the number is used as a place in the marks, and
  // a number already marked stops a ring from being followed forever. After an early stop the rest
  // of the list is unmarked, so the loop below can report those deleted records too.
  while (number != 0) {
    if (number < 1 || number > used) {
      Findings.Add("free-record list leaves the data file", RecordText(number));
      break;
    }
    if (listed[number]) {
      Findings.Add("free-record list comes back to a record", RecordText(number));
      break;
    }
    listed[number] = true;
    const uint8_t* record = Table.Record(number);
    if (IsLive(record)) {
      Findings.Add("record in use on the free-record list", RecordText(number));
      break;
    }
    // In a deleted record the record number field holds the number of the next free record, which
    // makes it the link of the list.
    number = GetLE32(record + RECORD_NUMBER_OFFSET);
  }
  for (int32_t r = 1; r <= used; ++r) {
    if (!IsLive(Table.Record(r)) && !listed[r]) {
      Findings.Add("deleted record not on the free-record list", RecordText(r));
    }
  }
}

// ---- BLOB blocks ----

void CheckBlobBlocks(const TTableImages& Table, TFindings& Findings) {
  // Gives each block a holder, first from the free list and then from the chains of the records. A
  // block that already has a holder is a double claim, and one left without a holder at the end is
  // lost.
  const int32_t used = Table.BlocksUsed();
  // Who holds each block: "" nobody yet.
  std::vector<std::string> holder(static_cast<size_t>(used) + 1);
  const std::string FREE = "the free list";

  int32_t number = Table.BlobHeader().NextFreeBlock;
  while (number != 0) {
    if (number < 1 || number > used) {
      Findings.Add("free list leaves the BLOB file", "block " + std::to_string(number));
      break;
    }
    if (!holder[number].empty()) {
      Findings.Add("free list comes back to a block", "block " + std::to_string(number));
      break;
    }
    holder[number] = FREE;
    number = Table.Block(number).NextNumber;
  }

  // Deleted records are walked like live ones, because their chains are still theirs; without them
  // those blocks would be counted as lost.
  for (int32_t r = 1; r <= Table.RecordsUsed(); ++r) {
    const uint8_t* record = Table.Record(r);
    for (const TFieldDefinition& field : Table.Fields()) {
      if (field.DataType != dtBlob) continue;
      // The reference starts after the field's flag byte: the first block's number in the four
      // bytes at offset 1, the signature in the four at offset 5.
      const int32_t first = GetLE32(record + field.Offset + 1);
      const std::string owner = RecordText(r) + " field " + field.FieldName;
      if (first < 0) {
        Findings.Add("stored BLOB reference is an open handle", owner);
        continue;
      }
      if (first == 0) continue;
      // The whole chain as linked, also past the value's length: a value that shrank keeps
      // its blocks for growing again.
      int32_t block = first;
      while (block != 0) {
        if (block < 1 || block > used) {
          Findings.Add("BLOB chain leaves the file", owner + " at block " + std::to_string(block));
          break;
        }
        // Catches a block shared with another chain or with the free list, and also a chain that
        // runs back into itself, since its earlier blocks already carry this owner's name.
        // Stopping here keeps the walk finite.
        if (!holder[block].empty()) {
          Findings.Add("BLOB block held twice",
                       "block " + std::to_string(block) + " by " + owner + " and " + holder[block]);
          break;
        }
        holder[block] = owner;
        block = Table.Block(block).NextNumber;
      }
      if (IsLive(record) && FieldHasValue(record, field)) {
        if (Table.Block(first).Signature != GetLE32(record + field.Offset + 5)) {
          Findings.Add("BLOB signature differs from the record's", owner);
        } else if (!Table.StoredValue(first)) {
          Findings.Add("BLOB chain cannot give its value", owner);
        }
      }
    }
  }

  // All lost blocks go into one finding with the first ten numbers, so a long lost chain does not
  // use up the lines of its kind. With 12 of 40 blocks lost the line reads "12 of 40:", ten
  // numbers and " ...".
  std::vector<int32_t> lost;
  for (int32_t b = 1; b <= used; ++b) {
    if (holder[b].empty()) lost.push_back(b);
  }
  if (!lost.empty()) {
    std::string numbers;
    for (size_t i = 0; i < lost.size() && i < 10; ++i) numbers += " " + std::to_string(lost[i]);
    Findings.Add("BLOB blocks neither in a record's chain nor on the free list",
                 std::to_string(lost.size()) + " of " + std::to_string(used) + ":" + numbers +
                     (lost.size() > 10 ? " ..." : ""));
  }
}

// ---- BLOB signature counter ----

// The data header's last BLOB signature is at or above every signature a record names a chain
// with and every first block of such a chain carries: a counter left behind hands out again a
// signature a live value has, and a reader holding an older record could take one value for
// the other.
void CheckBlobSignatureCounter(const TTableImages& Table, TFindings& Findings) {
  const int32_t last = Table.Data().LastBlobSignature;
  // Equality is fine, as the header keeps the last signature given out and not the next one.
  const auto check = [&](int32_t Signature, const std::string& Holder) {
    if (Signature > last) {
      Findings.Add("BLOB signature above the data header's last one",
                   Holder + " carries " + std::to_string(Signature) + ", the header " +
                       std::to_string(last));
    }
  };
  for (int32_t r = 1; r <= Table.RecordsUsed(); ++r) {
    const uint8_t* record = Table.Record(r);
    for (const TFieldDefinition& field : Table.Fields()) {
      if (field.DataType != dtBlob) continue;
      const int32_t first = GetLE32(record + field.Offset + 1);
      // Open handles, empty references and numbers past the file have no first block to look at;
      // CheckBlobBlocks reports the wrong ones. Neither the record's status nor the field's flag
      // is asked here, so chains kept by deleted records count as well.
      if (first < 1 || first > Table.BlocksUsed()) continue;
      const std::string owner = RecordText(r) + " field " + field.FieldName;
      // The record's copy and the block's copy are checked separately, because the two can differ
      // and either one may be above the counter.
      check(GetLE32(record + field.Offset + 5), owner);
      check(Table.Block(first).Signature, owner + " first block " + std::to_string(first));
    }
  }
}

// ---- Index pages ----

// The leaf entries of Slot's tree in key order; nullopt (and a finding) for a tree that
// cannot be walked.
std::optional<std::vector<TPageEntry>> LeafEntries(const TTableImages& Table, int32_t Slot,
                                                   const std::string& Name, TFindings& Findings) {
  // Walks the tree depth first, taking the children in the order their page lists them, so the
  // leaves are appended from left to right. The entries are collected as they stand; their order
  // is not compared here.
  std::vector<TPageEntry> entries;
  std::set<int32_t> visited;
  // Once false, each walk call still waiting higher up in the recursion returns at once, so one
  // broken page gives one finding and not a string of them.
  bool sound = true;
  std::function<void(int32_t, bool)> walk = [&](int32_t Number, bool Root) {
    if (!sound) return;
    if (!visited.insert(Number).second) {
      Findings.Add("index tree comes back to a page", Name + " page " + std::to_string(Number));
      sound = false;
      return;
    }
    const std::optional<TPageImage> page = Table.Page(Number, Slot);
    // A root has page types of its own, both as an inner page and as a leaf. A root type further
    // down, or an inner type at the top, means a pointer leads to the wrong page.
    const uint8_t expected[2] = {Root ? PAGE_ROOT : PAGE_INTERNAL,
                                 Root ? PAGE_ROOT_LEAF : PAGE_LEAF};
    if (!page || (page->Header.PageType != expected[0] && page->Header.PageType != expected[1])) {
      Findings.Add("index page unreadable or of the wrong type",
                   Name + " page " + std::to_string(Number));
      sound = false;
      return;
    }
    if (page->IsLeaf()) {
      entries.insert(entries.end(), page->Entries.begin(), page->Entries.end());
      return;
    }
    // Above the leaves an entry's pointer is the number of a child page; in a leaf it is a record
    // number.
    for (const TPageEntry& entry : page->Entries) walk(entry.Pointer, false);
  };
  // Root page 0 is an index without pages. It gives an empty list, not nullopt, so the callers go
  // on and report each live record's key as missing.
  const int32_t root = Table.IndexHeader().RootPages[Slot];
  if (root != 0) walk(root, true);
  if (!sound) return std::nullopt;
  return entries;
}

// The key size Definition's fields make; nullopt (and a finding) for a field the table
// does not have.
std::optional<int32_t> DefinedKeySize(const TTableImages& Table, const TIndexDefinition& Definition,
                                      const std::string& Name, TFindings& Findings) {
  // Adds up one flag byte and the key form of each field. A four-byte field in a unique index
  // makes 5; a non-unique index adds the record ID's bytes at the end.
  int32_t size = 0;
  for (uint16_t number : Definition.KeyFields) {
    // KeyFields is a fixed row of places, and the first zero ends the fields in use.
    if (number == 0) break;
    if (number == RECORD_ID_FIELD_NUM) {
      size += 1 + 4;
    } else if (number == RECORD_HASH_FIELD_NUM) {
      size += 1 + 16;
    } else {
      const TFieldDefinition* field = Table.FieldByNumber(number);
      // RecordKey uses the field it looks up without testing for null, so it relies on this
      // refusal having come first.
      if (field == nullptr || field->DataType == dtBlob) {
        Findings.Add("index key names no usable field", Name + " field " + std::to_string(number));
        return std::nullopt;
      }
      // A BCD value has a key form of 8 bytes, whatever its size in the record.
      size += 1 + (field->DataType == dtBCD ? 8 : field->DataSize);
    }
  }
  return size + (Definition.KeyUnique ? 0 : KEY_RECORD_ID_SIZE);
}

// The key the record makes in the index, each field as its flag byte and key form.
std::vector<uint8_t> RecordKey(const TTableImages& Table, const TIndexDefinition& Definition,
                               const uint8_t* Record) {
  // The key starts as all zeros, and a field without a value leaves its flag byte and key bytes
  // that way. The caller must have compared KeySize with DefinedKeySize, since the fields are
  // written at their places with no further test of the length.
  std::vector<uint8_t> key(Definition.KeySize, 0);
  // The record ID and the record hash are not among the table's own fields; these definitions let
  // them pass through the same steps as an ordinary field.
  const TFieldDefinition idField = MakeRecordIDField();
  const TFieldDefinition hashField = MakeRecordHashField();
  size_t at = 0;
  for (uint16_t number : Definition.KeyFields) {
    if (number == 0) break;
    const TFieldDefinition* field = number == RECORD_ID_FIELD_NUM     ? &idField
                                    : number == RECORD_HASH_FIELD_NUM ? &hashField
                                                                      : Table.FieldByNumber(number);
    const size_t bytes = 1 + (field->DataType == dtBCD ? 8 : field->DataSize);
    if (FieldHasValue(Record, *field)) {
      key[at] = FIELD_HAS_VALUE;
      FieldValueToKey(*field, FieldValue(Record, *field), key.data() + at, Table.Data().LocaleID,
                      Definition.KeyCaseInsensitive);
    }
    // Moves on by the field's full width even when it has no value, so the following fields keep
    // their fixed places.
    at += bytes;
  }
  // The record ID fills the last bytes of a non-unique key, in sortable form, which keeps records
  // with equal field values apart.
  if (!Definition.KeyUnique) {
    IntegerToSortKey(GetRecordID(Record), key.data() + key.size() - KEY_RECORD_ID_SIZE);
  }
  return key;
}

// The order matters: the key size is settled before any page is read, because the entries are cut
// out of the pages by that size and RecordKey fills a buffer of it. If either differs, the walk
// would only produce false findings.
void CheckIndexKeys(const TTableImages& Table, int32_t Slot, TFindings& Findings) {
  const TIndexDefinition& definition = Table.IndexDefinition(Slot);
  const std::string name = IndexText(definition, Slot);
  const std::optional<int32_t> size = DefinedKeySize(Table, definition, name, Findings);
  if (!size) return;
  if (definition.KeySize != *size) {
    Findings.Add("key size differs from the definition's",
                 name + " stores " + std::to_string(definition.KeySize) + ", its fields make " +
                     std::to_string(*size));
    return;
  }
  const std::optional<std::vector<TPageEntry>> entries = LeafEntries(Table, Slot, name, Findings);
  if (!entries) return;
  // Counts the keys for each record number; place 0 is unused.
  std::vector<int32_t> keys(static_cast<size_t>(Table.RecordsUsed()) + 1, 0);
  for (const TPageEntry& entry : *entries) {
    const int32_t r = entry.Pointer;
    if (r < 1 || r > Table.RecordsUsed() || !IsLive(Table.Record(r))) {
      Findings.Add("index key of no live record", name + " points to " + RecordText(r));
      continue;
    }
    // Testing for exactly 2 reports a record once, even when the index holds three or more keys
    // for it.
    if (++keys[r] == 2) Findings.Add("record keyed twice", name + " " + RecordText(r));
    // Compares whole keys byte by byte, so a wrong flag byte or record ID shows up as well as a
    // wrong value.
    if (entry.Key != RecordKey(Table, definition, Table.Record(r))) {
      Findings.Add("index key differs from the record's", name + " " + RecordText(r));
    }
  }
  for (int32_t r = 1; r <= Table.RecordsUsed(); ++r) {
    if (IsLive(Table.Record(r)) && keys[r] == 0) {
      Findings.Add("live record missing from an index", name + " " + RecordText(r));
    }
  }
}

// ---- Full-text keys ----

bool ReadTextParams(const TTableImages& Table, TTextIndexParams& Params,
                    TLocaleStringList& StopWords) {
  // The locale is set before any word goes in, so the list is filled and later searched under the
  // table's own locale.
  StopWords.SetLocaleID(Table.Data().LocaleID);
  const int32_t first = Table.IndexHeader().DataRootPages[TEXT_INDEX_POS];
  // Without a parameter page the engine's defaults apply. They go straight into StopWords, while
  // stored stop words arrive in Params and are copied over below.
  if (first == 0) {
    GetDataEngine()->GetDefaultTextIndexParams(StopWords, Params.SpaceChars, Params.IncludeChars);
    return true;
  }
  int32_t next = first;
  std::set<int32_t> passed;
  // Hands the decoder one page's payload per call and follows the right-hand links. It gives
  // nullptr at the end of the chain, at a page already passed and at one that is not a data page.
  // The payload pointer stays good after the decoded page is gone, because it points into the
  // table's file image.
  const auto nextPage = [&]() -> const uint8_t* {
    if (next == 0 || !passed.insert(next).second) return nullptr;
    const std::optional<TPageImage> page = Table.Page(next, TEXT_INDEX_POS);
    if (!page || page->Header.PageType != PAGE_DATA) return nullptr;
    const uint8_t* payload = Table.PagePayload(next);
    next = page->Header.RightNumber;
    return payload;
  };
  if (!DecodeTextIndexParams(Table.PagePayloadSize(), nextPage, Params)) return false;
  for (const std::string& word : Params.StopWords) StopWords.Add(word);
  return true;
}

// The bytes of a full-text field's value in the record; nullopt when it has none.
std::optional<std::string> TextValue(const TTableImages& Table, const TFieldDefinition& Field,
                                     const uint8_t* Record) {
  if (!FieldHasValue(Record, Field)) return std::nullopt;
  const auto* value = reinterpret_cast<const char*>(FieldValue(Record, Field));
  // A string that fills its field has no closing zero, so the search for one is limited to the
  // field's size.
  if (Field.DataType == dtString) return std::string(value, strnlen(value, Field.DataSize));
  if (!Table.HasBlobFile()) return std::nullopt;
  std::optional<std::vector<uint8_t>> stored =
      Table.StoredValue(GetLE32(FieldValue(Record, Field)));
  // An empty BLOB makes no words and is treated like no value; a chain that cannot be read is
  // skipped here too, as CheckBlobBlocks reports it.
  if (!stored || stored->empty()) return std::nullopt;
  if (Field.Compression > 0) {
    void* out = nullptr;
    int32_t outBytes = 0;
    GetDataEngine()->Decompress(stored->data(), static_cast<int32_t>(stored->size()), out,
                                outBytes);
    // The decompressed buffer is released with std::free when this goes out of scope, after the
    // returned string has copied the bytes.
    std::unique_ptr<void, decltype(&std::free)> owned(out, &std::free);
    return std::string(static_cast<const char*>(out), static_cast<size_t>(outBytes));
  }
  return std::string(stored->begin(), stored->end());
}

// The word area has a fixed width, so a word that fills it ends without a zero.
std::string WordOfKey(const std::vector<uint8_t>& Key) {
  const auto* word = reinterpret_cast<const char*>(Key.data() + TEXT_KEY_WORD_AT);
  return std::string(word, strnlen(word, TEXT_KEY_WORD_SIZE));
}

// Makes the keys anew from the records' text and compares them with the keys in the tree in both
// directions. The words have to be cut with the same space and include characters, stop words and
// locale as the index uses, which is why the parameters are read first.
void CheckTextKeys(const TTableImages& Table, TFindings& Findings) {
  const TIndexDefinition& definition = Table.IndexDefinition(TEXT_INDEX_POS);
  const std::string name = "full-text index";
  // Later steps pick the word and the field number out of keys at fixed places, so a key of
  // another size must not get past this point.
  if (definition.KeySize != TEXT_INDEX_KEY_SIZE) {
    Findings.Add("key size differs from the definition's",
                 name + " stores " + std::to_string(definition.KeySize));
    return;
  }
  TTextIndexParams params;
  TLocaleStringList stopWords;
  if (!ReadTextParams(Table, params, stopWords)) {
    Findings.Add("full-text parameters unreadable", name);
    return;
  }

  // Each distinct word of each text field of each live record, once, with the record number.
  std::set<std::pair<std::vector<uint8_t>, int32_t>> expected;
  const int32_t locale = Table.Data().LocaleID;
  for (int32_t r = 1; r <= Table.RecordsUsed(); ++r) {
    const uint8_t* record = Table.Record(r);
    if (!IsLive(record)) continue;
    for (uint16_t number : definition.KeyFields) {
      if (number == 0) break;
      const TFieldDefinition* field = Table.FieldByNumber(number);
      if (field == nullptr) continue;
      const std::optional<std::string> value = TextValue(Table, *field, record);
      if (!value) continue;
      TTextWordList words;
      words.SetLocaleID(locale);
      GetDataEngine()->BuildWordList("", field->FieldName,
                                     reinterpret_cast<const uint8_t*>(value->data()),
                                     static_cast<int32_t>(value->size()), words, params.SpaceChars,
                                     params.IncludeChars, false, false);
      for (int32_t i = 0; i < words.Count(); ++i) {
        int32_t at = 0;
        // Stop words get no key. The position Find returns is not needed.
        if (stopWords.Find(words.Strings(i), at)) continue;
        std::vector<uint8_t> key(TEXT_INDEX_KEY_SIZE);
        BuildTextIndexKey(number, words.Strings(i), GetRecordID(record), locale, key.data());
        // The set keeps equal pairs once, so words that come to the same key bytes in one record
        // are expected a single time.
        expected.emplace(std::move(key), r);
      }
    }
  }

  const std::optional<std::vector<TPageEntry>> entries =
      LeafEntries(Table, TEXT_INDEX_POS, name, Findings);
  if (!entries) return;
  std::map<std::pair<std::vector<uint8_t>, int32_t>, int32_t> found;
  // Counts equal pairs of key and record, so a key held twice can be told from two different keys.
  for (const TPageEntry& entry : *entries) ++found[{entry.Key, entry.Pointer}];
  const auto describe = [](const std::vector<uint8_t>& Key, int32_t Record) {
    // The field number is stored high byte first, unlike the numbers GetLE32 reads: the bytes 01
    // 02 are field 258.
    const int32_t field = Key[TEXT_KEY_FIELD_NUM_AT] << 8 | Key[TEXT_KEY_FIELD_NUM_AT + 1];
    return "'" + WordOfKey(Key) + "' of field " + std::to_string(field) + " of " +
           RecordText(Record);
  };
  for (const auto& [entry, count] : found) {
    // A key that is not expected gives this finding alone, however often it is held; the count is
    // looked at for expected keys.
    if (!expected.contains(entry)) {
      Findings.Add("full-text key the record does not make", describe(entry.first, entry.second));
    } else if (count > 1) {
      Findings.Add("full-text key held more than once",
                   describe(entry.first, entry.second) + " " + std::to_string(count) + " times");
    }
  }
  for (const auto& entry : expected) {
    if (!found.contains(entry)) {
      Findings.Add("full-text key missing", describe(entry.first, entry.second));
    }
  }
}

// ---- The index file's own bounds ----

// The file ends with the last page its header counts: a page past it is one a killed change
// wrote before the header that counts it.
void CheckIndexFileEnd(const TTableImages& Table, TFindings& Findings) {
  // With 3 pages of 1024 bytes the end lies 3072 bytes after INDEX_PAGES_START. The product is
  // made in 64 bits so that a large file does not overflow it.
  const int64_t end = INDEX_PAGES_START + int64_t{Table.PagesUsed()} * Table.Data().IndexPageSize;
  // Just the longer case is tested, since TTableImages refuses a file too short for its pages
  // before any check runs.
  if (Table.IndexFileSize() > end) {
    Findings.Add("index file holds bytes past its end",
                 std::to_string(Table.IndexFileSize() - end) + " bytes after page " +
                     std::to_string(Table.PagesUsed()));
  }
}

// Slots above IndexCount, up to 30, are written as zeros: a definition there is one a drop
// took away from the header but not from the definitions.
void CheckUnusedDefinitionSlots(const TTableImages& Table, TFindings& Findings) {
  // Slot 0 is the primary index and the others in use follow it, so an IndexCount of 2 makes slot
  // 3 the first unused one. The full-text slot is left out, as it is not part of that count.
  for (int32_t slot = Table.IndexHeader().IndexCount + 1; slot < TEXT_INDEX_POS; ++slot) {
    // Looks at the stored bytes and not at the decoded definition, so a leftover in any byte of
    // the slot counts.
    const std::span<const uint8_t> image = Table.IndexDefinitionImage(slot);
    if (std::any_of(image.begin(), image.end(), [](uint8_t B) { return B != 0; })) {
      Findings.Add("definition left in an unused slot", "slot " + std::to_string(slot));
    }
  }
}

}  // namespace

std::vector<std::string> TableCensus(const std::string& DataPath) {
  std::vector<std::string> lines;
  // The constructor may add lines of its own about damaged files. When the table is not readable
  // those lines are the whole result, and none means the table was passed over.
  const TTableImages table(DataPath, lines);
  if (!table.Readable()) return lines;
  {
    // The inner block ends the life of findings before the return, so that its closing "more"
    // lines are in the vector that is handed back.
    TFindings findings(lines);
    CheckFreeRecords(table, findings);
    if (table.HasBlobFile()) {
      CheckBlobBlocks(table, findings);
      CheckBlobSignatureCounter(table, findings);
    }
    if (table.HasIndexFile()) {
      // The limit keeps a count that is too high from running into the full-text slot, whose keys
      // have another form and their own check. The loop starts at slot 0, so the primary index is
      // checked even when the count is 0.
      const int32_t count = std::min<int32_t>(table.IndexHeader().IndexCount, TEXT_INDEX_POS - 1);
      for (int32_t slot = 0; slot <= count; ++slot) CheckIndexKeys(table, slot, findings);
      CheckTextKeys(table, findings);
      CheckIndexFileEnd(table, findings);
      CheckUnusedDefinitionSlots(table, findings);
    }
  }
  return lines;
}

std::vector<std::string> FolderCensus(const std::string& Folder) {
  std::vector<std::string> lines;
  std::error_code error;
  const std::string extension = GetDataEngine()->DataExtension();
  // The error code stops the walk in place of an exception: a folder that cannot be opened gives
  // an empty list, and an error on the way keeps the lines gathered so far.
  for (auto it = std::filesystem::recursive_directory_iterator(Folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    // The extension is compared exactly, including its dot and the case of its letters.
    if (!it->is_regular_file() || path.extension().string() != extension) continue;
    for (const std::string& line : TableCensus(path.string())) {
      lines.push_back(path.filename().string() + ": " + line);
    }
  }
  return lines;
}

bool TableCensusAtRemoval() { return CensusAtRemoval; }
void SetTableCensusAtRemoval(bool Value) { CensusAtRemoval = Value; }

}  // namespace zeltim::test
