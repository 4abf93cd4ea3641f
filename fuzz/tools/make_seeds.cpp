// Writes the starting corpus of every fuzz target from files the engine itself makes, so the
// fuzzers begin on sound input and mutate from there. Usage: fuzz_make_seeds <corpus folder>;
// each target's seeds go to <corpus folder>/<target>/.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/full_text_params_stream.h"
#include "engine/cursor/maintenance/table_stream_format.h"
#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_file.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/index/index_page.h"
#include "engine/storage/locks/directory_locks.h"
#include "engine/storage/records/data_file.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/sort_keys.h"
#include "fuzz/support/fuzz_data_table.h"
#include "fuzz/support/fuzz_index_table.h"
#include "fuzz/support/fuzz_stream_table.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/table_definitions.h"

namespace {

using namespace zeltim;
using zeltim::test::LaidOut;
using zeltim::test::OneFieldIndex;
using zeltim::test::SampleField;
namespace fs = std::filesystem;

// The bytes depend on nothing but their position, so each run makes the same seeds. Byte 705 is 7
// ^ 5 = 2: 705 / 100 is 7 and 705 % 7 is 5. Within a hundred bytes the values repeat every seven,
// which leaves the compressor something to find, and the cast keeps the low byte once the quotient
// passes 255.
std::vector<uint8_t> Pattern(size_t Size) {
  std::vector<uint8_t> data(Size);
  for (size_t i = 0; i < Size; ++i) data[i] = static_cast<uint8_t>((i / 100) ^ (i % 7));
  return data;
}

// Replaces an earlier seed of the same name. The folder must exist already, which is why each seed
// maker creates its own first.
void Save(const fs::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as an
// empty vector, not as an error.
std::vector<uint8_t> Load(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The copy stream the engine writes of Content at Level, behind the size a container records.
std::vector<uint8_t> CopyStreamSeed(const std::vector<uint8_t>& Content, uint8_t Level,
                                    int64_t TotalBytes) {
  // The content goes into an in-memory file, the engine copies that to a second one at Level, and
  // the second is read back behind the size. Both files are deleted along the way, so the next
  // call can create the same names again.
  TEngineFile source;
  source.SetInMemory(true);
  source.SetFileName("Memory/seeds/source.dat");
  source.CreateFile();
  if (!Content.empty()) source.Write(Content.data(), static_cast<int32_t>(Content.size()));
  source.CopyToFile("Memory/seeds/stream.cps", Level, nullptr, nullptr, 0);
  source.CloseFile();
  GetDataEngine()->DeleteFile("Memory/seeds/source.dat", true);

  TEngineFile stream;
  stream.SetInMemory(true);
  stream.SetFileName("Memory/seeds/stream.cps");
  stream.OpenFile();
  // The size is stored low byte first: 70,000 is 0x11170 and gives 70 11 01 and five zero bytes.
  // Shifting it as unsigned keeps the result defined for negative sizes too.
  std::vector<uint8_t> seed(8);
  for (int i = 0; i < 8; ++i)
    seed[i] = static_cast<uint8_t>(static_cast<uint64_t>(TotalBytes) >> (8 * i));
  // Kept from before the resize, since it marks where the stream's bytes begin behind the 8 size
  // bytes.
  const size_t head = seed.size();
  seed.resize(head + static_cast<size_t>(stream.GetSize()));
  stream.Seek(0, 0);
  if (seed.size() > head)
    stream.Read(seed.data() + head, static_cast<int32_t>(seed.size() - head), false);
  stream.CloseFile();
  GetDataEngine()->DeleteFile("Memory/seeds/stream.cps", true);
  return seed;
}

void MakeCopyStreamSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::vector<uint8_t> text(
      reinterpret_cast<const uint8_t*>("Giden evrak defteri, sayfa 1. Gelen evrak defteri."),
      reinterpret_cast<const uint8_t*>("Giden evrak defteri, sayfa 1. Gelen evrak defteri.") + 50);
  Save(Folder / "raw_text", CopyStreamSeed(text, 0, 50));
  // The size recorded here is 20 while the stream is made from all 50 bytes, so the target also
  // starts from a seed whose size and content disagree.
  Save(Folder / "raw_text_part", CopyStreamSeed(text, 0, 20));
  Save(Folder / "raw_empty", CopyStreamSeed({}, 0, 0));
  Save(Folder / "compressed_empty", CopyStreamSeed({}, 1, 0));
  Save(Folder / "compressed_text", CopyStreamSeed(text, 6, 50));
  // 65,536 bytes are meant to fill one chunk exactly; the 70,000 of the next seed leave 4,464 for
  // a second.
  Save(Folder / "compressed_one_full_chunk", CopyStreamSeed(Pattern(65536), 9, 65536));
  Save(Folder / "compressed_two_chunks", CopyStreamSeed(Pattern(70000), 1, 70000));
}

// The lock file a directory writes when it finds these tables, then adds Added to.
std::vector<uint8_t> LockFileSeed(const std::vector<std::string>& Found,
                                  const std::vector<std::string>& Added) {
  // The folder is emptied first, because the directory would otherwise also find the tables of the
  // seed made before. Each name in Found becomes an empty .dat file, which is there before the
  // lock file is opened; the names in Added come in through AddDataTable afterwards.
  const fs::path folder = fs::path(zeltim::fuzz::ScratchFolder()) / "seed";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const std::string& name : Found) std::ofstream(folder / (name + ".dat"));
  {
    // The block ends the lock object's life before the file is loaded below, so nothing still
    // holds it while it is read.
    TDataDirectoryLocks locks(nullptr, folder.string() + "/", false);
    locks.Open();
    for (const std::string& name : Added) locks.AddDataTable(name);
  }
  return Load((folder / "zeltim.lck").string());
}

void MakeLockFileSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  Save(Folder / "no_tables", LockFileSeed({}, {}));
  Save(Folder / "found_tables", LockFileSeed({"giden", "gelen"}, {}));
  Save(Folder / "found_and_added", LockFileSeed({"giden"}, {"gelen", "Kisiler", "x"}));
  std::vector<std::string> many;
  // Together with the name of 255 characters this makes 41 tables, so one list holds short names
  // and a very long one.
  for (int i = 0; i < 40; ++i) many.push_back("table" + std::to_string(i));
  many.push_back(std::string(255, 'n'));
  Save(Folder / "many_tables", LockFileSeed({}, many));
}

// A data file the engine writes with one field of each given type and Records records.
std::vector<uint8_t> DataFileSeed(const std::vector<std::pair<uint8_t, uint16_t>>& Types,
                                  int32_t Records, bool Encrypted) {
  const std::string path = zeltim::fuzz::ScratchFolder() + "seed.dat";
  std::vector<TFieldDefinition> fields;
  for (const auto& [type, length] : Types) {
    fields.push_back(SampleField("Field" + std::to_string(fields.size() + 1), type, 0, length));
  }
  fields = LaidOut(std::move(fields));
  // Declared before the file, which keeps a pointer to it, so that it is destroyed after the file.
  // The key has to be set before the file is created and written, or an encrypted seed would have
  // no cipher to write with.
  zeltim::fuzz::TFuzzDataTable table;
  if (Encrypted) table.UseFuzzKey();
  TDataFile file(&table);
  file.SetFileName(path);
  file.CreateFile();
  file.SetFieldDefinitions(fields);
  file.UpdateHeader(0, 1, 0, Encrypted, DigestOfText("fuzz"), "seed", 1024, 512, 0);
  file.InitializeBuffers();
  // Each record takes the next free number, gets its values and goes back through PutBuffer after
  // the count is raised. Odd records have all their fields marked as filled and even ones as NULL,
  // yet the first value byte is set in both: record 2 carries 'c' in fields that say they are
  // empty.
  for (int32_t n = 1; n <= Records; ++n) {
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, file.GetNextFreeRecordNumber(), false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    record->SetOriginalNumber(n);
    record->SetID(file.GetNextRecordID());
    for (const TFieldDefinition& field : fields) {
      SetFieldHasValue(record->Buffer(), field, n % 2 == 1);
      FieldValue(record->Buffer(), field)[0] = static_cast<uint8_t>('a' + n);
    }
    file.IncRecordCount();
    file.PutBuffer(record);
  }
  // The records are flushed first, and the field definitions and header follow, by which time the
  // record count is final. The file is closed before Load reads it, so the seed holds everything
  // written.
  file.FlushBuffers();
  file.WriteFieldDefinitions();
  file.WriteHeader(true);
  file.CloseFile();
  std::vector<uint8_t> seed = Load(path);
  fs::remove(path);
  return seed;
}

void MakeDataFileSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::vector<std::pair<uint8_t, uint16_t>> mixed = {
      {dtInteger, 0}, {dtString, 20}, {dtBlob, 0}, {dtBCD, 0}, {dtBytes, 16}, {dtTimestamp, 0}};
  Save(Folder / "mixed", DataFileSeed(mixed, 3, false));
  Save(Folder / "mixed_encrypted", DataFileSeed(mixed, 2, true));
  Save(Folder / "no_records", DataFileSeed({{dtBoolean, 0}, {dtDate, 0}}, 0, false));
  // One record with no fields at all: the layout is empty and the loop over the fields sets
  // nothing.
  Save(Folder / "no_fields", DataFileSeed({}, 1, false));
}

// An index definition over the fields with these numbers, sized from the table's fields.
TIndexDefinition SeedIndex(const TIndexTableLayout& Table, const std::string& Name,
                           std::vector<uint16_t> Fields, bool Unique, uint8_t Compression) {
  // The field numbers must exist in Table, because each one's definition is looked up and used at
  // once. Their order is the order of the key's parts, so {4, 1} and {1, 4} are different indexes.
  TIndexDefinition definition;
  definition.IndexName = Name;
  definition.KeyUnique = Unique;
  definition.KeyCompressionType = Compression;
  definition.KeyFieldCount = static_cast<uint8_t>(Fields.size());
  // A key that need not be unique ends in the record ID, which tells equal values apart, so room
  // for it is added first. Each field then takes its key size and one byte more. RepairTableFiles
  // works out its name index by the same sum: 1 + DataSize + KEY_RECORD_ID_SIZE.
  int32_t size = Unique ? 0 : KEY_RECORD_ID_SIZE;
  for (size_t i = 0; i < Fields.size(); ++i) {
    definition.KeyFields[i] = Fields[i];
    size += FieldKeySize(*FindFieldByNumber(Table, Fields[i])) + 1;
  }
  definition.KeySize = static_cast<uint16_t>(size);
  return definition;
}

// Fills a new root leaf of Slot with the keys of Keys records and makes it the slot's root.
void SeedRootLeaf(TIndexFile& File, uint8_t Slot, int32_t Keys) {
  // Works in three steps: a key path is built from the slot's definition, a new page is filled
  // with one key for each made-up record, and the page is recorded as the slot's root. The slot
  // must have its definition already, and the file its buffers.
  const TIndexDefinition& definition = *File.GetIndexDefinition(Slot);
  static const TFieldDefinition recordID = MakeRecordIDField();
  TCursorKeyPath path;
  path.FIndexPos = Slot;
  path.FKeySize = definition.KeySize;
  path.FKeyUnique = definition.KeyUnique;
  path.FKeyFieldCount = definition.KeyFieldCount;
  // The record ID is not looked up in the table's layout, so a key part with that number takes its
  // definition from the static one above. The other numbers are searched for in the layout.
  for (int32_t i = 0; i < definition.KeyFieldCount; ++i) {
    const uint16_t number = definition.KeyFields[i];
    path.FKeyFieldDefinitions[i] =
        number == RECORD_ID_FIELD_NUM ? &recordID : FindFieldByNumber(*File.Layout(), number);
  }
  const int32_t pageNumber = File.GetNextFreePageNumber();
  TBuffer* buffer = nullptr;
  File.GetBuffer(nullptr, Slot, pageNumber, false, 0, buffer);
  auto* page = static_cast<TPage*>(buffer);
  page->SetPageType(PAGE_ROOT_LEAF);
  // One record buffer serves all the keys. It starts zeroed, and 512 bytes must be enough for the
  // layout of the table's fields.
  std::vector<uint8_t> record(512, 0);
  std::vector<uint8_t> key(definition.KeySize);
  for (int32_t n = 1; n <= Keys; ++n) {
    SetRecordID(record.data(), n);
    for (uint16_t position = 1; position <= File.Layout()->FieldCount(); ++position) {
      const TFieldDefinition& field = *File.Layout()->GetFieldDefinitionByPos(position);
      // Every fifth record has all its fields NULL, so keys of missing values are among the seeds.
      // The value bytes are written all the same.
      SetFieldHasValue(record.data(), field, n % 5 != 0);
      uint8_t* value = FieldValue(record.data(), field);
      // Clears what the record before left, so a shorter value cannot keep the tail of a longer
      // one.
      std::fill(value, value + field.DataSize, 0);
      // Neighbours share values, which gives the key compression something to work on: records 3,
      // 4 and 5 all get "Kisi 101", while the integer is 2 for records 4 and 5.
      const std::string text = "Kisi " + std::to_string(100 + n / 3);
      if (field.DataType == dtString) std::copy(text.begin(), text.end(), value);
      if (field.DataType == dtInteger) value[0] = static_cast<uint8_t>(n / 2);
    }
    if (Slot == TEXT_INDEX_POS) {
      BuildTextIndexKey(1, "KELIME" + std::to_string(n / 2), n, 0x041F, key.data());
    } else {
      BuildRecordKey(path, record.data(), key.data());
    }
    // The number of keys before the insert is the position behind the last one, so keys are added
    // in the order of n. The record number and the compression are then set for that same
    // position, which exists only once the key is in.
    int32_t counter = page->NumberOfKeys();
    page->InsertKey(key.data(), counter);
    page->SetRecordNumber(counter, n);
    page->UpdateCompression(counter, true, false);
  }
  // The definition alone does not lead to the page: the slot's root number does, and it is set
  // before the page is handed back to the buffers.
  File.SetRootPageNumber(Slot, pageNumber);
  File.PutBuffer(page);
}

