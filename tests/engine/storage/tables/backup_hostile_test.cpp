// Hostile backup files: every value the reader must check (counts, sizes, dates, file names,
// signature), files cut at each section boundary and streams that lie about their size.
// Restore must answer each with one error line and false, leave every table file as it was
// (also those of sound sections before the bad one) and leave no temporary behind.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/crypto/md5.h"
#include "engine/storage/files/copy_stream.h"
#include "tests/engine/storage/tables/backup_test_fixture.h"

namespace zeltim::test {
namespace {

// A backup image written by the test's own encoder, so any field can be set to anything.
struct TImage {
  struct TFile {
    std::string Name;
    int64_t Size = 0;
    std::string Stream;
  };
  struct TSection {
    int32_t BlobFieldCount = 0;
    std::vector<TFile> Files;  // data, index, BLOB
  };

  std::string Signature;
  int64_t Version = 44000;
  double DateTime = 45000.5;
  int32_t Count = 0;
  std::vector<std::string> Names;
  std::vector<TSection> Sections;

  // The bytes; Boundaries gets the offset where each section starts and the end.
  std::string Encode(std::vector<size_t>* Boundaries = nullptr) const {
    std::string out = Signature;
    Put(out, Version);
    Put(out, std::bit_cast<uint64_t>(DateTime));
    String(out, "hostile");
    Put(out, Count);
    for (const std::string& name : Names) String(out, name);
    for (const TSection& section : Sections) {
      if (Boundaries) Boundaries->push_back(out.size());
      for (size_t i = 0; i < section.Files.size(); ++i) {
        String(out, section.Files[i].Name);
        if (i == 0) Put(out, section.BlobFieldCount);
        Put(out, section.Files[i].Size);
        out += section.Files[i].Stream;
      }
    }
    if (Boundaries) Boundaries->push_back(out.size());
    return out;
  }

  template <typename T>
  static void Put(std::string& Out, T Value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
      Out.push_back(static_cast<char>(static_cast<uint64_t>(Value) >> (8 * i)));
    }
  }
  static void String(std::string& Out, const std::string& Text) {
    Out.push_back(static_cast<char>(Text.size()));
    Out += Text;
  }
};

std::string Int32Bytes(int32_t Value) {
  std::string out;
  TImage::Put(out, Value);
  return out;
}

class BackupHostile : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    CreateTable("Gelen", true, false, 30);
    CreateTable("Kisiler", false, false, 3);
    FSound.Signature =
        std::string(reinterpret_cast<const char*>(DigestOfText("'ZELTIM 1'").Bytes.data()), 16);
    FSound.Count = 2;
    FSound.Names = {"Gelen", "Kisiler"};
    FSound.Sections = {Section("Gelen", 1), Section("Kisiler", 0)};
    // The files differ from the backup's, so a restore that wrote anything would show.
    SpoilTables();
    FBefore = TableFiles();
  }

  TImage::TSection Section(const std::string& Table, int32_t BlobFieldCount) const {
    TImage::TSection section;
    section.BlobFieldCount = BlobFieldCount;
    std::vector<std::string> extensions{".dat", ".idx"};
    if (BlobFieldCount > 0) extensions.push_back(".blb");
    for (const std::string& extension : extensions) {
      const std::string content = ReadFileContents(FDir.File(Table + extension));
      section.Files.push_back({Table + extension, static_cast<int64_t>(content.size()), content});
    }
    return section;
  }

  // Restores both tables from Image; expects the failure to be told once and nothing to
  // change. Answers the error line.
  std::string ExpectRefused(const std::string& Image) {
    WriteFileContents(BackupPath(), Image);
    FLog.clear();
    EXPECT_FALSE(FDirectory->Restore(BackupPath(), {"Gelen", "Kisiler", "x"}, true, true));
    EXPECT_EQ(TableFiles(), FBefore);
    EXPECT_FALSE(std::filesystem::exists(FDir.File("../x.dat")));
    const std::vector<std::string> errors = ErrorLines();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(!FLog.empty() && FLog.back().starts_with("Error during restore of database "));
    return errors.empty() ? std::string() : errors[0];
  }

  TImage FSound;
  std::map<std::string, std::string> FBefore;
};

