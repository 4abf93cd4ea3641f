// The old files of a table of letters (an AUTOINC key, a unique reference, DECIMAL, dates, a
// timestamp, a memo, a FLOAT) in one of the older formats, laid out by Python's struct module
// rather than by the engine, for the tests of upgrading.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/locale_settings_guard.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "tests/support/python_check.h"

namespace zeltim::test {

// Writes the old files of a table of letters from a JSON description on standard input:
// version, encryption and password, the regional date text and decimal separator the old
// texts were written in, and optional damage (a cut file, poked bytes, other counts).
inline constexpr const char* OLD_TABLE_WRITER = R"PY(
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

// Writes the table's files at Base (Base + ".dat", ".idx", ".blb") in format Version; Extra
// adds JSON members (damage) to the description. False, with what Python printed in Output,
// when the writer failed or there is no python3.
inline bool WriteOldLettersTable(const std::string& Base, int32_t Version, std::string& Output,
                                 bool Encrypted = false, const std::string& Password = {},
                                 const std::string& Extra = {}) {
  // Wraps text in double quotes and escapes nothing, so the base path, password and date passed
  // through it must hold no double quote, backslash or control character. A backslash would be
  // read by json.loads as the start of an escape: a folder part written as \new would come out as
  // a line break followed by "ew". A stray double quote would end the string early, and the script
  // would stop at its first parsing step, before it opens a file.
  const auto quoted = [](const std::string& Text) { return "\"" + Text + "\""; };
  // Declared outside the block because the text is needed after the locale guard has gone, when
  // the description is put together. The script uses it below version 5, as the default of the
  // field Due; for version 5 it writes the fixed text 2020-12-25 instead, so both forms name the
  // same day.
  std::string date;
  // The starting value is replaced inside the block. Below version 5 the character goes into two
  // stored texts, the maximum of Amount and the default of Rate: a comma gives "1000,5" and "2,5".
  // Version 5 texts keep the point whatever is passed here.
  char separator = '.';
  {
    // The regional forms of the table's locale, in which the old versions wrote texts.
    TLocaleSettingsGuard locale(*GetDataEngine(), 0);
    // Must run while the guard is alive, since the pattern is read from the format settings at
    // this moment. Day 25 cannot be taken for a month, so a reader that swaps day and month cannot
    // quietly arrive at another valid date.
    date = zplat::FormatDateTime(zplat::FormatSettings().ShortDateFormat,
                                 zplat::EncodeDate(2020, 12, 25));
    // Copied out as a plain char, so it keeps its value when the guard's scope ends. It has to be
    // read in the same scope as the date, or the two could come from different regional settings.
    separator = zplat::FormatSettings().DecimalSeparator;
  }
  // Extra is pasted in just before the closing brace, so it must be empty or begin with a comma,
  // as in , "poke": {".dat": [[8, 9]]}, which sets byte 8 of the .dat file, its version byte, to
  // 9. Pokes go in after scrambling and after a cut, so offsets and values are those of the
  // finished file. Python keeps the last of two members with the same name, so Extra can also
  // replace one given here. The password is stored even when Encrypted is false, and must fit 15
  // Latin-1 characters, or the script fails while padding it.
  const std::string input = "{\"base\": " + quoted(Base) +
                            ", \"version\": " + std::to_string(Version) +
                            ", \"encrypted\": " + (Encrypted ? "true" : "false") +
                            ", \"password\": " + quoted(Password) + ", \"date\": " + quoted(date) +
                            ", \"sep\": " + quoted(std::string(1, separator)) + Extra + "}";
  // The description goes in on standard input, apart from the script text. On success Output holds
  // the JSON line the script prints last, after the three files are written: the memo texts, the
  // record length, the number of BLOB blocks and the size of a field definition. A test can
  // compare an upgraded table with these. With no Extra, version 4 gives a record length of 84: 9
  // bytes of record header, 72 of fields and 3 at the end. Its memos of 229, 289 and 349 bytes, at
  // 86 bytes a block, take 3, 4 and 5 blocks, 12 in all.
  return RunPython(OLD_TABLE_WRITER, Output, input);
}

}  // namespace zeltim::test
