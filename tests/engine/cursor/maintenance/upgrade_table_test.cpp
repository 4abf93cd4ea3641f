// Upgrading tables of the older formats, against files laid out by an independent writer:
// Python's struct module builds the old data, index and BLOB files (scrambling them itself
// for an encrypted table), the engine upgrades them, and the result must open, hold the
// writer's values, verify clean and keep the old files byte for byte; damaged old files must
// be refused with the old files left as they were and no temporary left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/currency_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Writes the old files of a table of letters from a JSON description on standard input:
// version, encryption and password, the regional date text and decimal separator the old
// texts were written in, and optional damage (a cut file, poked bytes, other counts).
const char* const OLD_TABLE_WRITER = R"PY(
import json, struct, sys
a = json.loads(sys.stdin.read())
v, enc, base = a['version'], a['encrypted'], a['base']
sep, localdate = a['sep'], a['date']
cut = a.get('cut', '')

def scramble(b):
    out, up, down = bytearray(b), 0x3D, 0xA7
    for i in range(len(out)):
        out[i] ^= up ^ down
        up, down = (up + 1) & 0xFF, (down - 1) & 0xFF
    return bytes(out)

def unit(b):
    return scramble(b) if enc else b

def text(s, cap):
    raw = s.encode('latin-1')
    return bytes([len(raw)]) + raw + bytes(cap - len(raw))

BLOCK = a.get('block', 104)
PAYLOAD = BLOCK - 18
# (name, type, subtype, length, decimals, minimum, maximum, default)
canon = v >= 5
fields = [
    ('Id', 6, 29, 0, 0, '', '', ''),
    ('RecordID', 1, 0, 20, 0, '', '', ''),
    ('Amount', 8, 0, 0, 2, '0', '1000.5' if canon else '1000' + sep + '5', ''),
    ('Sent', 2, 0, 0, 0, '', '', 'CURRENT_DATE' if canon else 'date'),
    ('Stamp', 11, 0, 0, 0, '', '', 'CURRENT_TIMESTAMP' if canon else 'NOW'),
    ('Due', 2, 0, 0, 0, '', '', '2020-12-25' if canon else localdate),
    ('Body', 3, 22, 0, 0, '', '', ''),
    ('Rate', 7, 0, 0, 0, '', '', '2.5' if canon else '2' + sep + '5'),
]
if a.get('long_default'):
    fields[1] = ('RecordID', 1, 0, 20, 0, '', '', 'x' * 150)
if a.get('wide'):
    # Old DECIMALs grow from 9 to 35 bytes: these fit an old record but no current one.
    fields = ([('s%d' % k, 1, 0, 255, 0, '', '', '') for k in range(250)] +
              [('d%d' % k, 8, 0, 0, 2, '', '', '') for k in range(141)])
if a.get('float_default'):
    fields[7] = ('Rate', 7, 0, 0, 0, '', '', 'many')

def old_size(f):
    t, s, l = f[1], f[2], f[3]
    if t == 6 and s == 29: return 4
    if t == 3: return 5 if v < 4 else 9
    if t == 8: return 9 if v < 5 else 35
    return 1 + {1: l + 1, 2: 4, 11: 8, 7: 8}[t]

offsets, at = [], 9
for f in fields:
    offsets.append(at)
    at += old_size(f)
reclen = at + 3

def bcd(value_cents):
    digits = str(abs(value_cents)).rjust(32, '0')
    nib = bytes(int(digits[i]) << 4 | int(digits[i + 1]) for i in range(0, 32, 2))
    return (bytes([32, (0x80 if value_cents < 0 else 0) | 2]) + nib).ljust(34, b'\0')