TEST_F(BackupHostile, SoundImageRestoresATableListedTwiceFromItsFirstSection) {
  TImage image = FSound;
  image.Count = 3;
  image.Names.push_back("Kisiler");
  image.Sections.push_back(image.Sections[1]);
  image.Sections[2].Files[0].Stream = std::string(image.Sections[2].Files[0].Stream.size(), 'x');
  WriteFileContents(BackupPath(), image.Encode());
  ASSERT_TRUE(FDirectory->Restore(BackupPath(), {"Gelen", "Kisiler"}, true, true));
  EXPECT_EQ(TableFiles().at("Kisiler.dat"), FSound.Sections[1].Files[0].Stream);
  EXPECT_EQ(TableFiles().at("Gelen.blb"), FSound.Sections[0].Files[2].Stream);
}

TEST_F(BackupHostile, ValuesOutsideTheFormatAreRefused) {
  struct TCase {
    const char* What;
    void (*Spoil)(TImage&);
  };
  const TCase cases[] = {
      {"signature", [](TImage& I) { I.Signature[3] ^= 1; }},
      {"negative count", [](TImage& I) { I.Count = -1; }},
      {"count past the file", [](TImage& I) { I.Count = 1000000; }},
      {"date not a number",
       [](TImage& I) { I.DateTime = std::numeric_limits<double>::quiet_NaN(); }},
      {"date infinite", [](TImage& I) { I.DateTime = std::numeric_limits<double>::infinity(); }},
      {"date in year 10000", [](TImage& I) { I.DateTime = 2958466.0; }},
      {"date in year 0", [](TImage& I) { I.DateTime = -693594.0; }},
      {"negative BLOB count", [](TImage& I) { I.Sections[1].BlobFieldCount = -1; }},
      {"negative data size", [](TImage& I) { I.Sections[1].Files[0].Size = -1; }},
      {"negative index size", [](TImage& I) { I.Sections[1].Files[1].Size = -5; }},
      {"negative BLOB size", [](TImage& I) { I.Sections[0].Files[2].Size = -1; }},
      {"empty data name", [](TImage& I) { I.Sections[1].Files[0].Name = ""; }},
      {"data name leaving the folder", [](TImage& I) { I.Sections[1].Files[0].Name = "../x.dat"; }},
      {"data name with a folder", [](TImage& I) { I.Sections[1].Files[0].Name = "a/x.dat"; }},
      {"data name with a backslash", [](TImage& I) { I.Sections[1].Files[0].Name = "a\\x.dat"; }},
      {"data name with a drive", [](TImage& I) { I.Sections[1].Files[0].Name = "c:x.dat"; }},
      {"data name with a zero byte",
       [](TImage& I) { I.Sections[1].Files[0].Name = std::string("x\0y.dat", 7); }},
      {"data name without extension", [](TImage& I) { I.Sections[1].Files[0].Name = "x"; }},
      {"data name of another extension", [](TImage& I) { I.Sections[1].Files[0].Name = "x.idx"; }},
      {"data extension alone", [](TImage& I) { I.Sections[1].Files[0].Name = ".dat"; }},
      {"dots", [](TImage& I) { I.Sections[1].Files[0].Name = "...dat"; }},
      {"index of another table", [](TImage& I) { I.Sections[1].Files[1].Name = "Gelen.idx"; }},
      {"index leaving the folder", [](TImage& I) { I.Sections[1].Files[1].Name = "../x.idx"; }},
      {"index with the data extension",
       [](TImage& I) { I.Sections[1].Files[1].Name = "Kisiler.dat"; }},
      {"BLOB file of another table",
       [](TImage& I) { I.Sections[0].Files[2].Name = "Kisiler.blb"; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TImage image = FSound;
    c.Spoil(image);
    const std::string line = ExpectRefused(image.Encode());
    EXPECT_NE(line.find("# 12036 "), std::string::npos) << line;
    // The description of a backup reads only its head.
    std::string description;
    zplat::TDateTime when = 0;
    std::vector<std::string> tables;
    const bool headSound =
        image.Signature == FSound.Signature && image.Count == FSound.Count &&
        std::bit_cast<uint64_t>(image.DateTime) == std::bit_cast<uint64_t>(FSound.DateTime);
    EXPECT_EQ(FDirectory->BackupInfo(BackupPath(), description, when, tables), headSound);
  }
}

TEST_F(BackupHostile, CutFilesAreRefused) {
  std::vector<size_t> boundaries;
  const std::string image = FSound.Encode(&boundaries);
  ASSERT_EQ(boundaries.size(), 3u);
  // At the end of the head and of the first section, inside a name, a size and a stream.
  for (size_t cut : {boundaries[0], boundaries[1], boundaries[0] + 3, boundaries[0] + 12,
                     boundaries[0] + 100, boundaries[2] - 1}) {
    SCOPED_TRACE(cut);
    // Short, or holding fewer bytes than its table count needs.
    const std::string line = ExpectRefused(image.substr(0, cut));
    EXPECT_TRUE(line.find("# 9217 ") != std::string::npos ||
                line.find("# 12036 ") != std::string::npos)
        << line;
  }
  // Inside the head, BackupInfo fails too.
  std::string description;
  zplat::TDateTime when = 0;
  std::vector<std::string> tables;
  for (size_t cut : {size_t{0}, size_t{10}, size_t{20}, size_t{35}, boundaries[0] - 2}) {
    SCOPED_TRACE(cut);
    WriteFileContents(BackupPath(), image.substr(0, cut));
    EXPECT_FALSE(FDirectory->BackupInfo(BackupPath(), description, when, tables));
  }
}

TEST_F(BackupHostile, StreamsThatLieAboutTheirSizeAreRefused) {
  const std::string marker(reinterpret_cast<const char*>(CopyStreamMarker().Bytes.data()), 16);
  // A compressed stream of the file as the engine writes it, from a copy made for the purpose.
  TImage::TFile& data = FSound.Sections[1].Files[0];
  const std::string content = data.Stream;
  std::string compressed;
  {
    TEngineFile source;
    source.SetInMemory(true);
    source.SetFileName("Memory/hostile/source.dat");
    source.CreateFile();
    source.Write(content.data(), static_cast<int32_t>(content.size()));
    source.CopyToFile("Memory/hostile/stream.cps", 6, nullptr, nullptr, 0);
    TEngineFile stream;
    stream.SetInMemory(true);
    stream.SetFileName("Memory/hostile/stream.cps");
    stream.OpenFile();
    compressed.resize(static_cast<size_t>(stream.GetSize()));
    stream.Read(compressed.data(), static_cast<int32_t>(compressed.size()), false);
  }
  ASSERT_EQ(compressed.substr(0, 16), marker);

  struct TCase {
    const char* What;
    int64_t Size;
    std::string Stream;
  };
  const auto size = static_cast<int64_t>(content.size());
  const TCase cases[] = {
      {"raw stream short of its size", size + 1000000, content},
      {"compressed stream short of its size", size + 1, compressed},
      {"compressed stream inflating past its size", size - 1, compressed},
      {"chunk longer than the reader's buffer", size,
       marker + "\x06" + Int32Bytes(131073) + std::string(131073, 'x')},
      {"negative chunk length", size, marker + "\x06" + Int32Bytes(-5) + content},
      {"chunk that is no zlib stream", size, marker + "\x06" + Int32Bytes(8) + "notzlib!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TImage image = FSound;
    image.Sections[1].Files[0].Size = c.Size;
    image.Sections[1].Files[0].Stream = c.Stream;
    const std::string line = ExpectRefused(image.Encode());
    EXPECT_TRUE(line.find("# 9217 ") != std::string::npos ||
                line.find("# 15002 ") != std::string::npos)
        << line;
  }
  // The same streams in a section that is not wanted are passed over by the same checks.
  TImage image = FSound;
  image.Sections[0].Files[0].Size = size + 1;
  image.Sections[0].Files[0].Stream = compressed;
  WriteFileContents(BackupPath(), image.Encode());
  FLog.clear();
  EXPECT_FALSE(FDirectory->Restore(BackupPath(), {"Kisiler"}, true, true));
  EXPECT_EQ(ErrorLines().size(), 1u);
  EXPECT_EQ(TableFiles(), FBefore);
}

}  // namespace
}  // namespace zeltim::test
