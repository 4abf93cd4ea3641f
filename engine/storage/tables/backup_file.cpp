/*
 * Turns the parts of a backup file into bytes and reads them back in the same order. The encoders
 * only build memory images; TBackupReader pulls its values from the file's current position, so
 * each read depends on the one before having consumed its bytes. ReadHead comes first, then
 * ReadSectionStart for a table, whose checked data file name ReadFilePart needs. The streams
 * between these parts are left to the caller. A field changed in an encoder must change in its
 * reader too.
 */
#include "engine/storage/tables/backup_file.h"

#include <algorithm>
#include <cmath>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/text/path_routines.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The first and the last day of the years 1 to 9999 as date-time values: a value above the
// first bound lies on 0001-01-01 or later (a value before 1899-12-30 carries its time as a
// negative fraction), one below the second on 9999-12-31 or earlier.
constexpr double FIRST_DATE_BOUND = -zplat::DATE_DELTA;
constexpr double LAST_DATE_BOUND = 2958466.0;

template <typename T>
void AppendValue(std::vector<uint8_t>& Image, T Value) {
  // An offset rather than a pointer, since resize may move the storage.
  const size_t at = Image.size();
  Image.resize(at + sizeof(T));
  PutNativeValue<T>(Image.data() + at, Value);
}

}  // namespace

void AppendBackupString(std::vector<uint8_t>& Image, std::string_view Text) {
  // The limit keeps the length within its one byte: 300 characters are stored as 255 and the first
  // 255 of them, an empty text as a single zero byte. Text must not point into Image, which may
  // move as it grows.
  const size_t length = std::min(Text.size(), BACKUP_STRING_MAX_LENGTH);
  Image.push_back(static_cast<uint8_t>(length));
  Image.insert(Image.end(), Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::vector<uint8_t> EncodeBackupHead(const TBackupHead& Head) {
  std::vector<uint8_t> image(Head.Signature.Bytes.begin(), Head.Signature.Bytes.end());
  AppendValue<int64_t>(image, Head.Version);
  AppendValue<double>(image, Head.DateTime);
  static_assert(BACKUP_HEAD_FIXED_SIZE == 32);
  AppendBackupString(image, Head.Description);
  AppendValue<int32_t>(image, static_cast<int32_t>(Head.TableNames.size()));
  for (const std::string& name : Head.TableNames) AppendBackupString(image, name);
  return image;
}

std::vector<uint8_t> EncodeBackupSectionStart(const TBackupSectionStart& Start) {
  std::vector<uint8_t> image;
  AppendBackupString(image, Start.DataFileName);
  AppendValue<int32_t>(image, Start.BlobFieldCount);
  AppendValue<int64_t>(image, Start.DataSize);
  return image;
}

std::vector<uint8_t> EncodeBackupFilePart(const TBackupFilePart& Part) {
  std::vector<uint8_t> image;
  AppendBackupString(image, Part.FileName);
  AppendValue<int64_t>(image, Part.Size);
  return image;
}

bool IsBareFileName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  // The explicit length 4 keeps the zero byte in the set; without it the literal would end before
  // it.
  return Name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool IsBackupDateTime(zplat::TDateTime Value) {
  // Both bounds are themselves refused: 2958465.75 is still the evening of 9999-12-31, 2958466.0
  // already the next day.
  return std::isfinite(Value) && Value > FIRST_DATE_BOUND && Value < LAST_DATE_BOUND;
}

// ---- Reading ----

TBackupReader::TBackupReader(TEngineFile& File, std::string BackupName)
    : FFile(File), FBackupName(std::move(BackupName)) {}

// The one error for all format checks here, not only for a wrong signature.
void TBackupReader::RaiseInvalid() const {
  RaiseEngineError(ZELTIM_BADSIGNATURE, {.TableName = FBackupName});
}

void TBackupReader::ReadBytes(void* Buffer, int32_t Count) { FFile.Read(Buffer, Count, false); }

std::string TBackupReader::ReadString() {
  std::string text;
  FFile.ReadString(text, false);
  return text;
}

int32_t TBackupReader::ReadInt32() {
  uint8_t bytes[4];
  ReadBytes(bytes, 4);
  return GetNativeValue<int32_t>(bytes);
}

int64_t TBackupReader::ReadInt64() {
  uint8_t bytes[8];
  ReadBytes(bytes, 8);
  return GetNativeValue<int64_t>(bytes);
}

double TBackupReader::ReadDouble() {
  uint8_t bytes[8];
  ReadBytes(bytes, 8);
  return GetNativeValue<double>(bytes);
}

void TBackupReader::ReadHead(TBackupHead& Head) {
  ReadBytes(Head.Signature.Bytes.data(), static_cast<int32_t>(Head.Signature.Bytes.size()));
  const TDataEngine& engine = *GetDataEngine();
  if (Head.Signature != engine.SignatureDigest() &&
      Head.Signature != DigestOfText(DEFAULT_ENGINE_SIGNATURE)) {
    RaiseInvalid();
  }
  Head.Version = ReadInt64();
  // Held apart until checked, so a bad date leaves Head.DateTime as it was.
  const double dateTime = ReadDouble();
  if (!IsBackupDateTime(dateTime)) RaiseInvalid();
  Head.DateTime = dateTime;
  Head.Description = ReadString();
  const int32_t count = ReadInt32();
  // Every table needs some bytes of its own, so a count the rest of the file cannot hold is
  // refused before anything is sized by it.
  const int64_t rest = FFile.GetSize() - FFile.GetPos();
  // The least size is 23 bytes, so with 100 bytes left a count of 4 passes and 5 is refused.
  if (count < 0 || count > rest / BACKUP_TABLE_MIN_SIZE) RaiseInvalid();
  Head.TableNames.clear();
  for (int32_t i = 0; i < count; ++i) Head.TableNames.push_back(ReadString());
}

TBackupSectionStart TBackupReader::ReadSectionStart(const std::string& DataExtension) {
  TBackupSectionStart start;
  start.DataFileName = ReadString();
  const std::string stem = RemoveFileExt(start.DataFileName, DataExtension);
  // An unchanged size means the extension was not there to remove. The stem is checked as well:
  // with ".dat", the name "...dat" is bare but leaves "..".
  if (!IsBareFileName(start.DataFileName) || stem.size() == start.DataFileName.size() ||
      !IsBareFileName(stem)) {
    RaiseInvalid();
  }
  start.BlobFieldCount = ReadInt32();
  start.DataSize = ReadInt64();
  if (start.BlobFieldCount < 0 || start.DataSize < 0) RaiseInvalid();
  return start;
}

TBackupFilePart TBackupReader::ReadFilePart(const std::string& DataFileName,
                                            const std::string& DataExtension,
                                            const std::string& Extension) {
  TBackupFilePart part;
  part.FileName = ReadString();
  // Built from DataFileName, which must have passed ReadSectionStart. "Orders.dat" with ".idx"
  // expects "Orders.idx"; "ORDERS.IDX" passes too and is returned in the file's own spelling.
  const std::string expected = RemoveFileExt(DataFileName, DataExtension) + Extension;
  if (zplat::CompareNoCase(part.FileName, expected) != 0) RaiseInvalid();
  part.Size = ReadInt64();
  if (part.Size < 0) RaiseInvalid();
  return part;
}

}  // namespace zeltim
