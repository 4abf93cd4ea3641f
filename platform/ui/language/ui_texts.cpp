#include "platform/ui/language/ui_texts.h"

#include <QLocale>
#include <string_view>
#include <vector>

namespace zplat {
namespace {

struct TTranslation {
  const char* English;
  const char* Turkish;
};

// The platform's texts with their Turkish. A text shown by a widget of the kits is listed
// here once, whichever widget shows it.
constexpr TTranslation TEXTS[] = {
    // Message dialog captions and the error box.
    {"Warning", "Uyarı"},
    {"Error", "Hata"},
    {"Information", "Bilgi"},
    {"Confirm", "Onay"},
    {"Unknown error", "Bilinmeyen hata"},
    // The export dialog and its formats.
    {"Export", "Dışa Aktar"},
    {"Format:", "Biçim:"},
    {"File name:", "Dosya adı:"},
    {"Cancel", "İptal"},
    {"Please enter a file name.", "Lütfen bir dosya adı giriniz."},
    {"Excel workbook (XLSX)", "Excel çalışma kitabı (XLSX)"},
    {"Rich text (RTF)", "Zengin metin (RTF)"},
    {"Text (TXT)", "Metin (TXT)"},
    {"Delimited text (CSV)", "Ayrılmış metin (CSV)"},
    {"Web page (HTML)", "Web sayfası (HTML)"},
    {"XML document (XML)", "XML belgesi (XML)"},
    {"PDF document (PDF)", "PDF belgesi (PDF)"},
    {"SQL script (SQL)", "SQL betiği (SQL)"},
    {"Clipboard", "Pano"},
    // The report preview.
    {"Report Preview : ", "Rapor Önizleme : "},
    {"Close Preview", "Önizlemeyi Kapat"},
    {"&Close", "&Kapat"},
    {"Page %1 of %2", "Sayfa %1 / %2"},
    {"Select a page from 1 to %d", "1 ile %d arasında bir sayfa seçiniz"},
    {"Enter page number", "Sayfa numarasını giriniz"},
    {"Load report", "Rapor Yükle"},
    {"Save report", "Raporu Kaydet"},
    {"File does not exist", "Dosya bulunamadı"},
    {"Report file (*.QRP)", "Rapor dosyası (*.QRP)"},
    {"PDF Document (*.pdf)", "PDF belgesi (*.pdf)"},
    {"Excel Workbook (*.xlsx)", "Excel çalışma kitabı (*.xlsx)"},
    {"Rich Text Format (*.rtf)", "Zengin metin biçimi (*.rtf)"},
    {"HTML Document (*.htm)", "HTML belgesi (*.htm)"},
    {"SVG Picture (*.svg)", "SVG resmi (*.svg)"},
    // The shell and the text window.
    {"No program on this computer opens this file:", "Bu dosyayı açacak bir program bulunamadı:"},
    {"No program on this computer opens this address:", "Bu adresi açacak bir program bulunamadı:"},
    {"Close", "Kapat"},
    {"Folder", "Klasör"},
    {"File", "Dosya"},
    {"%1 File", "%1 Dosyası"},
};

// Messages raised in English, by this layer or by the dataset framework below it; "%s" stands
// for a value, taken over in order.
constexpr TTranslation MESSAGE_FORMS[] = {
    {"'%s' is not a valid date", "'%s' geçerli bir tarih değil"},
    {"'%s' is not a valid time", "'%s' geçerli bir saat değil"},
    {"'%s' is not a valid date and time", "'%s' geçerli bir tarih ve saat değil"},
    {"'%s' is not a valid integer value", "'%s' geçerli bir tam sayı değil"},
    {"'%s' is not a valid floating point value", "'%s' geçerli bir sayı değil"},
    {"'%s' is not a valid boolean", "'%s' geçerli bir mantıksal değer değil"},
    {"%s is not a valid value for field '%s'. The allowed range is %s to %s",
     "%s, '%s' alanı için geçerli bir değer değil. İzin verilen aralık: %s - %s"},
    {"Unable to write to %s: %s", "%s dosyasına yazılamadı: %s"},
    {"Unable to write to %s", "%s dosyasına yazılamadı"},
    {"Cannot read the folder %s: %s", "%s klasörü okunamadı: %s"},
    {"Cannot create the archive %s: %s", "%s arşivi oluşturulamadı: %s"},
    {"Cannot write the archive %s: %s", "%s arşivi yazılamadı: %s"},
    {"Cannot add %s: %s", "%s arşive eklenemedi: %s"},
    {"Cannot read %s: %s", "%s okunamadı: %s"},
    {"The report file is damaged", "Rapor dosyası bozuk"},
    {"The file is not a report file", "Dosya bir rapor dosyası değil"},
    {"The report file has an unknown version", "Rapor dosyasının sürümü bilinmiyor"},
    {"The report file could not be read: %s", "Rapor dosyası okunamadı: %s"},
    {"The printer could not be started", "Yazıcı başlatılamadı"},
    {"No report filter writes this file: %s", "Bu dosyayı yazan bir rapor biçimi yok: %s"},
    {"The report is too large for an Excel sheet", "Rapor bir Excel sayfası için fazla büyük"},
    {"Unknown error", "Bilinmeyen hata"},
};

constexpr std::string_view HOLE = "%s";

// Whether Text has Form's shape; Values gets what stood in each hole. A hole takes the
// shortest text after which the rest still matches.
bool MatchForm(std::string_view Form, std::string_view Text,
               std::vector<std::string_view>& Values) {
  const size_t Hole = Form.find(HOLE);
  if (Hole == std::string_view::npos) return Form == Text;
  if (Text.substr(0, Hole) != Form.substr(0, Hole)) return false;
  Form.remove_prefix(Hole + HOLE.size());
  Text.remove_prefix(Hole);
  // The hole ends where the next literal part begins (or at the end of the text).
  const std::string_view Next = Form.substr(0, Form.find(HOLE));
  for (size_t End = Next.empty() ? 0 : Text.find(Next); End != std::string_view::npos;
       End = Next.empty() ? (End < Text.size() ? End + 1 : std::string_view::npos)
                          : Text.find(Next, End + 1)) {
    Values.push_back(Text.substr(0, End));
    if (MatchForm(Form, Text.substr(End), Values)) return true;
    Values.pop_back();
  }
  return false;
}

std::string FillForm(std::string_view Form, const std::vector<std::string_view>& Values) {
  std::string Result;
  size_t Next = 0;
  for (size_t Hole = Form.find(HOLE); Hole != std::string_view::npos; Hole = Form.find(HOLE)) {
    Result.append(Form.substr(0, Hole));
    if (Next < Values.size()) Result.append(Values[Next++]);
    Form.remove_prefix(Hole + HOLE.size());
  }
  Result.append(Form);
  return Result;
}

}  // namespace

bool TurkishTexts() { return QLocale().language() == QLocale::Turkish; }

const char* UiText(const char* English) {
  if (!TurkishTexts()) return English;
  const std::string_view Wanted(English);
  for (const TTranslation& Text : TEXTS)
    if (Wanted == Text.English) return Text.Turkish;
  return English;
}

QString UiQText(const char* English) { return QString::fromUtf8(UiText(English)); }

std::string UiMessage(const std::string& Message) {
  if (!TurkishTexts()) return Message;
  for (const TTranslation& Form : MESSAGE_FORMS) {
    std::vector<std::string_view> Values;
    if (MatchForm(Form.English, Message, Values)) return FillForm(Form.Turkish, Values);
  }
  return Message;
}

}  // namespace zplat
