// Files with the Windows rules the engine relies on: a file opened exclusively keeps every
// other opening out, a shared opening keeps exclusive ones out, creating never truncates a
// file someone holds, and a held file cannot be deleted or renamed. Failures return -1 or
// false with errno set for the caller to map. The calls that change the disk (write, allocate,
// truncate, flush, rename, delete) and every opening pass the fault seam of os_fault.h.
//
// Share modes are an open-file-description lock on one reserved byte, SHARE_MODE_LOCK_BYTE:
// shared openings hold it for reading, exclusive openings and creations for writing. It is
// the highest byte a lock can reach (0x7FFFFFFFFFFFFFFF). The engine's lock protocol never
// locks its top byte ("FileLockByte" and "RecordLockByte" are never locked themselves, and
// every range lies below them), and the region locks here refuse any range that reaches the
// reserved byte, so the two never meet.
#pragma once

#include <cstdint>
#include <string_view>

namespace zplat {

using TOSHandle = int32_t;
constexpr TOSHandle INVALID_OS_HANDLE = -1;
constexpr int64_t SHARE_MODE_LOCK_BYTE = INT64_MAX;

// Opens an existing file. ReadOnly asks for reading only; the descriptor is still opened
// read-write when the file allows it, so that write locks work, but writing through the
// handle is refused. Opening for writing a file without any write permission bit fails with
// EACCES, also for root. A sharing conflict fails with EAGAIN or EACCES. An exclusive opening
// of a file this user may only read fails with EACCES: only a descriptor open for writing can
// hold the write lock that keeps the others out.
TOSHandle FileOpen(std::string_view Name, bool ReadOnly, bool Exclusive);
// Opens an existing file as far as it allows: for writing unless ReadOnly asks for reading
// only, the file has no write permission bit (MarkedReadOnly) or writing is refused, Writable
// telling the outcome. The one opening answers what a look at the file's attributes and a
// second opening for reading would. A name that cannot be examined fails with ENOENT.
TOSHandle FileOpenAsAllowed(std::string_view Name, bool ReadOnly, bool Exclusive,
                            bool& MarkedReadOnly, bool& Writable);
// Creates the file, or truncates it when it exists, and holds it exclusively. An existing
// file is opened without truncating, locked, and only then cut, so a file held elsewhere
// keeps its content; a missing one is made as FileCreateNew makes it.
TOSHandle FileCreate(std::string_view Name);
// As FileCreate, but for a name the caller has found free in every letter case a moment ago:
// no other case of it is looked for again.
TOSHandle FileCreateAsGiven(std::string_view Name);
// Creates the file only when no file of that name exists (EEXIST otherwise, in any letter
// case) and holds it exclusively. The file is held before it has its name, so no other
// opening ever finds it empty and unheld. Only on a file system that cannot make an unnamed
// file and link it is it named first: a shared opening that slips in before the share-mode
// lock then makes the creation fail with EAGAIN or EACCES, and the new file stays, empty.
TOSHandle FileCreateNew(std::string_view Name);
// Makes a new file for a caller that writes it whole before anyone may find it: held
// exclusively and without a name until FilePublish gives it Name, so that a process that dies
// first leaves nothing behind. Fails with EEXIST when Name exists already. A file system that
// cannot make unnamed files gets the file named at once, as FileCreateNew makes it.
TOSHandle FileCreateUnnamed(std::string_view Name);
// Gives the file FileCreateUnnamed made the name Name, failing with EEXIST when a file of that
// name came in the meantime (then the file stays unnamed and goes with its handle). A file
// that has its name already is left as it is.
bool FilePublish(TOSHandle Handle, std::string_view Name);
// Whether the file of Handle has a name: false only for one FileCreateUnnamed made and
// FilePublish has not named yet.
bool FileIsNamed(TOSHandle Handle);
bool FileClose(TOSHandle Handle);
// Deleting fails with EACCES when the file is held open anywhere or has no write permission
// bit (a read-only file).
bool FileDelete(std::string_view Name);
// Deletes the file Name while Handle, which holds it exclusively and for writing, still holds
// it: no other opening can come between. ENOENT when Name no longer names the held file.
bool FileDeleteHeld(TOSHandle Handle, std::string_view Name);
// Never replaces an existing target (EEXIST); a held file cannot be renamed (EACCES); across
// file systems it fails with EXDEV.
bool FileRename(std::string_view OldName, std::string_view NewName);
// Renames OldName to NewName in one step, replacing a file NewName (found in any letter case)
// when there is one: a process killed at any moment leaves the old file or the new one under
// NewName. Fails with EACCES when either file is held open anywhere or is not a plain file, or
// NewName is read-only (as a creation would), with EXDEV across file systems.
bool FileReplace(std::string_view OldName, std::string_view NewName);

// Origin 0 from the start, 1 from the current position, 2 from the end; the new position or
// -1.
int64_t FileSeek(TOSHandle Handle, int64_t Distance, int32_t Origin);
// Bytes moved (fewer than Count only at the end of the file), or -1.
int32_t FileRead(TOSHandle Handle, void* Buffer, int32_t Count);
int32_t FileWrite(TOSHandle Handle, const void* Buffer, int32_t Count);
// FileRead from Offset in one call, leaving the current position where it was; -1 for a
// negative Offset (EINVAL).
int32_t FileReadAt(TOSHandle Handle, int64_t Offset, void* Buffer, int32_t Count);
// FileWrite from Offset in one call, leaving the current position where it was; -1 for a
// negative Offset (EINVAL).
int32_t FileWriteAt(TOSHandle Handle, int64_t Offset, const void* Buffer, int32_t Count);
// Makes the disk hold Length bytes from Offset, so that writes there later cannot run out of
// room; the file's size stays as it was (room past the end is held without being part of
// the file).
bool FileAllocate(TOSHandle Handle, int64_t Offset, int64_t Length);
// The file ends at the current position.
bool FileTruncate(TOSHandle Handle);
// The file ends at Size (at the current position when Size is negative).
bool FileTruncateAt(TOSHandle Handle, int64_t Size);
// Writes the file's data through to the disk.
bool FileFlush(TOSHandle Handle);
// Writes the folder's entries through to the disk, so that names created, renamed or removed
// in it survive a crash.
bool FolderFlush(std::string_view Folder);

}  // namespace zplat