bodies = [' '.join('w%dx%d' % (i, j) for j in range(30 + 10 * i)) for i in (1, 2, 3)]
blocks = []  # each: (prev, next, length, signature, total, payload)
firsts = []
for i, body in enumerate(bodies, 1):
    raw = body.encode()
    parts = [raw[k:k + PAYLOAD] for k in range(0, len(raw), PAYLOAD)]
    start = len(blocks) + 1
    firsts.append(start)
    for n, part in enumerate(parts):
        num = start + n
        blocks.append([num - 1 if n else 0, num + 1 if n + 1 < len(parts) else 0, len(part),
                       i if n == 0 else 0, len(raw) if n == 0 else 0, part])

def ptr(num):
    if v >= 5 or num == 0: return num
    return 512 + (num - 1) * BLOCK

records = []
for i in (1, 2, 3):
    r = bytearray(reclen)
    struct.pack_into('<Bii', r, 0, 0, i, i)
    for f, off in zip(fields, offsets):
        name, t = f[0], f[1]
        if name == 'Id': struct.pack_into('<i', r, off, 10 * i)
        elif name == 'RecordID': r[off] = 1; r[off + 1:off + 1 + 5] = b'ref-%d' % i
        elif name == 'Amount':
            r[off] = 1
            if v < 5: struct.pack_into('<q', r, off + 1, int('%d2' % (123450 * i)))
            else: r[off + 1:off + 35] = bcd(123450 * i)
        elif name == 'Body':
            r[off] = 1
            struct.pack_into('<i', r, off + 1, ptr(firsts[i - 1]))
            if v >= 4: struct.pack_into('<i', r, off + 5, i)
    records.append(unit(bytes(r)))

defsize = 265 if v < 3 else 768
defs = b''
for num, (f, off) in enumerate(zip(fields, offsets), 1):
    name, t, s, l, d, mn, mx, df = f
    b = bytearray(defsize)
    struct.pack_into('<H', b, 0, num)
    b[2:33] = text(name, 30)
    b[33:84] = text('field ' + name, 50)
    b[84:88] = bytes([t, s, l, d])
    if v < 3:
        struct.pack_into('<HB', b, 88, off, 0)
        b[92:143] = text(mn, 50); b[143:194] = text(mx, 50); b[194:265] = text(df, 70)
    else:
        struct.pack_into('<HBB', b, 90, off, 0, 0)
        b[94:145] = text(mn, 50); b[145:196] = text(mx, 50); b[196:196 + 256] = text(df, 255)
    defs += unit(bytes(b))

desc = text('Old letters', 50)
pw = text(a.get('password', ''), 15)
if enc: desc, pw = scramble(desc), scramble(pw)
fieldcount = a.get('field_count', len(fields))
header = struct.pack('<iiBiiiHHHd51sB16sHHHHxi11x', 7, BLOCK, v, 0, a.get('next_ending', 4), 3,
                     reclen, fieldcount, sum(f[1] == 3 for f in fields), -2.5, desc, 1 if enc else 0, pw, 0, 0, 1, 2, 3)
assert len(header) == 127
data = header + defs + b''.join(records)

# index file
big = v >= 3
hsize, dsize = (4096, 120) if big else (2560, 76)
ih = bytearray(hsize)
struct.pack_into('<i', ih, 0, 9)
ih[13] = a.get('index_count', 1)
def idef(name, keysize, unique, keyfields):
    b = bytearray(dsize)
    b[0:31] = text(name, 30)
    if big:
        struct.pack_into('<HBBBBB', b, 31, keysize, 0, 0, unique, 0, len(keyfields))
        for k, fnum in enumerate(keyfields): struct.pack_into('<H', b, 54 + 2 * k, fnum)
    else:
        struct.pack_into('<BBBBB', b, 31, keysize, 0, 0, unique, len(keyfields))
        for k, fnum in enumerate(keyfields): struct.pack_into('<H', b, 36 + 2 * k, fnum)
    return bytes(b)
noprimary = v == 4
ih[14:14 + dsize] = idef('', 0, 0, []) if noprimary else idef('', 5, 1, [1])
ih[14 + dsize:14 + 2 * dsize] = idef('ByRef', 22, 1, [2])
if big:
    ih[3978] = 1 if noprimary else 0
