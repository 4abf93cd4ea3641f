// The program's RTF: letters written and read by unrtf (an independent reader) through
// Python's html.parser, random documents read back unchanged, files in other writers' styles,
// and files made to break a reader (deep nesting, huge numbers, binary data, cut-off ends).
#include <gtest/gtest.h>

#include <QTextDocument>
#include <random>
#include <string>

#include "platform/ui/rtf/rich_text_document.h"
#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf/rtf_text.h"
#include "platform/ui/rtf/rtf_writer.h"
#include "tests/platform/ui/report/register_report_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Sizes are in half points, as in RTF's \fs, so the default of 24 means 12 points. Attributes not
// passed here keep the defaults of TRtfRun.
TRtfRun MakeRun(std::u32string Text, std::string Font = "Arial", int HalfPoints = 24) {
  TRtfRun Made;
  Made.Text = std::move(Text);
  Made.FontName = std::move(Font);
  Made.HalfPoints = HalfPoints;
  return Made;
}

// All the text of a document, paragraphs ended by "\n".
std::u32string TextOf(const TRtfDocument& Document) {
  std::u32string Text;
  for (const TRtfParagraph& Paragraph : Document.Paragraphs) {
    for (const TRtfRun& Piece : Paragraph.Runs) Text += Piece.Text;
    // The break is added for empty paragraphs and for the last one too, so the number of breaks
    // equals the number of paragraphs.
    Text += U'\n';
  }
  return Text;
}

// The expected texts are UTF-8 literals, so the reader's UTF-32 text is converted before it is
// compared and printed.
std::string Utf8(const std::u32string& Text) {
  return QString::fromUcs4(Text.data(), qsizetype(Text.size())).toStdString();
}

// Pins the exact control words for one letter that combines a bulleted paragraph, two differently
// formatted runs and an empty paragraph. Comparing fragments leaves the text between them open,
// while the order inside each fragment is fixed.
TEST(RtfWriterTest, WritesTheRichEditControlsForm) {
  TRtfDocument Letter;
  TRtfParagraph First;
  First.Alignment = TRtfAlignment::Center;
  First.LeftTwips = 600;
  First.FirstTwips = -200;
  First.RightTwips = 100;
  First.Bullet = true;
  TRtfRun Bold = MakeRun(U"Sayın {Müdür}\\ ");
  Bold.Bold = true;
  // Colours are 0xRRGGBB. The colour table begins with an empty entry for the default colour, so
  // this red becomes number 1 and the run after it returns to \cf0.
  Bold.Color = 0xFF0000;
  First.Runs = {Bold, MakeRun(U"ğ€😀\ttab\u2028satır", "Times New Roman", 31)};
  // The empty paragraph still has to produce its own \pard and \par.
  Letter.Paragraphs = {First, TRtfParagraph{}};
  const std::string Rtf = WriteRtf(Letter);
  for (const char* Expected :
       {"{\\rtf1\\ansi\\ansicpg1254\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset162 Arial;}"
        "{\\f1\\ftech\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset162 Times New Roman;}}",
        "{\\colortbl ;\\red255\\green0\\blue0;}",
        "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}"
        "\\qc\\fi-200\\li600\\ri100\\f0\\fs24\\b\\cf1 Say\\'fdn \\{M\\'fcd\\'fcr\\}\\\\ "
        "\\f2\\fs31\\b0\\cf0 \\'f0\\'80\\u-10179?\\u-8704?\\tab tab\\line sat\\'fdr\\par",
        "\\pard\\ql\\par\r\n}"})
    EXPECT_NE(Rtf.find(Expected), std::string::npos) << Expected << "\n" << Rtf;
}

