/*
 * Runs TIniFile against real files in a temporary directory and compares both the bytes it leaves
 * and the values it reads back. Two tables cover accepted edits and refused entries, and a third
 * test covers number, boolean and default reading. Random files are then edited together with an
 * in-memory model, and the model, TIniFile and Python's configparser must agree. Last, a child
 * process that keeps rewriting one file is killed at random moments, and the parent checks what is
 * left on disk.
 */
#include "platform/ui/ini/ini_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::PythonCommand;
using zeltim::test::ReadFileContents;
using zeltim::test::RunPython;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// One row of the edit table: Edit runs on a file holding Before, which must then equal After byte
// for byte. An empty Before creates no file at all, so that row starts from a missing one.
struct TIniEdit {
  const char* Name;
  std::string Before;
  std::function<void(TIniFile&)> Edit;
  std::string After;
};

TEST(IniFile, EditsKeepOtherLinesInOrder) {
  // Mixes LF and CR LF ends, a leading comment, a blank line between sections and spaces around
  // one '=', so that an edit disturbing any of them shows in After.
  const std::string Layout =
      "; grid\n[KRVWWGELEN]\nSN=10;;Sıra No;;F\n\n[AYARLAR]\r\nOTOYEDEK = 1\r\n# end\r\n";
  // Lines that are not edited keep their text, while a replaced line is written anew with the
  // caller's spelling of the key: "OTOYEDEK = 1" becomes "otoyedek=0", but the header stays
  // [AYARLAR]. Erasing a section takes its trailing blank line along and leaves the comment above
  // its header.
  const std::vector<TIniEdit> Cases = {
      {"new file", "", [](TIniFile& F) { F.WriteString("AYARLAR", "OTOYEDEK", "1"); },
       "[AYARLAR]\nOTOYEDEK=1\n"},
      {"replaced in place, CR LF ends become LF", Layout,
       [](TIniFile& F) { F.WriteBool("ayarlar", "otoyedek", false); },
       "; grid\n[KRVWWGELEN]\nSN=10;;Sıra No;;F\n\n[AYARLAR]\notoyedek=0\n# end\n"},
      {"new key after the section's last entry", Layout,
       [](TIniFile& F) { F.WriteInteger("KRVWWGELEN", "TARIH", -12); },
       "; grid\n[KRVWWGELEN]\nSN=10;;Sıra No;;F\nTARIH=-12\n\n[AYARLAR]\nOTOYEDEK = 1\n# end\n"},
      {"new section at the end", "[A]\nx=1",
       [](TIniFile& F) { F.WriteString("AutoBackup", "7", "2"); },
       "[A]\nx=1\n\n[AutoBackup]\n7=2\n"},
      {"several keys in one rewrite, the section's others kept", "[M]\nto=a\nx=1\n[N]\n",
       [](TIniFile& F) { F.WriteStrings("m", {{"file1", ""}, {"TO", "b@c"}}); },
       "[M]\nTO=b@c\nx=1\nfile1=\n[N]\n"},
      {"erased section with its lines", Layout, [](TIniFile& F) { F.EraseSection("krvwwgelen"); },
       "; grid\n[AYARLAR]\nOTOYEDEK = 1\n# end\n"},
      {"every section of the name erased", "[A]\na=1\n[B]\nb=2\n[a]\nc=3\n",
       [](TIniFile& F) { F.EraseSection("A"); }, "[B]\nb=2\n"},
      {"stray CRs before a line's end go with it", "[S]\r\nk=v\r\r\n",
       [](TIniFile& F) {
         // The CRs in front of the line end must not show up in the value either.
         EXPECT_EQ(F.ReadString("S", "k", ""), "v");
         F.WriteString("S", "x", "1");
       },
       "[S]\nk=v\nx=1\n"},
      {"a value with '=' and ';' is kept whole", "[S]\n",
       [](TIniFile& F) { F.WriteString("S", "Yol", "/ev/a=b;c [d]"); }, "[S]\nYol=/ev/a=b;c [d]\n"},
  };
  for (const TIniEdit& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    const std::string Name = Dir.File("Ayarlar.ini");
    if (!Case.Before.empty()) WriteFileContents(Name, Case.Before);
    TIniFile File(Name);
    Case.Edit(File);
    // File is still alive here, so the edit has to be on disk when the write call returns, not
    // when the object is destroyed.
    EXPECT_EQ(ReadFileContents(Name), Case.After);
  }
}