pages = {}
if v == 5:
    ih[3891] = 1
    struct.pack_into('<H', ih, 3908, 7)
    # the parameter stream over two pages in the order 2, 1
    pay = 4096 - 13
    stream, chunks, at = [bytearray(pay)], None, 0
    def reserve(n):
        global at
        if n > pay - at:
            stream.append(bytearray(pay)); at = 0
        place = (len(stream) - 1, at); at += n
        return place
    def put(bs):
        p, o = reserve(len(bs)); stream[p][o:o + len(bs)] = bs
    words = ['stopw%03d' % k for k in range(400)]
    put(struct.pack('<i', len(words)))
    for w in words:
        put(struct.pack('<i', len(w))); put(w.encode())
    space = bytearray(32)
    for c in range(0, 33): space[c // 8] |= 1 << (c % 8)
    incl = bytearray(32)
    for c in b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789':
        incl[c // 8] |= 1 << (c % 8)
    for s in (space, incl):
        put(struct.pack('<i', 32)); put(bytes(s))
    assert len(stream) == 2
    order = a.get('chain', [2, 1])
    struct.pack_into('<i', ih, 3950, order[0])
    for n, pnum in enumerate(order):
        nxt = order[n + 1] if n + 1 < len(order) else 0
        hdr = struct.pack('<BHiiH', 4, 0, 0, nxt, 0)
        pages[pnum] = hdr + bytes(stream[min(n, 1)])
index = unit(bytes(ih))[:hsize] + bytes(4096 - hsize if hsize < 4096 else 0)
for pnum in sorted(pages):
    index = index.ljust(pnum * 4096, b'\0') + unit(pages[pnum])

blob = bytearray(512)
nend = len(blocks) + 1
struct.pack_into('<i5xii', blob, 0, 5, 0, a.get('blob_next_ending', ptr(nend)))
for prev, nxt, length, sig, total, part in blocks:
    b = bytearray(BLOCK)
    struct.pack_into('<iiHii', b, 0, ptr(prev), ptr(nxt), length, sig, total)
    b[18:18 + len(part)] = part
    blob += unit(bytes(b))

for ext, content in (('.dat', data), ('.idx', index), ('.blb', bytes(blob))):
    if cut == ext: content = content[:a['cut_to']]
    for at_, val in a.get('poke', {}).get(ext, []):
        content = content[:at_] + bytes([val]) + content[at_ + 1:]
    open(base + ext, 'wb').write(content)
print(json.dumps({'bodies': bodies, 'reclen': reclen, 'blocks': len(blocks),
                  'defsize': defsize}))
)PY";

constexpr uint16_t ID_FIELD = 1;
constexpr uint16_t REF_FIELD = 2;
constexpr uint16_t AMOUNT_FIELD = 3;
constexpr uint16_t BODY_FIELD = 7;
constexpr uint8_t BY_REF_INDEX = 1;
const std::string PASSWORD = "sesame";

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

std::vector<uint8_t> FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderListing(const std::string& Folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(Folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The memo the writer gives record I.
std::string WriterBody(int32_t I) {
  std::string text;
  for (int32_t j = 0; j < 30 + 10 * I; ++j) {
    if (j > 0) text += ' ';
    text += "w" + std::to_string(I) + "x" + std::to_string(j);
  }
  return text;
}

void CollectLine(void* ClientData, const std::string& Line) {
  static_cast<std::vector<std::string>*>(ClientData)->push_back(Line);
}

class UpgradeTableTest : public MaintenanceTest {
 protected:
  // The session's temporaries go to a folder of the test's own, so that nothing another test
  // leaves in the shared one is counted.
  void SetUp() override {
    MaintenanceTest::SetUp();
    std::filesystem::create_directories(FDir.File("private"));
    Directory()->DataSession()->SetPrivateDirectory(FDir.File("private"));
  }

  // Writes the old table Name; Extra adds JSON members (damage) to the description.
  void WriteOldTable(const std::string& Name, int32_t Version, bool Encrypted,
                     const std::string& Extra = {}) {
    if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
    std::string date;
    char separator = '.';
    {
      // The regional forms of the table's locale, in which the old versions wrote texts.
      TLocaleSettingsGuard locale(*GetDataEngine(), 0);
      date = zplat::FormatDateTime(zplat::FormatSettings().ShortDateFormat,
                                   zplat::EncodeDate(2020, 12, 25));
      separator = zplat::FormatSettings().DecimalSeparator;
    }
    const std::string input =
        "{\"base\": " + Quoted(FDir.File(Name)) + ", \"version\": " + std::to_string(Version) +
        ", \"encrypted\": " + (Encrypted ? "true" : "false") +
        ", \"password\": " + Quoted(PASSWORD) + ", \"date\": " + Quoted(date) +
        ", \"sep\": " + Quoted(std::string(1, separator)) + Extra + "}";
    std::string output;
    ASSERT_TRUE(RunPython(OLD_TABLE_WRITER, output, input)) << output;
  }

  std::vector<std::vector<uint8_t>> Files(const std::string& Name,
                                          const std::vector<std::string>& Extensions) const {
    std::vector<std::vector<uint8_t>> result;
    for (const std::string& extension : Extensions) {
      result.push_back(FileBytes(FDir.File(Name + extension)));
    }
    return result;
  }

  // Upgrades Name through a new cursor; the log lines go to Log.
  uint16_t Upgrade(const std::string& Name, std::vector<std::string>& Log) {
    TDataCursor& cursor = TableCursor(Name);
    cursor.SetLogCallback(&Log, CollectLine);
    return ErrorCodeOf([&] { cursor.UpgradeTable(true, true); });
  }

  // The memo of every record of Name, in physical order.
  std::vector<std::string> Bodies(const std::string& Name) {
    TDataCursor& cursor = TableCursor(Name);
    cursor.OpenCursor(false);
    cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    cursor.RefreshRangeAndFilters();
    std::vector<uint8_t> record(cursor.RecordSize());
    std::vector<std::string> bodies;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      TBlobValues blobs(cursor);
      int32_t size = 0;
      blobs.OpenBlob(BODY_FIELD, record.data(), BLOB_OPEN_READ, false, false, size);
      std::string body(static_cast<size_t>(size), '\0');
      int32_t read = 0;
      blobs.GetBlob(BODY_FIELD, record.data(), 0, body.data(), size, read, false);
      blobs.FreeBlob(BODY_FIELD, record.data(), false, false);
      bodies.push_back(body);
    }
    cursor.CloseCursor(false);
    return bodies;
  }

  // Every file of the test's folder and of the session's private folder.
  std::vector<std::string> AllFiles() {
    std::vector<std::string> names = FolderListing(FDir.Path());
    for (const std::string& name : FolderListing(FDir.File("private"))) {
      names.push_back("private/" + name);
    }
    return names;
  }
};

TEST_F(UpgradeTableTest, OldVersionsBecomeWorkingTablesThatKeepTheirValues) {
  const std::vector<std::string> OLD = {".dat", ".idx", ".blb"};
  const std::vector<std::string> KEPT = {".dup", ".iup", ".bup"};
  struct TCase {
    int32_t Version;
    bool Encrypted;
  };
  for (const TCase& c :
       {TCase{1, false}, TCase{3, true}, TCase{4, false}, TCase{5, false}, TCase{5, true}}) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + (c.Encrypted ? " encrypted" : ""));
    const std::string name = "letters" + std::to_string(c.Version) + (c.Encrypted ? "e" : "");
    WriteOldTable(name, c.Version, c.Encrypted);
    if (c.Encrypted) Directory()->DataSession()->AddPassword(PASSWORD);
    const auto old = Files(name, OLD);
    // An earlier upgrade's copy is replaced.
    std::ofstream(FDir.File(name + ".dup")) << "earlier";

    std::vector<std::string> log;
    ASSERT_EQ(Upgrade(name, log), 0);
    EXPECT_EQ(Files(name, KEPT), old);
    const std::string tail = " of " + name + " upgraded to latest table version 4.00";
    const std::vector<std::string> expected = {
        "Field name 'RecordID' is a reserved field name and has been changed to '_RecordID'",
        "Field definitions" + tail,
        "3 records" + tail,
        "Index definitions" + tail,
        "BLOB header" + tail,
        "12 BLOB blocks" + tail};
    ASSERT_GE(log.size(), expected.size() + 2);
    EXPECT_TRUE(
        log.front().starts_with("Upgrade of table " + name + " to version 4.00 started at "))
        << log.front();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 1 + expected.size()),
              expected);
    EXPECT_TRUE(
        log.back().starts_with("Upgrade of table " + name + " to version 4.00 completed at "))
        << log.back();

    TDataCursor& verify = TableCursor(name);
    EXPECT_TRUE(verify.RepairTable(true, false, false, false, false, false));

    TDataCursor& cursor = TableCursor(name);
    cursor.OpenCursor(false);
    EXPECT_EQ(cursor.VersionNum(), "4.00");
    EXPECT_EQ(cursor.Description(), "Old letters");
    const struct {
      const char* Name;
      const char* Default;
      const char* Maximum;
    } texts[] = {{"_RecordID", "", ""},        {"Amount", "", "1000.5"},
                 {"Sent", "CURRENT_DATE", ""}, {"Stamp", "CURRENT_TIMESTAMP", ""},
                 {"Due", "2020-12-25", ""},    {"Rate", "2.5", ""}};
    for (const auto& t : texts) {
      const TFieldDefinition* field = cursor.GetFieldDefinitionByName(t.Name);
      ASSERT_NE(field, nullptr) << t.Name;
      EXPECT_EQ(field->Default, t.Default) << t.Name;
      EXPECT_EQ(field->Maximum, t.Maximum) << t.Name;
    }
    if (c.Version == 5) {
      EXPECT_EQ(cursor.TextStopWords().Count(), 400);
    }

    // Every index reaches all three records; physical order checks the values.
    for (uint8_t slot : {PRIMARY_INDEX_POS, BY_REF_INDEX}) {
      cursor.SelectIndexPos(slot);
      cursor.RefreshRangeAndFilters();
      EXPECT_EQ(cursor.RecordCount(), 3) << int{slot};
    }
    cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    cursor.RefreshRangeAndFilters();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    for (int32_t i = 1; i <= 3; ++i) {
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      bool blank = true;
      int32_t id = 0;
      cursor.GetField(ID_FIELD, record.data(), &id, blank);
      EXPECT_EQ(id, 10 * i);
      char ref[21] = {};
      cursor.GetField(REF_FIELD, record.data(), ref, blank);
      EXPECT_EQ(std::string(ref), "ref-" + std::to_string(i));
      TNativeBCD amount{};
      cursor.GetField(AMOUNT_FIELD, record.data(), &amount, blank);
      EXPECT_EQ(NativeBCDToCurrency(amount), 12345000 * i);
    }
    cursor.CloseCursor(false);
    EXPECT_EQ(Bodies(name),
              (std::vector<std::string>{WriterBody(1), WriterBody(2), WriterBody(3)}));
  }
}

