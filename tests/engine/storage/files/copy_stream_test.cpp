/*
 * Tests copying file contents into and out of streams. Level 0 writes the bare bytes; higher
 * levels write a 16-byte marker and a level byte, then chunks that each hold a 4-byte length and
 * zlib data for up to 65536 bytes. CopyTo, CopyFrom and SkipFrom work at the current position
 * inside a larger file, while CopyToFile and CopyFromFile handle a whole file by name. Most tests
 * use memory files, which stay in the process-wide registry under their name until deleted, so
 * each test has to remove its own. Damaged input, failing transfers, lock order and progress
 * reports are covered as well.
 */
#include "engine/storage/files/copy_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/os/base_file.h"
#include "engine/storage/os/memory_file.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

std::vector<uint8_t> Pattern(size_t Size) {
  // Compressible but not trivial: runs of a slowly changing byte with a counter
  // mixed in.
  std::vector<uint8_t> data(Size);
  // The data depends on the index alone, so the same size gives the same bytes. At 205, for
  // example, the value is 2 ^ 2 = 0.
  for (size_t i = 0; i < Size; ++i) data[i] = static_cast<uint8_t>((i / 100) ^ (i % 7));
  return data;
}

// A memory file opened through the registry, removed again at the end.
class TMemoryTestFile {
 public:
  // Creates the file, fills it and rewinds, so that a copy starts at the first byte and not behind
  // the content. The file must be marked as in memory before it is created.
  explicit TMemoryTestFile(const std::string &Name, const std::vector<uint8_t> &Content = {}) {
    File.SetInMemory(true);
    File.SetFileName(Name);
    File.CreateFile();
    if (!Content.empty()) File.Write(Content.data(), static_cast<int32_t>(Content.size()));
    File.Seek(0, 0);
  }
  // Closing alone would leave the memory file registered, and the next test object with this name
  // would run into it.
  ~TMemoryTestFile() {
    File.CloseFile();
    GetDataEngine()->DeleteFile(File.FileName(), true);
  }
  // Reads the whole file and puts the position back, so that a test can look at the content
  // without disturbing a transfer that goes on from there.
  std::vector<uint8_t> Content() {
    std::vector<uint8_t> data(static_cast<size_t>(File.GetSize()));
    const int64_t position = File.GetPos();
    File.Seek(0, 0);
    if (!data.empty()) File.Read(data.data(), static_cast<int32_t>(data.size()), false);
    File.Seek(position, 0);
    return data;
  }
  TEngineFile File;
};

TEST(CopyStream, MarkerIsTheDigestOfItsName) {
  // The Python reader further down checks the same 16 bytes as the MD5 of this name.
  EXPECT_EQ(DigestToHexText(CopyStreamMarker()), DigestToHexText(DigestOfText("ZELTIM_COMP")));
}