// An index file the engine writes: the automatic primary index, a secondary index of each
// compression, the full-text index, and with Keys a root leaf of Keys keys for each of them
// and a page of full-text parameters.
std::vector<uint8_t> IndexFileSeed(uint8_t Settings, int32_t Keys) {
  const std::string path = zeltim::fuzz::ScratchFolder() + "seed.idx";
  zeltim::fuzz::TFuzzIndexTable table(Settings);
  TIndexFile file(&table, &table);
  file.SetFileName(path);
  file.CreateFile();
  file.InitializeBuffers();
  const TIndexDefinition primary = MakeAutoPrimaryIndex();
  file.AddPrimaryIndex(&primary);
  // The numbers refer to the fields TFuzzIndexTable lays out: 1 is a string of 20, 2 an integer
  // and 4 a string of 10. The keys so cover one and two parts, unique and not, under each of the
  // four compression kinds.
  const TIndexDefinition secondaries[] = {
      SeedIndex(table, "ByName", {1}, true, KEY_COMPRESSION_NONE),
      SeedIndex(table, "ByNameAmount", {1, 2}, false, KEY_COMPRESSION_LEAD),
      SeedIndex(table, "ByCode", {4}, false, KEY_COMPRESSION_TRAIL),
      SeedIndex(table, "ByCodeName", {4, 1}, true, KEY_COMPRESSION_BOTH),
      SeedIndex(table, "ByCodeAmount", {4, 2}, false, KEY_COMPRESSION_BOTH)};
  for (const TIndexDefinition& definition : secondaries) file.AddSecondaryIndex(&definition);
  // The full-text index covers field 1, a string, and field 3, the memo. Its key size is fixed,
  // not summed from the fields as SeedIndex does, because its keys are made by BuildTextIndexKey.
  TIndexDefinition text;
  text.IndexName = TEXT_INDEX_NAME;
  text.KeySize = TEXT_INDEX_KEY_SIZE;
  text.KeyCompressionType = KEY_COMPRESSION_BOTH;
  text.NoKeyStatistics = true;
  text.KeyFieldCount = 2;
  text.KeyFields[0] = 1;
  text.KeyFields[1] = 3;
  file.SetIndexDefinition(TEXT_INDEX_POS, &text);
  if (Keys > 0) {
    // The loop includes IndexCount() itself, since it starts at the primary index in slot 0. The
    // full-text slot lies outside that range and gets its leaf separately.
    for (uint8_t slot = 0; slot <= file.IndexCount(); ++slot) SeedRootLeaf(file, slot, Keys);
    SeedRootLeaf(file, TEXT_INDEX_POS, Keys);
    // The page of parameters belongs to the full-text slot but is recorded as its data root, apart
    // from the key root that SeedRootLeaf sets. Its payload is only a pattern, not parameters that
    // can be decoded.
    const int32_t dataPage = file.GetNextFreePageNumber();
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, TEXT_INDEX_POS, dataPage, false, 0, buffer);
    auto* page = static_cast<TPage*>(buffer);
    page->SetPageType(PAGE_DATA);
    page->AllocateBuffer();
    const std::vector<uint8_t> payload = Pattern(static_cast<size_t>(file.BufferSize()));
    std::copy(payload.begin(), payload.end(), page->Buffer());
    // The payload was copied straight into the page's buffer, so the page is marked as changed by
    // hand before it is put back.
    page->SetIsDirty(true);
    file.SetDataRootPageNumber(TEXT_INDEX_POS, dataPage);
    file.PutBuffer(page);
  }
  file.FlushBuffers();
  file.WriteHeader(true);
  file.WriteIndexDefinitions(true);
  file.CloseFile();
  // The settings byte comes first because the table must be built, with its page size and key,
  // before the file behind it can be read.
  std::vector<uint8_t> seed = {Settings};
  const std::vector<uint8_t> content = Load(path);
  seed.insert(seed.end(), content.begin(), content.end());
  fs::remove(path);
  return seed;
}

void MakeIndexFileSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  Save(Folder / "no_pages", IndexFileSeed(0, 0));
  Save(Folder / "root_leaves", IndexFileSeed(0, 12));
  // The last argument is the number of keys in each root leaf. Here 36 go into each page of 1,024
  // bytes; the large-page seed below has 60 in pages of 16,384, since its settings of 3 pick the
  // last size.
  Save(Folder / "full_root_leaves", IndexFileSeed(0, 36));
  Save(Folder / "root_leaves_encrypted", IndexFileSeed(4, 6));
  Save(Folder / "root_leaves_large_pages", IndexFileSeed(3, 60));
}

// The settings bytes of the index page target (see fuzz/index_page.cpp), then the image the
// engine writes of a page of Type for that index with Keys keys; a key's bytes come from
// its number, so neighbours share leading bytes and end in zeros.
std::vector<uint8_t> IndexPageSeed(uint8_t Settings, uint16_t KeySize, uint8_t Type, int32_t Keys) {
  // Only the two page size bits reach the table. Bit 2 there would turn encryption on, while here
  // bits 2 and 3 are the key compression, so passing the whole byte would encrypt half of the
  // compression kinds.
  zeltim::fuzz::TFuzzIndexTable table(Settings & 3);
  TIndexFile file(&table, &table);
  // Bit 0x40 puts the page in the full-text slot. There the fixed key size replaces KeySize,
  // though the seed still records the KeySize it was given. Bits 0x10 and 0x20 make the index
  // unique and leave out key statistics; 0x80 has no effect on the page and only travels along in
  // the seed.
  const uint8_t slot = (Settings & 0x40) != 0 ? TEXT_INDEX_POS : 1;
  TIndexDefinition definition;
  definition.IndexName = "Keys";
  definition.KeySize = slot == TEXT_INDEX_POS ? TEXT_INDEX_KEY_SIZE : KeySize;
  definition.KeyCompressionType = static_cast<uint8_t>((Settings >> 2) & 3);
  definition.KeyUnique = (Settings & 0x10) != 0;
  definition.NoKeyStatistics = (Settings & 0x20) != 0;
  file.SetIndexDefinition(slot, &definition);

  TPage page(&file);
  page.Initialize(slot);
  page.SetPageType(Type);
  // A data page has a payload and no keys, so its buffer is filled here and the loop below is
  // skipped whatever Keys says.
  if (Type == PAGE_DATA) {
    page.AllocateBuffer();
    const std::vector<uint8_t> payload = Pattern(static_cast<size_t>(file.BufferSize()));
    std::copy(payload.begin(), payload.end(), page.Buffer());
  }
  // Outside the full-text slot KeySize must be at least 1, as the first byte is always set and the
  // text is cut to what is left. Key 5 becomes a 1, then "Kisi 1002", then zeros; unless the index
  // is unique, its last KEY_RECORD_ID_SIZE bytes hold 5 as a sort key.
  std::vector<uint8_t> key(definition.KeySize, 0);
  for (int32_t n = 1; n <= Keys && Type != PAGE_DATA; ++n) {
    if (slot == TEXT_INDEX_POS) {
      BuildTextIndexKey(1, "KELIME" + std::to_string(100 + n / 3), n, 0x041F, key.data());
    } else {
      std::fill(key.begin(), key.end(), 0);
      const std::string text = "Kisi " + std::to_string(1000 + n / 2);
      key[0] = 1;
      std::copy_n(text.begin(), std::min<size_t>(text.size(), key.size() - 1), key.begin() + 1);
      if (!definition.KeyUnique) IntegerToSortKey(n, key.data() + key.size() - KEY_RECORD_ID_SIZE);
    }
    // As in SeedRootLeaf, the new key goes behind the last, and the calls after the insert address
    // it by the same position. Key 5 gets record number 6 and a lower key count of 15, so the two
    // stored numbers can be told apart in the image.
    int32_t counter = page.NumberOfKeys();
    page.InsertKey(key.data(), counter);
    page.SetRecordNumber(counter, n + 1);
    page.SetLowerKeyCount(counter, n * 3);
    page.UpdateCompression(counter, true, false);
  }
  // Three bytes precede the image: the settings, then the key size with its low byte first, so 30
  // is stored as 1E 00.
  std::vector<uint8_t> seed = {Settings, static_cast<uint8_t>(KeySize),
                               static_cast<uint8_t>(KeySize >> 8)};
  // The image spans a whole I/O block and starts as zeros, so bytes that Write leaves alone are
  // the same in every run.
  std::vector<uint8_t> image(static_cast<size_t>(file.IOBlockSize()), 0);
  page.Write(image.data());
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

void MakeIndexPageSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  // The shift moves the compression into bits 2 and 3, where IndexPageSeed reads it. The remaining
  // bits stay 0, which means pages of 1,024 bytes and a key that is not unique.
  for (uint8_t compression = KEY_COMPRESSION_NONE; compression <= KEY_COMPRESSION_BOTH;
       ++compression) {
    const std::string name = "leaf_compression_" + std::to_string(compression);
    Save(Folder / name,
         IndexPageSeed(static_cast<uint8_t>(compression << 2), 30, PAGE_ROOT_LEAF, 25));
  }
  // 0x9C is 0x80 + 0x10 + 0x0C: the bit only the target uses, a unique key, and compression 3 on
  // pages of 1,024 bytes.
  Save(Folder / "unique_leaf_typed_keys", IndexPageSeed(0x9C, 26, PAGE_LEAF, 30));
  Save(Folder / "root_with_counts", IndexPageSeed(0x0C, 30, PAGE_ROOT, 20));
  Save(Folder / "internal_without_counts", IndexPageSeed(0x20, 30, PAGE_INTERNAL, 20));
  Save(Folder / "full_text_leaf", IndexPageSeed(0x4C, TEXT_INDEX_KEY_SIZE, PAGE_ROOT_LEAF, 20));
  // 0x40 selects the full-text slot, the one whose data pages IndexFileSeed writes as well. The
  // next seed's 0x0F joins compression 3 with page size 3, which leaves room for 300 keys.
  Save(Folder / "data_page", IndexPageSeed(0x40, TEXT_INDEX_KEY_SIZE, PAGE_DATA, 0));
  Save(Folder / "large_leaf", IndexPageSeed(0x0F, 40, PAGE_LEAF, 300));
  Save(Folder / "empty_leaf", IndexPageSeed(0x08, 12, PAGE_LEAF, 0));
}

