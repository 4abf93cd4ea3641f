/*
 * Exports one small in-memory register to every format and checks the result with readers
 * independent of the writers. The register's records and the expected texts describe the same
 * three rows, so a change to one needs the same change in the other. A test has the dialog write
 * into a temporary folder, passes the path to a Python script on standard input, and compares the
 * JSON or text it prints with rows built from the expected texts. Further tests cover reading the
 * dataset, an export that fails half way, and the export dialog itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/rtl/date_time.h"
#include "platform/ui/export/export_dialog.h"
#include "platform/ui/export/export_writers.h"
#include "platform/ui/files/replacing_file.h"
#include "tests/platform/db/memory_dataset.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::PythonCommand;
using zeltim::test::ReadFileContents;
using zeltim::test::RunPython;
using zeltim::test::TTempDir;

// Packs what the formats must escape into one value: the CSV delimiter and quotes, the markup
// characters < & >, and letters outside ASCII.
const std::string Tricky = "Çağrı; \"İlçe\" <&> şüphe";
// In the order of the register's first seven fields, because the constructor assigns them by
// index. The eighth, GIZLI, is hidden and has no entry here.
const std::vector<std::string> Labels = {"Sıra No", "Konu", "Tarih", "Tutar",
                                         "Ücret",   "Onay", "Zaman"};
// The texts every format shows (NULL as empty).
const std::vector<std::vector<std::string>> Texts = {
    {"1", Tricky, "17.09.2026", "-1.234,50",
     "\xE2\x82\xBA"
     "100,00",
     "true", "17.09.2026 14:05:09"},
    {"1.234.567", "satır\r\nikinci", "", "0,13", "", "false", ""},
    {"-3", "", "31.12.1999", "",
     "-\xE2\x82\xBA"
     "5,00",
     "", "01.01.2000 00:00:00"},
};

// A register in memory with every kind of value an export writes and one hidden field.
class TExportRegister : public testing::TMemoryDataSet {
 public:
  TExportRegister()
      : TMemoryDataSet({{"SN", ftInteger, 0, false},
                        {"KONU", ftString, 120, false},
                        {"TARIH", ftDate, 0, false},
                        {"TUTAR", ftFloat, 0, false},
                        {"UCRET", ftCurrency, 0, false},
                        {"ONAY", ftBoolean, 0, false},
                        {"ZAMAN", ftDateTime, 0, false},
                        {"GIZLI", ftString, 10, false}}) {
    Open();
    for (size_t I = 0; I < Labels.size(); ++I) Fields()[int(I)]->SetDisplayLabel(Labels[I]);
    // Every record fills this field with "gizli", so an export that ignored visibility would show
    // an extra column.
    FieldByName("GIZLI")->SetVisible(false);
    // Currency is given in ten-thousandths: 999950 is 99.995, which the display rounds to ₺100,00
    // while the typed formats keep 99.995. In the next record 0.125 does the same for the float
    // field, showing as 0,13.
    AddRecord(1, Tricky, EncodeDate(2026, 9, 17), -1234.5, 999950, true,
              EncodeDate(2026, 9, 17) + EncodeTime(14, 5, 9, 0));
    AddRecord(1234567, "satır\r\nikinci", std::nullopt, 0.125, std::nullopt, false, std::nullopt);
    AddRecord(-3, std::nullopt, EncodeDate(1999, 12, 31), std::nullopt, -50000, std::nullopt,
              EncodeDate(2000, 1, 1));
    // Appending leaves the dataset on the last record; tests count on starting from the first.
    First();
  }

  // An argument of std::nullopt leaves its field unassigned, so the record holds NULL there rather
  // than an empty text or a zero.
  void AddRecord(int32_t SN, std::optional<std::string> Konu, std::optional<TDateTime> Tarih,
                 std::optional<double> Tutar, std::optional<TCurrency> Ucret,
                 std::optional<bool> Onay, std::optional<TDateTime> Zaman) {
    Append();
    FieldByName("SN")->SetAsInteger(SN);
    if (Konu) FieldByName("KONU")->SetAsString(*Konu);
    if (Tarih) FieldByName("TARIH")->SetAsDateTime(*Tarih);
    if (Tutar) FieldByName("TUTAR")->SetAsFloat(*Tutar);
    if (Ucret) FieldByName("UCRET")->SetAsCurrency(*Ucret);
    if (Onay) FieldByName("ONAY")->SetAsBoolean(*Onay);
    if (Zaman) FieldByName("ZAMAN")->SetAsDateTime(*Zaman);
    FieldByName("GIZLI")->SetAsString("gizli");
    Post();
  }
};

// Quotes a text as Python's json module does with ensure_ascii=False: bytes of UTF-8 letters pass
// unchanged. CR and LF are the only control characters handled, so a test text with a tab, for
// example, would not match.
std::string JsonText(const std::string& Text) {
  std::string Out = "\"";
  for (const char C : Text) {
    // Adds just the backslash; the character itself follows in the last branch below.
    if (C == '"' || C == '\\') Out += '\\';
    if (C == '\r') {
      Out += "\\r";
    } else if (C == '\n') {
      Out += "\\n";
    } else {
      Out += C;
    }
  }
  return Out + "\"";
}

// The rows as Python's json.dumps(rows, ensure_ascii=False) prints them; Fix turns each
// expected text into what the format keeps of it.
std::string JsonRows(const std::vector<std::vector<std::string>>& Rows,
                     const std::function<std::string(const std::string&)>& Fix = nullptr) {
  // The blank after each comma and the final line break matter, since the comparison is on the
  // printed text: the rows {"1", "a"} and {"2", ""} give [["1", "a"], ["2", ""]] and a line break.
  std::string Out = "[";
  for (size_t R = 0; R < Rows.size(); ++R) {
    Out += R ? ", [" : "[";
    for (size_t C = 0; C < Rows[R].size(); ++C)
      Out += (C ? ", " : "") + JsonText(Fix ? Fix(Rows[R][C]) : Rows[R][C]);
    Out += "]";
  }
  return Out + "]\n";
}

std::vector<std::vector<std::string>> WithLabels() {
  std::vector<std::vector<std::string>> Rows = {Labels};
  Rows.insert(Rows.end(), Texts.begin(), Texts.end());
  return Rows;
}

// Input reaches the script as standard input, usually a path on a line of its own. A failed run
// returns its output as the result, so the caller's comparison fails and shows the Python error.
std::string Python(const std::string& Script, const std::string& Input) {
  std::string Output;
  if (!RunPython(Script, Output, Input)) return "python failed: " + Output;
  return Output;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here skips the test body as well, so without Python none of the fixture's tests
    // run, including those that start no script.
    if (PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
    Dialog.SetDataSet(&Register);
  }
  // Returns the full path, ready to be given to a script or read back.
  std::string Export(TExportFormat Format, const std::string& Name) {
    const std::string Path = Dir.File(Name);
    Dialog.ExportTo(Format, Path);
    return Path;
  }

  TTempDir Dir;
  TExportRegister Register;
  // Declared after Register, whose address it is given, and therefore destroyed before it.
  TExportDialog Dialog;
};

TEST_F(ExportTest, ReadsVisibleFieldsOfEveryRecordAndKeepsThePosition) {
  // Moves to the second record, so the test can tell that reading begins at the first record
  // regardless and afterwards returns to SN 1234567.
  Register.Next();
  const TExportTable Table = ReadExportTable(Register);
  ASSERT_EQ(Table.Columns.size(), Labels.size());
  for (size_t C = 0; C < Labels.size(); ++C) EXPECT_EQ(Table.Columns[C].Label, Labels[C]);
  ASSERT_EQ(Table.Rows.size(), Texts.size());
  for (size_t R = 0; R < Texts.size(); ++R)
    for (size_t C = 0; C < Labels.size(); ++C)
      EXPECT_EQ(Table.Rows[R][C].Text, Texts[R][C]) << R << " " << C;
  // The text of a NULL date is empty, so this flag is what lets a typed format write a NULL
  // instead of an empty text.
  EXPECT_TRUE(Table.Rows[1][2].Null);
  EXPECT_EQ(Register.FieldByName("SN")->AsInteger(), 1234567);
  // Reading the table must leave the controls enabled again.
  EXPECT_FALSE(Register.ControlsDisabled());

  // Aligned text: numbers to the right, line breaks as blanks, columns as wide as their texts.
  EXPECT_EQ(WriteTextExport(Table),
            "Sıra No    Konu                     Tarih       Tutar      Ücret    Onay   Zaman\r\n"
            "---------  -----------------------  ----------  ---------  -------  -----  "
            "-------------------\r\n"
            "        1  Çağrı; \"İlçe\" <&> şüphe  17.09.2026  -1.234,50  ₺100,00  true   "
            "17.09.2026 14:05:09\r\n"
            "1.234.567  satır  ikinci                             0,13           false\r\n"
            "       -3                           31.12.1999              -₺5,00         "
            "01.01.2000 00:00:00\r\n");
}

TEST_F(ExportTest, DelimitedWebAndMarkupFilesReadBack) {
  const std::string Csv = Export(TExportFormat::Csv, "kayit.csv");
  // The reader is strict, so faulty quoting raises an error instead of being guessed at.
  // newline='' keeps the CR LF inside a quoted field, and utf-8-sig drops the byte order mark,
  // which would otherwise stick to the first heading.
  EXPECT_EQ(
      Python("import csv, json, sys\n"
             "with open(sys.stdin.readline().strip(), newline='', encoding='utf-8-sig') as f:\n"
             "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True)),\n"
             "                     ensure_ascii=False))\n",
             Csv),
      JsonRows(WithLabels()));

  const std::string Html = Export(TExportFormat::Html, "kayit.html");
  // HTMLParser decodes character references before handle_data, so the escaped <&> comes back as
  // typed. Text outside td and th is ignored because cell is None there.
  EXPECT_EQ(
      Python("import json, sys\n"
             "from html.parser import HTMLParser\n"
             "class P(HTMLParser):\n"
             "    rows, cell = [], None\n"
             "    def handle_starttag(self, tag, attrs):\n"
             "        if tag == 'tr': self.rows.append([])\n"
             "        if tag in ('td', 'th'): self.cell = ''\n"
             "        if tag == 'br': self.cell += '\\n'\n"
             "    def handle_endtag(self, tag):\n"
             "        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None\n"
             "    def handle_data(self, data):\n"
             "        if self.cell is not None: self.cell += data\n"
             "p = P()\n"
             "p.feed(open(sys.stdin.readline().strip(), encoding='utf-8').read())\n"
             "print(json.dumps(p.rows, ensure_ascii=False))\n",
             Html),
      JsonRows(WithLabels(), [](const std::string& Text) {
        // The break inside the cell is written as a br tag, which the script reads as a single LF,
        // so the CR can't come back.
        return Text == "satır\r\nikinci" ? "satır\nikinci" : Text;
      }));

  const std::string Xml = Export(TExportFormat::Xml, "kayit.xml");
  // The headings are taken from the first record's name attributes, so a NULL field must still
  // have its element. XML parsers turn a raw CR LF into LF; the CR survives only if it is written
  // as a character reference.
  EXPECT_EQ(Python("import json, sys\n"
                   "import xml.etree.ElementTree as ET\n"
                   "root = ET.parse(sys.stdin.readline().strip()).getroot()\n"
                   "rows = [[f.get('name') for f in root[0]]]\n"
                   "rows += [[f.text or '' for f in r] for r in root]\n"
                   "print(json.dumps(rows, ensure_ascii=False))\n",
                   Xml),
            JsonRows(WithLabels()));

  Dialog.ExportTo(TExportFormat::Clipboard, "");
  const std::string Clip = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(Clip.substr(0, Clip.find('\n')), "Sıra No\tKonu\tTarih\tTutar\tÜcret\tOnay\tZaman");
  // Tabs separate fields and LF ends a row, so a break inside a value must become blanks or it
  // would split the row. NULL fields stay as empty places and keep the later columns aligned.
  EXPECT_NE(Clip.find("\n1.234.567\tsatır  ikinci\t\t0,13\t\tfalse\t\n"), std::string::npos)
      << Clip;

  // RTF: syntax characters escaped, Turkish letters in the declared code page, the table's
  // cells in rows.
  const std::string Rtf = ReadFileContents(Export(TExportFormat::Rtf, "kayit.rtf"));
  // Each letter outside ASCII is one byte of code page 1254 in hex: Ç is c7, ğ is f0 and ı is fd.
  EXPECT_NE(Rtf.find("\\'c7a\\'f0r\\'fd; \"\\'ddl\\'e7e\" <&> \\'fe\\'fcphe"), std::string::npos);
  // The CR LF pair becomes one \line, not two.
  EXPECT_NE(Rtf.find("sat\\'fdr\\line ikinci"), std::string::npos);
  EXPECT_NE(Rtf.find("Arial;"), std::string::npos);
  // Groups open and close with braces, and the exported texts hold none, so the counts must agree.
  EXPECT_EQ(std::count(Rtf.begin(), Rtf.end(), '{'), std::count(Rtf.begin(), Rtf.end(), '}'));
}

TEST_F(ExportTest, SqlScriptLoadsIntoSqliteWithTypedValues) {
  const std::string Sql = Export(TExportFormat::Sql, "kayit.sql");
  // SQLite itself parses the script, and the column names come from the cursor. Unlike the display
  // texts, values arrive typed: NULL as null, booleans as 1 and 0, dates in ISO order, and
  // currency unrounded as 99.995.
  EXPECT_EQ(Python("import json, sqlite3, sys\n"
                   "db = sqlite3.connect(':memory:')\n"
                   "db.executescript(open(sys.stdin.readline().strip(), encoding='utf-8',\n"
                   "                      newline='').read())\n"
                   "c = db.execute('SELECT * FROM EXPORT_TABLE')\n"
                   "print(json.dumps([[d[0] for d in c.description]] + [list(r) for r in c],\n"
                   "                 ensure_ascii=False))\n",
                   Sql),
            "[[\"Sıra No\", \"Konu\", \"Tarih\", \"Tutar\", \"Ücret\", \"Onay\", \"Zaman\"], "
            "[1, " +
                JsonText(Tricky) +
                ", \"2026-09-17\", -1234.5, 99.995, 1, "
                "\"2026-09-17 14:05:09\"], "
                "[1234567, \"satır\\r\\nikinci\", null, 0.125, null, 0, null], "
                "[-3, null, \"1999-12-31\", null, -5, null, \"2000-01-01 00:00:00\"]]\n");
}

TEST_F(ExportTest, WorkbookHoldsTypedCellsOnSheetOne) {
  const std::string Xlsx = Export(TExportFormat::Xlsx, "kayit.xlsx");
  // The script prefixes each cell with its type: s for a shared string, b for a boolean, d for a
  // number whose format contains "yy", n for other numbers. Dates are days since 1899-12-30, so
  // 36526 reads as 2000-01-01. A NULL must have no cell at all, which prints as "-"; a cell
  // without a value would stop the script. The CR in a text is stored as an _x000D_ escape that
  // the script undoes.
  EXPECT_EQ(
      Python("import json, sys, zipfile, datetime, re\n"
             "import xml.etree.ElementTree as ET\n"
             "ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}\n"
             "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
             "book = ET.fromstring(z.read('xl/workbook.xml'))\n"
             "print([s.get('name') for s in book.find('m:sheets', ns)])\n"
             "def text(s):  # the workbook's escape of control characters, as readers undo it\n"
             "    return re.sub('_x([0-9A-F]{4})_', lambda m: chr(int(m.group(1), 16)), s)\n"
             "shared = [text(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))\n"
             "          for si in ET.fromstring(z.read('xl/sharedStrings.xml'))]\n"
             "styles = ET.fromstring(z.read('xl/styles.xml'))\n"
             "codes = {n.get('numFmtId'): n.get('formatCode') for n in styles.iter('{%s}numFmt' % "
             "ns['m'])}\n"
             "xfs = [x.get('numFmtId') for x in styles.find('m:cellXfs', ns)]\n"
             "fonts = {(f.find('m:name', ns).get('val'), f.find('m:sz', ns).get('val'))\n"
             "         for f in styles.find('m:fonts', ns)}\n"
             "print(sorted(fonts))\n"
             "sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))\n"
             "print(sheet.find('.//m:oddFooter', ns).text)\n"
             "for row in sheet.iter('{%s}row' % ns['m']):\n"
             "    out = {}\n"
             "    for c in row:\n"
             "        col = re.match('[A-Z]+', c.get('r')).group(0)\n"
             "        v = c.find('m:v', ns).text\n"
             "        t = c.get('t')\n"
             "        fmt = codes.get(xfs[int(c.get('s', 0))], '')\n"
             "        if t == 's': out[col] = 's:' + shared[int(v)]\n"
             "        elif t == 'b': out[col] = 'b:' + v\n"
             "        elif 'yy' in fmt:\n"
             "            d = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=float(v))\n"
             "            out[col] = 'd:' + d.strftime('%Y-%m-%d %H:%M:%S')\n"
             "        else: out[col] = 'n:' + repr(float(v))\n"
             "    print(' | '.join(out.get(k, '-') for k in 'ABCDEFG'))\n",
             Xlsx),
      "['Sheet 1']\n"
      "[('Calibri', '11')]\n"
      "&CPage &P of &N\n"
      "s:Sıra No | s:Konu | s:Tarih | s:Tutar | s:Ücret | s:Onay | s:Zaman\n"
      "n:1.0 | s:" +
          Tricky +
          " | d:2026-09-17 00:00:00 | n:-1234.5 | n:99.995 | b:1 | "
          "d:2026-09-17 14:05:09\n"
          "n:1234567.0 | s:satır\r\nikinci | - | n:0.125 | - | b:0 | -\n"
          "n:-3.0 | - | d:1999-12-31 00:00:00 | - | n:-5.0 | - | d:2000-01-01 00:00:00\n");
}

TEST_F(ExportTest, PdfPagesEachStartWithTheHeadings) {
  // Adds enough rows to overflow one page; the last of them, numbered 119, is looked for on the
  // final page.
  for (int I = 0; I < 120; ++I)
    Register.AddRecord(100 + I, "Öğrenci işleri çağrısı " + std::to_string(I), std::nullopt, I,
                       std::nullopt, std::nullopt, std::nullopt);
  const std::string Pdf = Export(TExportFormat::Pdf, "kayit.pdf");
  // Reads two input lines, the PDF's path and the target for a picture of page one. Each page's
  // text is extracted separately and must hold the first and the last heading, which shows that
  // the heading row is repeated in full.
  const std::string Output = Python(
      "import subprocess, sys\n"
      "path = sys.stdin.readline().strip()\n"
      "info = subprocess.run(['pdfinfo', path], capture_output=True, text=True).stdout\n"
      "pages = int([l for l in info.splitlines() if l.startswith('Pages:')][0].split()[1])\n"
      "print('pages>1' if pages > 1 else 'one page')\n"
      "for p in range(1, pages + 1):\n"
      "    text = subprocess.run(['pdftotext', '-f', str(p), '-l', str(p), path, '-'],\n"
      "                          capture_output=True, text=True).stdout\n"
      "    print(p, 'Sıra No' in text and 'Zaman' in text)\n"
      "    if p == 1: print('Çağrı;' in text, 'şüphe' in text, '-1.234,50' in text)\n"
      "    if p == pages: print('çağrısı 119' in text)\n"
      "subprocess.run(['pdftoppm', '-png', '-r', '60', '-f', '1', '-l', '1', '-singlefile',\n"
      "                path, sys.stdin.readline().strip()])\n",
      Pdf + "\n" + zeltim::test::ScreenshotDir() + "/export_pdf\n");
  // Python reports a tool it can't start with this message, so a machine without pdfinfo skips the
  // test instead of failing it.
  if (Output.find("No such file") != std::string::npos) GTEST_SKIP() << "no poppler-utils";
  EXPECT_EQ(Output.substr(0, 8), "pages>1\n") << Output;
  // The script prints False for a page without headings and for an expected text it can't find, so
  // one search covers all pages.
  EXPECT_EQ(Output.find("False"), std::string::npos) << Output;
  // Finding no False would also be true of a script that printed too little; this line proves that
  // the first page's texts were checked.
  EXPECT_NE(Output.find("True True True"), std::string::npos) << Output;
}

// A dataset that fails half way leaves an older export whole and no temporary beside it, in
// every format that writes a file.
TEST_F(ExportTest, AFailedExportLeavesTheOlderFile) {
  // The clipboard has no file to preserve and is passed over.
  for (const TExportFormatInfo& Info : ExportFormats()) {
    if (Info.Format == TExportFormat::Clipboard) continue;
    SCOPED_TRACE(Info.Caption);
    const std::string Path = Dir.File(std::string("eski") + Info.Extension);
    zeltim::test::WriteFileContents(Path, "older export");
    // Lets one fetch succeed, so the error strikes while records are being read; -1 turns the
    // failure off again before the next format.
    Register.FetchesBeforeFailure = 1;
    EXPECT_THROW(Dialog.ExportTo(Info.Format, Path), EDatabaseError);
    Register.FetchesBeforeFailure = -1;
    EXPECT_EQ(ReadFileContents(Path), "older export");
    // Controls must be enabled again even when reading ends in an exception.
    EXPECT_FALSE(Register.ControlsDisabled());
  }
  // Missing folder: the writer's own failure.
  EXPECT_THROW(Dialog.ExportTo(TExportFormat::Xlsx, Dir.File("yok/kayit.xlsx")), EFileWriteError);
  EXPECT_THROW(Dialog.ExportTo(TExportFormat::Pdf, Dir.File("yok/kayit.pdf")), EFileWriteError);
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    Names.push_back(Entry.path().filename().string());
  // One older file for each format except the clipboard. A leftover temporary, or a folder "yok"
  // created by the exports above, would raise the count.
  EXPECT_EQ(Names.size(), ExportFormats().size() - 1);
  for (const std::string& Name : Names) EXPECT_EQ(Name.substr(0, 4), "eski");
}

TEST_F(ExportTest, DialogExportsToTheChosenFormatAndFile) {
  const std::string Base = Dir.File("Kayıtlar");
  Dialog.FileName = Base + ".xlsx";
  // Set up before Execute, which returns only once the callback has pressed a button in the
  // window.
  uitest::WhenDialogShows([&](QWidget* Window) {
    auto* Formats = Window->findChild<QListWidget*>("Formats");
    auto* FileName = Window->findChild<QLineEdit*>("FileName");
    ASSERT_TRUE(Formats && FileName);
    Formats->setCurrentRow(3);  // CSV: the extension follows the format
    EXPECT_EQ(FileName->text().toStdString(), Base + ".csv");
    uitest::SaveScreenshot(*Window, "export_dialog");
    Window->findChild<QPushButton*>("Export")->click();
  });
  EXPECT_TRUE(Dialog.Execute());
  // The choice made in the window is left in the dialog's Format, where the caller can read it.
  EXPECT_EQ(Dialog.Format, TExportFormat::Csv);
  // The file begins with the UTF-8 byte order mark, which also shows that Execute wrote it under
  // the new extension.
  EXPECT_EQ(ReadFileContents(Base + ".csv").substr(0, 3), "\xEF\xBB\xBF");

  // Cancel makes Execute return false.
  uitest::WhenDialogShows(
      [](QWidget* Window) { Window->findChild<QPushButton*>("Cancel")->click(); });
  EXPECT_FALSE(Dialog.Execute());
}

}  // namespace
}  // namespace zplat