TEST(CopyStream, RoundTripsRawAndCompressedAtEverySizeThatMatters) {
  // The sizes lie around the 65536-byte chunk: just under one, exactly one, one byte more, and
  // 200000, which needs four chunks (three full ones and 3392 bytes).
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 200000};
  for (uint8_t level : {0, 1, 6, 9}) {
    for (size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "level " << int(level) << " size " << size);
      const std::vector<uint8_t> data = Pattern(size);
      TMemoryTestFile source("Memory/src.dat", data);
      TMemoryTestFile container("Memory/box.dat");
      // Puts the stream in the middle of a file. A four-letter string takes 5 bytes here, hence
      // the seeks to 5 and the 10 subtracted for both strings.
      container.File.WriteString("head");
      source.File.CopyTo(container.File, level, nullptr, nullptr, 0);
      container.File.WriteString("next");
      const int64_t streamSize = container.File.GetSize() - 10;
      if (level == 0) {
        EXPECT_EQ(streamSize, static_cast<int64_t>(size));
      } else if (size == 0) {
        // An empty source leaves just the header, without a zero-length chunk behind it.
        EXPECT_EQ(streamSize, COPY_STREAM_HEADER_SIZE);
      }

      // Read back from the position after "head", then what follows is intact.
      TMemoryTestFile target("Memory/dst.dat", std::vector<uint8_t>(300000, 0xEE));
      container.File.Seek(5, 0);
      // The count is that of the uncompressed bytes. A raw stream has no end mark, so this number
      // is what stops the copy before "next". The target starts out longer than any of the sizes,
      // so leftover bytes would show.
      target.File.CopyFrom(container.File, static_cast<int64_t>(size), nullptr, nullptr, 0);
      EXPECT_EQ(target.Content(), data);  // also cut to exactly the copied bytes
      std::string text;
      container.File.ReadString(text, false);
      EXPECT_EQ(text, "next");

      // Skipping leaves the position just after the stream as well.
      container.File.Seek(5, 0);
      // Skipping takes the uncompressed size too, though the distance moved in a compressed stream
      // is different.
      target.File.SkipFrom(container.File, static_cast<int64_t>(size));
      container.File.ReadString(text, false);
      EXPECT_EQ(text, "next");
    }
  }
}

TEST(CopyStream, WholeFileCopiesThroughTheRegistry) {
  for (uint8_t level : {0, 5}) {
    const std::vector<uint8_t> data = Pattern(150000);
    TMemoryTestFile source("Memory/whole.dat", data);
    source.File.CopyToFile("Memory/whole.cpy", level, nullptr, nullptr, 0);
    // The copy's handle is closed again; the memory file stays registered.
    TMemoryTestFile back("Memory/whole.back", std::vector<uint8_t>(200000, 1));
    // No size is passed here: the end of the file ends the copy.
    back.File.CopyFromFile("Memory/whole.cpy", nullptr, nullptr, 0);
    EXPECT_EQ(back.Content(), data);
    // A name that is in use cannot be the target.
    EXPECT_EQ(ErrorCodeOf(
                  [&] { source.File.CopyToFile("Memory/whole.back", level, nullptr, nullptr, 0); }),
              ZELTIM_OSEACCES);
    // No test object owns the copy, so it is deleted by name before the next level creates it
    // again.
    EXPECT_EQ(GetDataEngine()->DeleteFile("Memory/whole.cpy", true), 0);
  }
}

TEST(CopyStream, DiskFilesRoundTrip) {
  test::TTempDir dir;
  const std::vector<uint8_t> data = Pattern(140000);
  TEngineFile source;
  source.SetFileName(dir.File("src.dat"));
  source.CreateFile();
  source.Write(data.data(), static_cast<int32_t>(data.size()));
  for (uint8_t level : {0, 9}) {
    const std::string copy = dir.File("copy" + std::to_string(level));
    // The source is left positioned at its end by the write above and is never rewound, so the
    // copy has to start from the beginning by itself, for both levels.
    source.CopyToFile(copy, level, nullptr, nullptr, 0);
    // The copy was closed again: it can be opened exclusively.
    TEngineFile target;
    target.SetFileName(dir.File("back" + std::to_string(level)));
    target.CreateFile();
    // Longer than the 140000 bytes copied in, so the size check below proves that the target is
    // cut.
    target.Write(std::vector<uint8_t>(200000, 3).data(), 200000);
    target.CopyFromFile(copy, nullptr, nullptr, 0);
    EXPECT_EQ(target.GetSize(), static_cast<int64_t>(data.size()));
    std::vector<uint8_t> back(data.size());
    target.Seek(0, 0);
    target.Read(back.data(), static_cast<int32_t>(back.size()), false);
    EXPECT_EQ(back, data);
    target.CloseFile();
  }
  source.CloseFile();
}