TEST_F(UpgradeTableTest, BlockSizesOffEightAreRoundedUpWithEveryValueLaidAnew) {
  // Old blocks of 60 bytes hold 42 bytes of a value, the new ones of 64 hold 46: the third
  // memo (about 360 bytes) needs a block less and leaves an empty one linked behind it.
  struct TCase {
    int32_t Version;
    int32_t Block;
  };
  for (const TCase& c : {TCase{1, 100}, TCase{3, 250}, TCase{5, 60}}) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + ", blocks of " + std::to_string(c.Block));
    const std::string name = "odd" + std::to_string(c.Block);
    WriteOldTable(name, c.Version, false, ", \"block\": " + std::to_string(c.Block));
    std::vector<std::string> log;
    ASSERT_EQ(Upgrade(name, log), 0);
    TDataCursor& verify = TableCursor(name);
    std::vector<std::string> findings;
    verify.SetLogCallback(&findings, CollectLine);
    EXPECT_TRUE(verify.RepairTable(true, false, false, false, false, false));
    EXPECT_EQ(findings.size(), 2u) << findings[1];

    EXPECT_EQ(Bodies(name),
              (std::vector<std::string>{WriterBody(1), WriterBody(2), WriterBody(3)}));
    TDataCursor& cursor = TableCursor(name);
    cursor.OpenCursor(false);
    EXPECT_EQ(cursor.BlobBlockSize(), (c.Block + 7) / 8 * 8);
    cursor.CloseCursor(false);
  }
}

