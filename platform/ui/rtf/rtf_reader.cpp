/*
 * Turns RTF into paragraphs of formatted runs in one pass over the bytes. Braces push and pop a
 * stack of states that hold the character format, the paragraph format and the purpose of the
 * group's text, while control words change the state on top. Characters arrive through Byte, Text
 * or UnicodeUnit and meet in Put, which adds them to the open run or to a font's name. Code pages
 * are looked up as bytes are read, and font names and colours when a run ends, so the tables have
 * to precede the text that uses them.
 */
#include "platform/ui/rtf/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/utf8_text.h"
#include "platform/ui/rtf/rtf_text.h"
#include "platform/win/code_page_table.h"

namespace zplat {

// Looks at the very first bytes: a blank or byte-order mark ahead of them makes
// LoadRichOrPlainText treat the file as plain text.
bool LooksLikeRtf(std::string_view File) { return File.starts_with("{\\rtf"); }

namespace {

// What the text of a group is for.
enum class TDest { Body, Skip, FontTable, ColorTable, Bullet };

// Font and Color stay numbers into the tables until EndRun resolves them. Put compares whole
// values to see when a new run has to start.
struct TCharState {
  int Font = -1;  // -1: the default font (\deff)
  int HalfPoints = RTF_DEFAULT_HALF_POINTS;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  int Color = 0;
  bool operator==(const TCharState&) const = default;
};

// Read when a paragraph ends, so what holds at its \par applies to the whole paragraph.
struct TParaState {
  TRtfAlignment Alignment = TRtfAlignment::Left;
  int LeftTwips = 0, FirstTwips = 0, RightTwips = 0;
  bool Bullet = false;
};

// An opening brace copies all of this and a closing one returns to the outer copy, so formatting
// set inside a group ends with it.
struct TState {
  TCharState Char;
  TParaState Para;
  TDest Dest = TDest::Body;
  int UnicodeSkip = 1;  // \uc: characters that stand in for each \u
};

struct TFont {
  std::u32string Name;
  uint32_t CodePage = 0;  // 0: the document's
  bool NameDone = false;
};

// Destinations whose text is not part of the body: passed over with all their groups.
bool SkippedDestination(std::string_view Word) {
  // \pntext and \listtext hold the list marker already written out as text; kept, it would stand
  // in the body beside the Bullet flag.
  static const std::array<std::string_view, 36> Words = {
      "stylesheet", "info",       "pict",        "object",    "header",     "headerl",
      "headerr",    "headerf",    "footer",      "footerl",   "footerr",    "footerf",
      "footnote",   "fldinst",    "pntext",      "listtext",  "listtable",  "listoverridetable",
      "revtbl",     "rsidtbl",    "filetbl",     "xe",        "tc",         "private",
      "nonshppict", "themedata",  "datastore",   "latentstyles", "generator", "bkmkstart",
      "bkmkend",    "annotation", "atnid",       "atnauthor", "colorschememapping", "upr"};
  return std::find(Words.begin(), Words.end(), Word) != Words.end();
}

// The model has a single kind of underline, so each of these styles sets the same flag.
bool UnderlineWord(std::string_view Word) {
  static const std::array<std::string_view, 17> Words = {
      "ul",        "uld",       "uldash",     "uldashd",   "uldashdd",   "uldb",
      "ulhwave",   "ulldash",   "ulth",       "ulthd",     "ulthdash",   "ulthdashd",
      "ulthdashdd", "ulthldash", "ululdbwave", "ulw",       "ulwave"};
  return std::find(Words.begin(), Words.end(), Word) != Words.end();
}

// Control words that stand for one character.
std::optional<char32_t> CharacterWord(std::string_view Word) {
  // Cells become tabs and \row ends the paragraph, so a table row with plain cells reads as one
  // tabbed line.
  static const std::array<std::pair<std::string_view, char32_t>, 15> Words = {{
      {"tab", U'\t'},      {"cell", U'\t'},      {"nestcell", U'\t'}, {"line", U'\u2028'},
      {"emdash", U'\u2014'}, {"endash", U'\u2013'}, {"emspace", U'\u2003'},
      {"enspace", U'\u2002'}, {"qmspace", U'\u2005'}, {"bullet", U'\u2022'},
      {"lquote", U'\u2018'}, {"rquote", U'\u2019'}, {"ldblquote", U'\u201C'},
      {"rdblquote", U'\u201D'}, {"zwj", U'\u200D'},
  }};
  for (const auto& [Name, Code] : Words)
    if (Name == Word) return Code;
  return std::nullopt;
}

// Serves one file and one call of Run, which moves the result out. FIn is a view, so the file's
// bytes must outlive the reader.
class TReader {
 public:
  explicit TReader(std::string_view File) : FIn(File) {}

