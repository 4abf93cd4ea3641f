/*
 * Grows a run list at its end, comparing a new run with the last one.
 */
#include "platform/ui/rtf/rtf_model.h"

namespace zplat {

void AppendRtfRun(std::vector<TRtfRun>& Runs, TRtfRun Run) {
  if (Run.Text.empty()) return;
  if (!Runs.empty() && Runs.back().SameFormat(Run))
    Runs.back().Text += Run.Text;
  else
    Runs.push_back(std::move(Run));
}

}  // namespace zplat
