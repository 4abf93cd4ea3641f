// The register program end to end, as a new user goes through it under a Turkish locale: a
// fresh data root and home folder, the clock set, every window driven through its own controls
// and every dialog answered, each step checked against its own reference (Python's csv and
// zipfile, pdftotext, the files on disk), a colleague in a process of its own writing to the
// same period meanwhile, and a second start that finds everything as it was left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/attachments/attachments_window.h"
#include "app/data/data_layout.h"
#include "app/dates/program_dates.h"
#include "app/dialogs/new_period_dialog.h"
#include "app/letter_editor/letter_editor.h"
#include "app/maintenance/maintenance_report.h"
#include "app/maintenance/maintenance_window.h"
#include "app/reports/reports_page.h"
#include "app/search/search_dialog.h"
#include "app/settings/program_values.h"
#include "app/settings/settings_file.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/export/export_format.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_layout.h"
#include "platform/ui/ini/ini_file.h"
#include "platform/ui/preview/report_preview.h"
#include "platform/ui/shell/shell.h"
#include "platform/ui/toolbar/tool_buttons.h"
#include "tests/app/backup/backup_program.h"
#include "tests/app/maintenance/maintenance_test_support.h"
#include "tests/app/reports/reports_test_support.h"
#include "tests/app/support/opened_files.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::RunPython;
using zeltim::test::WriteFileContents;

const std::string PERIOD = "Ali'nin & <b>Dönemi</b>";
const std::string PASSWORD = "gizli 1";
const std::string PLACE = "O'nun Müdürlüğü";
const char* const LOCALE = "tr_TR";
const std::string COLLEAGUE = "Meslektaş yazısı ";

zplat::TDateTime Today() { return zplat::EncodeDate(2026, 9, 17) + 0.25; }

// Types Text into Widget a character at a time, as a keyboard with Turkish letters does.
void Type(QWidget* Widget, const std::string& Text) {
  for (const QChar letter : QString::fromStdString(Text)) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(Widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(Widget, &release);
  }
  QApplication::processEvents();
}

// A record entered as a person enters it: "Yeni", then for each value a click on its cell
// of the shown grid (scrolled to it first), F2, the text typed key by key and Enter, then
// "Kaydet".
void TypeRecord(test::TRegisterProgram& Program,
                const std::vector<std::pair<std::string, std::string>>& Values) {
  TKRV& window = Program.Window();
  Program.Click(window.RzToolbarButton1);
  zplat::TDataGrid& grid = window.ActiveGrid();
  for (const auto& [field, text] : Values) {
    const std::vector<zplat::TGridColumn> columns = grid.Columns();
    int column = 0;
    while (column < static_cast<int>(columns.size()) && columns[column].FieldName != field)
      ++column;
    ASSERT_LT(column, static_cast<int>(columns.size())) << field;
    const QModelIndex cell = grid.model()->index(grid.currentIndex().row(), column);
    grid.scrollTo(cell);
    if (grid.currentIndex() != cell)
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
    ASSERT_EQ(grid.currentIndex(), cell) << field;
    QTest::keyClick(&grid, Qt::Key_F2);
    // The cell's editor lies on the grid's viewport (the focus widget is known only once the
    // window system has activated the window).
    QPointer<QLineEdit> editor;
    for (QLineEdit* open : grid.viewport()->findChildren<QLineEdit*>())
      if (open->isVisible()) editor = open;
    ASSERT_FALSE(editor.isNull()) << field;
    Type(editor, text);
    ASSERT_FALSE(editor.isNull()) << field << " closed while typed";
    // Enter closes the editor, which is gone before the key's release.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents();
  }
  Program.Click(window.RzToolbarButton2);
}

// The process ids of this process's children, as the kernel lists them per thread: empty
// once everything the program started has ended.
std::string ChildProcesses() {
  std::string children;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    children += ReadFileContents(task.path().string() + "/children");
  return children;
}

