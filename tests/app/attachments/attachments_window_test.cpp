// The attachments window over an open period: what it lists and how it names the copies,
// opening and deleting with their messages, the copies that cannot be made (no row stays
// without its copy, no existing file is touched), and two processes attaching to one record.
#include "app/attachments/attachments_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/letter_editor/letter_edit.h"
#include "app/letter_editor/letter_editor.h"
#include "app/main_window/krv_window.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/db/types/dataset_state.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/rtf/rtf_reader.h"
#include "tests/app/support/opened_files.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// One ggFiles row as Rows() reads it. The tests build expected rows by position, so the order of
// the fields matters; the defaulted equality lets them compare a whole table at once. Register is
// 1 for incoming papers and 2 for outgoing ones.
struct TRow {
  int32_t Id, Master;
  std::string Name, Extension;
  int32_t Register;
  bool operator==(const TRow&) const = default;
};

// The program with a period entered and its attachments window.
struct TAttachments : test::TRegisterProgram {
  explicit TAttachments(const std::string& Root, const std::string& Period = "Dönem 2026")
      : TRegisterProgram(Root, Period) {}

  // Act inside the window shown for the record Master of Register, closed afterwards.
  void InWindow(int32_t Register, int32_t Master, const std::function<void()>& Act) {
    // The register and the record number are set before ShowModal, since the window's title,
    // folder and list depend on them.
    Files.gelen1_giden2 = Register;
    Files.master_id = Master;
    WithModal(
        [&](QDialog*) {
          // Act runs while the window is modal; the reject after it lets ShowModal return.
          Act();
          Files.reject();
        },
        [&] { Files.ShowModal(); });
  }
  // Reads the table through a query of its own, so the rows of both registers and of every record
  // show up whatever the window has filtered. Ordering by REF_ID makes the result comparable with
  // a fixed list.
  std::vector<TRow> Rows() {
    zeltim::TZELTIMQuery query;
    query.SetDatabaseName(Window().fullPath_);
    query.SQL().SetText("select * from ggFiles order by REF_ID");
    query.Open();
    std::vector<TRow> rows;
    for (query.First(); !query.Eof(); query.Next())
      rows.push_back(
          {query.FieldByName("REF_ID")->AsInteger(), query.FieldByName("MASTER_ID")->AsInteger(),
           query.FieldByName("ORJ_FILE_NAME")->AsString(),
           query.FieldByName("EXTENSION")->AsString(), query.FieldByName("GE1_GI2")->AsInteger()});
    return rows;
  }
  // Where the copy of a row belongs: the register picks the folder, the row's number and extension
  // make the file name. Row 4 of register 1 with ".pdf" gives "GelenEvrakDosyalar/4.pdf"; the
  // listed name plays no part.
  std::string Copy(const TRow& Row) {
    return Window().fullPath_ +
           (Row.Register == 1 ? "GelenEvrakDosyalar/" : "GidenEvrakDosyalar/") +
           std::to_string(Row.Id) + Row.Extension;
  }
  // The names the window's grid lists, in its order.
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    QAbstractItemModel& model = *Files.wwDBGrid1->model();
    for (int row = 0; row < model.rowCount(); ++row)
      names.push_back(model.data(model.index(row, 0)).toString().toStdString());
    return names;
  }
  void SelectRow(int32_t Id) {
    // A failed ASSERT leaves only this method, so the calling test records the failure and carries
    // on.
    ASSERT_TRUE(Window().SQL_GGFILES->Locate("REF_ID", zplat::TVariant(Id), 0));
  }

  // Members are initialised after the base class, so gg_dosyalar must point to the window once the
  // TRegisterProgram constructor has run.
  Tgg_dosyalar& Files = *gg_dosyalar;
};