TEST(IniFile, RefusesEntriesThatWouldBreakTheFileAndLeavesItUntouched) {
  struct TRefused {
    std::string Section, Key, Value;
  };
  // Written as they are, these would read back as something else. Key "a=b" with value "1" would
  // give the line "a=b=1", which splits into key "a" and value "b=1"; the line breaks in the first
  // row would add a second [AYARLAR] header and an entry.
  const std::vector<TRefused> Cases = {
      {"AYARLAR", "DRKOtoBackup", "/ev/yedek\n[AYARLAR]\nOTOYEDEK=0"},
      {"AYARLAR", "DRKOtoBackup", "/ev/a\rb"},
      {"AYARLAR", "a\nb", "1"},
      {"AYAR\nLAR", "a", "1"},
      {"AYARLAR", "a=b", "1"},
      {"AYAR]LAR", "a", "1"},
      {"AYARLAR", "", "1"},
      {"", "a", "1"},
      {"AYARLAR", "[X]", "1"},
      {"AYARLAR", ";a", "1"},
  };
  TTempDir Dir;
  const std::string Name = Dir.File("Ayarlar.ini");
  // The CR LF ends matter: a rewrite turns them into LF, so even one that changed no entry would
  // be noticed.
  const std::string Before = "[AYARLAR]\r\nOTOYEDEK=1\r\n";
  WriteFileContents(Name, Before);
  TIniFile File(Name);
  for (const TRefused& Case : Cases) {
    SCOPED_TRACE(Case.Section + "|" + Case.Key + "|" + Case.Value);
    EXPECT_THROW(File.WriteString(Case.Section, Case.Key, Case.Value), EIniFileException);
    EXPECT_EQ(ReadFileContents(Name), Before);
  }
  // A new file gets the permissions the umask leaves, a rewritten one keeps its own.
  const std::string Fresh = Dir.File("yeni.ini");
  TIniFile(Fresh).WriteBool("AYARLAR", "OTOYEDEK", true);
  // umask can only be read by setting it, so a passing value goes in and the real one is put back
  // at once. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
  const mode_t Mask = umask(022);
  umask(Mask);
  struct stat Info;
  ASSERT_EQ(stat(Fresh.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0666 & ~Mask);
  // 0640 differs from the 0644 a new file gets under the common mask 022, so a rewrite that lost
  // the old mode would show.
  chmod(Fresh.c_str(), 0640);
  TIniFile(Fresh).WriteBool("AYARLAR", "OTOYEDEK", false);
  ASSERT_EQ(stat(Fresh.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0640u);

  // A file that cannot be replaced is an error, not a silent loss of the setting.
  TIniFile Unwritable(Dir.File("no/such/folder/Ayarlar.ini"));
  // Constructing on a path whose folders do not exist must succeed; the exception belongs to the
  // write.
  EXPECT_THROW(Unwritable.WriteBool("AYARLAR", "OTOYEDEK", true), EIniFileException);
}

TEST(IniFile, ReadsNumbersBooleansAndDefaults) {
  TTempDir Dir;
  const std::string Name = Dir.File("a.ini");
  WriteFileContents(Name,
                    "[N]\na=12\nb=-7\nc=+3\nd=2147483648\ne=12a\nf=\ng=0x10\nh= 42 \ni=-\n"
                    "j=-2147483648\nbool2=2\nbool0=0\n[N]\na=99\n");
  const TIniFile File(Name);
  // 5 is the default passed below, so it marks texts not accepted as numbers: trailing letters,
  // nothing, hexadecimal, a lone '-', and 2147483648, one above the largest int32_t. A '+' and
  // outer spaces are accepted, and -2147483648 just fits.
  const std::vector<std::pair<const char*, int32_t>> Integers = {
      {"a", 12}, {"b", -7}, {"c", 3}, {"d", 5},         {"e", 5},      {"f", 5},
      {"g", 5},  {"h", 42}, {"i", 5}, {"j", INT32_MIN}, {"missing", 5}};
  for (const auto& [Key, Expected] : Integers)
    EXPECT_EQ(File.ReadInteger("n", Key, 5), Expected) << Key;
  EXPECT_TRUE(File.ReadBool("N", "bool2", false));
  EXPECT_FALSE(File.ReadBool("N", "bool0", true));
  // "12a" is no integer, so ReadBool must return whichever default it is given; asking with both
  // defaults proves it.
  EXPECT_TRUE(File.ReadBool("N", "e", true));
  EXPECT_FALSE(File.ReadBool("N", "e", false));
  EXPECT_EQ(File.ReadString("N", "A", "x"), "12");  // the first section of a name counts
  EXPECT_EQ(File.ReadString("M", "a", "yok"), "yok");
  EXPECT_EQ(TIniFile(Dir.File("missing.ini")).ReadString("N", "a", "yok"), "yok");
  // Ten keys from a to j plus bool2 and bool0. The empty f counts, and the second [N] adds
  // nothing.
  EXPECT_EQ(File.ReadSection("n").size(), 12u);
}

// Random files of sections, entries, comments, blank lines and mixed line ends, edited at
// random; Python's configparser must read every file as the model says and as TIniFile does.
TEST(IniFile, AgreesWithConfigParserOverGeneratedFiles) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;
  };
  const std::vector<std::string> Stems = {"Sıra", "DOSYA", "çıkış", "Öğe", "key", "İl"};
  const std::vector<std::string> Pieces = {
      "a", " ", "=", ";", "ğü", "[x]", "%", "C:\\Yedek\\", "10;;Tarih;;T", "#"};
  // The fixed seed repeats the same rounds on every run of a build, so a failing round can be run
  // again.
  std::mt19937 Random(73);
  const auto Pick = [&](const std::vector<std::string>& From) {
    return From[Random() % From.size()];
  };
  // Outer spaces are trimmed because readers strip them, and such a value could not come back
  // equal. Zero pieces give an empty value, which is a valid case.
  const auto Value = [&] {
    std::string Text;
    for (int I = Random() % 5; I > 0; --I) Text += Pick(Pieces);
    while (!Text.empty() && Text.front() == ' ') Text.erase(0, 1);
    while (!Text.empty() && Text.back() == ' ') Text.pop_back();
    return Text;
  };
  TTempDir Dir;
  for (int Round = 0; Round < 25; ++Round) {
    SCOPED_TRACE(Round);
    std::vector<TSection> Model;
    std::string Text = Random() % 2 ? "; yorum\n" : "";
    // Numbers every section and key name of the round, so none repeats even when the stem does.
    // With strict=True configparser would raise an error on a duplicate.
    int Counter = 0;
    for (int S = Random() % 4 + 1; S > 0; --S) {
      TSection& Section = Model.emplace_back();
      Section.Name = Pick(Stems) + std::to_string(Counter++);
      Text += "[" + Section.Name + "]" + (Random() % 2 ? "\r\n" : "\n");
      for (int K = Random() % 6; K > 0; --K) {
        Section.Entries.emplace_back(Pick(Stems) + "_" + std::to_string(Counter++), Value());
        Text += Section.Entries.back().first + (Random() % 2 ? " = " : "=") +
                Section.Entries.back().second + (Random() % 3 ? "\n" : "\r\n");
        // The comment holds a '=' so that a reader splitting lines before looking for comments
        // would report an extra key.
        if (Random() % 4 == 0) Text += Random() % 2 ? "# not=a key\n" : "\n";
      }
    }
    const std::string Name = Dir.File("r" + std::to_string(Round) + ".ini");
    WriteFileContents(Name, Text);
    TIniFile File(Name);
    for (int E = Random() % 8; E > 0; --E) {
      const int What = Random() % 3;
      if (What == 2 && !Model.empty()) {
        const size_t S = Random() % Model.size();
        File.EraseSection(Model[S].Name);
        Model.erase(Model.begin() + static_cast<long>(S));
        continue;
      }
      // Also reached by an erase that found Model empty; it then adds an entry instead. The new
      // section exists only in Model until an entry is written to it.
      if (Model.empty() || Random() % 4 == 0) {
        Model.push_back({Pick(Stems) + std::to_string(Counter++), {}});
      }
      TSection& Section = Model[Random() % Model.size()];
      const std::string NewValue = Value();
      if (What == 0 && !Section.Entries.empty()) {
        auto& Entry = Section.Entries[Random() % Section.Entries.size()];
        File.WriteString(Section.Name, Entry.first, NewValue);
        Entry.second = NewValue;
      } else {
        Section.Entries.emplace_back(Pick(Stems) + "_" + std::to_string(Counter++), NewValue);
        File.WriteString(Section.Name, Section.Entries.back().first, NewValue);
      }
    }
    // Sections with no entries written never reach the file.
    std::string Expected;
    for (const TSection& Section : Model) {
      const std::vector<std::string> Keys = File.ReadSection(Section.Name);
      // Stops the test on a mismatch, since the loop below indexes both lists with K.
      ASSERT_EQ(Keys.size(), Section.Entries.size()) << Section.Name;
      if (Keys.empty()) continue;
      Expected += "[" + Section.Name + "]\n";
      for (size_t K = 0; K < Keys.size(); ++K) {
        EXPECT_EQ(Keys[K], Section.Entries[K].first);
        EXPECT_EQ(File.ReadString(Section.Name, Keys[K], "?"), Section.Entries[K].second);
        Expected += Keys[K] + "\t" + Section.Entries[K].second + "\n";
      }
    }
    // Python prints headers and "key, tab, value" lines in the same form as Expected. Replacing
    // optionxform keeps the case of keys, which configparser would otherwise turn to lower case.
    std::string Output;
    ASSERT_TRUE(RunPython(
        "import configparser, sys\n"
        "p = configparser.RawConfigParser(delimiters=('=',), comment_prefixes=(';', '#'),\n"
        "                                 interpolation=None, strict=True)\n"
        "p.optionxform = str\n"
        "p.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(),\n"
        "       encoding='utf-8')\n"
        "out = sys.stdout.buffer\n"
        "for s in p.sections():\n"
        "    out.write(('[' + s + ']\\n').encode())\n"
        "    for k, v in p.items(s):\n"
        "        out.write((k + '\\t' + v + '\\n').encode())\n",
        Output, Name + "\n"))
        << Output;
    // Empty sections read by configparser are listed too; drop them from its answer.
    std::string Filtered;
    for (size_t At = 0; At < Output.size();) {
      const size_t End = Output.find('\n', At);
      const std::string Line = Output.substr(At, End - At + 1);
      At = End + 1;
      const bool Header = Line.front() == '[';
      // At already points to the next line here, so a header followed by another header or by the
      // end has no entries. Keys start with a stem, never with '['.
      if (Header && (At >= Output.size() || Output[At] == '[')) continue;
      Filtered += Line;
    }
    EXPECT_EQ(Filtered, Expected) << ReadFileContents(Name);
  }
}

