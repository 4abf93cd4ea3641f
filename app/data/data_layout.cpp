/*
 * Joins folder and file names onto two roots, program_folder and auto_backup_folder, without
 * creating or checking anything. Both roots must already end in "/", because names are appended
 * directly. Only the mail program is sought elsewhere, beside the executable. Copy names pass
 * through the character filter and then the length cut, so removed characters do not use up the
 * limit.
 */
#include "app/data/data_layout.h"

#include <filesystem>
#include <string_view>

#include "app/settings/program_values.h"

namespace korvadin {

namespace {

constexpr std::string_view kUnsafeCharacters = "%'\";*^!&";
constexpr size_t kExtensionLength = 10;

// The folder of the running executable, with "/".
std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return program_folder;
  std::string folder = exe.parent_path().string();
  // An executable directly under the root has the parent "/", which must not become "//".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

const char* RegisterTable(TRegister Register) {
  return Register == TRegister::Incoming ? INCOMING_TABLE : OUTGOING_TABLE;
}

std::string TableDataFile(const std::string& Folder, const std::string& Table) {
  return Folder + Table + ".dat";
}

std::string PeriodsDataFile() { return TableDataFile(program_folder, PERIODS_TABLE); }

std::string GridLayoutFile(TRegister Register) {
  return program_folder + (Register == TRegister::Incoming ? "gelen.ini" : "giden.ini");
}

std::string LetterFile() { return program_folder + "tmp.rtf"; }
std::string MailHandOverFile() { return program_folder + "Mail.ini"; }
std::string MailReportFile() { return program_folder + "Rapor.PDF"; }
std::string MaintenanceReportFile() { return program_folder + "BS.txt"; }
std::string MailProgramFile() { return ExecutableFolder() + "mirenvol.exe"; }

std::string PeriodFolder(int32_t Period) { return program_folder + std::to_string(Period) + "/"; }

std::string AttachmentFolder(int32_t Period, TRegister Register) {
  return PeriodFolder(Period) + ATTACHMENT_FOLDER_NAMES[Register == TRegister::Incoming ? 0 : 1] +
         "/";
}

std::string RemoveUnsafeCharacters(const std::string& Text) {
  std::string result;
  // Going byte by byte is sound in UTF-8: the removed characters are ASCII, which never occurs
  // inside a longer character.
  for (char c : Text)
    if (kUnsafeCharacters.find(c) == std::string_view::npos) result += c;
  return result;
}

std::string StoredExtension(const std::string& Extension) {
  const std::string safe = RemoveUnsafeCharacters(Extension);
  // Cut after ten characters, never inside one: UTF-8 continuation bytes are 10xxxxxx.
  size_t characters = 0;
  for (size_t i = 0; i < safe.size(); ++i) {
    if ((static_cast<unsigned char>(safe[i]) & 0xC0) == 0x80) continue;
    // The dot counts too: ".abcdefghijk" stops at "j" and keeps ".abcdefghi".
    if (++characters > kExtensionLength) return safe.substr(0, i);
  }
  return safe;
}

// Cleaning an already cleaned extension changes nothing, so both forms give the same name.
std::string AttachmentCopyName(int32_t AttachmentId, const std::string& Extension) {
  return std::to_string(AttachmentId) + StoredExtension(Extension);
}

std::string BackupFolder(int32_t Period) {
  return auto_backup_folder + std::to_string(Period) + "/";
}

std::string BackupArchive(int32_t Period, int32_t Slot) {
  // The zeros are fixed text, not padding: slot 7 gives krv007.zip, slot 12 krv0012.zip.
  return BackupFolder(Period) + "krv00" + std::to_string(Slot) + ".zip";
}

}  // namespace korvadin