// Follows four attachments of one record from adding through opening to deleting. The later steps
// rely on the numbers 1 to 4 that the first window gives out, so a new attachment has to go after
// the existing ones or the expected rows and messages shift.
TEST(AttachmentsWindowTest, ListsOpensAndDeletesTheCopiesOfARecord) {
  TTempDir sources;
  // The ';' and '%' are there to be dropped: the window lists this file as "raporson.pdf", while
  // the source keeps its name.
  const std::string pdf = sources.File("rapor;son%.pdf");
  const std::string turkish = sources.File("Çalışma Notları.şğü");
  const std::string bare = sources.File("BENİOKU");
  WriteFileContents(pdf, "%PDF rapor");
  WriteFileContents(turkish, "notlar: ığüşöç");
  WriteFileContents(bare, "oku beni");
  test::InProgramProcess(sources.Path() + "Veri Kök Çğ/", [&](const std::string&) {
    // The Turkish letters and spaces of this root end up in every path compared below.
    TAttachments program(sources.Path() + "Veri Kök Çğ/");
    Tgg_dosyalar& files = program.Files;
    const std::string in = program.Window().fullPath_ + "GelenEvrakDosyalar/";
    program.InWindow(1, 5, [&] {
      EXPECT_EQ(files.windowTitle().toStdString(), "Dosyalar [Gelen Evrak] - Referans : 5");
      EXPECT_EQ(files.dirx, in);
      // The list is narrowed by record and by register, because both registers number their
      // records from 1 and share this table.
      EXPECT_EQ(program.Window().SQL_GGFILES->SQL().Text(),
                "select * from ggFiles where (MASTER_ID = 5) and (GE1_GI2 = 1) Order By REF_ID "
                "asc\r\n");
      EXPECT_EQ(files.wwDBGrid1->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
                "Aktif Evrak Kaydına Bağlı Dosyalar");
      // The answer is queued before the click, because the file dialog asks for it while the click
      // is still being handled.
      program.Dialogs.Answer(pdf);
      files.RzButton3->click();
      // With an empty title the row takes the source's file name. A given title replaces it,
      // cleaned in the same way, so "Cevap; 'ilk'" is listed as "Cevap ilk".
      files.add_attachment(turkish, "");
      files.add_attachment(bare, "");
      files.add_attachment(pdf, "Cevap; 'ilk'");
      EXPECT_EQ(program.Listed(), (std::vector<std::string>{"raporson.pdf", "Çalışma Notları.şğü",
                                                            "BENİOKU", "Cevap ilk"}));
      program.Screenshot("app_attachments_window", &files);
    });
    const std::vector<zplat::TDialogRequest> asked = program.Dialogs.Requests();
    // Four files were attached but only the button asks for one; the direct calls bring the path
    // with them.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, "OpenFile");
    EXPECT_EQ(asked[0].File.Title, "Evrak'a eklemek istediğiniz dosyayı seçiniz");
    EXPECT_EQ(asked[0].File.Filter,
              "Tüm Dosyalar|*.*|Word|*.doc;*.docx;*.rtf|Excel|*.xls;*.xlsx|Text|*.txt|Arşiv|"
              "*.zip;*.rar|Resim|*.bmp;*.jpg;*.png;*.gif;*.jpeg");
    EXPECT_TRUE(asked[0].File.MustExist);
    // Taking the shown texts also empties the log of requests, so the counts further down start
    // from here.
    program.Shown();
    const std::vector<TRow> rows = program.Rows();
    // A title without an extension does not lose the file type: row 4 still has ".pdf" from its
    // source. A source without an extension gives an empty one, and its copy is named "3" alone.
    ASSERT_EQ(rows, (std::vector<TRow>{{1, 5, "raporson.pdf", ".pdf", 1},
                                       {2, 5, "Çalışma Notları.şğü", ".şğü", 1},
                                       {3, 5, "BENİOKU", "", 1},
                                       {4, 5, "Cevap ilk", ".pdf", 1}}));
    EXPECT_EQ(ReadFileContents(in + "1.pdf"), "%PDF rapor");
    EXPECT_EQ(ReadFileContents(in + "2.şğü"), "notlar: ığüşöç");
    EXPECT_EQ(ReadFileContents(in + "3"), "oku beni");
    EXPECT_EQ(ReadFileContents(in + "4.pdf"), "%PDF rapor");
    // The originals stay where they were.
    EXPECT_EQ(ReadFileContents(pdf), "%PDF rapor");

    // The other register's window of the same number lists none of them.
    program.InWindow(2, 5, [&] {
      EXPECT_EQ(files.windowTitle().toStdString(), "Dosyalar [Giden Evrak] - Referans : 5");
      EXPECT_EQ(files.dirx, program.Window().fullPath_ + "GidenEvrakDosyalar/");
      EXPECT_TRUE(program.Listed().empty());
      // With no row to act on, opening and deleting must both stay silent; the check after the
      // window closes would catch a message from either.
      files.RzButton1->click();
      files.RzButton2->click();
    });
    EXPECT_TRUE(program.Shown().empty());

    // Set up before the first click that opens something, so that the openings below are recorded
    // for the check of opened.Files().
    test::TOpenedFiles opened;
    // Removes the copy of row 2 behind the window's back, to reach the messages for a missing
    // file.
    fs::remove(in + "2.şğü");
    program.InWindow(1, 5, [&] {
      program.SelectRow(3);
      files.RzButton1->click();
      program.SelectRow(1);
      // Grid row 0 is the record with number 1, so the double click has to open "1.pdf", just as
      // the button would.
      QTest::mouseDClick(
          files.wwDBGrid1->viewport(), Qt::LeftButton, {},
          files.wwDBGrid1->visualRect(files.wwDBGrid1->model()->index(0, 0)).center());
      // A copy gone from the disk: both texts, and the row stays.
      program.SelectRow(2);
      files.RzButton1->click();
      files.RzButton2->click();
      // Deleting asks; only Yes deletes the copy and the row.
      program.SelectRow(4);
      // The first answer is No, so the same row can be asked about again; if No deleted it,
      // selecting row 4 a second time would fail.
      program.Dialogs.Answer(zplat::mrNo);
      files.RzButton2->click();
      program.SelectRow(4);
      program.Dialogs.Answer(zplat::mrYes);
      files.RzButton2->click();
      EXPECT_EQ(program.Listed(),
                (std::vector<std::string>{"raporson.pdf", "Çalışma Notları.şğü", "BENİOKU"}));
    });
    // Opened in the order of the clicks, the button first and the double click second. The missing
    // "2.şğü" never gets as far as being opened.
    EXPECT_EQ(opened.Files(), (std::vector<std::string>{in + "3", in + "1.pdf"}));
    const std::vector<zplat::TDialogRequest> messages = program.Dialogs.Requests();
    ASSERT_EQ(messages.size(), 4u);
    // The two texts differ by one space: opening puts the path straight after the colon, deleting
    // puts a space between them.
    EXPECT_EQ(messages[0].Text, "\r\nDosya bulunamadı :" + in + "2.şğü");
    EXPECT_EQ(messages[1].Text, "\r\nDosya bulunamadı : " + in + "2.şğü");
    for (int i : {0, 1}) EXPECT_EQ(messages[i].Type, zplat::TMsgDlgType::mtWarning);
    for (int i : {2, 3}) {
      EXPECT_EQ(messages[i].Kind, "MessageBox");
      EXPECT_EQ(messages[i].Text,
                "\r\nAktif dosya aktif evraktan silinecek.\r\n\r\nişleme devam edilsin mi?");
      EXPECT_EQ(messages[i].Caption, "Dikkat");
      EXPECT_EQ(messages[i].Icon, zplat::TMsgBoxIcon::Warning);
      EXPECT_EQ(messages[i].DefaultButton, 2);
    }
    // Four rows less the one deleted with Yes. Row 2 is still among them although its copy is
    // gone.
    EXPECT_EQ(program.Rows().size(), 3u);
    EXPECT_FALSE(fs::exists(in + "4.pdf"));
    EXPECT_TRUE(fs::exists(in + "1.pdf"));

    // F12 closes the window whichever control has the focus; the list closes with it.
    bool closed = false;
    // Set by hand rather than through InWindow, whose own reject would close the window and hide
    // whether F12 did. The record number is still 5 from the last call.
    program.Files.gelen1_giden2 = 1;
    program.WithModal(
        [&](QDialog*) {
          // Window shortcuts act only in the active window; a person presses the key in a
          // dialog that the window system has already activated.
          EXPECT_TRUE(QTest::qWaitForWindowActive(&files));
          files.wwDBGrid1->setFocus();
          QTest::keyClick(files.wwDBGrid1, Qt::Key_F12);
          // Noted before the fallback. If the key did nothing, reject ends the modal loop, so the
          // test fails at the check below instead of hanging.
          closed = !files.isVisible();
          if (!closed) files.reject();
        },
        [&] { files.ShowModal(); });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(program.Window().SQL_GGFILES->Active());
  });
}

