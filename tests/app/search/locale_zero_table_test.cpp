// The registers keep LOCALE CODE 0 while the search matches by Turkish rules: a small table
// made with LOCALE CODE 0, with a case-ignoring index over Turkish letters, keeps its data and
// index files byte for byte (root case mapping: "i" and "ı" both key as "I", "İ" as itself).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "components/engine/components_unit.h"
#include "components/session/zeltim_session.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

// A file's bytes as runs of hexadecimal text at their offsets, zeros between them.
struct TRun {
  // Offset counts from the start of the file, and Hex holds two digits for each byte.
  size_t Offset;
  const char* Hex;
};

// Builds a file image from its non-zero stretches: a run {5, "0aff"} puts 0x0a at offset 5 and
// 0xff at offset 6. Runs may come in any order, but each must end within Size, as the writes are
// not checked against it.
std::string Image(size_t Size, std::initializer_list<TRun> Runs) {
  std::string image(Size, '\0');
  // The end of a run is looked for at even positions, so Hex needs an even number of digits.
  for (const TRun& run : Runs)
    for (size_t i = 0; run.Hex[2 * i] != 0; ++i)
      image[run.Offset + i] = char(std::stoi(std::string(run.Hex + 2 * i, 2), nullptr, 16));
  return image;
}

// Where the data file's header keeps the time of its last write.
constexpr size_t LAST_UPDATED = 63, LAST_UPDATED_SIZE = 8;

// Creates the table, its index and five rows through SQL, lets go of the files and compares them
// whole with the two images. Any difference fails the test, even one that leaves the table
// readable, because the stored format itself is what is being held fixed.
TEST(LocaleZeroTableTest, TablesAndCaseIgnoringKeysKeepTheirBytes) {
  // The bytes from 63 to 70 lie in no run and so are zero here, which the blanked time of the
  // written file relies on.
  const std::string data =
      Image(2248, {
                      {0, "08"},
                      {8, "060c13ffd6b6f0c576cb2db2a4d43106f8"},
                      {29, "0600000005"},
                      {41, "05000000280002"},
                      {52, "02"},
                      {60, "10"},
                      {193, "0100000001"},
                      {512, "0100024944"},
                      {676, "06"},
                      {681, "04000019"},
                      {1280, "0200024144"},
                      {1444, "01000800000900001e"},
                      {2049, "0100000001000000f17d79bfcb97ed43ff64be8f90590244010100000001fd6c"},
                      {2081, "fd6b"},
                      {2089, "020000000200000019b98c9ffe373c17768e1809cc618fb801020000000149fe"},
                      {2121, "fd6b"},
                      {2129, "030000000300000098a83823bf6558abe20d6f1af528ce78010300000001696b"},
                      {2161, "6c696d"},
                      {2169, "040000000400000059a29b393b7bf3bf1621f7706113a75b010400000001dd6c"},
                      {2201, "e765"},
                      {2209, "0500000005000000732c56e76efc3a6e31f3f1ecb4008f330105000000014d69"},
                      {2241, "6c6cee"},
                  });
  const std::string index =
      Image(37376, {
                       {0, "08"},
                       {8, "060c13ffd6b6f0c576cb2db2a4d43106f8"},
                       {29, "04000000010200000003"},
                       {286, "01"},
                       {573, "05"},
                       {640, "010001"},
                       {771, "01"},
                       {1280, "06416448617266"},
                       {1341, "0e"},
                       {1407, "01000001"},
                       {1539, "02"},
                       {24320, "085379732054657874"},
                       {24381, "44"},
                       {24449, "03"},
                       {24835, "01"},
                       {25088, "04"},
                       {25101, "16000000010000004102000000414e03000000414e4402000000424503000000"},
                       {25133, "464f5203000000484f5702000000494e02000000495302000000495402000000"},
                       {25165, "4f46020000004f4e020000004f52040000005448415403000000544845040000"},
                       {25197, "005448495302000000544f030000005741530400000057484154040000005748"},
                       {25229, "454e050000005748494348030000005748590400000057494c4c20000000feff"},
                       {25261, "ffff01fc007c0000001001"},
                       {25291, "20"},
                       {25301, "ff03feffff87feffff07ffffffffffffffffffffffffffffff7f"},
                       {29184, "0305"},
                       {29197, "0180000001010000000180000002020000000180000003030000000180000004"},
                       {29229, "04000000018000000505"},
                       {33280, "0305"},
                       {33293, "01494b4c494d"},
                       {33303, "800000030300000001494c494b"},
                       {33321, "80000001010000000149de494b"},
                       {33339, "8000000202000000014d494c4cce"},
                       {33357, "800000050500000001dd4cc745"},
                       {33375, "8000000404"},
                   });
  // Declared outside the function below, so the folder is still there for as long as that function
  // runs.
  zeltim::test::TTempDir dir;
  test::InProgramProcess(dir.Path() + "veri/", [&](const std::string& Root) {
    // The two raw literals join into one statement. The space after ("ID") belongs to the text and
    // parts it from COMPRESS; of the two closing brackets after 0, the first ends the column list
    // and the second ends the literal.
    test::ExecIn(Root, R"(CREATE TABLE "Yer" ("ID" INTEGER, "AD" VARCHAR(8), PRIMARY KEY ("ID") )"
                       R"(COMPRESS NONE LOCALE CODE 0))");
    // The index exists before the first row, so the keys enter it with the inserts, in the order
    // of the names below.
    test::ExecIn(Root, R"(CREATE NOCASE INDEX "AdHarf" ON "Yer" ("AD"))");
    // Raised before use, so "ılık" gets 1 and "Millî" gets 5. The names bring in dotted and
    // dotless letters of both cases, as well as ş, ç and î, so the order and spelling here are
    // part of the expected bytes.
    int id = 0;
    for (const char* name : {"ılık", "Işık", "iklim", "İlçe", "Millî"})
      test::ExecIn(Root,
                   "INSERT INTO \"Yer\" VALUES (" + std::to_string(++id) + ", '" + name + "')");
    // Dropped before reading, so that the comparison sees the files as they are once the session
    // has let them go.
    zeltim::MainSession()->DropConnections();
    std::string written = zeltim::test::ReadFileContents(Root + "Yer.dat");
    // The time differs from run to run, so it is set to zeros. The size check keeps replace from
    // throwing on a missing or short file, which then simply fails the comparison.
    if (written.size() >= LAST_UPDATED + LAST_UPDATED_SIZE)
      written.replace(LAST_UPDATED, LAST_UPDATED_SIZE, LAST_UPDATED_SIZE, '\0');
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary strings on a failure,
    // over 37,000 bytes each for the index.
    EXPECT_TRUE(written == data) << "the data file's bytes changed";
    EXPECT_TRUE(zeltim::test::ReadFileContents(Root + "Yer.idx") == index)
        << "the index file's bytes changed";
  });
}

}  // namespace
}  // namespace korvadin
