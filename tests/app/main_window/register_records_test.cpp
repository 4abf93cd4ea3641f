// The register page's records: serial numbers given on posting, "Kaydet", "Sil" with the
// record's attachments, the record view, the grids' keys and two processes posting at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/krv_window.h"
#include "app/main_window/serial_number.h"
#include "components/engine/components_unit.h"
#include "components/table/zeltim_table.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/types/dataset_state.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/record_view/record_view.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using test::InProgramProcess;
using test::TRegisterProgram;
using zplat::TDataSetState;

// The tests press the main window's own buttons through TRegisterProgram and then compare the open
// tables, the stored rows, the files on disk and the messages that were shown. Reading
// program.Shown() also empties it, so a later check counts only what came after the previous
// reading. InProgramProcess hands a body its root folder, and the tests with two programs share
// one root, where a first program makes the period that the others enter. The two-program tests
// use MeetAt with file paths under that root to put their steps in order.
constexpr double TWO_TO_53 = 9007199254740992.0;

TEST(SerialNumberTest, FollowsTheMaximumWithoutWrapping) {
  struct TCase {
    std::optional<double> Maximum;
    // 64 bits wide because the cases go past the 32-bit maximum of 2147483647.
    int64_t Next;
  };
  // The halves pin the rounding: a half goes to the even neighbour before 1 is added. 12.5 becomes
  // 12 and gives 13, 13.5 becomes 14 and gives 15, and -0.5 becomes 0 and gives 1. No maximum at
  // all, as in an empty register, counts like 0.
  const std::vector<TCase> cases = {{std::nullopt, 1},
                                    {0.0, 1},
                                    {7.0, 8},
                                    {12.5, 13},
                                    {13.5, 15},
                                    {-0.5, 1},
                                    {-3.0, -2},
                                    {3000000000.0, 3000000001},
                                    {TWO_TO_53 - 1, int64_t(TWO_TO_53)},
                                    {-TWO_TO_53, -int64_t(TWO_TO_53) + 1}};
  for (const TCase& c : cases)
    EXPECT_EQ(SerialNumberAfter(c.Maximum), c.Next) << (c.Maximum ? *c.Maximum : -999);
  // Past 2^53 the next number would be stored rounded onto one already taken.
  for (double refused : {TWO_TO_53, TWO_TO_53 + 2, 1e300, -1e300, -TWO_TO_53 - 2,
                         std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_THROW(SerialNumberAfter(refused), zplat::EConvertError) << refused;
}

TEST(RegisterRecordsTest, PostingNumbersRecordsAndKeepsTypedNumbers) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    zeltim::TZELTIMTable& gelen = *window.TGELEN;
    // "Kaydet" on an empty register makes and posts an empty record numbered 1.
    program.Click(window.RzToolbarButton2);
    EXPECT_EQ(program.SerialNumbers(), std::vector<double>{1});
    EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "");
    EXPECT_EQ(gelen.FieldByName("filesx")->AsString(), "Dosyalar...");

    // Plain SQL goes past the window's table and its post event, so these two rows keep the
    // numbers given here and raise the stored maximum to 7.
    test::ExecIn(program.PeriodFolder(), "INSERT INTO Gelen (SN) VALUES (2)");
    test::ExecIn(program.PeriodFolder(), "INSERT INTO Gelen (SN) VALUES (7)");
    program.AddRecord({{"YER", "Ankara"}});
    // The record before this one got 8, following 7. The typed 12.5 is kept and becomes the
    // maximum, so the untyped record after it gets 13.
    program.AddRecord({{"SN", "12.5"}});
    program.AddRecord();
    // A multiset ignores the order of the rows but still counts duplicates, so a number given
    // twice would fail the comparison.
    std::multiset<double> numbers;
    for (double sn : program.SerialNumbers()) numbers.insert(sn);
    EXPECT_EQ(numbers, (std::multiset<double>{1, 2, 7, 8, 12.5, 13}));
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});

    // A typed duplicate fails on the unique index; the new record keeps its values.
    zplat::RunGuarded([&] { window.RzToolbarButton1Click(); });
    gelen.FieldByName("SN")->SetAsFloat(8);
    gelen.FieldByName("YER")->SetAsString("İkinci sekiz");
    // The handler is called directly, not through Click, so the engine's exception reaches
    // ErrorCodeOf instead of ending as a shown message.
    EXPECT_EQ(zeltim::test::ErrorCodeOf([&] { window.RzToolbarButton2Click(); }),
              zeltim::ZELTIM_KEYVIOL);
    EXPECT_EQ(gelen.State(), TDataSetState::dsInsert);
    EXPECT_EQ(gelen.FieldByName("SN")->AsFloat(), 8);
    EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "İkinci sekiz");
    // Cancels the refused record. It is still in insert state with the taken number 8, and has to
    // be gone before the next record is added.
    program.Click(window.RzToolbarButton4);
    EXPECT_EQ(gelen.State(), TDataSetState::dsBrowse);

    // 3000000000 is followed by 3000000001, not by a wrapped number.
    program.AddRecord({{"SN", "3000000000"}});
    program.AddRecord();
    EXPECT_EQ(program.SerialNumbers().back(), 3000000001.0);
    // After 1e300 no number can follow: the post fails, nothing is written.
    program.AddRecord({{"SN", "1e300"}});
    // Counted after the 1e300 record, which is itself accepted because its number was typed. Only
    // the untyped record after it must leave the count unchanged.
    const size_t stored = program.SerialNumbers().size();
    program.AddRecord({{"YER", "sonra"}});
    // Kept in a variable because a second call to Shown() would come back empty, and the text is
    // needed for both the check and its failure message.
    const std::vector<std::string> shown = program.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("is not a valid integer value"), std::string::npos) << shown[0];
    EXPECT_EQ(gelen.State(), TDataSetState::dsInsert);
    EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "sonra");
    EXPECT_EQ(program.SerialNumbers().size(), stored);
  });
}