// The settings bytes of the BLOB chain target (see fuzz/blob_chain.cpp) naming the chain of
// value Walked, then the BLOB file the engine writes with these values as chains, one after
// the other, each written the way the cursor does.
std::vector<uint8_t> BlobChainSeed(uint8_t Settings,
                                   const std::vector<std::vector<uint8_t>>& Values, size_t Walked) {
  // Settings bits 0 and 1 choose the block size and bit 2 encrypts: settings 5 mean encrypted
  // blocks of 256 bytes. Walked must be the position of a value in Values, or no first block is
  // noted and the seed's header leads to no chain.
  constexpr int32_t BLOCK_SIZES[4] = {64, 256, 512, 4096};
  const std::string path = zeltim::fuzz::ScratchFolder() + "seed.blb";
  zeltim::fuzz::TFuzzDataTable table;
  if ((Settings & 4) != 0) table.UseFuzzKey();
  TBlobFile file(&table, BLOCK_SIZES[Settings & 3]);
  file.SetFileName(path);
  file.CreateFile();
  file.InitializeBuffers();
  int32_t walkedFirst = 0;
  for (size_t v = 0; v < Values.size(); ++v) {
    const std::vector<uint8_t>& value = Values[v];
    const auto signature = static_cast<int32_t>(100 + v);
    TBlock* previous = nullptr;
    size_t written = 0;
    // The test stands at the end so that an empty value still gets one block, with length 0. Each
    // turn takes what fits into a block or what is left, whichever is less.
    do {
      TBuffer* buffer = nullptr;
      file.GetBuffer(nullptr, 0, file.GetNextFreeBlockNumber(), false, 0, buffer);
      auto* block = static_cast<TBlock*>(buffer);
      const auto n = static_cast<uint16_t>(
          std::min<size_t>(static_cast<size_t>(file.BufferSize()), value.size() - written));
      block->PutBlockData(0, n, value.data() + written);
      // Only the first block of a chain carries the signature and the total length. For later
      // blocks the link is made both ways, and the block before is released only now, since its
      // next number was not known until this block had been allocated.
      if (previous == nullptr) {
        if (v == Walked) walkedFirst = block->Number();
        block->SetSignature(signature);
        block->SetTotalLength(static_cast<int32_t>(value.size()));
      } else {
        previous->SetNextNumber(block->Number());
        block->SetPrevNumber(previous->Number());
        file.PutBuffer(previous);
      }
      previous = block;
      written += n;
    } while (written < value.size());
    // The last block has no follower to release it in the loop, so it goes back here with no next
    // number set.
    file.PutBuffer(previous);
  }
  file.FlushBuffers();
  file.WriteHeader(true);
  file.CloseFile();
  std::vector<uint8_t> seed = {Settings};
  // The same sum as in the loop above, so it matches the signature of the walked chain: 101 when
  // Walked is 1. If one changes, the other must too.
  const auto signature = static_cast<int32_t>(100 + Walked);
  // The first block's number and the signature follow the settings byte, four bytes each with the
  // low byte first. The BLOB file therefore begins at byte 9 of the seed.
  for (int32_t number : {walkedFirst, signature}) {
    for (int i = 0; i < 4; ++i)
      seed.push_back(static_cast<uint8_t>(static_cast<uint32_t>(number) >> (8 * i)));
  }
  const std::vector<uint8_t> content = Load(path);
  seed.insert(seed.end(), content.begin(), content.end());
  fs::remove(path);
  return seed;
}

// Value in the engine's compressed form, as a compressed BLOB field stores it.
std::vector<uint8_t> CompressedForm(const std::vector<uint8_t>& Value) {
  // Compress hands back a buffer of its own through out, with its length in outBytes. The bytes
  // are copied into the vector before the buffer is released with free.
  void* out = nullptr;
  int32_t outBytes = 0;
  GetDataEngine()->Compress(Value.data(), static_cast<int32_t>(Value.size()), 6, out, outBytes);
  const auto* bytes = static_cast<const uint8_t*>(out);
  std::vector<uint8_t> stored(bytes, bytes + outBytes);
  std::free(out);
  return stored;
}

void MakeBlobChainSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  // These values are compressed before they are cut into blocks, so a chain holds one compressed
  // stream. The seeds that pass Pattern directly hold plain bytes, and their chains cannot be
  // unpacked.
  Save(Folder / "compressed", BlobChainSeed(0, {CompressedForm(Pattern(3000))}, 0));
  Save(Folder / "compressed_encrypted",
       BlobChainSeed(5, {Pattern(40), CompressedForm(Pattern(700))}, 1));
  Save(Folder / "one_block", BlobChainSeed(2, {Pattern(300)}, 0));
  // Settings 1 give blocks of 256 bytes, and 600 bytes do not fit into two of them.
  Save(Folder / "three_blocks", BlobChainSeed(1, {Pattern(600)}, 0));
  Save(Folder / "empty_value", BlobChainSeed(0, {{}}, 0));
  // Walks the middle chain, so the first block to read is not the file's first, and other chains
  // lie before and after it.
  Save(Folder / "second_of_three", BlobChainSeed(0, {Pattern(100), Pattern(200), Pattern(50)}, 1));
  Save(Folder / "encrypted", BlobChainSeed(4, {Pattern(150), Pattern(90)}, 1));
  Save(Folder / "large_blocks", BlobChainSeed(3, {Pattern(9000)}, 0));
}

// A table of the in-memory database with an Integer, a String and, when asked, a Memo field,
// holding Records records.
void SeedTable(TDataDirectory& Directory, const std::string& Name, bool WithBlob, bool Encrypted,
               int32_t Records) {
  // The fields are laid out only after the optional memo has been added, because the layout has to
  // cover all of them. The table is created without indexes.
  std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                          SampleField("Name", dtString, 0, 20)};
  if (WithBlob) fields.push_back(SampleField("Note", dtBlob, stMemo));
  fields = LaidOut(std::move(fields));
  TIndexDefinitionSlots indexes{};
  TDataTable* table = Directory.CreateDataTable(Name, 0, 1, 0, Encrypted, "fuzz", "seed", 1024, 512,
                                                -1, fields, 0, indexes, false, false, false);
  // Each record is taken at the number after the last one used, so the table grows without gaps.
  // Only the Id is marked as filled, and only its lowest byte is written, which is enough for the
  // 2 or 6 records BackupSeed asks for; from 256 on the byte would wrap.
  for (int32_t n = 1; n <= Records; ++n) {
    TRecord* record = nullptr;
    table->GetRecord(nullptr, table->PhysicalRecordsUsed() + 1, false, READ_AHEAD_NONE, record);
    record->SetStatus(0);
    record->SetOriginalNumber(n);
    record->SetID(table->GetNextRecordID());
    SetFieldHasValue(record->Buffer(), fields[0], true);
    FieldValue(record->Buffer(), fields[0])[0] = static_cast<uint8_t>(n);
    table->PutRecord(record);
    table->IncRecordCount();
  }
  Directory.CloseDataTable(table, false, false, false, false);
}