  TRtfDocument Run() {
    // The state below the file's own group. CloseGroup does not pop it, so State() has an element
    // to return throughout.
    FStack.push_back(TState{});
    while (FPos < FIn.size() && !FDone) Step();
    if (FHighSurrogate) {
      // A file cut after the first half of a pair.
      FHighSurrogate.reset();
      Put(U'\uFFFD');
    }
    // Pending text must reach the paragraph before the test below. Text without a closing \par
    // still makes a paragraph, while nothing after the last \par adds no empty one.
    EndRun();
    if (!FParagraph.Runs.empty()) EndParagraph();
    return std::move(FDocument);
  }

 private:
  TState& State() { return FStack.back(); }

  void Step() {
    const char C = FIn[FPos++];
    if (C == '{') {
      FSkipCount = 0;
      FStar = false;
      // Groups past the limit are counted instead of pushed and work on the last state kept.
      // CloseGroup uses up that count first, which keeps the braces matched.
      if (FStack.size() < size_t(RTF_MAX_NESTING))
        FStack.push_back(State());
      else
        ++FExtraDepth;
    } else if (C == '}') {
      FSkipCount = 0;
      FStar = false;
      CloseGroup();
    } else if (C == '\\') {
      ControlWord();
    } else if (C == '\r' || C == '\n') {
      // Line ends in the file are not text.
    } else if (C == '\t') {
      Text(U'\t');
    } else if (static_cast<unsigned char>(C) >= 0x20) {
      // A semicolon ends an entry in the two tables and is an ordinary character elsewhere.
      if (State().Dest == TDest::FontTable && C == ';') {
        FontEntryEnd();
      } else if (State().Dest == TDest::ColorTable && C == ';') {
        ColorEntryEnd();
      } else {
        Byte(static_cast<unsigned char>(C));
      }
    }
  }

  void CloseGroup() {
    if (FExtraDepth > 0) {
      --FExtraDepth;
      return;
    }
    if (FStack.size() <= 1) {
      FDone = true;
      return;
    }
    // Copied, because the pop destroys the state that State() refers to.
    const TState Closed = State();
    FStack.pop_back();
    // The group that opened the file is closed: nothing after it belongs to the document.
    if (FStack.size() == 1) FDone = true;
    // The \pn group describes the marker of the paragraph around it, so the flag goes to the outer
    // state, whatever kind of numbering the group names.
    if (Closed.Dest == TDest::Bullet && State().Dest == TDest::Body) State().Para.Bullet = true;
  }