// Tries three ways in which a copy cannot be made: its name is taken, the source is a folder, and
// the target folder is a plain file. Each must report its message and take its row out again,
// leaving the one good attachment from the start.
TEST(AttachmentsWindowTest, NoRowStaysWithoutItsCopyAndNoFileIsReplaced) {
  TTempDir sources;
  const std::string pdf = sources.File("belge.pdf");
  WriteFileContents(pdf, "yeni");
  // A folder named like a document, so that its name alone gives no reason to refuse it.
  fs::create_directories(sources.File("klasör.pdf"));
  test::InProgramProcess(sources.Path() + "kök/", [&](const std::string& Root) {
    TAttachments program(Root);
    Tgg_dosyalar& files = program.Files;
    const std::string in = program.Window().fullPath_ + "GelenEvrakDosyalar/";
    program.InWindow(1, 7, [&] {
      files.add_attachment(pdf, "");  // row 1
      // A copy already under the next number (as after an older table came back).
      WriteFileContents(in + "2.pdf", "eski");
      // This attachment gets number 2 and meets the file just placed at "2.pdf".
      files.add_attachment(pdf, "");
      // A folder as the source.
      files.add_attachment(sources.File("klasör.pdf"), "");
      EXPECT_EQ(program.Listed(), std::vector<std::string>{"belge.pdf"});
    });
    // The attachment folder replaced by a plain file.
    fs::remove_all(in);
    // The path in ends with a slash; cutting it off lets a plain file take the folder's own name.
    WriteFileContents(in.substr(0, in.size() - 1), "dosya");
    program.InWindow(1, 7, [&] { files.add_attachment(pdf, "baska.pdf"); });
    std::vector<zplat::TDialogRequest> messages = program.Dialogs.Requests();
    // The numbers go on rising although each failed row is removed: the attempts use 2, 3 and 4,
    // and a number once used up is not given out again. Only the taken name has a message of its
    // own; the other two failures share one text.
    const std::vector<std::string> expected = {"Dosya Mevcut : " + in + "2.pdf",
                                               "Dosya kopyalanamadı : " + in + "3.pdf",
                                               "Dosya kopyalanamadı : " + in + "4.pdf"};
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(messages[i].Text, expected[i]);
      EXPECT_EQ(messages[i].Caption, "Başarısız");
      EXPECT_EQ(messages[i].Icon, zplat::TMsgBoxIcon::Error);
    }
    EXPECT_EQ(program.Rows(), (std::vector<TRow>{{1, 7, "belge.pdf", ".pdf", 1}}));
    // The file standing in the folder's place has to come through the failed copy unchanged.
    EXPECT_EQ(ReadFileContents(in.substr(0, in.size() - 1)), "dosya");
    fs::remove(in.substr(0, in.size() - 1));
    fs::create_directories(in);
    EXPECT_FALSE(fs::exists(in + "3.pdf"));
    EXPECT_FALSE(fs::exists(in + "4.pdf"));
  });
}