// The backup the engine writes of these tables of the in-memory database at Level.
std::vector<uint8_t> BackupSeed(const std::vector<std::string>& Tables, uint8_t Level) {
  // The names in Tables also choose the content. "Gelen" gets a memo field, "Giden" is encrypted
  // and "Kisiler" holds two records where the others hold six, so a new name gives a plain table
  // of six.
  TDataSession* session = nullptr;
  GetDataEngine()->StartDataSession(session);
  TDataDirectory& directory = *session->OpenDataDirectory("Memory", "", false, false, true);
  for (const std::string& name : Tables) {
    SeedTable(directory, name, name == "Gelen", name == "Giden", name == "Kisiler" ? 2 : 6);
  }
  const std::string path = zeltim::fuzz::ScratchFolder() + "seed.zbk";
  // A failed backup ends the tool with code 1, as there would be no file to make a seed from.
  if (!directory.Backup(path, "Yedek", Level, Tables, false, false)) {
    std::fprintf(stderr, "the seed backup failed\n");
    std::exit(1);
  }
  // The in-memory database outlives the session, so the tables are dropped here; the next seed
  // creates the same names again.
  for (const std::string& name : Tables) directory.DeleteDataTable(name);
  GetDataEngine()->CloseDataSession(session);
  std::vector<uint8_t> seed = Load(path);
  fs::remove(path);
  return seed;
}

void MakeBackupFileSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  Save(Folder / "raw", BackupSeed({"Gelen", "Giden", "Kisiler"}, 0));
  Save(Folder / "compressed", BackupSeed({"Gelen", "Giden", "Kisiler"}, 6));
  Save(Folder / "blobs_compressed", BackupSeed({"Gelen"}, 1));
  Save(Folder / "no_tables", BackupSeed({}, 0));
}

}  // namespace

// The lexer's edge cases behind a settings byte and the line and column offsets.
void MakeExprLexerSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::string texts[] = {
      "a--x",
      "a - -x",
      "a /* one\r\ntwo\rthree */ b",
      "a\nb",
      "'It''s' \"My \"\"Name\"\"\" [My Field]",
      "#13 # 12abc .5 5. 1.5E-3 1E5 1.2.3 1e- 12-3",
      "a$b !a x_1!@$ <> >= || ?",
      "AND [AND] \"AND\" like 'and'",
      "x = 'abc",
      "[My Field",
      "a\n b /* one\ntwo",
      "SELECT a +\r\n b FROM t WHERE x IN (1, 2) -- note",
      "\xDD\xFE\xFF \x80",
      "",
  };
  // The number gives a seed its name, its settings and its offsets. A text inserted in the middle
  // therefore renames the later seeds and changes their settings as well; adding at the end leaves
  // them alone.
  int number = 0;
  for (const std::string& text : texts) {
    // Multiplying by 37 spreads the settings over the byte, and the cast drops what overflows:
    // text 7 gives 259, stored as 3.
    const uint8_t settings = static_cast<uint8_t>(number * 37);
    const int32_t line = number % 2 == 0 ? 1 : 5, column = number % 2 == 0 ? 1 : 10;
    std::vector<uint8_t> seed{settings};
    // Both offsets take four bytes, low byte first, so the text starts at byte 9. The seed of the
    // empty text is just these nine bytes.
    for (int32_t value : {line, column}) {
      for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(uint32_t(value) >> (8 * i)));
    }
    seed.insert(seed.end(), text.begin(), text.end());
    Save(Folder / ("text_" + std::to_string(number++)), seed);
  }
}

// The grammar's forms behind an options byte and an entry byte (see expr_parser.cpp).
void MakeExprParserSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::pair<uint8_t, std::string> seeds[] = {
      {0, "a = 1 AND b = 2 OR NOT c < > 3"},
      {0, "1 + 2 * 3 - -x / y MOD 2 || 'z'"},
      {0, "CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE ? END"},
      {0, "x IN (SELECT a FROM t WHERE (b) = 1) AND y NOT IN (1, 2, ?)"},
      {0, "x NOT BETWEEN 1 AND 2 OR y LIKE 'a%' ESCAPE '!' OR z IS NOT NULL"},
      {0, "UPPER(LEFT(s FOR 3)) + SUBSTRING(s FROM 2 FOR 3) + TRIM(LEADING 'x' FROM s)"},
      {0, "CAST(a AS DECIMAL(10, 2)) + EXTRACT(YEAR FROM d) + ROUND(x TO 2) + PAIR(a, b)"},
      {0, "IF(a IS NULL THEN 1 ELSE 2) + COALESCE(a, b) + NULLIF(a, b) + IFNULL(a, b, c)"},
      {0, "COUNT(*) + SUM(t.a) + LIST(a, ';') + PI + RAND(RANGE 5) + CURRENT_DATE + STAMP()"},
      {0, "[c:\\data\\cust.dat].Name + \"x y\" + #65 + 2147483648 + 1.5E-3 + TRUE"},
      {0, "((((a)))) + ABS(ABS(ABS(1)))"},
      {4, "x + y * z"},
      {7, "-a"},
      {8, "INTEGER IDENTITY"},
      {8, "NUMERIC(12, 4)"},
      {0, "1.2.3"},
  };
  // Every fifth seed lacks one option. Seed 4 clears bit 4 and gets 0x2F, seed 9 clears bit 3 and
  // gets 0x37, and seed 14 clears bit 2 and gets 0x3B. The choice hangs on the position in the
  // list, so moving a text changes which permission it goes without.
  int number = 0;
  for (const auto& [entry, text] : seeds) {
    // Every permission but now and then one less.
    const uint8_t options =
        static_cast<uint8_t>(number % 5 == 4 ? 0x3F & ~(1 << (number % 6)) : 0x3F);
    std::vector<uint8_t> seed{options, entry};
    seed.insert(seed.end(), text.begin(), text.end());
    Save(Folder / ("text_" + std::to_string(number++)), seed);
  }
}

// Statements of every clause and option (see sql_parser.cpp): a settings byte, then the text.
void MakeSqlParserSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::string texts[] = {
      "SELECT DISTINCT a, t.b AS x, c y, COUNT(*) FROM t, u v WHERE a = ? AND b IN (SELECT z "
      "FROM w) GROUP BY a, 2 HAVING COUNT(*) > 1 ORDER BY 1 DESC, a NOCASE TOP 5",
      "select * from a x left outer join b on x.i = b.i inner join c as cc on cc.k = b.k;junk",
      "SELECT a FROM t UNION ALL (SELECT b FROM u TOP 3) EXCEPT SELECT c FROM v ORDER BY 1 DESC",
      "SELECT a INTO r FROM [c:\\x\\t.dat] \"q\" EXCLUSIVE LOCALE CODE 1055 ENCRYPTED WITH 'pw' "
      "NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
      "SELECT a FROM t INTERSECT DISTINCT SELECT b FROM u LOCALE ANSI_STANDARD",
      "(SELECT a FROM ((t) JOIN u ON u.a = t.a) RIGHT JOIN w ON w.a = u.a) UNION SELECT 1 FROM x",
      "SELECT @@IDENTITY",
      "INSERT INTO t (a, b) VALUES (1, ?) COMMIT INTERVAL 10 FLUSH",
      "INSERT INTO t (SELECT * FROM u WHERE x IN (SELECT y FROM v)) COMMIT FLUSH",
      "insert into t select a from u union select b from w commit interval 5",
      "UPDATE t x SET a = 1, b = ? FROM t x EXCLUSIVE JOIN u ON u.a = x.a WHERE b = 2 COMMIT "
      "INTERVAL 5 NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
      "DELETE FROM t WHERE a IN (SELECT b FROM u WHERE c = ?) COMMIT FLUSH",
      "drop /*c*/\r\nindex x",
      "SELECT a -- comment\n FROM t\r\nWHERE a IN (SELECT b FROM u UNION SELECT c FROM v)",
      "CREATE TABLE IF NOT EXISTS t (id AUTOINC, \"Description\" VARCHAR(50) DESCRIPTION 'd' "
      "NOT NULL DEFAULT 'x' MIN -1 MAX +2.5 CHARCASE UPPER COMPRESS 9, b DECIMAL(10,2) UNIQUE, "
      "c WIDECHAR(4) PRIMARY KEY, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY (id DESC, b) COMPRESS "
      "FULL NOKEYSTATS TEXT INDEX (c) STOP WORDS 'a the' || ' of' SPACE CHARS '-;' INCLUDE "
      "CHARS '_' DESCRIPTION 'tbl' INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 LOCALE CODE 1055 "
      "ENCRYPTED WITH 'pw' USER MINOR VERSION 2 USER MAJOR VERSION 3 LAST AUTOINC 7)",
      "ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS a INT AT 2 NULLABLE, REDEFINE b c "
      "VARCHAR(9) DEFAULT CURRENT_DATE, DROP COLUMN IF EXISTS d, ADD CONSTRAINT p PRIMARY KEY "
      "(a), DROP PRIMARY KEY STOP WORDS UPPER('x y') NOBACKUP",
      "CREATE NOCASE UNIQUE INDEX IF NOT EXISTS i ON t (a ASC, b DESCENDING) COMPRESS DUPBYTE "
      "NOKEYSTATS",
      "EXPORT TABLE t EXCLUSIVE TO [c:\\out.txt] DELIMITER ';' WITH HEADERS COLUMNS (a, \"b\") "
      "DATE 'dd.mm.yyyy' TIME 'hh:mm' DECIMAL ','",
      "IMPORT TABLE IF EXISTS t FROM \"in.txt\"",
      "OPTIMIZE TABLE t ON i NOBACKUP",
      "REPAIR TABLE arsiv\\t FORCEINDEXREBUILD",
      "RENAME TABLE t TO u",
      "DROP INDEX IF EXISTS t.i",
      "EMPTY TABLE t; VERIFY TABLE t",
      "START TRANSACTION WITH a, b\\c",
      "COMMIT WORK FLUSH",
      "rollback work",
  };
  // The settings byte alternates between 0 and 1 with the position, so neighbouring statements run
  // under different settings. Adding a statement in the middle flips the setting of all those
  // after it.
  int number = 0;
  for (const std::string& text : texts) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(number % 2)};
    seed.insert(seed.end(), text.begin(), text.end());
    Save(Folder / ("statement_" + std::to_string(number++)), seed);
  }
}