// Letters through unrtf's HTML: each piece of text with the tags it stands in, one per line
// as "text|flags|alignment|font".
TEST(RtfWriterTest, UnrtfReadsTextAttributesAndBullets) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "no python3";
  TRtfDocument Letter;
  // Appends to Letter, so the order of the calls below is the order of the paragraphs in the file.
  const auto Paragraph = [&](TRtfAlignment Alignment, bool Bullet, std::vector<TRtfRun> Runs) {
    TRtfParagraph Made;
    Made.Alignment = Alignment;
    Made.Bullet = Bullet;
    Made.Runs = std::move(Runs);
    Letter.Paragraphs.push_back(Made);
  };
  TRtfRun Bold = MakeRun(U"Kalın"), Italic = MakeRun(U"Eğik"), Under = MakeRun(U"Altı"),
          Strike = MakeRun(U"Üstü");
  Bold.Bold = Italic.Italic = Under.Underline = Strike.StrikeOut = true;
  Paragraph(TRtfAlignment::Left, false, {MakeRun(U"ÇĞİÖŞÜ çğıöşü {a}\\b €😀 end")});
  // The plain spaces between the formatted words force each attribute to be switched off again. An
  // attribute that leaked would show up in the flags of the next word.
  Paragraph(TRtfAlignment::Left, false, {Bold, MakeRun(U" "), Italic, MakeRun(U" "), Under, MakeRun(U" "),
                                         Strike});
  Paragraph(TRtfAlignment::Center, false, {MakeRun(U"Ortada", "Courier New")});
  Paragraph(TRtfAlignment::Right, false, {MakeRun(U"Sağda")});
  // Two bulleted paragraphs in a row follow unbulleted ones, which matches the bullet count
  // checked at the end.
  Paragraph(TRtfAlignment::Left, true, {MakeRun(U"Madde bir")});
  Paragraph(TRtfAlignment::Left, true, {MakeRun(U"Madde iki")});
  TTempDir Dir;
  WriteFileContents(Dir.File("mektup.rtf"), WriteRtf(Letter));
  std::string Html;
  ASSERT_TRUE(
      reporttest::RunCommand("unrtf --html '" + Dir.File("mektup.rtf") + "' 2>/dev/null", Html));
  WriteFileContents(Dir.File("mektup.html"), Html);
  std::string Shown;
  // The parser tracks how many of each tag are open and writes out the collected text at each tag,
  // so one output line has a single set of attributes. The face is the innermost open font that
  // names one. Surrogate halves arrive as separate numeric references and are joined by a round
  // trip through UTF-16 before parsing.
  ASSERT_TRUE(zeltim::test::RunPython(R"(
import html, html.parser, re, sys
text = sys.stdin.read()
# Numeric references, surrogate pairs among them, become characters first.
text = re.sub(r'&#(\d+);', lambda m: chr(int(m.group(1))), text)
text = text.encode('utf-16', 'surrogatepass').decode('utf-16')
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.on = {}; self.faces = []; self.right = 0; self.buf = ''; self.lines = []
    def flush(self):
        if self.buf.strip():
            flags = ''.join(t for t in 'bius' if self.on.get(t, 0) > 0)
            align = 'center' if self.on.get('center', 0) > 0 else 'right' if self.right else ''
            face = next((f for f in reversed(self.faces) if f), '')
            self.lines.append('|'.join([self.buf.strip(), flags, align, face]))
        self.buf = ''
    def handle_starttag(self, tag, attrs):
        self.flush()
        a = dict(attrs)
        if tag == 'font': self.faces.append(a.get('face'))
        if tag == 'div' and a.get('align') == 'right': self.right += 1
        self.on[tag] = self.on.get(tag, 0) + 1
    def handle_endtag(self, tag):
        self.flush()
        if tag == 'font' and self.faces: self.faces.pop()
        if tag == 'div' and self.right: self.right -= 1
        self.on[tag] = self.on.get(tag, 0) - 1
    def handle_data(self, d): self.buf += d
    def handle_entityref(self, name): self.buf += html.unescape('&' + name + ';')
p = P(); p.feed(text); p.flush()
print('\n'.join(p.lines))
)",
                                      Shown, Html))
      << Shown;
  // The bars make the checks strict about what is absent: "Kalın|b|" fails if italic is on as
  // well, and "Madde bir||" fails if the item has any flag.
  for (const char* Line : {"ÇĞİÖŞÜ çğıöşü {a}\\b €😀 end||", "Kalın|b|", "Eğik|i|",
                           "Altı|u|", "Üstü|s|", "Ortada||center|Courier New",
                           "Sağda||right|Arial", "Madde bir||", "Madde iki||"})
    EXPECT_NE(Shown.find(Line), std::string::npos) << Line << "\n" << Shown;
  size_t Bullets = 0;
  // A bullet is looked for as a character in the output, so a missing one and a bullet on an
  // ordinary paragraph both change the count.
  for (size_t At = Shown.find("•"); At != std::string::npos; At = Shown.find("•", At + 1))
    ++Bullets;
  EXPECT_EQ(Bullets, 2u) << Shown;
}