  // A word, its number and the blank that ends it; or a control symbol.
  void ControlWord() {
    if (FPos >= FIn.size()) return;
    const char First = FIn[FPos];
    if (!IsLetter(First)) {
      ++FPos;
      Symbol(First);
      return;
    }
    std::string Word;
    while (FPos < FIn.size() && IsLetter(FIn[FPos])) {
      // Letters past 32 are consumed but not kept. The known words are all shorter, so a cut word
      // cannot match one.
      if (Word.size() < 32) Word += FIn[FPos];
      ++FPos;
    }
    std::optional<int> Param;
    bool Negative = false;
    // The minus belongs to the word only when a digit follows; otherwise it stays in the input as
    // text.
    if (FPos < FIn.size() && FIn[FPos] == '-' && FPos + 1 < FIn.size() && IsDigit(FIn[FPos + 1])) {
      Negative = true;
      ++FPos;
    }
    if (FPos < FIn.size() && IsDigit(FIn[FPos])) {
      int64_t Value = 0;
      while (FPos < FIn.size() && IsDigit(FIn[FPos])) {
        // Capping at every digit keeps a number of any length within int64_t here and within int
        // once negated.
        Value = std::min<int64_t>(Value * 10 + (FIn[FPos] - '0'), INT32_MAX);
        ++FPos;
      }
      Param = int(Negative ? -Value : Value);
    }
    if (FPos < FIn.size() && FIn[FPos] == ' ') ++FPos;
    Word_(Word, Param);
  }

  void Symbol(char C) {
    switch (C) {
      case '\\':
      case '{':
      case '}':
        if (State().Dest == TDest::FontTable || State().Dest == TDest::Body) Byte(uint8_t(C));
        return;
      case '~': Text(U'\u00A0'); return;
      case '_': Text(U'\u2011'); return;
      case '-': CountSkipped(); return;
      case '*': FStar = true; return;
      case '\r':
      // A backslash before a line end means \par. With \r\n the \r makes the paragraph and Step
      // ignores the \n.
      case '\n': Word_("par", std::nullopt); return;
      case '\'': {
        int Value = 0;
        int Digits = 0;
        // \'e9 gives 14 * 16 + 9 = 233, which Byte decodes by code page. A single hex digit is
        // taken as the whole value.
        while (Digits < 2 && FPos < FIn.size() && HexValue(FIn[FPos]) >= 0) {
          Value = Value * 16 + HexValue(FIn[FPos++]);
          ++Digits;
        }
        if (Digits > 0) Byte(uint8_t(Value));
        return;
      }
      default: CountSkipped(); return;
    }
  }

