// The search dialog over an open period's incoming register, driven through its controls:
// the matches of the three modes on the six columns against a model of the register's
// case-insensitive LIKE, texts full of quotes and wildcards, Esc, removing and keeping the
// filter.
#include "app/search/search_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/main_window/krv_window.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/grid/data_grid.h"
#include "tests/app/support/register_fixture.h"
#include "tests/support/screenshot_dir.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

// The position here is the column number used throughout: it is also the index of the dialog's
// radio button and of TRecord::Texts. The column list in TSearch::Add has to keep the same order.
const char* const COLUMNS[] = {"YER", "NOSU", "CINSI", "EKI", "OZU", "BIRIM_ADI"};
// The filter expected for "ank" typed in mode 0. The inner REPLACE works first, so "Iğdır" passes
// it unchanged and the outer one makes it "IğdIr"; the case of the other letters is left to LIKE.
const char* const ANK_FILTER = "REPLACE('ı' WITH 'I' IN REPLACE('i' WITH 'İ' IN YER)) LIKE '%ANK%'";

// A record of the register: its six searched texts (empty for NULL).
struct TRecord {
  // The register's REF_ID, which Ids() collects and the expected sets name.
  int32_t Id;
  std::string Texts[6];
};

// Writes a text as an SQL literal with its quotes doubled: o'nun becomes 'o''nun'. An empty text
// becomes NULL, so the tests never store an empty string.
std::string Literal(const std::string& Text) {
  if (Text.empty()) return "NULL";
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// LIKE over whole characters: "%" any run, "_" one character, the rest equal.
bool Like(const QString& Text, const QString& Pattern, qsizetype T = 0, qsizetype P = 0) {
  // With the pattern used up, the text must be used up too; a pattern without a closing "%"
  // therefore has to reach the text's end.
  if (P == Pattern.size()) return T == Text.size();
  if (Pattern[P] == '%') {
    // Tries every rest of the text, the empty one included. For "ANK" and "%K" the rests from 0
    // and 1 fail and the rest from 2 matches.
    for (qsizetype from = T; from <= Text.size(); ++from)
      if (Like(Text, Pattern, from, P + 1)) return true;
    return false;
  }
  // This stands after the "%" case because "%" can still match when no text is left, while any
  // other pattern character cannot.
  if (T == Text.size()) return false;
  if (Pattern[P] != '_' && Pattern[P] != Text[T]) return false;
  return Like(Text, Pattern, T + 1, P + 1);
}

// Capitals by Turkish rules, written here apart from the program's own: "i" gives "İ", "ı"
// gives "I", the rest as Qt upper-cases them.
QString TurkishCapitals(const std::string& Text) {
  QString text = QString::fromStdString(Text);
  // Both replacements must come before toUpper, which would turn "i" into "I" and so merge it with
  // "ı". This way "Iğdır" gives "IĞDIR" but "iğdir" gives "İĞDİR", and the two do not match.
  text.replace(QChar(u'i'), QChar(u'\u0130')).replace(QChar(u'\u0131'), QChar(u'I'));
  return text.toUpper();
}

// What the search should leave: NULL never matches; letter case by Turkish rules, so "i" goes
// with "İ" and "ı" with "I".
std::set<int32_t> Model(const std::vector<TRecord>& Records, int Column, int Mode,
                        const std::string& Text) {
  // Mode 1 asks for the beginning, 2 for the end and 0 for any place: "ank" gives "ank%", "%ank"
  // and "%ank%". Wildcards in the typed text keep their meaning.
  const std::string pattern = Mode == 1 ? Text + "%" : Mode == 2 ? "%" + Text : "%" + Text + "%";
  const QString upperPattern = TurkishCapitals(pattern);
  std::set<int32_t> ids;
  for (const TRecord& record : Records) {
    const std::string& value = record.Texts[Column];
    // The empty value is ruled out first, since it stands for NULL and a pattern such as "%%"
    // would otherwise match it.
    if (!value.empty() && Like(TurkishCapitals(value), upperPattern)) ids.insert(record.Id);
  }
  return ids;
}

struct TSearch : test::TRegisterProgram {
  explicit TSearch(const std::string& Root) : TRegisterProgram(Root) {}

  // Inserts the record by SQL and notes it for the model. The id is taken as the next number from
  // 1, so records must be added to an empty register and none deleted. The open table shows them
  // after Reopen().
  void Add(std::vector<TRecord>& Records, TRecord Record) {
    std::string sql = "insert into Gelen (SN, YER, NOSU, CINSI, EKI, OZU, BIRIM_ADI) values (" +
                      std::to_string(Records.size() + 1);
    for (const std::string& text : Record.Texts) sql += "," + Literal(text);
    test::ExecIn(PeriodFolder(), sql + ")");
    Record.Id = int32_t(Records.size() + 1);
    Records.push_back(Record);
  }
  // Opens the table afresh so that it reads the rows inserted by SQL outside it.
  void Reopen() {
    Window().TGELEN->Close();
    Window().TGELEN->Open();
  }
  // Types Text with the mode and column chosen on the dialog's controls. A new mode or column
  // takes effect with a change of the text, so the text is emptied first.
  void Type(int Column, int Mode, const std::string& Text) {
    // With the text empty, setText below makes the one change that applies mode and column
    // together. An empty Text makes no change there at all, which leaves every record shown.
    Dialog.Edit1->clear();
    Dialog.ComboBox1->setCurrentIndex(Mode);
    Dialog.RadioGroup1Items->button(Column)->click();
    Dialog.Edit1->setText(QString::fromStdString(Text));
  }
  // Walks the records the filter leaves, so it moves the table to its end; read Current() before
  // calling it when the position matters.
  std::set<int32_t> Ids() {
    std::set<int32_t> ids;
    zeltim::TZELTIMTable& shown = *Window().TGELEN;
    for (shown.First(); !shown.Eof(); shown.Next())
      ids.insert(shown.FieldByName("REF_ID")->AsInteger());
    return ids;
  }
  int32_t Current() { return Window().TGELEN->FieldByName("REF_ID")->AsInteger(); }

  // Bound after the base class is constructed, so sorgu must point to the dialog by then.
  Tsorgu& Dialog = *sorgu;
};

TEST(SearchDialogTest, NarrowsTheRegisterAsTheModelSays) {
  zeltim::test::TTempDir dir;
  test::InProgramProcess(dir.Path() + "kök/", [](const std::string& Root) {
    TSearch program(Root);
    Tsorgu& dialog = program.Dialog;
    std::vector<TRecord> records;
    for (const char* place : {"Ankara", "BANKA", "Kars", "o'nun yeri", "IZMIR", "İZMİR", "Iğdır",
                              "ışık_50%", "Şanlıurfa"})
      program.Add(records, {0, {place, "", "", "", "", ""}});
    // The nine places above get the ids 1 to 9. This tenth record has a NULL place and is the one
    // record with values in the other five columns, so it can match there and never under YER.
    program.Add(records,
                {0, {"", "2026/17", "Dilekçe", "2 ek", "Özet \"tırnak\"", "İnsan Kaynakları"}});
    program.Reopen();

    // The first function works the controls while ShowModal in the second holds the dialog open;
    // the click on Button1 at its end closes it.
    program.WithModal(
        [&](QDialog*) {
          EXPECT_EQ(dialog.windowTitle().toStdString(), "Sorgulama");
          EXPECT_EQ(dialog.Label1->text().toStdString(), "Sorgulma Tipi  :");
          EXPECT_EQ(dialog.Button1->text().toStdString(), "T&amam");
          EXPECT_EQ(dialog.Button2->text().toStdString(), "Filtre Kaldır");
          EXPECT_EQ(dialog.ComboBox1->currentText().toStdString(), "içerisinde ara");
          EXPECT_EQ(dialog.RadioItemIndex(), 0);
          struct TCase {
            int Column, Mode;
            const char* Text;
            std::set<int32_t> Ids;
          };
          // Some cases turn on a detail: "iğdir" misses "Iğdır" because dotted and dotless letters
          // differ, "%a" in mode 1 becomes "%a%" and so matches anywhere, and "%" in mode 2 finds
          // all places but not the NULL of record 10.
          const TCase cases[] = {
              {0, 0, "ank", {1, 2}},
              {0, 1, "ank", {1}},
              {0, 2, "ANKA", {2}},
              {0, 0, "o'nun", {4}},
              {0, 0, "izmir", {6}},
              {0, 0, "ızmır", {5}},
              {0, 0, "İZMİR", {6}},
              {0, 0, "IĞDIR", {7}},
              {0, 0, "iğdir", {}},
              {0, 0, "_a", {1, 2, 3, 9}},
              {0, 1, "%a", {1, 2, 3, 9}},
              {0, 0, "k_50%", {8}},
              {0, 2, "%", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
              {1, 1, "2026/", {10}},
              {2, 2, "ÇE", {10}},
              {3, 0, "2 E", {10}},
              {4, 0, "\"tırnak\"", {10}},
              {5, 1, "insan", {10}},
              {5, 1, "ınsan", {}},
              {5, 1, "İnsan", {10}},
          };
          for (const TCase& c : cases) {
            program.Type(c.Column, c.Mode, c.Text);
            EXPECT_EQ(program.Ids(), c.Ids) << COLUMNS[c.Column] << " " << c.Mode << " " << c.Text;
            // The fixed sets also check the model itself, on which the random test relies alone.
            EXPECT_EQ(program.Ids(), Model(records, c.Column, c.Mode, c.Text)) << c.Text;
            // The count below the grid follows what the search leaves.
            EXPECT_EQ(program.CountText(),
                      "Gelen Evrak Kayıt Sayısı ->" + std::to_string(c.Ids.size()))
                << c.Text;
          }
          // The quote is doubled inside the filter and the text is put in capitals, while the
          // column name stays bare.
          program.Type(0, 0, "o'nun");
          EXPECT_EQ(program.Window().TGELEN->Filter(),
                    "REPLACE('ı' WITH 'I' IN REPLACE('i' WITH 'İ' IN YER)) LIKE '%O''NUN%'");
          EXPECT_TRUE(program.Window().TGELEN->Filtered());
          program.Type(5, 1, "x");
          EXPECT_EQ(program.Window().TGELEN->Filter(),
                    "REPLACE('ı' WITH 'I' IN REPLACE('i' WITH 'İ' IN BIRIM_ADI)) LIKE 'X%'");

          // An emptied text shows every record again from the first; the switch stays on.
          program.Type(0, 0, "ank");
          // Moves off the first record, so that the check of Current() shows that clearing the
          // text moved the table back. The same is done before Esc below.
          program.Window().TGELEN->Last();
          dialog.Edit1->clear();
          EXPECT_EQ(program.Current(), 1);
          EXPECT_EQ(program.Window().TGELEN->Filter(), "");
          EXPECT_TRUE(program.Window().TGELEN->Filtered());
          EXPECT_EQ(program.Ids().size(), records.size());

          // Esc in the text empties it and goes to the first record; the dialog stays.
          program.Type(0, 0, "a");
          program.Window().TGELEN->Last();
          QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
          EXPECT_TRUE(dialog.Edit1->text().isEmpty());
          EXPECT_EQ(program.Current(), 1);
          // Sent to the dialog itself this time, since Esc would normally close a QDialog.
          QTest::keyClick(&dialog, Qt::Key_Escape);
          EXPECT_TRUE(dialog.isVisible());

          // "Filtre Kaldır" switches the filter off.
          program.Type(0, 0, "ank");
          // Unlike emptying the text, this turns Filtered() off as well as clearing the filter.
          dialog.Button2->click();
          EXPECT_FALSE(program.Window().TGELEN->Filtered());
          EXPECT_EQ(program.Window().TGELEN->Filter(), "");
          EXPECT_TRUE(dialog.Edit1->text().isEmpty());
          EXPECT_EQ(program.Ids().size(), records.size());
          EXPECT_EQ(program.CountText(),
                    "Gelen Evrak Kayıt Sayısı ->" + std::to_string(records.size()));

          // A filter is set again so that there is one to keep when the dialog closes.
          program.Type(0, 0, "ank");
          program.Screenshot("app_search_dialog", &dialog);
          dialog.Button1->click();
        },
        [&] { dialog.ShowModal(); });
    // Closing keeps the filter.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(program.Ids(), (std::set<int32_t>{1, 2}));
    // No message may have come up, not even for the texts with quotes and wildcards.
    EXPECT_TRUE(program.Shown().empty());
  });
}

TEST(SearchDialogTest, TurkishLettersMatchInBothCasesAndDottedNeverMeetsDotless) {
  test::InProgramProcess([](const std::string& Root) {
    TSearch program(Root);
    Tsorgu& dialog = program.Dialog;
    std::vector<TRecord> records;
    for (const char* place : {"İlçe Millî Eğitim Müdürlüğü", "İŞKUR İl Müdürlüğü",
                              "Ulusal İklim Konferansı", "eğitim çalıştayına davet"})
      program.Add(records, {0, {place, "", "", "", "", ""}});
    program.Reopen();
    program.WithModal(
        [&](QDialog*) {
          // "MILL" finds nothing because "Millî" has a dotted i, while "MİLL" finds it. "iş" meets
          // "İŞKUR" and "ış" meets "çalıştayına", and neither finds the other's record.
          const std::pair<const char*, std::set<int32_t>> cases[] = {
              {"ilçe", {1}},  {"İLÇE", {1}},     {"işkur", {2}},    {"İşKuR", {2}},
              {"iklim", {3}}, {"MİLL", {1}},     {"millî", {1}},    {"EĞİTİM", {1, 4}},
              {"MILL", {}},   {"iş", {2}},       {"ış", {4}},       {"ı", {3, 4}},
              {"I", {3, 4}},  {"ÇALIŞTAY", {4}}, {"çalıştay", {4}},
          };
          for (const auto& [text, ids] : cases) {
            program.Type(0, 0, text);
            EXPECT_EQ(program.Ids(), ids) << text;
          }
          dialog.Button1->click();
        },
        [&] { dialog.ShowModal(); });
    // The filter of the last text stays in force after the dialog closes.
    EXPECT_EQ(program.Ids(), (std::set<int32_t>{4}));
    EXPECT_TRUE(program.Shown().empty());
  });
}

TEST(SearchDialogTest, RandomTextsNeverRaiseAndSelectWhatTheModelSelects) {
  zeltim::test::TTempDir dir;
  test::InProgramProcess(dir.Path() + "kök/", [](const std::string& Root) {
    TSearch program(Root);
    // The fixed seed gives the same texts on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20261213);
    // Mixes letters whose case rules differ with characters that mean something in SQL or LIKE.
    // Doubled quotes and dashes are pieces of their own, which makes them more frequent.
    const std::vector<std::string> pieces = {
        "a",  "A", "n", "k", "ı", "I", "i",  "İ", "ş", "Ş", "ğ", "Ö", "ç", "ü",  "'", "''",
        "\"", "[", "]", "(", ")", "-", "--", ";", "%", "_", " ", "*", "/", "\\", "=", "#"};
    // Longest counts pieces, not characters, so 8 pieces can give up to 16 characters. A length of
    // 0 is possible, and such a column is stored as NULL.
    auto text = [&](int Longest) {
      std::string t;
      for (int n = std::uniform_int_distribution<>(0, Longest)(random); n > 0; --n)
        t += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
      return t;
    };
    std::vector<TRecord> records;
    for (int r = 0; r < 30; ++r) {
      TRecord record{0, {}};
      for (std::string& column : record.Texts) column = text(8);
      program.Add(records, record);
    }
    program.Reopen();
    Tsorgu& dialog = program.Dialog;
    program.WithModal(
        [&](QDialog*) {
          for (int round = 0; round < 12; ++round) {
            // One text is tried on all six columns in all three modes, which makes 18 searches a
            // round and 216 in all.
            const std::string typed = text(4);
            for (int column = 0; column < 6; ++column)
              for (int mode = 0; mode < 3; ++mode) {
                program.Type(column, mode, typed);
                // The model is not asked about an empty text: its "%%" would leave out the records
                // with NULL, whereas an empty text leaves every record shown.
                const std::set<int32_t> expected =
                    typed.empty() ? program.Ids() : Model(records, column, mode, typed);
                ASSERT_EQ(program.Ids(), expected)
                    << COLUMNS[column] << " mode " << mode << " [" << typed << "]";
              }
          }
          dialog.Button1->click();
        },
        [&] { dialog.ShowModal(); });
    EXPECT_TRUE(program.Shown().empty());
  });
}

TEST(SearchDialogTest, BulAndF3SearchTheRegisterShown) {
  test::InProgramProcess([](const std::string& Root) {
    TSearch program(Root);
    TKRV& window = program.Window();
    Tsorgu& dialog = program.Dialog;
    for (const char* place : {"Ankara Valiliği", "Kars Valiliği", "Bankalar Birliği"})
      program.AddRecord({{"YER", place}});
    // Switches to the outgoing register, so the two records that follow go there and not beside
    // the three incoming ones.
    program.Click(window.GIDENX);
    program.AddRecord({{"YER", "Ankara Üniversitesi"}});
    program.AddRecord({{"YER", "İzmir"}});

    // The first radio button's caption differs with the register shown; it is kept here and
    // checked once the dialog has closed.
    std::string first;
    program.WithModal(
        [&](QDialog*) {
          first = dialog.RadioGroup1Items->button(0)->text().toStdString();
          program.Type(0, 0, "ank");
          // Of the two outgoing records one holds "ank"; the incoming table must stay unfiltered
          // although it has matches too.
          EXPECT_EQ(window.TGIDEN->RecordCount(), 1);
          EXPECT_FALSE(window.TGELEN->Filtered());
          // The dialog over the register it narrowed, as the user sees them.
          QPixmap shot = window.grab();
          // The dialog is a window of its own and missing from the grab of the main window, so it
          // is painted in at its offset from that window. The painter must end before the picture
          // is saved.
          QPainter painter(&shot);
          painter.drawPixmap(dialog.geometry().topLeft() - window.geometry().topLeft(),
                             dialog.grab());
          painter.end();
          const QString folder = QString::fromStdString(zeltim::test::ScreenshotDir());
          QDir().mkpath(folder);
          EXPECT_TRUE(shot.save(folder + "/app_search_over_register.png"));
          dialog.Button1->click();
        },
        [&] { program.Key(Qt::Key_F3, window.WWGIDEN); });
    EXPECT_EQ(first, "Gittiği Yer");
    EXPECT_EQ(window.TGIDEN->Filter(), ANK_FILTER);

    // Back on the incoming register; the search there leaves the outgoing one alone.
    program.Click(window.GELENX);
    // The toolbar button opens the same dialog as F3 did, now for the incoming register, where
    // "ank" is in "Ankara Valiliği" and "Bankalar Birliği", records 1 and 3.
    program.ClickModal(window.RzToolbarButton11, [&](QDialog*) {
      first = dialog.RadioGroup1Items->button(0)->text().toStdString();
      program.Type(0, 0, "ank");
      dialog.Button1->click();
    });
    EXPECT_EQ(first, "Geldiği Yer");
    EXPECT_EQ(program.Ids(), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(window.TGIDEN->Filter(), ANK_FILTER);
    EXPECT_TRUE(program.Shown().empty());
  });
}

}  // namespace
}  // namespace korvadin