// Two processes attach 100 files each to the same outgoing record at the same time. Each file's
// content repeats its name, so a row paired with another row's copy shows up as a mismatch, and
// the totals show a lost row or a stray copy.
TEST(AttachmentsWindowTest, TwoProcessesAttachingToOneRecordKeepRowsAndCopiesPaired) {
  TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  constexpr int FILES = 100;
  for (const char* process : {"a", "b"})
    for (int i = 0; i < FILES; ++i)
      WriteFileContents(dir.File(std::string(process) + std::to_string(i) + ".txt"),
                        std::string(process) + " dosyası " + std::to_string(i));
  // Makes the period in a run that is over before the two children start, so they only enter it
  // and do not compete to create it.
  test::InProgramProcess(root, [](const std::string& Root) { TAttachments made(Root); });
  auto attach = [&](const char* Process) {
    // Process is captured by value, because the parameter is gone by the time the returned
    // function runs. What is captured by reference belongs to the test and outlives both children.
    return [&, Process] {
      test::InProgramProcess(root, [&](const std::string& Root) {
        // The empty period name leaves the fixture without one; the period made earlier is entered
        // in the next step.
        TAttachments program(Root, "");
        program.EnterPeriod("Dönem 2026");
        program.InWindow(2, 1, [&] {
          for (int i = 0; i < FILES; ++i)
            program.Files.add_attachment(
                dir.File(std::string(Process) + std::to_string(i) + ".txt"), "");
        });
        // A collision between the processes would show as a message about an existing file or a
        // failed copy.
        EXPECT_TRUE(program.Shown().empty());
      });
      // Failures recorded in a child do not reach the parent's test result, so they travel as the
      // exit code that Result() gives.
      return ::testing::Test::HasFailure() ? 1 : 0;
    };
  };
  // Both children are created before either result is asked for, so that their work overlaps.
  zeltim::test::TChildProcess a(attach("a"));
  zeltim::test::TChildProcess b(attach("b"));
  EXPECT_EQ(a.Result(), 0);
  EXPECT_EQ(b.Result(), 0);
  test::InProgramProcess(root, [&](const std::string& Root) {
    TAttachments program(Root, "");
    program.EnterPeriod("Dönem 2026");
    const std::vector<TRow> rows = program.Rows();
    EXPECT_EQ(rows.size(), 2u * FILES);
    std::map<std::string, int> names;
    for (const TRow& row : rows) {
      ++names[row.Name];
      // Rebuilds the content from the name: "a17.txt" has 7 characters, and 7 - 5 leaves the 2
      // digits between the letter and ".txt", giving "a dosyası 17".
      EXPECT_EQ(ReadFileContents(program.Copy(row)),
                row.Name.substr(0, 1) + " dosyası " + row.Name.substr(1, row.Name.size() - 5))
          << row.Name;
    }
    // 200 different names among 200 rows mean that no file was entered twice in place of another.
    EXPECT_EQ(names.size(), 2u * FILES);
    const std::string out = program.Window().fullPath_ + "GidenEvrakDosyalar/";
    // One file for each row, so no copy is left behind without a row.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              static_cast<long>(rows.size()));
  });
}

