// The backup file checked by a reader of its own written in Python with the standard library
// alone (struct, hashlib, datetime, zlib): head, names, sizes and streams against the table
// files, raw and compressed, and nothing after the last part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/rtl/date_time_format.h"
#include "tests/engine/storage/tables/backup_test_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Input: the backup's path, the table folder and the compression level, one a line. Prints the
// date and time, the description's length, the names and each file with its size.
constexpr const char* READER = R"(
import datetime, hashlib, os, struct, sys, zlib

backup, folder, level = sys.stdin.read().split('\n')[:3]
compressed = int(level) > 0
data = open(backup, 'rb').read()
pos = 0

def take(n):
    global pos
    if pos + n > len(data):
        sys.exit('short at %d' % pos)
    part = data[pos:pos + n]
    pos += n
    return part

def string():
    return take(take(1)[0]).decode('cp1254')

def number(form):
    return struct.unpack('<' + form, take(struct.calcsize(form)))[0]

def stream(size, content):
    if size != len(content):
        sys.exit('size %d of a file of %d bytes' % (size, len(content)))
    if not compressed:
        if take(size) != content:
            sys.exit('raw stream differs')
        return
    if take(16) != hashlib.md5(b'ZELTIM_COMP').digest():
        sys.exit('no compression marker')
    if take(1)[0] != int(level):
        sys.exit('wrong level')
    for start in range(0, size, 65536):
        length = number('i')
        if zlib.decompress(take(length)) != content[start:start + 65536]:
            sys.exit('chunk at %d differs' % start)

def part(name, size):
    content = open(os.path.join(folder, name), 'rb').read()
    stream(size, content)
    return '%s %d' % (name, size)

if take(16) != hashlib.md5(b"'ZELTIM 1'").digest():
    sys.exit('signature')
if number('q') != 44000:
    sys.exit('version')
when = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=number('d'))
out = [when.strftime('%Y-%m-%d %H:%M:%S'), str(len(string()))]
names = [string() for _ in range(number('i'))]
out.append(','.join(names))
for _ in names:
    name = string()
    blobs = number('i')
    out.append(part(name, number('q')))
    out.append(part(string(), number('q')))
    if blobs > 0:
        out.append(part(string(), number('q')))
if pos != len(data):
    sys.exit('%d bytes after the last part' % (len(data) - pos))
print('|'.join(out))
)";

using BackupPython = BackupTest;

TEST_F(BackupPython, IndependentReaderFindsTheTableFilesInRawAndCompressedBackups) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  CreateTables();
  const auto sizeOf = [&](const std::string& Name) {
    return Name + " " + std::to_string(std::filesystem::file_size(FDir.File(Name)));
  };
  for (uint8_t level : {0, 1, 9}) {
    SCOPED_TRACE(level);
    const zplat::TDateTime before = zplat::Now();
    ASSERT_TRUE(FDirectory->Backup(BackupPath(), std::string(300, 'x'), level,
                                   {"Gelen", "Giden.dat", "Kisiler"}, true, true));
    const zplat::TDateTime after = zplat::Now();
    std::string output;
    ASSERT_TRUE(
        RunPython(READER, output, BackupPath() + "\n" + FDir.Path() + "\n" + std::to_string(level)))
        << output;
    const std::string when = output.substr(0, 19);
    EXPECT_GE(when, zplat::FormatDateTime("yyyy-mm-dd hh:nn:ss", before));
    EXPECT_LE(when, zplat::FormatDateTime("yyyy-mm-dd hh:nn:ss", after));
    EXPECT_EQ(output.substr(19), "|255|Gelen,Giden,Kisiler|" + sizeOf("Gelen.dat") + "|" +
                                     sizeOf("Gelen.idx") + "|" + sizeOf("Gelen.blb") + "|" +
                                     sizeOf("Giden.dat") + "|" + sizeOf("Giden.idx") + "|" +
                                     sizeOf("Kisiler.dat") + "|" + sizeOf("Kisiler.idx") + "\n");
  }
  // The data file of Gelen spans more than one chunk.
  EXPECT_GT(std::filesystem::file_size(FDir.File("Gelen.dat")), 65536u);
}

}  // namespace
}  // namespace zeltim::test