// The text of the RTF file with its escapes decoded by Python: "\'xx" in the file's code
// page and "\uN?" as the character N.
std::string RtfText(const std::string& File) {
  std::string text;
  EXPECT_TRUE(RunPython(
      "import re, sys\n"
      "data = open(sys.stdin.read(), 'rb').read().decode('ascii')\n"
      "data = re.sub(r\"\\\\u(-?\\d+)\\?\", lambda m: chr(int(m.group(1)) % 65536), data)\n"
      "data = re.sub(r\"\\\\'([0-9a-fA-F]{2})\", lambda m: bytes([int(m.group(1), 16)])"
      ".decode('cp1254'), data)\n"
      "print(data)\n",
      text, File))
      << text;
  return text;
}

// What the dialogs asked since the last call, as "kind|caption|text"; cleared.
std::vector<std::string> Asked(test::TRegisterProgram& Program) {
  std::vector<std::string> asked;
  for (const zplat::TDialogRequest& request : Program.Requests())
    asked.push_back(request.Kind + "|" + request.Caption + "|" + request.Text);
  Program.Shown();
  return asked;
}

// Waits for the file Signal another process writes; false when it never comes (a bound only
// for a broken run).
bool WaitFor(const std::string& Signal) {
  for (int i = 0; i < 60000 && !fs::exists(Signal); ++i) QTest::qWait(10);
  return fs::exists(Signal);
}

struct TEndToEnd : test::TRegisterProgram {
  explicit TEndToEnd(const std::string& Root) : TRegisterProgram(Root, "") {}

  // Enters the period through the start page's button, the password typed in the prompt.
  void Enter() {
    Dialogs.Answer(PASSWORD);
    EnterPeriod(PERIOD);
  }
  int32_t PeriodId() { return Window().TDONEM->FieldByName("REF_ID")->AsInteger(); }
};