  void Word_(std::string_view Word, std::optional<int> Param) {
    // The reference stays valid because nothing called from here pushes or pops a state.
    TState& S = State();
    // The mark from \* applies to the next control word alone.
    const bool Star = FStar;
    FStar = false;
    // A missing number counts as 1 here, so \b works like \b1 and \b0 switches bold off. Words
    // that read Param themselves choose their own default.
    const int N = Param.value_or(1);
    if (Word == "bin") {
      // Binary data of the given length, in any group: never text.
      const size_t Length = size_t(std::max(0, Param.value_or(0)));
      // Handled before the test for skipped groups, because raw bytes may contain braces that
      // would upset the nesting. The length is capped at the rest of the file.
      FPos += std::min(Length, FIn.size() - FPos);
      return;
    }
    // Groups inside a skipped one inherit Skip, and this return keeps a word such as \fldrslt from
    // turning them back into body text.
    if (S.Dest == TDest::Skip) return;
    // Destinations.
    if (Word == "fonttbl") { S.Dest = TDest::FontTable; return; }
    if (Word == "colortbl") { S.Dest = TDest::ColorTable; return; }
    if (Word == "pn") { S.Dest = TDest::Bullet; return; }
    if (Word == "fldrslt") { S.Dest = TDest::Body; return; }
    if (SkippedDestination(Word)) { S.Dest = TDest::Skip; return; }
    // Tested after the known destinations, so \*\pn still marks a bullet.
    if (Star) {
      // An optional destination this reader does not know.
      S.Dest = TDest::Skip;
      return;
    }
    if (Word == "u") {
      UnicodeUnit(Param.value_or(0));
      FSkipCount = S.UnicodeSkip;
      return;
    }
    if (Word == "uc") { S.UnicodeSkip = std::clamp(Param.value_or(1), 0, 8); return; }
    if (S.Dest == TDest::FontTable) {
      FontTableWord(Word, Param);
      return;
    }
    if (S.Dest == TDest::ColorTable) {
      const int Part = std::clamp(N, 0, 255);
      if (Word == "red") FColorRed = Part, FColorSeen = true;
      if (Word == "green") FColorGreen = Part, FColorSeen = true;
      if (Word == "blue") FColorBlue = Part, FColorSeen = true;
      return;
    }
    if (Word == "ansicpg") { FAnsiCodePage = uint32_t(std::max(0, N)); return; }
    if (Word == "deff") { FDefaultFont = N; return; }
    if (S.Dest == TDest::Bullet) return;
    if (const auto Code = CharacterWord(Word)) {
      Text(*Code);
      return;
    }
    if (Word == "par" || Word == "row" || Word == "nestrow" || Word == "page" || Word == "sect") {
      // \row, \page and \sect end a paragraph just as \par does, since the model has neither
      // tables nor pages.
      CountSkipped();
      EndParagraph();
      return;
    }
    CountSkipped();
    TCharState& Char = S.Char;
    TParaState& Para = S.Para;
    // \plain and \pard return to the struct's defaults, not to the enclosing group's values. \qj
    // and \qd read as Left, and \ls can only set the bullet, which \pard clears.
    if (Word == "plain") Char = TCharState{};
    else if (Word == "f") Char.Font = std::max(0, N);
    else if (Word == "fs") Char.HalfPoints = std::clamp(N, RTF_MIN_HALF_POINTS, RTF_MAX_HALF_POINTS);
    else if (Word == "b") Char.Bold = N != 0;
    else if (Word == "i") Char.Italic = N != 0;
    else if (Word == "ulnone") Char.Underline = false;
    else if (UnderlineWord(Word)) Char.Underline = N != 0;
    else if (Word == "strike" || Word == "striked") Char.StrikeOut = N != 0;
    else if (Word == "cf") Char.Color = std::max(0, N);
    else if (Word == "pard") Para = TParaState{};
    else if (Word == "ql" || Word == "qj" || Word == "qd") Para.Alignment = TRtfAlignment::Left;
    else if (Word == "qc") Para.Alignment = TRtfAlignment::Center;
    else if (Word == "qr") Para.Alignment = TRtfAlignment::Right;
    else if (Word == "li") Para.LeftTwips = Twips(N);
    else if (Word == "fi") Para.FirstTwips = Twips(N);
    else if (Word == "ri") Para.RightTwips = Twips(N);
    else if (Word == "ls") Para.Bullet = Para.Bullet || N > 0;
  }

  // Indents within what a page can hold (±22 inches).
  static int Twips(int Value) { return std::clamp(Value, -31680, 31680); }

  void FontTableWord(std::string_view Word, std::optional<int> Param) {
    if (Word == "f") {
      FontEntryEnd();
      const int Index = std::max(0, Param.value_or(0));
      // A full table still lets a known number be redefined. A new one leaves FFontEntry at -1, so
      // its name and charset are passed over.
      if (FFonts.size() < size_t(RTF_MAX_TABLE_ENTRIES) || FFonts.count(Index)) {
        FFonts[Index] = TFont{};
        FFontEntry = Index;
      }
    } else if (FFontEntry >= 0 && Word == "fcharset") {
      FFonts[FFontEntry].CodePage = RtfCharsetCodePage(Param.value_or(0));
    } else if (FFontEntry >= 0 && Word == "cpg") {
      FFonts[FFontEntry].CodePage = uint32_t(std::max(0, Param.value_or(0)));
    }
  }

  // Called for the semicolon and for the next \f, so an entry without its semicolon ends too. Text
  // before the next \f then belongs to no font.
  void FontEntryEnd() {
    if (FFontEntry >= 0) FFonts[FFontEntry].NameDone = true;
    FFontEntry = -1;
  }