TEST(RegisterRecordsTest, ANumberTakenMeanwhileIsReplacedAtTheNextSave) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    program.Click(window.GIDENX);
    zeltim::TZELTIMTable& giden = *window.TGIDEN;
    program.AddRecord();
    // Another process posts the same number between the number's query and the insert.
    const zplat::TDataSetNotifyEvent given = giden.BeforePost;
    bool injected = false;
    giden.BeforePost = [&](zplat::TDataSet* Data) {
      // The window's handler has to run first, since it fills in SN. The rival row then takes that
      // same number, here 2, just before the insert.
      given(Data);
      // One rival is enough. Without this guard the second save would find its new number 3 taken
      // in the same way and fail again.
      if (injected) return;
      injected = true;
      test::ExecIn(program.PeriodFolder(),
                   "INSERT INTO Giden (SN, YER) VALUES (" +
                       std::to_string(Data->FieldByName("SN")->AsInteger()) + ", 'öteki')");
    };
    program.AddRecord({{"YER", "benim"}});
    EXPECT_EQ(program.Shown().size(), 1u);  // the key violation, once
    EXPECT_EQ(giden.State(), TDataSetState::dsInsert);
    // The failed post leaves the clashing number in the field. The next save must notice that 2
    // was given, not typed, and ask for the maximum again, which yields 3.
    EXPECT_EQ(giden.FieldByName("SN")->AsFloat(), 2);
    program.Click(window.RzToolbarButton2);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_EQ(giden.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(giden.FieldByName("SN")->AsFloat(), 3);
    EXPECT_EQ(giden.FieldByName("YER")->AsString(), "benim");
    // A typed number is the user's own: it is never replaced.
    giden.BeforePost = given;
    // 3 was stored by the save above, so this typed number clashes. Both saves must report the
    // violation, and the field must still hold 3 afterwards.
    program.AddRecord({{"SN", "3"}});
    EXPECT_EQ(program.Shown().size(), 1u);
    program.Click(window.RzToolbarButton2);
    EXPECT_EQ(program.Shown().size(), 1u);
    EXPECT_EQ(giden.FieldByName("SN")->AsFloat(), 3);
    program.Click(window.RzToolbarButton4);
    EXPECT_EQ(program.SerialNumbers(), (std::vector<double>{1, 2, 3}));
  });
}

