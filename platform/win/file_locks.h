// Byte-range locks with the Windows rules: one attempt that never waits, exclusive ranges
// that conflict between processes and between handles of one process, and unlocking only a
// range locked before with the same offset and length through the same handle.
#pragma once

#include <cstdint>

#include "platform/win/os_file.h"

namespace zplat {

// Locks Length bytes from Offset (64-bit, beyond the end of the file too). Fails with EAGAIN
// or EACCES when any handle holds an overlapping range, this one included; with EINVAL for a
// negative offset, a length below 1 or a range that reaches SHARE_MODE_LOCK_BYTE; with EBADF
// on a file that could be opened only for reading.
bool FileLockRegion(TOSHandle Handle, int64_t Offset, int64_t Length);
// A shared lock of Length bytes from Offset, as a lock without the exclusive flag: it conflicts
// only with exclusive ranges of other handles, and a file open only for reading can take it.
// Fails as FileLockRegion does otherwise; unlocked with FileUnlockRegion.
bool FileLockRegionShared(TOSHandle Handle, int64_t Offset, int64_t Length);
// Fails with ENOLCK when this handle holds no range with exactly that offset and length.
bool FileUnlockRegion(TOSHandle Handle, int64_t Offset, int64_t Length);
// Unlocks, in one call to the system, the ranges this handle holds that together cover
// exactly Length bytes from Offset, one after another with no gap; fails with ENOLCK, and
// unlocks nothing, when they do not. Many neighbouring one-byte locks go back at once.
bool FileUnlockRun(TOSHandle Handle, int64_t Offset, int64_t Length);
// Locks Length bytes from Offset in one call to the system, as Length one-byte ranges: each
// byte is unlocked by itself with FileUnlockRegion(Offset + k, 1), or the bytes together with
// FileUnlockRun. Fails as FileLockRegion does, and then locks nothing.
bool FileLockRun(TOSHandle Handle, int64_t Offset, int64_t Length);

}  // namespace zplat