// Attachments refer to a record by its number, so the page has to post a new record before its
// window can open. The test answers the question first with No and then with Yes, and ends with a
// posted record, where no question may come.
TEST(AttachmentsWindowTest, TheRegisterPageAsksToPostAnUnsavedRecordFirst) {
  test::InProgramProcess([](const std::string& Root) {
    TAttachments program(Root);
    TKRV& window = program.Window();
    const char* const question = "\r\nEvrak kaydı yapılmamış.\r\n\r\nYapılsın mı?";
    // Shows what F1 or a link opens, closing it; empty when nothing opened.
    auto opened = [&](const std::function<void()>& Action) {
      std::string caption;
      program.WithModal(
          [&](QDialog* Dialog) {
            caption = Dialog->windowTitle().toStdString();
            Dialog->reject();
          },
          Action);
      return caption;
    };
    program.Click(window.RzToolbarButton1);
    program.Dialogs.Answer(zplat::mrNo);
    // After No the window must not open, and the record has to stay in insert state with nothing
    // posted or thrown away.
    EXPECT_EQ(opened([&] { program.Key(Qt::Key_F1, window.WWGELEN); }), "");
    ASSERT_EQ(program.Requests().size(), 1u);
    const zplat::TDialogRequest asked = program.Requests()[0];
    EXPECT_EQ(asked.Text, question);
    EXPECT_EQ(asked.Caption, "Dikkat");
    EXPECT_EQ(asked.Buttons, zplat::TMsgDlgButtons::mbYesNo);
    EXPECT_EQ(asked.Icon, zplat::TMsgBoxIcon::Question);
    EXPECT_EQ(window.TGELEN->State(), zplat::TDataSetState::dsInsert);
    // Empties the log, so that the check after the second F1 sees only the question asked there.
    program.Shown();

    program.Dialogs.Answer(zplat::mrYes);
    // Yes posts the record first, which is why the title can already name reference 1.
    EXPECT_EQ(opened([&] { program.Key(Qt::Key_F1, window.WWGELEN); }),
              "Dosyalar [Gelen Evrak] - Referans : 1");
    EXPECT_EQ(program.Shown(), std::vector<std::string>{question});
    EXPECT_EQ(window.TGELEN->State(), zplat::TDataSetState::dsBrowse);
    EXPECT_EQ(window.TGELEN->FieldByName("SN")->AsInteger(), 1);

    // The outgoing register's link column, for a posted record: no question.
    program.Click(window.GIDENX);
    // Two records, so that reference 1 in the title shows that the clicked row decides and not the
    // record added last.
    program.AddRecord({{"YER", "Ankara"}});
    program.AddRecord({{"YER", "İzmir"}});
    zplat::TDataGrid& grid = *window.WWGIDEN;
    const QPoint link = grid.visualRect(grid.model()->index(0, 0)).center();
    EXPECT_EQ(opened([&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, link); }),
              "Dosyalar [Giden Evrak] - Referans : 1");
    EXPECT_TRUE(program.Shown().empty());
  });
}

