// The byte image of a backup file: a head (signature digest, version, date, description and
// table names) and one section per table holding its data, index and BLOB files as copy
// streams. Explicit little-endian encoders write the parts; TBackupReader reads them back from
// an untrusted file and checks every count, size, date and file name before anyone uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/crypto/md5.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

class TEngineFile;

// 4.4 as a 64-bit fixed-point number with four decimals.
constexpr int64_t BACKUP_VERSION = 44000;
// Signature digest, version and date and time.
constexpr int64_t BACKUP_HEAD_FIXED_SIZE = 16 + 8 + 8;
// The least a listed table takes in the file: its one-byte name in the head, and a section of
// empty names, the BLOB field count and two sizes, with empty streams.
constexpr int64_t BACKUP_TABLE_MIN_SIZE = 1 + (1 + 4 + 8) + (1 + 8);
// Strings are one length byte and at most this many characters; longer texts are cut.
constexpr size_t BACKUP_STRING_MAX_LENGTH = 255;

struct TBackupHead {
  TMD5Digest Signature{};
  int64_t Version = BACKUP_VERSION;
  // Local date and time of the backup.
  zplat::TDateTime DateTime = 0;
  std::string Description;
  std::vector<std::string> TableNames;
};

// The start of a table's section, before its data stream.
struct TBackupSectionStart {
  std::string DataFileName;
  // 0: the section has no BLOB part.
  int32_t BlobFieldCount = 0;
  int64_t DataSize = 0;
};

// A file of a section after the data file: its name and size, before its stream.
struct TBackupFilePart {
  std::string FileName;
  int64_t Size = 0;
};

void AppendBackupString(std::vector<uint8_t>& Image, std::string_view Text);
std::vector<uint8_t> EncodeBackupHead(const TBackupHead& Head);
std::vector<uint8_t> EncodeBackupSectionStart(const TBackupSectionStart& Start);
std::vector<uint8_t> EncodeBackupFilePart(const TBackupFilePart& Part);

// A name that can only mean a file in the folder it is put in: not empty, not "." or "..",
// and without "/", "\", ":" or a zero byte.
bool IsBareFileName(std::string_view Name);

// A date-time value of the years 1 to 9999 (finite).
bool IsBackupDateTime(zplat::TDateTime Value);

// Reads a backup file from its current position. Every value outside the format raises 12036
// naming BackupName; a file that ends early raises 9217 (the file's own error).
class TBackupReader {
 public:
  TBackupReader(TEngineFile& File, std::string BackupName);

  // Fills Head as far as it gets, so a caller that catches the failure has what was read.
  // The signature must be the digest of the engine's configured signature or of its built-in
  // default.
  void ReadHead(TBackupHead& Head);
  // The data file name must be a bare name ending in DataExtension with a name before it.
  TBackupSectionStart ReadSectionStart(const std::string& DataExtension);
  // The name must be the data file's with Extension in place of DataExtension (letter case
  // ignored), so that a section only ever names the files of its own table.
  TBackupFilePart ReadFilePart(const std::string& DataFileName, const std::string& DataExtension,
                               const std::string& Extension);

  [[noreturn]] void RaiseInvalid() const;

 private:
  std::string ReadString();
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  void ReadBytes(void* Buffer, int32_t Count);

  TEngineFile& FFile;
  std::string FBackupName;
};

}  // namespace zeltim
