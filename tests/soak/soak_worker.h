// The soak's worker processes: writers that append, modify and delete their own rows through
// a cursor (some in transactions, committed or rolled back) and log each change that
// returned, and readers that walk the table through ranges and filters meanwhile and check
// that every record they are shown passes them and that they are shown every row the logs
// had settled before the pass began.
#pragma once

#include <cstdint>
#include <string>

namespace zeltim::soak {

// Exit codes of a worker.
inline constexpr int WORKER_DONE = 0;
inline constexpr int WORKER_FAILED = 2;   // an engine error that is a fault; see its error file
inline constexpr int WORKER_DAMAGED = 3;  // the table reported damage
// A reader was not shown a settled row as settled, or was shown rows out of their order.
inline constexpr int WORKER_MISSED = 4;

// Runs until SIGTERM or Seconds have passed. Process numbers name the log (log<n>.txt) and
// the error file (error<n>.txt) in Folder and give the rows' Ids their own range; odd
// and even numbers work under the two lock protocols. Process numbers stay below 10,000.
// What a writer's phase adds to its changes: nothing, kills at chosen writes, failing writes.
enum class TWriterMode { Contention, Crash, FullDisk };
int RunWriter(const std::string& Folder, int32_t Process, double Seconds, TWriterMode Mode);
// A strict reader's session has strict change detection; the other kind keeps the default and
// refreshes its cursor before each pass.
int RunReader(const std::string& Folder, int32_t Process, double Seconds, bool Strict);

// From now on SIGTERM (blocked by the parent until here) asks the worker to stop after the
// change under way.
void StopOnTerminate();

std::string LogPath(const std::string& Folder, int32_t Process);
std::string ErrorPath(const std::string& Folder, int32_t Process);

}  // namespace zeltim::soak