// Attachment rows and their copies for record Master of a register (1 incoming, 2
// outgoing); the copies' names as the attachments window makes them.
void Attach(TRegisterProgram& Program, int32_t Master, int Register,
            const std::vector<std::string>& Extensions) {
  const std::string folder =
      Program.PeriodFolder() + (Register == 1 ? "GelenEvrakDosyalar/" : "GidenEvrakDosyalar/");
  for (const std::string& extension : Extensions) {
    test::ExecIn(Program.PeriodFolder(),
                 "INSERT INTO ggFiles (MASTER_ID, ORJ_FILE_NAME, EXTENSION, GE1_GI2) VALUES (" +
                     std::to_string(Master) + ", 'belge', '" + extension + "', " +
                     std::to_string(Register) + ")");
  }
  // The inserts don't tell which REF_ID the rows received, and the copies are named by it, so the
  // rows are read back. A second call for the same record also rewrites its earlier copies, with
  // the same content.
  zeltim::TZELTIMTable rows;
  rows.SetDatabaseName(Program.PeriodFolder());
  rows.SetTableName("ggFiles");
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // Both registers keep their attachments in ggFiles and number their records separately, so a
    // row belongs to a record only if the register matches too.
    if (rows.FieldByName("MASTER_ID")->AsInteger() != Master ||
        rows.FieldByName("GE1_GI2")->AsInteger() != Register)
      continue;
    const std::string copy = folder + std::to_string(rows.FieldByName("REF_ID")->AsInteger()) +
                             rows.FieldByName("EXTENSION")->AsString();
    // Makes the register's folder for its first copy. For row 6 with the extension "/../k.txt" the
    // parent is "6/..", so the directory 6 has to exist before the path can be followed.
    fs::create_directories(fs::path(copy).parent_path());
    zeltim::test::WriteFileContents(copy, "ek");
  }
}