// A writer killed at any moment leaves the old file or the new one, never a mixture or none.
TEST(IniFile, WriterKilledAtRandomLeavesOneWholeFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("Ayarlar.ini");
  // The length depends on the generation: number 3 gives "3:" and 63000 x's. Neighbouring
  // generations differ in length, so a cut or mixed file cannot equal the payload its leading
  // number calls for.
  const auto Payload = [](int Generation) {
    return std::to_string(Generation) + ":" + std::string(60000 + Generation % 7 * 1000, 'x');
  };
  TIniFile(Name).WriteString("AYARLAR", "Veri", Payload(0));
  std::mt19937 Random(7);
  int Last = 0;
  int32_t LastSon = 0;
  for (int Round = 0; Round < 30; ++Round) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The child stays in this endless loop until SIGKILL, so it does not go on into the parent's
      // checks or remove the directory they share.
      TIniFile File(Name);
      for (int Generation = Last + 1;; ++Generation) {
        File.WriteString("AYARLAR", "Veri", Payload(Generation));
        File.WriteInteger("AYARLAR", "Son", Generation);
      }
    }
    usleep(Random() % 20000);
    kill(Child, SIGKILL);
    int Status = 0;
    // Waits until the child is gone, so nothing can change the file while it is checked.
    waitpid(Child, &Status, 0);
    const TIniFile File(Name);
    const std::string Value = File.ReadString("AYARLAR", "Veri", "");
    const int Generation = std::stoi(Value.substr(0, Value.find(':')));
    ASSERT_EQ(Value, Payload(Generation)) << "round " << Round;
    // The child starts at Last + 1, so a smaller number would mean that an older file came back.
    // An equal one means that no write of the value was completed.
    ASSERT_GE(Generation, Last);
    // The count written after each value is its own generation, the one before (killed in
    // between), or unchanged when this round completed no write of it.
    const int32_t Son = File.ReadInteger("AYARLAR", "Son", 0);
    // The third case needs two early kills in a row. If one round ends with Veri 5 and Son 4, and
    // the next child dies right after writing Veri 6, Son is still 4: neither 6 nor 5, but equal
    // to LastSon, with 6 <= 5 + 1.
    ASSERT_TRUE(Son == Generation || Son == Generation - 1 ||
                (Son == LastSon && Generation <= Last + 1))
        << Son << " " << Generation << " " << LastSon;
    LastSon = Son;
    Last = Generation;
  }
}

}  // namespace
}  // namespace zplat