TEST(CopyStream, AFullChunkIsFollowedByNothing) {
  TMemoryTestFile source("Memory/full.dat", Pattern(65536));
  TMemoryTestFile stream("Memory/full.cpy");
  source.File.CopyTo(stream.File, 9, nullptr, nullptr, 0);
  const std::vector<uint8_t> bytes = stream.Content();
  // 21 bytes are the marker (16), the level (1) and the length of the first chunk (4).
  ASSERT_GT(bytes.size(), 21u);
  int32_t length = 0;
  std::memcpy(&length, bytes.data() + 17, 4);  // the test host is little-endian
  EXPECT_EQ(bytes[16], 9);
  // An exact sum means that neither an empty chunk nor an end mark follows when the source fills
  // its last chunk completely.
  EXPECT_EQ(bytes.size(), 21u + static_cast<size_t>(length));
}

TEST(CopyStream, ChunksInflateWithAnIndependentZlibReader) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::vector<uint8_t> data = Pattern(200000);
  TMemoryTestFile source("Memory/py.dat", data);
  TMemoryTestFile stream("Memory/py.cpy");
  source.File.CopyTo(stream.File, 6, nullptr, nullptr, 0);
  test::TTempDir dir;
  const std::vector<uint8_t> bytes = stream.Content();
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // Python reads it.
  std::ofstream(dir.File("stream"), std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir.File("original"), std::ios::binary)
      .write(reinterpret_cast<const char *>(data.data()),
             static_cast<std::streamsize>(data.size()));
  // Walks the chunks with nothing but the standard library. Each chunk must be a complete zlib
  // stream of its own, and only the last may yield fewer than 65536 bytes, so 200000 bytes make
  // four.
  std::ofstream(dir.File("check.py")) << R"(import hashlib, struct, sys, zlib
stream = open(sys.argv[1], 'rb').read()
original = open(sys.argv[2], 'rb').read()
assert stream[:16] == hashlib.md5(b'ZELTIM_COMP').digest()
assert stream[16] == 6
pos, out, chunks = 17, b'', 0
while pos < len(stream):
    (n,) = struct.unpack_from('<i', stream, pos)
    piece = zlib.decompress(stream[pos + 4:pos + 4 + n])
    assert len(piece) == 65536 or pos + 4 + n == len(stream)
    out += piece
    pos += 4 + n
    chunks += 1
assert chunks == 4 and out == original
)";
  const std::string command =
      "python3 " + dir.File("check.py") + " " + dir.File("stream") + " " + dir.File("original");
  // A failed assert makes Python exit with a nonzero status.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Builds a stream image by hand: marker, level, then the given chunks (length,
// bytes).
std::vector<uint8_t> StreamImage(const std::vector<std::vector<uint8_t>> &Chunks,
                                 const std::vector<int32_t> &Lengths) {
  // Lengths decides how many chunk headers are written. With fewer Chunks than Lengths, the
  // remaining headers have no data behind them, which is how the broken images below are made.
  std::vector<uint8_t> image(CopyStreamMarker().Bytes.begin(), CopyStreamMarker().Bytes.end());
  image.push_back(1);
  for (size_t i = 0; i < Lengths.size(); ++i) {
    const auto length = static_cast<uint32_t>(Lengths[i]);
    // Low byte first, as the stream stores it: -5 becomes FB FF FF FF.
    for (int b = 0; b < 4; ++b) image.push_back(static_cast<uint8_t>(length >> (8 * b)));
    if (i < Chunks.size()) image.insert(image.end(), Chunks[i].begin(), Chunks[i].end());
  }
  return image;
}

