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
    // The data grid and the record view.
    {"Delete record?", "Kayıt silinsin mi?"},
    {"Cancel changes?", "Değişiklikler iptal edilsin mi?"},
    {"First record", "İlk kayıt"},
    {"Prior record", "Önceki kayıt"},
    {"Next record", "Sonraki kayıt"},
    {"Last record", "Son kayıt"},
    {"Edit", "Düzenle"},
    {"Save", "Kaydet"},
    {"Refresh", "Yenile"},
    {"Prior page", "Önceki sayfa"},
    {"Next page", "Sonraki sayfa"},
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
    {"Cannot modify a read-only dataset", "Salt okunur bir veri kümesi değiştirilemez"},
    {"%s: Cannot modify a read-only dataset", "%s: Salt okunur bir veri kümesi değiştirilemez"},
    {"Field '%s' must have a value", "'%s' alanına bir değer girilmelidir"},
    {"Record not found", "Kayıt bulunamadı"},
    {"%s: Record not found", "%s: Kayıt bulunamadı"},
    {"Cannot perform this operation on an empty dataset",
     "Boş bir veri kümesinde bu işlem yapılamaz"},
    {"%s: Cannot perform this operation on an empty dataset",
     "%s: Boş bir veri kümesinde bu işlem yapılamaz"},
};

// Why a file operation failed, as a message carries it after its form: the steps of writing a
// file and the operating system's own texts for its error numbers (glibc's English).
constexpr TTranslation REASONS[] = {
    {"cannot create a temporary file", "geçici dosya oluşturulamadı"},
    {"cannot set the permissions", "izinler ayarlanamadı"},
    {"cannot write", "yazılamadı"},
    {"cannot sync", "diske aktarılamadı"},
    {"cannot sync the folder", "klasör diske aktarılamadı"},
    {"cannot close", "kapatılamadı"},
    {"cannot rename", "yeniden adlandırılamadı"},
    {"the file is closed", "dosya kapalı"},
    {"Permission denied", "Erişim reddedildi"},
    {"Operation not permitted", "İşleme izin verilmedi"},
    {"No such file or directory", "Böyle bir dosya ya da klasör yok"},
    {"No space left on device", "Aygıtta boş yer kalmadı"},
    {"Disk quota exceeded", "Disk kotası aşıldı"},
    {"Read-only file system", "Salt okunur dosya sistemi"},
    {"Input/output error", "Giriş/çıkış hatası"},
    {"File exists", "Dosya zaten var"},
    {"Not a directory", "Bir klasör değil"},
    {"Is a directory", "Bir klasör"},
    {"Directory not empty", "Klasör boş değil"},
    {"File name too long", "Dosya adı çok uzun"},
    {"Too many open files", "Çok fazla açık dosya var"},
    {"Device or resource busy", "Aygıt ya da kaynak meşgul"},
    {"Invalid cross-device link", "Aygıtlar arası geçersiz bağlantı"},
    {"Bad file descriptor", "Geçersiz dosya tanıtıcısı"},
};

const char* FindReason(std::string_view English) {
  for (const TTranslation& Reason : REASONS)
    if (English == Reason.English) return Reason.Turkish;
  return nullptr;
}

// A value that is a known reason, or a reason with the system's reason in brackets, in
// Turkish; any other value (a file name, a number) as it is.
std::string ReasonText(std::string_view Value) {
  if (const char* Whole = FindReason(Value)) return Whole;
  const size_t Open = Value.rfind(" (");
  if (Open == std::string_view::npos || Value.empty() || Value.back() != ')') {
    return std::string(Value);
  }
  const std::string_view Step = Value.substr(0, Open);
  const std::string_view System = Value.substr(Open + 2, Value.size() - Open - 3);
  const char* TurkishStep = FindReason(Step);
  const char* TurkishSystem = FindReason(System);
  if (TurkishStep == nullptr && TurkishSystem == nullptr) return std::string(Value);
  return std::string(TurkishStep ? std::string_view(TurkishStep) : Step) + " (" +
         std::string(TurkishSystem ? std::string_view(TurkishSystem) : System) + ")";
}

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
    if (Next < Values.size()) Result.append(ReasonText(Values[Next++]));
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
