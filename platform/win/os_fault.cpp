/*
 * Keeps one plan and its call count for the whole process behind a mutex and picks the call that
 * fails. Arming resets the count before raising the flag callers test without the lock; OSFaultAt
 * tests it again under the lock, then filters, counts and perhaps strikes. Disarming leaves the
 * count and struck state readable.
 */
#include "platform/win/os_fault.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace zplat {

namespace os_fault_detail {
std::atomic<bool> GArmed{false};
}

namespace {

struct TSeam {
  std::mutex Section;
  TOSFaultPlan Plan;
  int64_t Count = 0;
  bool Struck = false;
};

TSeam& Seam() {
  static TSeam seam;
  return seam;
}

}  // namespace

void ArmOSFault(TOSFaultPlan Plan) {
  TSeam& seam = Seam();
  std::lock_guard guard(seam.Section);
  seam.Plan = std::move(Plan);
  seam.Count = 0;
  seam.Struck = false;
  os_fault_detail::GArmed.store(true, std::memory_order_relaxed);
}

void DisarmOSFault() {
  TSeam& seam = Seam();
  std::lock_guard guard(seam.Section);
  os_fault_detail::GArmed.store(false, std::memory_order_relaxed);
  seam.Plan = {};
}

int64_t OSFaultCallCount() {
  TSeam& seam = Seam();
  std::lock_guard guard(seam.Section);
  return seam.Count;
}

bool OSFaultStruck() {
  TSeam& seam = Seam();
  std::lock_guard guard(seam.Section);
  return seam.Struck;
}

TOSFaultOutcome OSFaultAt(TOSFaultCall Call, int Descriptor) {
  TSeam& seam = Seam();
  std::function<void(TOSFaultCall)> action;
  TOSFaultOutcome outcome;
  int error = 0;
  {
    std::lock_guard guard(seam.Section);
    // Disarmed between the caller's look at the flag and here.
    if (!os_fault_detail::GArmed.load(std::memory_order_relaxed)) return outcome;
    if ((seam.Plan.Calls & OSFaultBit(Call)) == 0) return outcome;
    if (seam.Plan.Counts && !seam.Plan.Counts(Call, Descriptor)) return outcome;
    ++seam.Count;
    // With Strike 3 the third counted call strikes; later ones are counted but pass.
    if (seam.Struck || seam.Plan.Strike == 0 || seam.Count != seam.Plan.Strike) return outcome;
    seam.Struck = true;
    // Copied out so that it can run unlocked, even if it disarms the seam.
    action = seam.Plan.Action;
    error = seam.Plan.Error;
    outcome.ShortBytes = seam.Plan.ShortBytes > 0 ? seam.Plan.ShortBytes : 0;
  }
  // The action may end the process or call the file routines itself.
  if (action) action(Call);
  // A fresh outcome drops ShortBytes, so the call goes ahead whole.
  if (error == 0) return {};
  outcome.Fail = true;
  // Set after the action, which may change errno.
  errno = error;
  return outcome;
}

}  // namespace zplat