TEST(CopyStream, CorruptOrShortStreamsRaise) {
  // A good compressed stream of 70,000 bytes, to be damaged below.
  const std::vector<uint8_t> data = Pattern(70000);
  TMemoryTestFile source("Memory/bad.src", data);
  TMemoryTestFile good("Memory/bad.good");
  source.File.CopyTo(good.File, 6, nullptr, nullptr, 0);
  const std::vector<uint8_t> image = good.Content();

  struct Case {
    const char *What;
    std::vector<uint8_t> Image;
    int64_t TotalBytes;
    uint16_t Code;
  };
  std::vector<uint8_t> cut(image.begin(), image.end() - 10);
  std::vector<uint8_t> garbled = image;
  // Index 26 is the sixth byte of the first chunk's data, after 17 header bytes and 4 length
  // bytes. The length stays valid, so the chunk is read in full and the error comes from inflating
  // it.
  garbled[17 + 4 + 5] ^= 0xFF;
  // Totals are wrong in both directions: 80000 asks for more than the 70000 stored, and 1000 is
  // less than the first chunk yields. The 100 bytes of 7 carry no marker and are therefore read as
  // a raw stream.
  const std::vector<Case> cases = {
      {"stream cut short", cut, 70000, ZELTIM_READERR},
      {"more expected than stored", image, 80000, ZELTIM_READERR},
      {"chunk larger than the buffer", StreamImage({}, {COPY_READ_BUFFER_SIZE + 1}), 10,
       ZELTIM_READERR},
      {"negative chunk length", StreamImage({}, {-5}), 10, ZELTIM_READERR},
      {"zero length before the end", StreamImage({}, {0}), 10, ZELTIM_READERR},
      {"chunk yields more than expected", image, 1000, ZELTIM_READERR},
      {"damaged chunk", garbled, 70000, ZELTIM_UNCOMPRESS},
      {"raw stream cut short", std::vector<uint8_t>(100, 7), 101, ZELTIM_READERR},
      {"missing level byte", std::vector<uint8_t>(image.begin(), image.begin() + 16), 1,
       ZELTIM_READERR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryTestFile stream("Memory/bad.cpy", c.Image);
    TMemoryTestFile target("Memory/bad.dst");
    EXPECT_EQ(
        ErrorCodeOf([&] { target.File.CopyFrom(stream.File, c.TotalBytes, nullptr, nullptr, 0); }),
        c.Code);
    // The failed copy has moved the position, so rewind first. Skipping must give the same codes,
    // including the one for a damaged chunk, so it can't just jump over the compressed data.
    stream.File.Seek(0, 0);
    EXPECT_EQ(ErrorCodeOf([&] { target.File.SkipFrom(stream.File, c.TotalBytes); }), c.Code);
  }

  // Whole-file readers end at a zero length or at the end of the file, but a
  // partial length, a chunk cut short or a length outside the buffer is an
  // error.
  const std::vector<std::pair<std::vector<uint8_t>, uint16_t>> files = {
      {cut, ZELTIM_READERR},
      {std::vector<uint8_t>(image.begin(), image.end() - (image.size() - 19)), ZELTIM_READERR},
      {StreamImage({}, {COPY_READ_BUFFER_SIZE + 1}), ZELTIM_READERR},
      {StreamImage({}, {-1}), ZELTIM_READERR},
      {StreamImage({}, {0, 99}), 0},
  };
  // The second image keeps 19 bytes, the header and half of a chunk length. The last one ends
  // cleanly at its zero length, so the 99 behind it is not taken for a chunk.
  for (const auto &[content, code] : files) {
    TMemoryTestFile stream("Memory/badfile.cpy", content);
    // A created file is held exclusively, and CopyFromFile has to open it by name. It stays
    // registered after closing; the destructor removes it.
    stream.File.CloseFile();
    TMemoryTestFile target("Memory/badfile.dst");
    EXPECT_EQ(
        ErrorCodeOf([&] { target.File.CopyFromFile("Memory/badfile.cpy", nullptr, nullptr, 0); }),
        code);
  }
}

// A memory file whose reads fail after the first chunk, or whose writes come up
// short.
class TFaultyFile : public TMemoryFile {
 public:
  using TMemoryFile::TMemoryFile;
  int32_t Read(int32_t FileHandle, void *Buffer, int32_t NumBytes) override {
    // Reads are counted only while FailReads is set. The first one then succeeds and the second
    // fails, so the error arrives in the middle of a copy.
    if (FailReads && ++FReads > 1) return -1;
    return TMemoryFile::Read(FileHandle, Buffer, NumBytes);
  }
  int32_t Write(int32_t FileHandle, const void *Buffer, int32_t NumBytes) override {
    const int32_t count = TMemoryFile::Write(FileHandle, Buffer, NumBytes);
    // All bytes are written, but one fewer is reported. One-byte writes are exempt and report
    // their true count.
    return ShortWrites && NumBytes > 1 ? count - 1 : count;
  }
  bool FailReads = false;
  bool ShortWrites = false;

 private:
  int FReads = 0;
};

TEST(CopyStream, FailedTransfersOfTheWritersAreErrors) {
  TDataEngine engine;
  for (uint8_t level : {0, 3}) {
    TFaultyFile source(&engine);
    const int32_t from = source.CreateNew();
    const std::vector<uint8_t> data = Pattern(200000);
    source.Write(from, data.data(), static_cast<int32_t>(data.size()));
    TFaultyFile target(&engine);
    const int32_t to = target.CreateNew();

    source.FailReads = true;
    // CopyToHandle returns the error code negated instead of raising it, so no ErrorCodeOf is
    // needed here.
    EXPECT_EQ(engine.CopyToHandle(&source, from, &target, to, level, nullptr, nullptr, 0),
              -ZELTIM_READERR);
    source.FailReads = false;
    // Reads work again at this point, which leaves the short count of the target as the one
    // failure to report.
    target.ShortWrites = true;
    EXPECT_EQ(engine.CopyToHandle(&source, from, &target, to, level, nullptr, nullptr, 0),
              -ZELTIM_WRITEERR);
  }
}

// One thread copies from a to b and the other from b to a. If a copy took the two files' locks in
// the order source, target, each thread could hold one and wait for the other.
TEST(CopyStream, CopiesInOppositeDirectionsDoNotDeadlock) {
  TDataEngine engine;
  TMemoryFile a(&engine);
  TMemoryFile b(&engine);
  const std::vector<uint8_t> data = Pattern(1000);
  a.Write(a.CreateNew(), data.data(), 1000);
  b.Write(b.CreateNew(), data.data(), 1000);
  // Each thread has handles of its own on both files.
  auto copies = [&](TMemoryFile *from, TMemoryFile *to) {
    const int32_t fromHandle = from->Open();
    const int32_t toHandle = to->Open();
    for (int i = 0; i < 200; ++i) {
      // Rewinding the target makes each copy write over the last one, so both files still have
      // 1000 bytes at the end.
      to->Seek(toHandle, 0, 0);
      ASSERT_EQ(engine.CopyToHandle(from, fromHandle, to, toHandle, 0, nullptr, nullptr, 0), 0);
    }
  };
  std::thread one(copies, &a, &b);
  std::thread two(copies, &b, &a);
  // A deadlock would show as a join that never returns, not as a failed expectation.
  one.join();
  two.join();
  EXPECT_EQ(a.FileSize(), 1000);
  EXPECT_EQ(b.FileSize(), 1000);
}

// A memory file with Content, opened shared through the registry (a creation holds it alone).
void OpenShared(TEngineFile &File, const std::string &Name, const std::vector<uint8_t> &Content) {
  File.SetInMemory(true);
  File.SetFileName(Name);
  File.CreateFile();
  File.Write(Content.data(), static_cast<int32_t>(Content.size()));
  // Closing gives up the exclusive hold of the creation while the content stays in the registry,
  // so the opening below finds it and others can open the file as well.
  File.CloseFile();
  File.OpenFile();
}

// A whole-file copy makes or opens its second file through the registry. Another thread that
// opens one of the copy's files meanwhile holds the registry's list and waits for that file's
// section; the copy must never hold a file's section while it waits for the list.
TEST(CopyStream, WholeFileCopiesAndOpeningsOfTheirFilesDoNotDeadlock) {
  const std::vector<uint8_t> data = Pattern(3000);
  TEngineFile source;
  TEngineFile target;
  OpenShared(source, "Memory/order.src", data);
  OpenShared(target, "Memory/order.dst", {});

  // Atomic because the opener reads it while this thread sets it.
  std::atomic<bool> done{false};
  std::thread opener([&] {
    while (!done) {
      for (const char *name : {"Memory/order.src", "Memory/order.dst"}) {
        TEngineFile other;
        other.SetInMemory(true);
        other.SetFileName(name);
        other.OpenFile();
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    source.CopyToFile("Memory/order.cpy", 1, nullptr, nullptr, 0);
    target.CopyFromFile("Memory/order.cpy", nullptr, nullptr, 0);
    // Deleting the copy on each round makes CopyToFile create it through the registry again, which
    // is the step that needs the list.
    ASSERT_EQ(GetDataEngine()->DeleteFile("Memory/order.cpy", true), 0);
  }
  // Must come before the join, since the opener loops until it sees this.
  done = true;
  opener.join();
  std::vector<uint8_t> back(data.size());
  target.Seek(0, 0);
  target.Read(back.data(), static_cast<int32_t>(back.size()), false);
  EXPECT_EQ(back, data);
  EXPECT_EQ(target.GetSize(), static_cast<int64_t>(data.size()));
  for (TEngineFile *file : {&source, &target}) {
    // These files are plain TEngineFile objects, not TMemoryTestFile, so the test has to take them
    // out of the registry itself.
    file->CloseFile();
    file->DeleteFile();
  }
}

struct ProgressLog {
  std::vector<int> Percents;
  std::string Name;
};

// ClientData is the log that the caller passed to the copy. Each report appends its percentage,
// and the name kept is that of the last report.
void RecordProgress(void *ClientData, const std::string &FileName, uint8_t Percent) {
  auto *log = static_cast<ProgressLog *>(ClientData);
  log->Percents.push_back(Percent);
  log->Name = FileName;
}

TEST(CopyStream, ProgressRunsFromZeroToHundredInSteps) {
  // Twenty full chunks, so each one is worth 5 percent.
  TMemoryTestFile source("Memory/progress.dat", Pattern(20 * 65536));
  TMemoryTestFile stream("Memory/progress.cpy");
  ProgressLog log;
  source.File.CopyTo(stream.File, 1, &log, RecordProgress, 10);
  EXPECT_EQ(log.Name, "Memory/progress.dat");
  ASSERT_GE(log.Percents.size(), 3u);
  EXPECT_EQ(log.Percents.front(), 0);
  EXPECT_EQ(log.Percents.back(), 100);
  // The first and last reports are left out: a closing 100 may follow another 100, so the minimum
  // step holds only between the others.
  for (size_t i = 1; i + 1 < log.Percents.size(); ++i) {
    EXPECT_GE(log.Percents[i], log.Percents[i - 1] + 10);
  }
  // At most 0, then ten steps from 10 to 100, then the closing 100, which makes 12.
  EXPECT_LE(log.Percents.size(), 12u);

  TMemoryTestFile target("Memory/progress.back");
  ProgressLog back;
  // The copy above left the position behind the stream it wrote.
  stream.File.Seek(0, 0);
  target.File.CopyFrom(stream.File, 20 * 65536, &back, RecordProgress, 25);
  // Reports name the file the method is called on: the source when copying out, the target when
  // copying in.
  EXPECT_EQ(back.Name, "Memory/progress.back");
  // A step of 25 percent is five chunks. The final 100 is reported once by the step and once more
  // at the end.
  EXPECT_EQ(back.Percents, (std::vector<int>{0, 25, 50, 75, 100, 100}));
}

}  // namespace
}  // namespace zeltim