// Paths are relative to Folder and sorted, because directory iteration has no fixed order.
// Directories are left out, so an emptied one doesn't show. A missing Folder throws.
std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(Folder))
    if (entry.is_regular_file())
      names.push_back(fs::relative(entry.path(), Folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opens a table of its own, so the count comes from the stored rows and not from a table the
// window holds open.
int AttachmentRows(TRegisterProgram& Program) {
  zeltim::TZELTIMTable rows;
  rows.SetDatabaseName(Program.PeriodFolder());
  rows.SetTableName("ggFiles");
  rows.Open();
  return rows.RecordCount();
}

TEST(RegisterRecordsTest, DeletingTakesTheRecordsOwnAttachmentsOnly) {
  InProgramProcess([](const std::string& Root) {
    TRegisterProgram program(Root);
    TKRV& window = program.Window();
    zeltim::TZELTIMTable& gelen = *window.TGELEN;
    // On an empty register "Sil" asks nothing; on a new record it cancels without asking.
    program.Click(window.RzToolbarButton9);
    program.Click(window.RzToolbarButton1);
    program.Click(window.RzToolbarButton9);
    EXPECT_EQ(gelen.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(gelen.IsEmpty());
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});

    program.AddRecord({{"YER", "kalır"}});
    program.AddRecord({{"YER", "gider"}});
    const int32_t record = gelen.FieldByName("REF_ID")->AsInteger();
    program.Click(window.GIDENX);
    program.AddRecord({{"YER", "giden"}});
    program.AddRecord({{"YER", "giden 2"}});
    // The test depends on this: both registers have a record with the same REF_ID, so a delete
    // that looked at MASTER_ID alone would take the outgoing attachment as well.
    ASSERT_EQ(window.TGIDEN->FieldByName("REF_ID")->AsInteger(), record);
    // The toggle shows the register from its first record.
    program.Click(window.GELENX);
    // Goes to the last record, "gider", which is the one to be deleted.
    program.Click(window.RzToolbarButton8);
    Attach(program, record, 1, {".pdf", "", ".txt"});
    Attach(program, record, 2, {".pdf"});
    Attach(program, record - 1, 1, {".doc"});
    // A row whose extension would lead out of the folder deletes nothing outside it.
    zeltim::test::WriteFileContents(program.PeriodFolder() + "GelenEvrakDosyalar/k.txt", "x");
    Attach(program, record, 1, {"/../k.txt"});
    const std::string gelenFolder = program.PeriodFolder() + "GelenEvrakDosyalar";
    const std::string gidenFolder = program.PeriodFolder() + "GidenEvrakDosyalar";
    const std::vector<std::string> outgoing = FilesIn(gidenFolder);
    // Three rows, then one outgoing, one of the older record and the odd one: REF_ID 1 to 6 in
    // that order, which is why the older record's copy is called 5.doc below.
    ASSERT_EQ(AttachmentRows(program), 6);

    // No keeps everything; the question is the system's message box.
    program.Dialogs.Answer(zplat::mrNo);
    program.Click(window.RzToolbarButton9);
    ASSERT_EQ(program.Requests().size(), 1u);
    const zplat::TDialogRequest& asked = program.Requests()[0];
    EXPECT_EQ(asked.Kind, "MessageBox");
    EXPECT_EQ(asked.Text, "Aktif kayıt silinecek.\r\n\r\nişleme devam edilsin mi?");
    EXPECT_EQ(asked.Caption, "Dikkat");
    EXPECT_EQ(asked.Buttons, zplat::TMsgDlgButtons::mbYesNo);
    EXPECT_EQ(asked.Icon, zplat::TMsgBoxIcon::Warning);
    // The second button of a Yes/No box is No, so a hasty Enter keeps the record.
    EXPECT_EQ(asked.DefaultButton, 2);
    program.Shown();
    EXPECT_EQ(gelen.RecordCount(), 2);

    program.Dialogs.Answer(zplat::mrYes);
    program.Click(window.RzToolbarButton9);
    program.Shown();
    EXPECT_EQ(gelen.RecordCount(), 1);
    EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "kalır");
    EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->1");
    // Rows 1, 2, 3 and 6 went with the record. Row 4 of the outgoing register and row 5 of the
    // older record stay.
    EXPECT_EQ(AttachmentRows(program), 2);
    // Left: the older record's copy and the file the odd row pointed at.
    EXPECT_EQ(FilesIn(gelenFolder), (std::vector<std::string>{"5.doc", "k.txt"}));
    EXPECT_EQ(FilesIn(gidenFolder), outgoing);
  });
}

TEST(RegisterRecordsTest, TwoProcessesPostingAtOnceNumberEveryRecordOnce) {
  zeltim::test::TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  // Makes the period before either poster starts, so both only enter it and neither has to create
  // it.
  InProgramProcess(root, [](const std::string& Root) { TRegisterProgram program(Root, "Ortak"); });
  constexpr int RECORDS = 200;
  auto poster = [&](const std::string& Name, const std::string& Other) {
    // Name and Other are copied because the strings passed to poster are gone by the time the
    // child runs the function.
    return [&, Name, Other] {
      return test::RunAsProgram(root, [&](const std::string& Root) {
        TRegisterProgram program(Root, "");
        program.EnterPeriod("Ortak");
        zeltim::TZELTIMTable& gelen = *program.Window().TGELEN;
        // The two posters pass the same two paths in opposite order, so they wait for one another
        // and their loops overlap.
        test::MeetAt(Root + Name, Root + Other);
        int violations = 0;
        for (int i = 0; i < RECORDS; ++i) {
          program.AddRecord({{"YER", Name + " " + std::to_string(i)}});
          // After a key violation the user presses "Kaydet" again.
          for (int again = 0; gelen.State() != TDataSetState::dsBrowse && again < 100; ++again) {
            // A violation means the other process took the number first. The record stays in
            // insert state, and the next save gives it a new number. The limit of 100 keeps a
            // record that can't be posted from looping forever.
            ++violations;
            program.Click(program.Window().RzToolbarButton2);
          }
          ASSERT_EQ(gelen.State(), TDataSetState::dsBrowse) << i;
        }
        // Every message shown was a key violation of the serial number's index.
        for (const std::string& text : program.Shown())
          EXPECT_NE(text.find("SNX"), std::string::npos) << text;
        // Only printed, since the number of clashes depends on timing and may differ from run to
        // run.
        std::cerr << Name << ": " << violations << " key violations\n";
      });
    };
  };
  zeltim::test::TChildProcess first(poster("A", "B"));
  zeltim::test::TChildProcess second(poster("B", "A"));
  EXPECT_EQ(first.Result(), 0);
  EXPECT_EQ(second.Result(), 0);
  first.Release();
  second.Release();

  InProgramProcess(root, [](const std::string& Root) {
    TRegisterProgram program(Root, "");
    program.EnterPeriod("Ortak");
    std::vector<double> numbers = program.SerialNumbers();
    std::sort(numbers.begin(), numbers.end());
    std::vector<double> expected;
    // With 200 records from each poster this is 1 to 400. Comparing the sorted lists finds a
    // duplicate, a gap and a lost record alike.
    for (int sn = 1; sn <= 2 * RECORDS; ++sn) expected.push_back(sn);
    EXPECT_EQ(numbers, expected);
  });
}