// Scripts for the script scanner (see sql_script.cpp): markers of the three kinds, quoted
// texts, brackets and comments across lines, Turkish letters, a NUL and ill-formed UTF-8.
void MakeSqlScriptSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  // Two spellings here matter. The literal is broken after \x9F because the "e" that follows is a
  // hex digit and would be read into the escape. The text with NULs gives its length, as a string
  // made from the pointer alone would stop after 13 characters; 31 takes in its 30 characters and
  // the literal's closing NUL.
  const std::string texts[] = {
      "SELECT * FROM t WHERE a = :a AND b = :\"b c\" AND c = :[d]; DELETE FROM t",
      "SELECT ':x', [a:b] -- :e ; f\r\nFROM t /* a\nb */;\rINSERT INTO t VALUES (:de\xC4\x9F"
      "er)",
      std::string("DELETE FROM t\0WHERE k = 'a\0b';", 31),
      "a;b;c;\n'it''s' \"q\"\"r\" :\"x\"\"y\" ; \xF0\x9D\x84\x9E \xE2\x82 \xC0\xAF \xFF",
  };
  int number = 0;
  for (const std::string& text : texts) {
    // The script is the whole seed, with no settings byte in front, unlike the statement seeds.
    Save(Folder / ("script_" + std::to_string(number++)),
         std::vector<uint8_t>(text.begin(), text.end()));
  }
}

// Recipes for the evaluator's tree builder (see expr_eval.cpp): NULL masks, the custom
// function's replies, then choice bytes that reach every form at least once.
void MakeExprEvalSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  const std::vector<uint8_t> recipes[] = {
      {0, 0, 0x00, 0, 0, 1, 5, 0},                      // a comparison of two integers
      {0xFF, 0xFF, 0x00, 4, 1, 1, 2, 1},                // LIKE over NULL texts
      {0x05, 0x00, 0x1B, 5, 1, 0, 4, 9, 9, 9, 9},       // IN over strings
      {0x00, 0x40, 0x00, 6, 0, 6, 1, 2, 3, 4, 5},       // BETWEEN of floats
      {0x00, 0x00, 0x00, 0, 0, 0, 5, 1, 200, 0, 0, 0},  // a custom function and concatenation
      {0x00, 0x00, 0xE4, 0, 0, 0, 5, 1, 7, 5, 1, 3, 5, 1, 9},
      {0x21, 0x10, 0x00, 0, 0, 2, 4, 2, 0, 7, 1, 0, 3, 9},     // CASE of integers
      {0x00, 0x00, 0x00, 0, 0, 3, 0, 8, 0, 1, 0, 2, 3, 0, 1},  // CAST and NULLIF
      {0x00, 0x00, 0x00, 2, 0, 3, 1, 2, 0, 2},                 // AND, OR and NOT
  };
  // The count runs on from the trees to the functions: nine trees take 0 to 8, so the first
  // function seed is function_9.
  int number = 0;
  for (const std::vector<uint8_t>& recipe : recipes) {
    Save(Folder / ("tree_" + std::to_string(number++)), recipe);
  }
  // The built-in functions: each String one compared with a String, each Integer one with an
  // Integer, the Float ones with a Float, and TEXTSEARCH.
  const std::vector<uint8_t> text = {1, 9, 5, 0}, whole = {0, 9, 0};
  // Recipe is taken by value because the operand bytes in Tail are appended to it before it is
  // saved.
  auto save = [&](std::vector<uint8_t> Recipe, std::initializer_list<std::vector<uint8_t>> Tail) {
    for (const std::vector<uint8_t>& part : Tail)
      Recipe.insert(Recipe.end(), part.begin(), part.end());
    Save(Folder / ("function_" + std::to_string(number++)), Recipe);
  };
  // The last byte of the recipe, k, picks the function within a result type, and the tail then
  // supplies operands. The loop limits 13, 11 and 6 must follow the number of functions the target
  // offers for each type, or some would have no seed.
  for (uint8_t k = 0; k < 13; ++k) save({0, 0, 0, 0, 0, 0, 0, 6, 9, k}, {text, whole, text, text});
  for (uint8_t k = 0; k < 11; ++k) save({0, 0, 0, 0, 2, 0, 6, k}, {text, text, whole});
  for (uint8_t k = 0; k < 6; ++k) save({0, 0, 0, 0, 6, 0, 6, k}, {whole, whole, whole});
  save({0, 0, 0, 7, 1}, {text, {1, 1}});
}

// Stored full-text parameters as the writer lays them out: the payload size, then the pages.
void MakeTextIndexParamsSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  TTextIndexParams params;
  params.StopWords = {"ve", "ile", "bir", "da", "de"};
  // The cast goes through uint8_t because char may be signed, and a negative one would turn into a
  // huge position in the set.
  for (const char c : std::string(" .,;:!?-")) params.SpaceChars.set(static_cast<uint8_t>(c));
  params.IncludeChars.set(static_cast<uint8_t>('_'));
  int number = 0;
  // The same parameters are laid out for three payload sizes, and the smaller the payload, the
  // more the text has to be split over pages. The size is written low byte first: 1,011 is stored
  // as F3 03.
  for (const int32_t payloadSize : {40, 64, 1011}) {
    std::vector<uint8_t> seed = {static_cast<uint8_t>(payloadSize & 0xFF),
                                 static_cast<uint8_t>(payloadSize >> 8)};
    for (const std::vector<uint8_t>& page : EncodeTextIndexParams(params, payloadSize)) {
      seed.insert(seed.end(), page.begin(), page.end());
    }
    Save(Folder / ("params_" + std::to_string(number++)), seed);
  }
}

void MakeWordListSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  // The last text is the only one with bytes above 0x7F and a long word, 70 letters. Its first
  // escape stands in a literal of its own, because the "a" after it would otherwise count as a hex
  // digit.
  const std::string texts[] = {
      "The Quick-brown fox's tail",
      "fox Fox FOX fog foam",
      "qu* br*wn (it) isn't!",
      "\xE7"
      "al\xFD\xFE"
      "ma 2024_b \xFF" +
          std::string(70, 'w'),
  };
  int number = 0;
  for (const std::string& text : texts) {
    // The four texts get the settings 0 to 3. The last one also sets bit 4, making 7, which
    // announces the two character sets stored ahead of its text.
    std::vector<uint8_t> seed{static_cast<uint8_t>(number % 4)};
    if (number == 3) {
      // Sets of the input's own: blanks and commas split, letters and digits are kept.
      seed[0] |= 4;
      // Two sets of 256 bits, 32 bytes each: the first for the characters that split words, the
      // second for those that are kept. Character c is bit c % 8 of byte c / 8, so the comma, 44,
      // is bit 4 of byte 5.
      std::vector<uint8_t> sets(64, 0);
      // Starts at 1, so the NUL character is not among the separators.
      for (int c = 1; c <= ' '; ++c) sets[c / 8] |= static_cast<uint8_t>(1 << (c % 8));
      sets[',' / 8] |= static_cast<uint8_t>(1 << (',' % 8));
      // The range runs through the character codes without a break, so it also takes in the signs
      // between digits and letters, such as '@' and '_'. The 32 moves it into the second set.
      for (int c = '0'; c <= 'z'; ++c) sets[32 + c / 8] |= static_cast<uint8_t>(1 << (c % 8));
      seed.insert(seed.end(), sets.begin(), sets.end());
    }
    seed.insert(seed.end(), text.begin(), text.end());
    Save(Folder / ("text_" + std::to_string(number++)), seed);
  }
}

// The complete contents of a table's three files, held in memory so that MakeRepairTableSeeds can
// damage a copy and keep the sound ones for the next seed.
struct TTableFiles {
  std::vector<uint8_t> Data;
  std::vector<uint8_t> Index;
  std::vector<uint8_t> Blob;
};

// Tables the engine wrote and then repaired with its indexes rebuilt: Records records with
// a unique and a non-unique index and, every third record, a memo of several blocks; every
// fifth record deleted. With TextIndex the name and the memo, then of words, are in a
// full-text index too.
TTableFiles RepairTableFiles(int32_t Records, bool TextIndex) {
  // The record count and the index kind are part of the folder's name, so tables of different
  // shapes do not mix their files.
  const fs::path folder = zeltim::fuzz::ScratchFolder() + "repair_seed_" + std::to_string(Records) +
                          (TextIndex ? "_text" : "");
  fs::create_directories(folder);
  TDataSession* session = nullptr;
  GetDataEngine()->StartDataSession(session);
  TDataDirectory& directory =
      *session->OpenDataDirectory("seed", folder.string() + "/", false, false, true);
  const std::vector<TFieldDefinition> fields =
      LaidOut({SampleField("Id", dtInteger), SampleField("Name", dtString, 0, 12),
               SampleField("Counter", dtInteger, stAutoInc), SampleField("Note", dtBlob, stMemo)});
  // The key size is worked out by hand, as SeedIndex does it: one byte and four for the integer,
  // with no record ID because the key is unique.
  const TIndexDefinition byId = OneFieldIndex("ById", 1, 5, true);
  const TIndexDefinition byName = OneFieldIndex(
      "ByName", 2, static_cast<uint16_t>(1 + fields[1].DataSize + KEY_RECORD_ID_SIZE), false);
  // The slots hold pointers, not copies, so both definitions above must stay alive until the table
  // has been created.
  TIndexDefinitionSlots indexes{};
  indexes[1] = &byId;
  indexes[2] = &byName;
  // The full-text table is created through a cursor, with definitions stored in the array itself.
  // Its text slot names fields 2 and 4, the name and the memo, and the index count stays 2, as
  // that slot is not counted. The other branch creates the table through the directory. Both use
  // pages of 1,024 bytes, on which the offsets in MakeRepairTableSeeds depend, and BLOB blocks of
  // 512.
  if (TextIndex) {
    std::vector<TFieldDefinition> definitions = fields;
    TDataCursor::TIndexDefinitionArray all{};
    all[1] = byId;
    all[2] = byName;
    all[TEXT_INDEX_POS].KeyFields[0] = 2;
    all[TEXT_INDEX_POS].KeyFields[1] = 4;
    TDataCursor creator(&directory);
    creator.SetTableName("t");
    creator.SetExclusive(true);
    creator.CreateTable(0, 1, 0, false, "", "seed", 1024, 512, 0, nullptr, {}, {}, false,
                        definitions, 2, all, false);
  } else {
    TDataTable* table = directory.CreateDataTable("t", 0, 1, 0, false, "", "seed", 1024, 512, 0,
                                                  fields, 2, indexes, false, false, false);
    directory.CloseDataTable(table, false, false, false, false);
  }
  {
    // The cursor lives in a block of its own, so it is gone before the directory and session it
    // works on are closed.
    TDataCursor cursor(&directory);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    // Records are written straight into their buffers, without AppendRecord, so nothing here adds
    // keys to the indexes; the repair after the loop does that. The status, number, ID and hash
    // that a record needs must all be put in by hand for the same reason.
    for (int32_t n = 1; n <= Records; ++n) {
      TRecord* record = nullptr;
      // Tries again until a record has been handed out; record is not to be used before that.
      while (!cursor.AllocateRecord(record)) {
      }
      std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
      TDataCursor::PutRecordStatus(RECORD_IN_USE, buffer.data());
      TDataCursor::PutRecordNo(record->Number(), buffer.data());
      TDataCursor::PutRecordID(cursor.NextRecordID(), buffer.data());
      cursor.PutField(1, buffer.data(), &n, false, false);
      // Only seven names exist, so the non-unique index gets equal keys as soon as there are eight
      // records: 1 and 8 are both "n1".
      const std::string name = "n" + std::to_string(n % 7);
      cursor.PutField(2, buffer.data(), name.c_str(), false, false);
      cursor.PutField(3, buffer.data(), &n, false, false);
      // Records 1, 4, 7 and 10 of twelve get a memo that grows with the number. Record 4 has 1,200
      // bytes, more than two blocks of 512 can hold.
      if (n % 3 == 1) {
        std::vector<uint8_t> note = Pattern(static_cast<size_t>(300 * n));
        if (TextIndex) {
          note.clear();
          // Steps of 7 modulo 101 give 101 different words before any comes back. Record 4 has 120
          // words, so its last 19 repeat earlier ones.
          for (int32_t word = 0; word < 30 * n; ++word) {
            const std::string text = "word" + std::to_string(word * 7 % 101) + " ";
            note.insert(note.end(), text.begin(), text.end());
          }
        }
        // All the BLOB calls are given the record's bytes, so they run before the hash is taken
        // and the bytes are copied into the record. The value is put, signed and written out
        // before its buffers are freed.
        TBlobValues blobs(cursor);
        int32_t size = 0;
        blobs.OpenBlob(4, buffer.data(), BLOB_OPEN_READ_WRITE, true, true, size);
        blobs.PutBlob(4, buffer.data(), 0, note.data(), static_cast<int32_t>(note.size()), true);
        blobs.UpdateBlobSignatures(buffer.data(), true);
        blobs.WriteDirtyBlobs(buffer.data(), true);
        blobs.UpdateBlobBlocks(buffer.data(), false, true);
        blobs.FreeAllBlobs(false);
      }
      // Taken only when the fields and the memo are in place, since a later change to them would
      // leave the hash stale. The status of a deleted record is set after it.
      TDataCursor::PutRecordHash(cursor.CalcRecordHash(buffer.data()), buffer.data());
      if (n % 5 == 0) TDataCursor::PutRecordStatus(RECORD_FREE, buffer.data());
      // Up to here the record was built in a separate buffer. It is copied over in one piece and
      // marked as changed, because writing through Buffer() bypasses the record's own methods.
      std::copy(buffer.begin(), buffer.end(), record->Buffer());
      record->SetIsDirty(true);
      cursor.ReleaseRecordBuffer(record);
    }
    // The Counter field was filled with n directly, so the table's last automatic number is
    // brought up to the highest one used.
    cursor.SetLastAutoIncID(Records);
    cursor.CloseCursor(false);
    // The repair makes the free list, the count and the indexes from the records.
    cursor.RepairTable(false, false, false, false, true, false);
  }
  session->CloseDataDirectory(&directory, false);
  GetDataEngine()->CloseDataSession(session);

  // Read only after the directory and session are closed, when the engine has finished with the
  // files.
  return {Load((folder / "t.dat").string()), Load((folder / "t.idx").string()),
          Load((folder / "t.blb").string())};
}