// Runs the letter button three times: saved under a title, left without saving, and stopped by a
// temporary file that cannot be removed. Only the first may add a row.
TEST(AttachmentsWindowTest, ALetterIsAttachedUnderItsTitleOnlyWhenSaved) {
  test::InProgramProcess([](const std::string& Root) {
    TAttachments program(Root);
    Tgg_dosyalar& files = program.Files;
    // The temporary file the letter passes through; it lies in the program's folder, outside the
    // period.
    const std::string letter = program.Window().EXE_YOL + "tmp.rtf";
    const std::string in = program.PeriodFolder() + "GelenEvrakDosyalar/";
    // Writes in the editor, then saves under Title or, with no title, leaves without saving.
    auto write = [&](const std::string& Title) {
      program.WithModal(
          [&](QDialog*) {
            MainForm->Editor->insertPlainText(QStringLiteral("Sayın Müdür"));
            if (Title.empty()) {
              // Queued before the action, as leaving asks whether to save and the answer must be
              // ready by then.
              program.Dialogs.Answer(zplat::mrNo);
              MainForm->kptal1->trigger();
            } else {
              // Here the queued answer is the text typed into the title prompt, and it becomes the
              // name of the row.
              program.Dialogs.Answer(Title);
              MainForm->Kaydetvek1->trigger();
            }
          },
          [&] { files.RzButton4->click(); });
    };
    program.InWindow(1, 1, [&] {
      write("Cevap");
      // A letter left from before is not taken for an unsaved one.
      WriteFileContents(letter, "eski");
      // The old file is still on disk when the editor opens; if its mere existence counted as a
      // saved letter, a second row would appear in the list.
      write("");
      EXPECT_EQ(program.Listed(), std::vector<std::string>{"Cevap"});
      // A letter file that cannot be removed stops before the editor opens.
      fs::create_directories(letter + "/dolu");
      // The letter's path is now a folder with something in it, which an ordinary file deletion
      // cannot remove. The click is made without WithModal because no editor may open; one that
      // did would have nobody to close it.
      files.RzButton4->click();
      fs::remove_all(letter);
    });
    // An answer left over would mean that one of the expected questions was never asked.
    EXPECT_EQ(program.Dialogs.Unanswered(), 0u);
    // One text for each run, in order: the title prompt, the question on leaving, and the refusal
    // to start.
    EXPECT_EQ(program.Shown(),
              (std::vector<std::string>{"Kayıt yapılacak dosya başlığını giriniz.",
                                        "Adsız - Kayıt edilsin mi?",
                                        "\r\nGeçici dosya silinemiyor!\r\n\r\n" + letter}));
    EXPECT_EQ(program.Rows(), (std::vector<TRow>{{1, 1, "Cevap", ".rtf", 1}}));
    // The copy is parsed and compared by its text, so the test does not depend on how the editor
    // lays out the RTF around it.
    const zplat::TRtfDocument saved = zplat::ReadRtf(ReadFileContents(in + "1.rtf"));
    ASSERT_EQ(saved.Paragraphs.size(), 1u);
    ASSERT_EQ(saved.Paragraphs[0].Runs.size(), 1u);
    EXPECT_EQ(saved.Paragraphs[0].Runs[0].Text, U"Sayın Müdür");
    EXPECT_FALSE(fs::exists(letter));
  });
}