TEST_F(UpgradeTableTest, TablesAtOrAboveTheCurrentVersionAreOnlyLogged) {
  WriteOldTable("later", 5, false, ", \"poke\": {\".dat\": [[8, 7]]}");
  TDataCursor& maker = TableCursor();
  TDefinitionSet set = SimpleSet();
  Create(maker, set);
  struct TCase {
    std::string Name;
    std::string Line;
  };
  for (const TCase& c :
       {TCase{SAMPLE_TABLE,
              std::string(SAMPLE_TABLE) +
                  " is already at the highest table version of 4.00, upgrade aborted"},
        TCase{"later",
              "later is already at a higher table version then the current engine "
              "version, upgrade aborted"}}) {
    const std::vector<std::string> before = AllFiles();
    const auto files = Files(c.Name, {".dat", ".idx"});
    std::vector<std::string> log;
    EXPECT_EQ(Upgrade(c.Name, log), 0);
    EXPECT_EQ(log, std::vector<std::string>{c.Line});
    EXPECT_EQ(Files(c.Name, {".dat", ".idx"}), files);
    EXPECT_EQ(AllFiles(), before);
  }
}

TEST_F(UpgradeTableTest, DamagedOrLockedOldFilesAreRefusedAndLeftAsTheyWere) {
  // Version 3 definitions are 768 bytes from 127 on; the index header's definitions 120
  // bytes from 14; version 5's chain runs from page 2 to page 1.
  const int32_t def2 = 127 + 768;
  struct TCase {
    const char* What;
    int32_t Version;
    bool Encrypted;
    std::string Extra;
    uint16_t Code;
  };
  const TCase cases[] = {
      {"no fields", 3, false, ", \"field_count\": 0", ZELTIM_HEADERCORRUPT},
      {"too many fields", 3, false, ", \"field_count\": 1025", ZELTIM_HEADERCORRUPT},
      {"records past the end", 3, false, ", \"next_ending\": 40", ZELTIM_HEADERCORRUPT},
      {"definitions cut", 3, false, ", \"cut\": \".dat\", \"cut_to\": 2000", ZELTIM_HEADERCORRUPT},
      {"field outside the record", 3, false,
       ", \"poke\": {\".dat\": [[" + std::to_string(def2 + 91) + ", 127]]}", ZELTIM_HEADERCORRUPT},
      {"name length past its slot", 1, false, ", \"poke\": {\".dat\": [[129, 200]]}",
       ZELTIM_HEADERCORRUPT},
      {"block size 0", 3, false, ", \"poke\": {\".dat\": [[4, 0]]}", ZELTIM_HEADERCORRUPT},
      {"31 indexes", 3, false, ", \"poke\": {\".idx\": [[13, 31]]}", ZELTIM_HEADERCORRUPT},
      {"17 key fields", 3, false, ", \"poke\": {\".idx\": [[51, 17]]}", ZELTIM_HEADERCORRUPT},
      {"BLOB blocks past the end", 3, false, ", \"blob_next_ending\": 10912", ZELTIM_HEADERCORRUPT},
      {"BLOB end off a block", 3, false, ", \"blob_next_ending\": 668", ZELTIM_HEADERCORRUPT},
      {"cyclic chain", 5, false, ", \"poke\": {\".idx\": [[4103, 2]]}", ZELTIM_HEADERCORRUPT},
      {"chain past the file", 5, false, ", \"poke\": {\".idx\": [[3950, 9]]}",
       ZELTIM_HEADERCORRUPT},
      {"converted record too long", 3, false, ", \"wide\": true", ZELTIM_RECTOOBIG},
      {"default too long", 3, false, ", \"long_default\": true", ZELTIM_INVALIDVCHKSTRUCT},
      {"password missing", 3, true, "", ZELTIM_NOTSUFFTABLERIGHTS},
  };
  int32_t n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "damaged" + std::to_string(++n);
    WriteOldTable(name, c.Version, c.Encrypted, c.Extra);
    const auto files = Files(name, {".dat", ".idx", ".blb"});
    const std::vector<std::string> before = AllFiles();
    std::vector<std::string> log;
    EXPECT_EQ(Upgrade(name, log), c.Code);
    EXPECT_EQ(Files(name, {".dat", ".idx", ".blb"}), files);
    EXPECT_EQ(AllFiles(), before);
  }
}