// Random documents of every attribute, characters of every plane among them, are read back
// as they were written, and come through a QTextDocument the same.
TEST(RtfReaderTest, RandomDocumentsReadBackUnchanged) {
  // A fixed seed makes the generator give the same sequence on each run, so a failing document can
  // be reproduced.
  std::mt19937 Random(79);
  const std::u32string Alphabet =
      U"abcXYZ 019.,;:{}\\?'\"\tçğıöşüÇĞİÖŞÜ€ßæ№ЖΩ中文\u2028😀𝄞\U0010FFFD~";
  // One name has letters beyond ASCII, which tests escaping inside the font table, and Symbol is
  // also the font the writer lists for bullets.
  const std::vector<std::string> Fonts = {"Arial", "Times New Roman", "Courier New",
                                          "Şükran Yazı", "Symbol"};
  for (int Round = 0; Round < 60; ++Round) {
    TRtfDocument Document;
    const int Paragraphs = int(Random() % 6) + 1;
    for (int P = 0; P < Paragraphs; ++P) {
      TRtfParagraph Paragraph;
      Paragraph.Alignment = TRtfAlignment(Random() % 3);
      // Indents are multiples of 20 twips, which is one point: up to 980 on the left, 580 on the
      // right, and 0 to -180 for the first line.
      Paragraph.LeftTwips = int(Random() % 50) * 20;
      Paragraph.FirstTwips = -int(Random() % 10) * 20;
      Paragraph.RightTwips = int(Random() % 30) * 20;
      Paragraph.Bullet = Random() % 3 == 0;
      // Zero runs are possible, so empty paragraphs, with or without a bullet, are part of the
      // test.
      const int Runs = int(Random() % 5);
      for (int R = 0; R < Runs; ++R) {
        TRtfRun Piece;
        for (int C = int(Random() % 12) + 1; C > 0; --C)
          Piece.Text += Alphabet[Random() % Alphabet.size()];
        Piece.FontName = Fonts[Random() % Fonts.size()];
        // Gives even values from 2 to 3276, that is whole points from 1 to 1638, the same limits
        // the reader applies to sizes out of range.
        Piece.HalfPoints = 2 * (int(Random() % 1638) + 1);
        Piece.Bold = Random() % 2;
        Piece.Italic = Random() % 2;
        Piece.Underline = Random() % 2;
        Piece.StrikeOut = Random() % 2;
        // About half of the runs have no colour at all, which has to stay distinct from an
        // explicit black of 0.
        if (Random() % 2) Piece.Color = uint32_t(Random() % 0x1000000);
        AppendRtfRun(Paragraph.Runs, Piece);
      }
      Document.Paragraphs.push_back(Paragraph);
    }
    const std::string Rtf = WriteRtf(Document);
    // The whole model is compared, so a lost attribute fails as surely as lost text. ASSERT ends
    // the test at the first difference and prints the RTF that caused it.
    ASSERT_EQ(ReadRtf(Rtf), Document) << Rtf;

    QTextDocument Shown;
    LoadRichOrPlainText(Shown, Rtf);
    // The second route goes through the editor's document and back to the model, so what a
    // QTextDocument stores must also be enough to restore each attribute.
    ASSERT_EQ(RtfModelOfDocument(Shown), Document) << Rtf;
  }
}