// With no program to open files (no desktop opener on the PATH), "Dosyayı Aç..." says so and
// names the copy, so the user can open it another way; with an opener, the opener gets it.
TEST(AttachmentsWindowTest, OpeningWithoutAnOpenerNamesTheFile) {
  TTempDir dir;
  const std::string source = dir.File("dilekçe.pdf");
  WriteFileContents(source, "%PDF dilekçe");
  fs::create_directories(dir.File("boş"));
  fs::create_directories(dir.File("açan"));
  const std::string opened = dir.File("açılan.txt");
  WriteFileContents(dir.File("açan/xdg-open"),
                    "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  // The search along PATH needs the execute permission, which a newly written file does not have.
  fs::permissions(dir.File("açan/xdg-open"), fs::perms::owner_all);
  test::InProgramProcess(dir.Path() + "kök/", [&](const std::string& Root) {
    TAttachments program(Root);
    Tgg_dosyalar& files = program.Files;
    // PATH names only an empty folder, so no opener can be found.
    setenv("PATH", dir.File("boş").c_str(), 1);
    program.InWindow(1, 1, [&] {
      files.add_attachment(source, "");
      program.SelectRow(1);
      files.RzButton1->click();
    });
    // at() throws when the attachment left no row, where plain indexing would read past the end.
    const std::string copy = program.Copy(program.Rows().at(0));
    ASSERT_EQ(program.Requests().size(), 1u);
    EXPECT_EQ(program.Requests()[0].Type, zplat::TMsgDlgType::mtWarning);
    EXPECT_EQ(program.Requests()[0].Text,
              "No program on this computer opens this file:\r\n" + copy);
    // Clears the warning, so that the empty check below speaks for the second opening alone.
    program.Shown();

    // The same file is opened again, now with the script within reach; only PATH has changed.
    setenv("PATH", dir.File("açan").c_str(), 1);
    program.InWindow(1, 1, [&] {
      program.SelectRow(1);
      files.RzButton1->click();
    });
    EXPECT_TRUE(program.Shown().empty());
    // The opener runs on its own; wait for what it writes (a bound only for a broken run).
    for (int i = 0; i < 1000 && ReadFileContents(opened).empty(); ++i) QTest::qWait(10);
    // The wait above gives up after 1000 rounds of 10 ms, about ten seconds, and this comparison
    // then fails.
    EXPECT_EQ(ReadFileContents(opened), copy);
  });
}

}  // namespace
}  // namespace korvadin