  void ColorEntryEnd() {
    if (FColors.size() < size_t(RTF_MAX_TABLE_ENTRIES)) {
      // In {\colortbl;\red255\green0\blue0;} the first entry has no parts and is stored as none,
      // yet takes index 0, so \cf1 finds 0xFF0000.
      if (FColorSeen)
        FColors.push_back(uint32_t(FColorRed) << 16 | uint32_t(FColorGreen) << 8 |
                          uint32_t(FColorBlue));
      else
        FColors.push_back(std::nullopt);
    }
    FColorRed = FColorGreen = FColorBlue = 0;
    FColorSeen = false;
  }

  // A byte of text in the code page of the font in use.
  void Byte(uint8_t Value) {
    if (FSkipCount > 0) {
      --FSkipCount;
      return;
    }
    const TState& S = State();
    uint32_t CodePage = 0;
    // A font's name is decoded in its own entry's code page, so \fcharset or \cpg affects only the
    // name bytes that follow it.
    if (S.Dest == TDest::FontTable && FFontEntry >= 0)
      CodePage = FFonts[FFontEntry].CodePage;
    else if (const TFont* Font = FontOf(S.Char.Font))
      CodePage = Font->CodePage;
    Put(Decode(Value, CodePage));
  }

  char32_t Decode(uint8_t Value, uint32_t CodePage) {
    // Below 0x80 a byte is its own code. Above, the font's table is tried first, then the
    // document's, then 1252; U+FFFD is what remains when none is found.
    if (Value < 0x80) return Value;
    const TCodePageTable* Table = CodePage ? CodePageTable(CodePage) : nullptr;
    if (!Table) Table = CodePageTable(FAnsiCodePage);
    if (!Table) Table = CodePageTable(1252);
    return Table ? Table->ToUnicode[Value] : U'\uFFFD';
  }

  void UnicodeUnit(int Value) {
    const char32_t Unit = char32_t(Value < 0 ? Value + 65536 : Value) & 0xFFFF;
    if (Unit >= 0xD800 && Unit <= 0xDBFF) {
      if (FHighSurrogate) Put(U'\uFFFD');
      FHighSurrogate = Unit;
      return;
    }
    if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
      if (FHighSurrogate) {
        const char32_t High = *FHighSurrogate;
        // Cleared before Put, which would take a half still waiting for unpaired and write U+FFFD
        // ahead of the character.
        FHighSurrogate.reset();
        Put(0x10000 + ((High - 0xD800) << 10) + (Unit - 0xDC00));
      } else {
        Put(U'\uFFFD');
      }
      return;
    }
    Put(Unit);
  }

  // A character of text: body text only, and not while the characters that stand in for a
  // \u are passed over.
  void Text(char32_t Code) {
    if (FSkipCount > 0) {
      --FSkipCount;
      return;
    }
    if (State().Dest != TDest::Body) return;
    Put(Code);
  }

  // A character for the body's text or for the name of the font table's entry.
  void Put(char32_t Code) {
    const TDest Dest = State().Dest;
    if (Dest != TDest::Body && Dest != TDest::FontTable) return;
    // Another character arriving shows that the waiting half has no partner. The reset has to come
    // first, or the nested call would repeat without end.
    if (FHighSurrogate) {
      FHighSurrogate.reset();
      Put(U'\uFFFD');
    }
    // Control characters are no text of a letter (tabs and line breaks come as words).
    if ((Code < 0x20 && Code != U'\t') || Code == 0x7F) return;
    if (Dest == TDest::FontTable) {
      if (FFontEntry < 0) return;
      TFont& Font = FFonts[FFontEntry];
      if (!Font.NameDone && Font.Name.size() < 256 && Code != U'\t' && Code != U'\u2028')
        Font.Name += Code;
      return;
    }
    // A run opens at its first character, so format words with no text between them, such as
    // \b\b0, leave no run behind.
    if (!FRunOpen || !(FRunFormat == State().Char)) {
      EndRun();
      FRunFormat = State().Char;
      FRunOpen = true;
    }
    FRunText += Code;
  }