// The data and index file sizes, then the three files.
std::vector<uint8_t> RepairTableSeed(const TTableFiles& Files) {
  // Only two sizes are stored, four bytes each with the low byte first; the BLOB file is whatever
  // remains after the first two files. Its length can therefore change, down to nothing, without
  // touching the header.
  std::vector<uint8_t> seed;
  for (const size_t size : {Files.Data.size(), Files.Index.size()}) {
    for (int shift = 0; shift < 32; shift += 8) seed.push_back(static_cast<uint8_t>(size >> shift));
  }
  seed.insert(seed.end(), Files.Data.begin(), Files.Data.end());
  seed.insert(seed.end(), Files.Index.begin(), Files.Index.end());
  seed.insert(seed.end(), Files.Blob.begin(), Files.Blob.end());
  return seed;
}

void MakeRepairTableSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  for (const int32_t records : {0, 4, 12}) {
    Save(Folder / ("table_" + std::to_string(records)),
         RepairTableSeed(RepairTableFiles(records, false)));
  }
  // Damage the repair must mend: a BLOB file cut below its header, an index file cut inside
  // the root page of its full-text index or with that page overwritten.
  TTableFiles files = RepairTableFiles(12, false);
  // Cutting a copy leaves the data and index files intact, so the records still refer to memos
  // that the short BLOB file no longer has. The size 0 stands for an empty file.
  for (const size_t size : {0, 1, 511}) {
    TTableFiles cut = files;
    cut.Blob.resize(size);
    Save(Folder / ("blob_file_cut_to_" + std::to_string(size)), RepairTableSeed(cut));
  }
  files = RepairTableFiles(12, true);
  Save(Folder / "text_index_12", RepairTableSeed(files));
  // The root page's place is read from the index file's own header, since the page number depends
  // on how the repair laid the pages out. Pages count from 1, hence the subtraction: root page 5
  // would start 4 * 1,024 bytes after INDEX_PAGES_START. The 1,024 must match the page size in
  // RepairTableFiles, and the index must have a root page.
  TIndexHeader header;
  DecodeIndexHeader(
      std::span<const uint8_t, INDEX_HEADER_SIZE>(files.Index.data(), INDEX_HEADER_SIZE), header);
  const auto textRoot = static_cast<size_t>(INDEX_PAGES_START) +
                        static_cast<size_t>(header.RootPages[TEXT_INDEX_POS] - 1) * 1024;
  TTableFiles cut = files;
  // Keeps the first 300 bytes of the root page, so the file ends in the middle of it and any page
  // behind it is lost too.
  cut.Index.resize(textRoot + 300);
  Save(Folder / "text_index_file_cut_inside_a_page", RepairTableSeed(cut));
  TTableFiles overwritten = files;
  // Exactly one page of pattern bytes, so the file keeps its length and the pages on either side
  // stay as they were.
  const std::vector<uint8_t> noise = Pattern(1024);
  std::copy(noise.begin(), noise.end(),
            overwritten.Index.begin() + static_cast<ptrdiff_t>(textRoot));
  Save(Folder / "text_index_page_overwritten", RepairTableSeed(overwritten));
}

// A settings byte (the mode, with 4: the signature left to the target), then the stream.
void SaveStreamSeeds(const fs::path& Folder, const std::string& Name, uint8_t Mode,
                     const std::vector<uint8_t>& Stream) {
  // Each stream becomes two seeds: one as the engine signed it, and one with bit 4 set in the mode
  // and the first 16 bytes, the signature, left out. Stream must hold at least those 16 bytes.
  std::vector<uint8_t> whole = {Mode};
  whole.insert(whole.end(), Stream.begin(), Stream.end());
  Save(Folder / Name, whole);
  std::vector<uint8_t> unsigned_ = {static_cast<uint8_t>(Mode | 4)};
  unsigned_.insert(unsigned_.end(), Stream.begin() + 16, Stream.end());
  Save(Folder / (Name + "_signed_by_target"), unsigned_);
}

void MakeLoadTableStreamSeeds(const fs::path& Folder) {
  fs::create_directories(Folder);
  // This is the table the target makes for itself, so the record numbers, IDs and hashes in these
  // streams fit what it loads them into.
  TDataCursor& table = zeltim::fuzz::FreshStreamTable();
  std::vector<uint8_t> stream;
  int32_t size = 0;
  for (const uint8_t mode : {STREAM_MODE_APPEND, STREAM_MODE_COPY}) {
    table.SaveToStream(stream, size, mode, false);
    SaveStreamSeeds(Folder, "mode_" + std::to_string(mode), mode, stream);
  }
  // The changes of a cached-updates copy of the table the target loads into: the first
  // record changed, the second deleted, one appended.
  TDataCursor& copy = *table.GetCachedUpdatesCursor();
  // One buffer is used for all three changes. The order counts: GetNextRecord moves from the first
  // record to the second between the change and the deletion, and InitRecord clears the deleted
  // record's values before the new one is filled.
  std::vector<uint8_t> record(copy.RecordSize());
  copy.SetToBegin();
  copy.GetNextRecord(record.data());
  copy.GetCurrentRecord(record.data(), true);
  const int32_t changed = 99;
  copy.PutField(7, record.data(), &changed, false, false);
  copy.ModifyRecord(record.data(), true, true, false);
  copy.GetNextRecord(record.data());
  copy.GetCurrentRecord(record.data(), false);
  copy.DeleteRecord(record.data(), true);
  copy.InitRecord(record.data());
  copy.PutField(1, record.data(), "appended", false, false);
  copy.AppendRecord(record.data(), true, true, false, false, false);
  // The stream has to be taken before the cached updates are closed, as the changes live in that
  // copy; the bytes in stream stay valid for both saves below.
  copy.SaveToStream(stream, size, STREAM_MODE_CHANGES, false);
  table.CloseCachedUpdates();
  SaveStreamSeeds(Folder, "mode_2", STREAM_MODE_CHANGES, stream);
  // The same changes with the callback giving failed records up.
  SaveStreamSeeds(Folder, "mode_2_skipping", STREAM_MODE_CHANGES | 24, stream);
}

// The engine is prepared before anything else, because the seeds are written by the engine itself.
// Each folder name under the corpus must equal the name of the target that reads it, and each
// maker creates its own folder. A wrong number of arguments returns 2, apart from the 1 of a
// failed backup.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  zeltim::fuzz::PrepareEngine();
  const fs::path corpus(argv[1]);
  MakeCopyStreamSeeds(corpus / "copy_stream");
  MakeLockFileSeeds(corpus / "lock_file_list");
  MakeDataFileSeeds(corpus / "data_file");
  MakeIndexFileSeeds(corpus / "index_file");
  MakeIndexPageSeeds(corpus / "index_page");
  MakeBlobChainSeeds(corpus / "blob_chain");
  MakeExprLexerSeeds(corpus / "expr_lexer");
  MakeBackupFileSeeds(corpus / "backup_file");
  MakeExprParserSeeds(corpus / "expr_parser");
  MakeExprEvalSeeds(corpus / "expr_eval");
  MakeSqlParserSeeds(corpus / "sql_parser");
  MakeSqlScriptSeeds(corpus / "sql_script");
  MakeTextIndexParamsSeeds(corpus / "text_index_params");
  MakeWordListSeeds(corpus / "word_list");
  MakeRepairTableSeeds(corpus / "repair_table");
  MakeLoadTableStreamSeeds(corpus / "load_table_stream");
  return 0;
}