// Files as other programs write them keep their text and what the letter knows of them.
TEST(RtfReaderTest, ReadsOtherWritersFiles) {
  struct TCase {
    const char* Writer;
    std::string File;
    const char* Text;  // paragraphs ended by "\n"
  };
  // The expected texts show what must be left out: the info title, header, footer, field
  // instruction, picture and object data. In the second file \bin4 consumes the four bytes "{}}x",
  // so those braces close no group and the x is not text. There \cell becomes a tab and \row ends
  // the paragraph, while \page straight after it adds an empty one. Its \'fe reads as ş because
  // the font's character set outranks code page 1252.
  const std::vector<TCase> Cases = {
      {"word pad",
       "{\\rtf1\\ansi\\ansicpg1254\\deff0\\nouicompat\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 "
       "Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4"
       "\\uc1 \r\n\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang31 Merhaba \\'e7\\'f0\\'fd\\par\r\n"
       "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360"
       "\\li720\\sa200\\sl276\\slmult1 madde\\par\r\n}\r\n\0",
       "Merhaba çğı\nmadde\n"},
      {"word processor with styles, lists, fields and a picture",
       "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\deff31507{\\fonttbl{\\f0\\froman\\fcharset0"
       "\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}{\\f31507\\fswiss\\fcharset162 "
       "Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}{\\stylesheet{\\ql "
       "Normal;}{\\s1 heading 1;}}{\\*\\listtable{\\list\\listtemplateid1{\\listlevel"
       "{\\leveltext\\'01\\u-3913 ?;}}\\listid5}}{\\info{\\title Gizli}{\\author Biri}}"
       "{\\header \\pard Ust bilgi\\par}{\\footer \\pard Alt bilgi\\par}"
       "\\pard\\plain\\f31507\\fs24 {\\b Ba\\'feliks}\\par"
       "{\\listtext\\pard\\plain\\f3 \\u-3913\\'b7\\tab}\\pard\\ls1\\ilvl0 liste\\par"
       "\\pard {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\cf2 ba\\u287\\'3fla}}}"
       "{\\*\\bkmkstart a}{\\pict\\pngblip\\picw10 89504e47}{\\object{\\*\\objdata 0102}}"
       "\\bin4 {}}x son\\cell t2\\cell\\row\\page sayfa\\sect\\pard\\qr\\u-10179\\'3f\\u-8704\\'3f"
       "\\par}",
       "Başliks\nliste\nbağla son\tt2\t\n\nsayfa\n😀\n"},
      {"office suite",
       "{\\rtf1\\ansi\\deff4\\adeflang1025{\\fonttbl{\\f4\\froman\\fprq2\\fcharset162 Liberation "
       "Serif;}{\\f5\\fswiss\\fcharset0 Noto;}}{\\*\\generator LibreOffice/7.0}{\\info"
       "{\\creatim\\yr2020}}\\deftab709\\pgndec\\pard\\plain \\s0\\ql{\\f4\\fs24\\lang1055 "
       "\\u304\\'dd\\u351\\'fe} {\\f5 \\'e7\\~\\emdash\\endash\\lquote\\rquote\\ldblquote"
       "\\rdblquote\\bullet}\\par}",
       "İş ç\u00A0—–‘’“”•\n"},
      {"mac editor", "{\\rtf1\\mac\\ansicpg10000{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                     "\\f0\\fs24 \\cf0 line one\\\nline two}",
       "line one\nline two\n"},
  };
  for (const TCase& Case : Cases) {
    const TRtfDocument Read = ReadRtf(Case.File);
    EXPECT_EQ(Utf8(TextOf(Read)), Case.Text) << Case.Writer;
  }
  // Attributes from those files: the word pad bullet and size, the styled file's bold font,
  // list paragraph and the field result's colour, the office suite's font.
  const TRtfDocument Pad = ReadRtf(Cases[0].File);
  // The two paragraphs differ only in the second one's \pn group and indents, so a bullet on the
  // first would mean state applied to the wrong paragraph.
  EXPECT_FALSE(Pad.Paragraphs[0].Bullet);
  EXPECT_TRUE(Pad.Paragraphs[1].Bullet);
  EXPECT_EQ(Pad.Paragraphs[1].LeftTwips, 720);
  EXPECT_EQ(Pad.Paragraphs[1].FirstTwips, -360);
  EXPECT_EQ(Pad.Paragraphs[0].Runs[0].FontName, "Calibri");
  EXPECT_EQ(Pad.Paragraphs[0].Runs[0].HalfPoints, 22);
  const TRtfDocument Styled = ReadRtf(Cases[1].File);
  EXPECT_TRUE(Styled.Paragraphs[0].Runs[0].Bold);
  // The font is number 31507 in the file, so font numbers have to be looked up and cannot serve as
  // positions in a list.
  EXPECT_EQ(Styled.Paragraphs[0].Runs[0].FontName, "Arial");
  // This paragraph has no \pn group; the bullet is known from the \listtext group in front of it.
  EXPECT_TRUE(Styled.Paragraphs[1].Bullet);
  // Entry 0 of the colour table is the empty one and entry 1 is black, so \cf2 is red.
  EXPECT_EQ(Styled.Paragraphs[2].Runs[0].Color, std::optional<uint32_t>(0xFF0000));
  // Index 5 counts the empty paragraph made by \page: heading, list item, table row, empty,
  // "sayfa", emoji.
  EXPECT_EQ(Styled.Paragraphs[5].Alignment, TRtfAlignment::Right);
  EXPECT_EQ(ReadRtf(Cases[2].File).Paragraphs[0].Runs[0].FontName, "Liberation Serif");
  // A font's name leaves out its optional groups and takes escaped letters in its own
  // character set.
  EXPECT_EQ(ReadRtf("{\\rtf1{\\fonttbl{\\f0\\fcharset0{\\*\\panose 0202}T\\u305?mes\\'fe;}}"
                    "\\f0 x}")
                .Paragraphs[0]
                .Runs[0]
                .FontName,
            "Tımesþ");
}