  // A control word or symbol in the place of a character standing in for a \u.
  void CountSkipped() {
    if (FSkipCount > 0) --FSkipCount;
  }

  // An unknown number falls back to the \deff font, and null means that one is missing too. The
  // inner call passes -1, so it goes one level deep at most.
  const TFont* FontOf(int Index) const {
    const auto Found = FFonts.find(Index < 0 ? FDefaultFont : Index);
    if (Found == FFonts.end() && Index >= 0) return FontOf(-1);
    return Found == FFonts.end() ? nullptr : &Found->second;
  }

  void EndRun() {
    if (!FRunOpen) return;
    FRunOpen = false;
    TRtfRun Run;
    Run.Text = std::move(FRunText);
    // A moved-from string has no guaranteed content, so it is emptied for the next run.
    FRunText.clear();
    if (const TFont* Font = FontOf(FRunFormat.Font)) Run.FontName = Utf8(Font->Name);
    Run.HalfPoints = FRunFormat.HalfPoints;
    Run.Bold = FRunFormat.Bold;
    Run.Italic = FRunFormat.Italic;
    Run.Underline = FRunFormat.Underline;
    Run.StrikeOut = FRunFormat.StrikeOut;
    // \cf0, a number past the table and an entry without parts all leave the colour automatic.
    if (FRunFormat.Color > 0 && size_t(FRunFormat.Color) < FColors.size())
      Run.Color = FColors[size_t(FRunFormat.Color)];
    AppendRtfRun(FParagraph.Runs, std::move(Run));
  }

  void EndParagraph() {
    if (State().Dest != TDest::Body) return;
    EndRun();
    // The state itself is not reset, so the next paragraph keeps this format until a word or the
    // end of the group changes it.
    const TParaState& Para = State().Para;
    FParagraph.Alignment = Para.Alignment;
    FParagraph.LeftTwips = Para.LeftTwips;
    FParagraph.FirstTwips = Para.FirstTwips;
    FParagraph.RightTwips = Para.RightTwips;
    FParagraph.Bullet = Para.Bullet;
    FDocument.Paragraphs.push_back(std::move(FParagraph));
    FParagraph = TRtfParagraph{};
  }

  // A font's name as UTF-8, ending at its last letter.
  static std::string Utf8(std::u32string Text) {
    // Surrogates have no UTF-8 form of their own.
    for (char32_t& Code : Text)
      if (Code >= 0xD800 && Code <= 0xDFFF) Code = 0xFFFD;
    std::string Out = CodePointsToUtf8(Text);
    while (!Out.empty() && Out.back() == ' ') Out.pop_back();
    return Out;
  }

  static bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }
  static int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }

  std::string_view FIn;
  size_t FPos = 0;
  bool FDone = false;
  std::vector<TState> FStack;
  // Open groups beyond RTF_MAX_NESTING, which have no state of their own.
  int FExtraDepth = 0;
  bool FStar = false;
  int FSkipCount = 0;
  std::optional<char32_t> FHighSurrogate;
  uint32_t FAnsiCodePage = 1252;
  int FDefaultFont = 0;
  std::map<int, TFont> FFonts;
  // The font entry being read; -1 between entries.
  int FFontEntry = -1;
  std::vector<std::optional<uint32_t>> FColors;
  int FColorRed = 0, FColorGreen = 0, FColorBlue = 0;
  bool FColorSeen = false;
  bool FRunOpen = false;
  // The format FRunText was collected in; State().Char may already differ until the next Put.
  TCharState FRunFormat;
  std::u32string FRunText;
  TRtfParagraph FParagraph;
  TRtfDocument FDocument;
};

}  // namespace

// Reports no failure: a file cut short gives what was read up to there.
TRtfDocument ReadRtf(std::string_view File) { return TReader(File).Run(); }

}  // namespace zplat
