// The engine's only road to the operating system: synchronisation, locale identifiers and
// locale-aware text, facts about the process and the machine, files with their sharing and
// locking rules, the mapping of system errors to engine codes, and memory helpers. The file
// routines report failure by their result (-1, a negative handle, false) and leave the system's
// error in errno. They record nothing in the engine: a caller that raises an error for the
// failure calls TDataEngine::OSError at once, so a failure the caller expects and handles (a
// probe, a fallback) never reaches the report of a later, unrelated error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/folder_listing.h"
#include "platform/win/locale_case.h"
#include "platform/win/locale_compare.h"
#include "platform/win/locale_ids.h"
#include "platform/win/locale_table.h"
#include "platform/win/locale_text.h"
#include "platform/win/memory_blocks.h"
#include "platform/win/os_file.h"
#include "platform/win/os_sync.h"
#include "platform/win/spin_counter.h"
#include "platform/win/system_info.h"

namespace zeltim {

// Synchronisation.
using zplat::AllocateSectionLock;
using zplat::CloseSignalEvent;
using zplat::CompareExchangeInteger;
using zplat::CreateSignalEvent;
using zplat::DeleteSectionLock;
using zplat::DisposeSectionLock;
using zplat::EnterSectionLock;
using zplat::FireSignalEvent;
using zplat::InitializeSectionLock;
using zplat::LeaveSectionLock;
using zplat::SleepMilliseconds;
using zplat::SpinBeginRead;
using zplat::SpinBeginWrite;
using zplat::SpinEndRead;
using zplat::SpinEndWrite;
using zplat::TSectionLock;
using zplat::TSectionLockGuard;
using zplat::TSignalEvent;
using zplat::WaitSignalEvent;

// Locale identifiers and locale texts.
using zplat::CompareLocaleChar;
using zplat::CompareLocaleText;
using zplat::CompareNoCase;
using zplat::IsLocaleInstalled;
using zplat::LowerLocaleText;
using zplat::MakeLanguageID;
using zplat::MakeLocaleID;
using zplat::PrimaryLanguageOf;
using zplat::SubLanguageOf;
using zplat::UpperLocaleText;

// Texts and facts of the process and the machine.
using zplat::BackslashText;
using zplat::ColonText;
using zplat::ComputerNameText;
using zplat::CurrentDirectoryText;
using zplat::CurrentProcessNumber;
using zplat::CurrentThreadNumber;
using zplat::DotText;
using zplat::GUID_TEXT_LENGTH;
using zplat::NewGUIDText;
using zplat::OSPlatformCode;
using zplat::OSVersionValue;
using zplat::SlashText;
using zplat::TempDirectoryText;
using zplat::TickCountNow;
using zplat::TicksBetween;
using zplat::WriteNewGUIDText;

// The calling thread's last operating-system error number (errno).
int32_t LastOSErrorCode();
// The engine code of that error (11010, 11012, 11013, 11014, 11016, 11023, 11025, 11047).
int32_t LastOSErrorToEngineCode();

// Files. A handle is positive; INVALID_OS_HANDLE (-1) reports a failure.
using zplat::INVALID_OS_HANDLE;
using zplat::TOSHandle;

// Opens an existing file; Exclusive keeps every other opening out, and a shared opening fails
// against an exclusive one (11013). Temporary and Hidden mean nothing on this system.
TOSHandle OpenOSFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Temporary,
                     bool Hidden);
// As OpenOSFile, but for writing only as far as the file allows: reading only when ReadOnly
// asks for it, the file is marked read-only (MarkedReadOnly: no write permission bit) or
// writing is refused, Writable telling the outcome. A file that cannot be examined fails as
// not found (11010).
TOSHandle OpenOSFileAsAllowed(const std::string& Name, bool ReadOnly, bool Exclusive,
                              bool& MarkedReadOnly, bool& Writable);
