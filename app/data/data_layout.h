// Where the program's data lives: the files in the data root, each period's folder with its
// tables and attachment folders, the names of attached files' copies and the periods' backup
// archives. Every path is built here from program_folder and auto_backup_folder.
#pragma once

#include <cstdint>
#include <string>

namespace korvadin {

// The tables' names; each table is the files name + ".dat" and name + ".idx".
inline constexpr const char* PERIODS_TABLE = "Donem";
inline constexpr const char* INCOMING_TABLE = "Gelen";
inline constexpr const char* OUTGOING_TABLE = "Giden";
inline constexpr const char* ATTACHMENTS_TABLE = "ggFiles";

// The register an attachment belongs to, as ggFiles.GE1_GI2 holds it.
enum class TRegister : int16_t { Incoming = 1, Outgoing = 2 };

// The register's table, "Gelen" or "Giden".
const char* RegisterTable(TRegister Register);

// A table's data file in Folder (which ends in "/"): Folder + Table + ".dat".
std::string TableDataFile(const std::string& Folder, const std::string& Table);

// Files in the data root.
std::string PeriodsDataFile();                   // "Donem.dat"
std::string GridLayoutFile(TRegister Register);  // "gelen.ini", "giden.ini"
std::string LetterFile();                        // "tmp.rtf"
std::string MailHandOverFile();                  // "Mail.ini"
std::string MailReportFile();                    // "Rapor.PDF"
std::string MaintenanceReportFile();             // "BS.txt", private to the user
// The companion mail program, looked for beside the executable.
std::string MailProgramFile();

// A period's folder: the data root followed by the period's number, with "/".
std::string PeriodFolder(int32_t Period);
// The folder of the copies of a register's attached files inside a period's folder.
std::string AttachmentFolder(int32_t Period, TRegister Register);
inline const char* ATTACHMENT_FOLDER_NAMES[] = {"GelenEvrakDosyalar", "GidenEvrakDosyalar"};

// The text with the characters % ' " ; * ^ ! & removed, as attached names and extensions
// are stored.
std::string RemoveUnsafeCharacters(const std::string& Text);
// A source file's extension (with its dot) as an attachment's row holds it: unsafe
// characters removed, cut to the column's 10 characters.
std::string StoredExtension(const std::string& Extension);
// The copy of attachment AttachmentId: its number followed by the stored extension (12.pdf;
// the bare number when the extension is empty), so the row and the copy always agree.
std::string AttachmentCopyName(int32_t AttachmentId, const std::string& Extension);

// A period's backup folder: auto_backup_folder followed by the period's number, with "/".
std::string BackupFolder(int32_t Period);
// The archive of a backup slot: "krv00" + slot + ".zip" in the period's backup folder.
std::string BackupArchive(int32_t Period, int32_t Slot);

}  // namespace korvadin