// A colleague on another computer posts to the period while the register shows its last
// record: moving back to the first record shows the colleague's change to it, and moving on
// reaches the colleague's new record.
TEST(RegisterRecordsTest, AColleaguesRecordsShowAtTheNextMove) {
  zeltim::test::TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  InProgramProcess(root, [](const std::string& Root) {
    TRegisterProgram program(Root, "Ortak");
    program.AddRecord({{"YER", "ilk"}});
    program.AddRecord({{"YER", "ikinci"}});
  });
  const auto step = [&](const std::string& Name) { return root + Name; };
  zeltim::test::TChildProcess user([&] {
    return test::RunAsProgram(root, [&](const std::string& Root) {
      TRegisterProgram program(Root, "");
      program.EnterPeriod("Ortak");
      TKRV& window = program.Window();
      zeltim::TZELTIMTable& gelen = *window.TGELEN;
      program.Click(window.RzToolbarButton8);
      ASSERT_EQ(gelen.FieldByName("YER")->AsString(), "ikinci");
      // The colleague works while this register shows.
      test::MeetAt(step("gösteriyor"), step("eklendi"));
      program.Click(window.RzToolbarButton5);
      EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "ilk, düzeltildi");
      program.Click(window.RzToolbarButton7);
      EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "ikinci");
      program.Click(window.RzToolbarButton7);
      EXPECT_EQ(gelen.FieldByName("YER")->AsString(), "meslektaş");
      EXPECT_EQ(gelen.FieldByName("SN")->AsFloat(), 3);
      program.Screenshot("app_register_after_colleague");
      EXPECT_TRUE(program.Shown().empty());
    });
  });
  zeltim::test::TChildProcess colleague([&] {
    return test::RunAsProgram(root, [&](const std::string& Root) {
      TRegisterProgram program(Root, "");
      program.EnterPeriod("Ortak");
      TKRV& window = program.Window();
      zeltim::TZELTIMTable& gelen = *window.TGELEN;
      // Waits until the user's register shows its last record. Changes made earlier would already
      // be there when the user opens the period and would prove nothing.
      test::MeetAt(step("başladı"), step("gösteriyor"));
      program.AddRecord({{"YER", "meslektaş"}});
      // The new record is the current one after posting, so the colleague goes back to the first
      // record before editing it.
      program.Click(window.RzToolbarButton5);
      gelen.Edit();
      gelen.FieldByName("YER")->SetAsString("ilk, düzeltildi");
      program.Click(window.RzToolbarButton2);
      EXPECT_TRUE(program.Shown().empty());
      program.Leave();
      // Announced only after the changes are saved and the period is left. Both names are the
      // same, so the colleague waits for nobody.
      test::MeetAt(step("eklendi"), step("eklendi"));
    });
  });
  EXPECT_EQ(colleague.Result(), 0);
  EXPECT_EQ(user.Result(), 0);
  colleague.Release();
  user.Release();
}

}  // namespace
}  // namespace korvadin