// Creates the file or empties an existing one, held exclusively until closed; fails (11013)
// without touching the content of a file held elsewhere. A Temporary file is a temporary
// table's, whose name was chosen free in every letter case: it is made under the name as
// given, without a second look for the name in another case.
TOSHandle CreateOSFile(const std::string& Name, bool Temporary, bool Hidden);
// Creates the file only when no file of that name exists (11013 otherwise), held exclusively
// until closed. A file created this way is never a truncated copy of someone else's.
TOSHandle CreateNewOSFile(const std::string& Name, bool Temporary, bool Hidden);
// Creates the file as CreateNewOSFile does, but without a name until PublishOSFile gives it
// Name: a process that dies first leaves nothing behind.
TOSHandle CreateUnnamedOSFile(const std::string& Name);
// Names the file CreateUnnamedOSFile made; false with EEXIST when Name exists by now.
bool PublishOSFile(TOSHandle Handle, const std::string& Name);
// False only for a file CreateUnnamedOSFile made and PublishOSFile has not named yet.
bool OSFileIsNamed(TOSHandle Handle);
bool CloseOSFile(TOSHandle Handle);
// Fails with 11013 when the file is held open or read-only.
bool DeleteOSFile(const std::string& Name);
// Deletes Name while Handle, holding the file exclusively for writing, still holds it; false
// when Name no longer names that file.
bool DeleteHeldOSFile(TOSHandle Handle, const std::string& Name);
// Never replaces NewName (11013 when it exists); a held file stays (11013); across file
// systems 11025.
bool RenameOSFile(const std::string& OldName, const std::string& NewName);
// Renames OldName over NewName in one step, replacing a file NewName; a process killed at any
// moment leaves the old file or the new one under NewName. A held file (either) fails (11013).
bool ReplaceOSFile(const std::string& OldName, const std::string& NewName);
// One attempt, never waiting: false when any handle, in this process or another, holds an
// overlapping range. Lock failures are expected and retried by the caller, so these two do
// not record an operating-system error.
bool LockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length);
// False unless this handle holds a range with exactly that offset and length.
bool UnlockOSFileRegion(TOSHandle Handle, int64_t Offset, int64_t Length);
// False unless the ranges this handle holds cover exactly Length bytes from Offset; then all
// of them go in one call.
bool UnlockOSFileRun(TOSHandle Handle, int64_t Offset, int64_t Length);
// Locks Length bytes from Offset in one call as one-byte ranges, each of which may be unlocked
// by itself; fails as LockOSFileRegion does, locking nothing.
bool LockOSFileRun(TOSHandle Handle, int64_t Offset, int64_t Length);
// Whether a lock attempt that just failed met a range another handle holds (errno EAGAIN or
// EACCES), the only failure that waiting can cure; a closed or read-only handle, or a bad
// range, fails the same way on every attempt.
bool LockConflictFailure();
// Origin 0 from the start, 1 from the current position, 2 from the end; the new position, or
// -1.
int64_t SeekOSFile(TOSHandle Handle, int64_t Distance, int32_t Origin);
// Bytes moved, or -1.
int32_t ReadOSFile(TOSHandle Handle, void* Buffer, int32_t Count);
// A read from Position in one call; the handle's position is left as it was.
int32_t ReadOSFileAt(TOSHandle Handle, int64_t Position, void* Buffer, int32_t Count);
int32_t WriteOSFile(TOSHandle Handle, const void* Buffer, int32_t Count);
// A write from Position in one call; the handle's position is left as it was.
int32_t WriteOSFileAt(TOSHandle Handle, int64_t Position, const void* Buffer, int32_t Count);
// The disk holds Length bytes from Offset, the file grown to their end where it is shorter.
bool AllocateOSFile(TOSHandle Handle, int64_t Offset, int64_t Length);
bool TruncateOSFile(TOSHandle Handle);
// The file ends at Size (not negative), wherever the handle's position is.
bool TruncateOSFileAt(TOSHandle Handle, int64_t Size);
bool FlushOSFile(TOSHandle Handle);
// The folder's entries through to the disk (a rename made durable).
bool FlushOSFolder(const std::string& Folder);
// Makes the folder only where no entry of its name is (11013 otherwise); removes it only when
// it is empty.
bool CreateOSFolder(const std::string& Folder);
bool RemoveOSFolder(const std::string& Folder);
// 1 read-only (no write permission bit), 0 writable, -1 when the file cannot be examined (the
// error is then always 11010).
int32_t FileReadOnlyState(const std::string& Name);
// The last-write time as a DOS timestamp in local time; -1 for a missing name, a folder or a
// date the DOS form cannot hold.
int32_t FileDOSTimestamp(const std::string& Name);
// Whether Name is a plain file, whatever its date.
bool PlainFileExists(const std::string& Name);
// Whether any of Names (all in one folder) is a plain file, by one reading of the folder;
// empty when that cannot tell, PlainFileExists then telling name by name.
std::optional<bool> AnyPlainFileOfNames(std::span<const std::string> Names);
// Clears List and adds the names of the plain files matching Mask ("*" and "?" wildcards, case
// ignored), without folder; without WithExtension each name loses its extension.
void ListFileNames(std::vector<std::string>& List, const std::string& Mask, bool WithExtension);

// Searches for names in another case that share one reading of each folder while it lives
// (folder_listing.h): for the look-ups of one operation on a table's files.
using zplat::TFolderListingScope;

// Memory helpers.
using zplat::FreeMemAndNil;
using zplat::ResizeZeroedBlock;
using zplat::RoundUpToMultiple;

}  // namespace zeltim
