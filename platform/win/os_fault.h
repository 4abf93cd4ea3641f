// The fault seam of the file calls that change a disk, and of the reads when asked: a test arms
// it to count the writes, extensions, truncations and syncs, the renames, deletions and opens
// (or the reads) the process makes and to make the Nth of them fail with a chosen error (a write
// after part of its bytes reached the file, if it likes), or to run an action of its own there,
// such as ending the process. Unarmed, each of those calls costs one relaxed load of a flag more.
// It is part of every build.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace zplat {

// The kinds of call the seam counts, as bits of TOSFaultPlan::Calls.
enum class TOSFaultCall : uint8_t {
  Write = 1,     // FileWrite
  Extend = 2,    // FileAllocate
  Truncate = 4,  // FileTruncate
  Sync = 8,      // FileFlush and FolderFlush
  Read = 16,     // FileRead and FileReadAt
  Rename = 32,   // FileRename, FileReplace, and FilePublish, which links a name
  Delete = 64,   // FileDelete and FileDeleteHeld
  Open = 128,    // every opening and creation of a file
};
// Every call that changes a file's contents. Reads, and the calls that change names or open
// files, count only when a plan names them: a plan that fails calls with an error means those
// of the contents, and a kill test adds the others to stop between every two steps.
inline constexpr uint8_t OS_FAULT_ANY_CALL = 0x0F;
// The calls that make, move or remove a file's name, or open it.
inline constexpr uint8_t OS_FAULT_NAME_CALLS = 32 | 64 | 128;

constexpr uint8_t OSFaultBit(TOSFaultCall Call) { return static_cast<uint8_t>(Call); }

struct TOSFaultPlan {
  // The kinds of call that count.
  uint8_t Calls = OS_FAULT_ANY_CALL;
  // The counted call that strikes, from 1; 0 only counts. Only one call strikes per arming.
  int64_t Strike = 0;
  // The errno the struck call fails with; 0 lets it go ahead once Action has run.
  int Error = 0;
  // The bytes a struck write puts into the file (or a struck extension adds to it) before it
  // fails: a short write. 0 fails before anything is written.
  int32_t ShortBytes = 0;
  // Runs at the struck call before any of it happens, outside the seam's own lock.
  std::function<void(TOSFaultCall)> Action;
  // Which calls of those kinds count, told the descriptor of the file (-1 for a folder's
  // sync and for the calls on names, which have none yet); all when empty. A test aims with it at
  // the writes of one file, or at one place in a file. It runs under the seam's lock and must not
  // call the file routines.
  std::function<bool(TOSFaultCall, int Descriptor)> Counts;
};

// Arms the seam with Plan, the count starting at 0. A child process forked while it is armed
// inherits it: a test's second process disarms it first.
void ArmOSFault(TOSFaultPlan Plan);
void DisarmOSFault();
// The calls counted since the seam was armed.
int64_t OSFaultCallCount();
// Whether the armed plan's call has come.
bool OSFaultStruck();

// ---- For the file calls ----

namespace os_fault_detail {
extern std::atomic<bool> GArmed;
}

// What a call does once the seam has seen it.
struct TOSFaultOutcome {
  bool Fail = false;       // fail, with errno set to the plan's error
  int32_t ShortBytes = 0;  // bytes to move first
};

// One relaxed load: whether the seam must look at the calls.
inline bool OSFaultArmed() { return os_fault_detail::GArmed.load(std::memory_order_relaxed); }
// Counts a call of the kind on the file with Descriptor (-1: a folder, or a call on a name) and
// answers what it must do; runs the plan's action when it is the struck one.
TOSFaultOutcome OSFaultAt(TOSFaultCall Call, int Descriptor);

}  // namespace zplat