TEST_F(UpgradeTableTest, ADefaultThatIsNoNumberStopsTheUpgradeAndRestoresTheLocaleSettings) {
  WriteOldTable("rates", 3, false, ", \"float_default\": true");
  const auto files = Files("rates", {".dat", ".idx", ".blb"});
  const std::vector<std::string> before = AllFiles();
  const zplat::TFormatSettings settings = zplat::FormatSettings();
  zplat::FormatSettings().DecimalSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  const char mine = zplat::FormatSettings().DecimalSeparator;
  TDataCursor& cursor = TableCursor("rates");
  EXPECT_THROW(cursor.UpgradeTable(false, false), zplat::EConvertError);
  EXPECT_EQ(zplat::FormatSettings().DecimalSeparator, mine);
  zplat::FormatSettings() = settings;
  // The locale section was left: another conversion can take it.
  { TLocaleSettingsGuard again(*GetDataEngine(), 0); }
  EXPECT_EQ(Files("rates", {".dat", ".idx", ".blb"}), files);
  EXPECT_EQ(AllFiles(), before);
}

TEST(UpgradeValueTextTest, OldTextsBecomeCanonical) {
  TLocaleSettingsGuard locale(*GetDataEngine(), 0);
  const std::string sep(1, zplat::FormatSettings().DecimalSeparator);
  const std::string date =
      zplat::FormatDateTime(zplat::FormatSettings().ShortDateFormat, zplat::EncodeDate(1999, 2, 3));
  const struct {
    std::string Text;
    uint8_t Type;
    std::string Expected;
  } cases[] = {
      {"", dtDate, ""},
      {"Date", dtDate, "CURRENT_DATE"},
      {date, dtDate, "1999-02-03"},
      {"someday", dtDate, "someday"},
      {"time", dtTime, "CURRENT_TIME"},
      {"now", dtTimestamp, "CURRENT_TIMESTAMP"},
      {"DATE", dtTimestamp, "CURRENT_DATE"},
      {"TIME", dtTimestamp, "CURRENT_TIME"},
      {date, dtTimestamp, "1999-02-03"},
      {"1" + sep + "25", dtFloat, "1.25"},
      {"-3" + sep + "5", dtBCD, "-3.5"},
      {"NOW", dtString, "NOW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TDataCursor::UpgradeValueText(c.Text, c.Type), c.Expected) << c.Text;
  }
  EXPECT_THROW(TDataCursor::UpgradeValueText("abc", dtBCD), zplat::EConvertError);
}

}  // namespace
}  // namespace zeltim::test