// Files made to break a reader: each is read in bounded time and memory, keeps the text it
// holds, and keeps sizes in the rich-edit range.
TEST(RtfReaderTest, HostileFilesAreBounded) {
  struct TCase {
    const char* What;
    std::string File;
    const char* Text;
    int HalfPoints;  // of the first run
  };
  // With 200,000 groups inside one another, a reader that called itself for each group could run
  // out of stack.
  const std::string Deep = std::string(200000, '{') + "derin" + std::string(200000, '}');
  const std::vector<TCase> Cases = {
      {"deep nesting", "{\\rtf1 " + Deep + " son}", "derin son\n", 24},
      {"unclosed groups", "{\\rtf1 " + std::string(100000, '{') + "a\\b b", "ab\n", 24},
      {"huge binary length", "{\\rtf1 a{\\bin2147483647 xyz}}", "a\n", 24},
      {"binary data skipped", "{\\rtf1 a\\bin3 {}}c}", "ac\n", 24},
      {"huge size", "{\\rtf1\\fs99999999999 big}", "big\n", 3276},
      {"size zero", "{\\rtf1\\fs0 small}", "small\n", 2},
      {"negative size", "{\\rtf1\\fs-8 small}", "small\n", 2},
      {"cut in a word", "{\\rtf1 text\\par more\\b", "text\nmore\n", 24},
      {"cut in an escape", "{\\rtf1 text\\'", "text\n", 24},
      {"cut in a unicode", "{\\rtf1 x\\u-10179", "x\uFFFD\n", 24},
      {"two stand-ins", "{\\rtf1\\uc2 \\u305\\'fd\\'fd\\u287 abc}", "ığc\n", 24},
      {"no stand-in", "{\\rtf1\\uc0 \\u305 x}", "ıx\n", 24},
      {"lone surrogate", "{\\rtf1 \\u-10179?x}", "\uFFFDx\n", 24},
      {"font table of many", "{\\rtf1{\\fonttbl" + [] {
         std::string Fonts;
         // The text after the table selects number 9999, the last of the 10,000 fonts.
         for (int I = 0; I < 10000; ++I) Fonts += "{\\f" + std::to_string(I) + " F;}";
         return Fonts;
       }() + "}\\f9999 t}",
       "t\n", 24},
      {"long word", "{\\rtf1 \\" + std::string(100000, 'a') + " x}", "x\n", 24},
      {"after the end", "{\\rtf1 in}out", "in\n", 24},
      {"charset decides", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 A;}{\\f1\\fcharset162 B;}}"
                          "\\f0\\'fd\\f1\\'fd}", "ýı\n", 24},
  };
  for (const TCase& Case : Cases) {
    const TRtfDocument Read = ReadRtf(Case.File);
    EXPECT_EQ(Utf8(TextOf(Read)), Case.Text) << Case.What;
    // These two checks come before the indexing below, because reading the first run of an empty
    // document would be undefined.
    ASSERT_FALSE(Read.Paragraphs.empty()) << Case.What;
    ASSERT_FALSE(Read.Paragraphs[0].Runs.empty()) << Case.What;
    EXPECT_EQ(Read.Paragraphs[0].Runs[0].HalfPoints, Case.HalfPoints) << Case.What;
  }
}

// A file not starting "{\rtf" is plain text: UTF-8 when it is valid, else Windows-1254.
TEST(RtfReaderTest, PlainTextFiles) {
  // The second text is in Windows-1254 bytes that are not valid UTF-8. Its literal is cut after
  // \xe7 because the following "a" is a hexadecimal digit and would be taken into the escape. The
  // third starts with a space, so its RTF-looking content must be shown as typed.
  const std::vector<std::pair<std::string, QString>> Cases = {
      {"Şubat\r\nçağrı", QStringLiteral("Şubat\nçağrı")},
      {"\xde" "ubat \xe7" "a\xf0r\xfd", QStringLiteral("Şubat çağrı")},
      {" {\\rtf1 x}", QStringLiteral(" {\\rtf1 x}")},
  };
  for (const auto& [File, Text] : Cases) {
    QTextDocument Document;
    LoadRichOrPlainText(Document, File);
    // toPlainText separates paragraphs with a single \n, so the \r\n of the first file has to
    // become one break with no \r left over.
    EXPECT_EQ(Document.toPlainText(), Text);
  }
}

}  // namespace
}  // namespace zplat