TEST(EndToEnd, ANewUserGoesThroughTheProgramAndFindsItAllAgain) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  zeltim::test::TTempDir dir;
  const std::string root = dir.Path() + "Veri Kök/";
  const std::string home = dir.Path() + "ev/";
  const std::string source = dir.File("Gelen yazı.pdf");
  WriteFileContents(source, "%PDF-1.4\n\xC3\xBC\x00\xFFgövde\n%%EOF\n");
  fs::create_directories(home);
  int32_t period = 0;
  // The colleague's signals: started by the user, its first record posted, told to stop, and
  // gone (its program closed).
  const std::string start = dir.File("başla"), posted = dir.File("yazdı"), stop = dir.File("dur"),
                    gone = dir.File("bitti");

  // A colleague on another computer enters the period once it is made and posts outgoing
  // records until told to stop, then ends its program.
  zeltim::test::TChildProcess colleague([&] {
    const int result = test::RunAsProgram(root, LOCALE, [&](const std::string& Root) {
      if (!WaitFor(start)) {
        ADD_FAILURE() << "never started";
        return;
      }
      TEndToEnd program(Root);
      program.Enter();
      ASSERT_EQ(program.Window().aktif_kullanici, program.PeriodId());
      if (uyari_sistemi->isVisible()) program.Click(uyari_sistemi->Button1);
      program.Click(program.Window().GIDENX);
      program.Shown();
      for (int i = 1; !fs::exists(stop); ++i) {
        program.AddRecord({{"YER", COLLEAGUE + std::to_string(i)}});
        if (i == 1) WriteFileContents(posted, "");
        QTest::qWait(50);
      }
      EXPECT_TRUE(program.Shown().empty());
      program.Leave();
    });
    zeltim::FinalizeZELTIMComponents();
    WriteFileContents(gone, "");
    return result;
  });

  test::InProgramProcess(root, LOCALE, [&](const std::string& Root) {
    // A home of its own holds the default backup folders.
    setenv("HOME", home.c_str(), 1);
    TProgramClockOverride clock(Today);
    load_backup_settings();
    TEndToEnd program(Root);
    TKRV& window = program.Window();
    test::TOpenedFiles opened;
    zplat::TShellRecorder shell;

    // First start: the root and the table of periods, no settings yet.
    EXPECT_TRUE(fs::exists(Root + "Donem.dat"));
    EXPECT_FALSE(fs::exists(Root + "Ayarlar.ini"));
    program.Screenshot("e2e_01_first_start");

    // A period with a password, its name shown as typed.
    program.WithModal(
        [&](QDialog* Dialog) {
          Type(yeni_donem_->Edit1, PERIOD);
          Type(yeni_donem_->Edit2, PASSWORD);
          yeni_donem_->CheckBox1->click();
          test::SaveScreenshot(*Dialog, "e2e_02_new_period");
          yeni_donem_->RzButton1->click();
        },
        [&] { window.RzButton1->click(); });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"\r\nDÖNEM BAŞARIYLA OLUŞTURULDU."});
    program.Screenshot("e2e_03_period_listed");
    program.Enter();
    period = program.PeriodId();
    ASSERT_EQ(program.Requests().size(), 1u);
    EXPECT_EQ(program.Requests()[0].Caption, "@*Giriş Şifresi?");
    program.Shown();
    EXPECT_EQ(window.windowTitle().toStdString(), "KORVADIN [" + PERIOD + "]");
    const std::string folder = program.PeriodFolder();

    // Incoming documents, one with a typed serial number, and an outgoing one.
    TypeRecord(program,
               {{"YER", PLACE}, {"TARIH", "17.09.2026"}, {"OZU", "Öğrenci işleri çağrısı"}});
    TypeRecord(program, {{"YER", "İstanbul Valiliği"}, {"NOSU", "İÇŞ-2"}, {"TARIH", "16.09.2026"}});
    TypeRecord(program, {{"SN", "12,5"}, {"YER", "Çanakkale Şubesi"}});
    TypeRecord(program, {{"YER", "Iğdır Ağız ve Diş"}, {"UYARI_TARIH", "17.09.2026"}});
    EXPECT_EQ(program.SerialNumbers(), (std::vector<double>{1, 2, 12.5, 13}));
    EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->4");
    program.Screenshot("e2e_04_incoming");
    program.Click(window.GIDENX);
    TypeRecord(program, {{"YER", "Şırnak Müftülüğü"}});
    program.Screenshot("e2e_05_outgoing");
    // From here on a colleague writes outgoing records to the same period.
    WriteFileContents(start, "");
    program.Click(window.GELENX);
    ASSERT_TRUE(window.TGELEN->Locate("SN", zplat::TVariant(1.0), 0));
    const int32_t first = window.TGELEN->FieldByName("REF_ID")->AsInteger();
    EXPECT_TRUE(program.Shown().empty());

    // A file and a letter attached to the first record, through F1 on its grid.
    Tgg_dosyalar& files = *gg_dosyalar;
    const std::string in = folder + "GelenEvrakDosyalar/";
    window.WWGELEN->setFocus();
    program.WithModal(
        [&](QDialog*) {
          program.Dialogs.Answer(source);
          files.RzButton3->click();
          program.WithModal(
              [&](QDialog* Editor) {
                Type(MainForm->Editor, "Sayın Müdür, ışığı açınız.");
                test::SaveScreenshot(*Editor, "e2e_07_letter_editor");
                program.Dialogs.Answer(std::string("Cevap yazısı"));
                MainForm->Kaydetvek1->trigger();
              },
              [&] { files.RzButton4->click(); });
          test::SaveScreenshot(files, "e2e_06_attachments");
          files.reject();
        },
        [&] { program.Key(Qt::Key_F1); });
    EXPECT_EQ(Asked(program),
              (std::vector<std::string>{
                  "OpenFile|Evrak'a eklemek istediğiniz dosyayı seçiniz|",
                  "InputQuery|Dosya Başlığı|Kayıt yapılacak dosya başlığını giriniz."}));
    {
      zeltim::TZELTIMQuery rows;
      rows.SetDatabaseName(folder);
      rows.SQL().SetText("select * from ggFiles order by REF_ID");
      rows.Open();
      std::vector<std::string> listed;
      for (rows.First(); !rows.Eof(); rows.Next())
        listed.push_back(rows.FieldByName("REF_ID")->AsString() + " " +
                         rows.FieldByName("MASTER_ID")->AsString() + " " +
                         rows.FieldByName("ORJ_FILE_NAME")->AsString() + " " +
                         rows.FieldByName("EXTENSION")->AsString() + " " +
                         rows.FieldByName("GE1_GI2")->AsString());
      const std::string master = std::to_string(first);
      EXPECT_EQ(listed, (std::vector<std::string>{"1 " + master + " Gelen yazı.pdf .pdf 1",
                                                  "2 " + master + " Cevap yazısı .rtf 1"}));
    }
    EXPECT_EQ(ReadFileContents(in + "1.pdf"), ReadFileContents(source));
    EXPECT_EQ(ReadFileContents(in + "2.rtf").substr(0, 6), "{\\rtf1");
    EXPECT_NE(RtfText(in + "2.rtf").find("Sayın Müdür, ışığı açınız."), std::string::npos);

    // The search for "o'nun" leaves the first record.
    program.WithModal(
        [&](QDialog* Dialog) {
          Type(sorgu->Edit1, "o'nun");
          EXPECT_EQ(window.TGELEN->RecordCount(), 1);
          EXPECT_EQ(window.TGELEN->FieldByName("YER")->AsString(), PLACE);
          EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->1");
          test::SaveScreenshot(*Dialog, "e2e_08_search");
          sorgu->Button1->click();
        },
        [&] { window.RzToolbarButton11->click(); });
    program.Screenshot("e2e_09_searched");

    // Leaving and entering again: the record due today is listed.
    program.Leave();
    program.Enter();
    program.Shown();
    ASSERT_TRUE(uyari_sistemi->isVisible());
    EXPECT_EQ(uyari_sistemi->PageControl1->currentWidget(), uyari_sistemi->TabSheet1);
    const QAbstractItemModel& due = *uyari_sistemi->wwDBGrid1->model();
    ASSERT_EQ(due.rowCount(), 1);
    EXPECT_EQ(due.data(due.index(0, 0)).toString().toStdString(), "17.09.2026");
    EXPECT_EQ(due.data(due.index(0, 2)).toString().toStdString(), "Iğdır Ağız ve Diş");
    EXPECT_EQ(uyari_sistemi->wwDBGrid2->model()->rowCount(), 0);
    test::SaveScreenshot(*uyari_sistemi, "e2e_10_reminder");
    program.Click(uyari_sistemi->Button1);
    EXPECT_FALSE(uyari_sistemi->isVisible());

    // The serial-number range 1 to 13 previewed with the period's name and saved as PDF.
    const std::string pdf = Root + "Rapor dosyası.pdf";
    for (QAction* item : window.RAPORX->Menu()->actions())
      if (item->text() == QStringLiteral("Diğer Raporlama Seçenekleri")) item->trigger();
    TReportsPage& page = *window.RaporlarContent;
    page.BA_NO->setText("1");
    page.BI_NO->setText("13");
    page.CheckBox1->setChecked(true);
    program.Screenshot("e2e_11_reports_page");
    program.ClickModal(page.NoReport, [&](QDialog* Preview) {
      for (int i = 0; i < 2000 && static_cast<zplat::TReportPreview*>(Preview)->Generating(); ++i)
        QTest::qWait(5);
      test::SaveScreenshot(*Preview, "e2e_12_preview");
      program.Dialogs.Answer(pdf);
      for (QAction* action : Preview->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Rapor Kaydet")) action->trigger();
      Preview->close();
    });
    EXPECT_EQ(Asked(program), std::vector<std::string>{"SaveFile|Raporu Kaydet|Rapor.pdf"});
    const std::string text = reportstest::PdfText(pdf);
    for (const std::string& wanted :
         {std::string("GELEN EVRAK KAYIT DEFTERİ"), std::string("Sayfa No:"),
          std::string("Kayıt Sayısı : 4"), PERIOD, PLACE, std::string("Çanakkale Şubesi"),
          std::string("17.09.2026")})
      EXPECT_NE(text.find(wanted), std::string::npos) << "[" << wanted << "]";
    reportstest::KeepPdfPictures(pdf, "e2e_13_pdf");

    // The same range exported as CSV.
    const std::string csv = Root + "dışa aktarım.csv";
    program.ClickModal(page.NoExport, [&](QDialog* Export) {
      const auto& formats = zplat::ExportFormats();
      for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].Format == zplat::TExportFormat::Csv)
          Export->findChild<QListWidget*>("Formats")->setCurrentRow(int(i));
      Export->findChild<QLineEdit*>("FileName")->setText(QString::fromStdString(csv));
      test::SaveScreenshot(*Export, "e2e_14_export");
      Export->findChild<QPushButton*>("Export")->click();
    });
    EXPECT_TRUE(program.Shown().empty());
    std::string rows;
    ASSERT_TRUE(
        RunPython("import csv, sys\n"
                  "with open(sys.stdin.read(), newline='', encoding='utf-8-sig') as f:\n"
                  "    for row in csv.reader(f, delimiter=';'): print('|'.join(row))\n",
                  rows, csv))
        << rows;
    for (const char* wanted :
         {"|1,00|O'nun Müdürlüğü|", "|12,50|Çanakkale Şubesi|", "|13,00|Iğdır Ağız ve Diş|"})
      EXPECT_NE(rows.find(wanted), std::string::npos) << wanted << "\n" << rows;

    // The colleague's records show as the user moves through the outgoing register; then the
    // colleague stops and ends its program.
    ASSERT_TRUE(WaitFor(posted));
    program.Click(window.GIDENX);
    program.Click(window.RzToolbarButton8);
    EXPECT_EQ(window.TGIDEN->FieldByName("YER")->AsString().rfind(COLLEAGUE, 0), 0u)
        << window.TGIDEN->FieldByName("YER")->AsString();
    program.Screenshot("e2e_14b_colleagues_records");
    WriteFileContents(stop, "");
    ASSERT_TRUE(WaitFor(gone));
    EXPECT_TRUE(program.Shown().empty());

    // Back on the start page: "Veri Yedekle" writes the first archive.
    program.Click(window.GELENX);
    program.Leave();
    program.Screenshot("e2e_15_start_page");
    program.Click(window.RzButton7);
    EXPECT_TRUE(program.Shown().empty());
    EXPECT_EQ(BackupArchive(period, 1),
              home + "Evrak OTO Yedek/" + std::to_string(period) + "/krv001.zip");
    EXPECT_EQ(test::ZipfileReport(BackupArchive(period, 1), folder),
              "Gelen.dat deflated equal\nGelen.idx deflated equal\nGiden.dat deflated equal\n"
              "Giden.idx deflated equal\nggFiles.dat deflated equal\nggFiles.idx deflated equal\n"
              "test None\n");

    // Maintenance: verify, the index damaged while the window shows, repair, verify.
    program.ClickModal(window.RzButton6, [&](QDialog* Dialog) {
      auto& maintenance = *static_cast<Tzeltim_bakimformu*>(Dialog);
      const auto run = [&](TMaintenanceOperation Operation) {
        maintenance.SetOperation(Operation);
        maintenance.lblstart->click();
        return test::MaintenanceReportLines();
      };
      const std::string gelen = TableDataFile(folder, INCOMING_TABLE);
      const std::vector<std::string> sound = run(moVerify);
      for (const std::string& table :
           {PeriodsDataFile(), gelen, TableDataFile(folder, ATTACHMENTS_TABLE),
            TableDataFile(folder, OUTGOING_TABLE)})
        EXPECT_NE(std::find(sound.begin(), sound.end(), REPORT_SOUND + table), sound.end())
            << table;
      test::SaveScreenshot(maintenance, "e2e_16_maintenance");
      test::DropFirstKey(folder, INCOMING_TABLE, 1);
      const std::vector<std::string> repaired = run(moRepair);
      EXPECT_NE(std::find(repaired.begin(), repaired.end(), REPORT_REPAIRED + gelen),
                repaired.end());
      const std::vector<std::string> again = run(moVerify);
      EXPECT_NE(std::find(again.begin(), again.end(), REPORT_SOUND + gelen), again.end());
      maintenance.reject();
    });
    EXPECT_FALSE(fs::exists(MaintenanceReportFile()));
    // The report was handed to the desktop after each run, and is gone with the window.
    EXPECT_EQ(shell.Requests,
              std::vector<zplat::TShellRequest>(
                  3, zplat::TShellRequest{"open", MaintenanceReportFile(), {}, ""}));

    // Back in the period, the place column widened before the exit.
    program.Enter();
    program.Shown();
    if (uyari_sistemi->isVisible()) program.Click(uyari_sistemi->Button1);
    zplat::TDataGrid& grid = *window.WWGELEN;
    std::vector<zplat::TGridColumn> columns = grid.Columns();
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].FieldName == "YER")
        grid.horizontalHeader()->resizeSection(int(i), grid.PixelsForChars(37));

    // Exit with the backup ticked.
    program.WithModal(
        [&](QDialog* Dialog) {
          test::SaveScreenshot(*Dialog, "e2e_17_exit");
          cikis_formu->CheckBox1->setChecked(true);
          cikis_formu->Button1->click();
        },
        [&] { window.close(); });
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(program.Shown().empty());
    EXPECT_EQ(test::ZipfileReport(BackupArchive(period, 2), folder),
              "Gelen.dat deflated equal\nGelen.idx deflated equal\nGiden.dat deflated equal\n"
              "Giden.idx deflated equal\nggFiles.dat deflated equal\nggFiles.idx deflated equal\n"
              "test None\n");
    EXPECT_EQ(ReadBackupSlot(period), 3);
    EXPECT_EQ(zplat::TIniFile(SettingsFileName()).ReadString("AYARLAR", "SONYEDEKLEME", ""),
              "17.09.2026");
    EXPECT_EQ(ChildProcesses(), "");
  });
  // Whatever way the user's run ended, the colleague is let go.
  WriteFileContents(start, "");
  WriteFileContents(stop, "");
  EXPECT_EQ(colleague.Result(), 0);
  colleague.Release();

  // The column layout the exit wrote, read by Python's configparser.
  std::string layout;
  EXPECT_TRUE(
      RunPython("import configparser, sys\n"
                "c = configparser.ConfigParser(interpolation=None)\n"
                "c.optionxform = str\n"
                "with open(sys.stdin.read(), encoding='utf-8') as f: c.read_file(f)\n"
                "print(c.sections())\n"
                "for k in ('SN', 'YER'): print(k, c['KRVWWGELEN'][k])\n",
                layout, root + "gelen.ini"))
      << layout;
  EXPECT_EQ(layout, "['KRVWWGELEN']\nSN 10;;Sıra No;;F\nYER 37;;Geldiği Yer;;F\n");

  // A second start finds the period, its records and the columns as they were left.
  test::InProgramProcess(root, LOCALE, [&](const std::string& Root) {
    // A home of its own holds the default backup folders.
    setenv("HOME", home.c_str(), 1);
    TProgramClockOverride clock(Today);
    load_backup_settings();
    TEndToEnd program(Root);
    TKRV& window = program.Window();
    ASSERT_EQ(window.TDONEM->RecordCount(), 1);
    const QAbstractItemModel& periods = *window.wwDBGrid1->model();
    EXPECT_EQ(periods.data(periods.index(0, 0)).toString().toStdString(), PERIOD);
    program.Enter();
    program.Shown();
    EXPECT_EQ(window.windowTitle().toStdString(), "KORVADIN [" + PERIOD + "]");
    EXPECT_EQ(program.SerialNumbers(), (std::vector<double>{1, 2, 12.5, 13}));
    EXPECT_EQ(program.CountText(), "Gelen Evrak Kayıt Sayısı ->4");
    for (const zplat::TGridColumn& column : window.WWGELEN->Columns())
      if (column.FieldName == "YER") {
        EXPECT_EQ(column.DisplayWidth, 37);
      }
    program.Screenshot("e2e_18_second_start");
    if (uyari_sistemi->isVisible()) program.Click(uyari_sistemi->Button1);
    program.Leave();
    EXPECT_EQ(ChildProcesses(), "");
  });
}

}  // namespace
}  // namespace korvadin
