// Runs every step of a clean-up even when one of them fails, and raises the first failure
// after the last step: a rollback or a close must give back every lock it holds, not only
// those taken before the first error.
#pragma once

#include <exception>

namespace zeltim {

class TAllSteps {
 public:
  template <typename TStep>
  void Run(TStep&& Step) noexcept {
    try {
      Step();
    } catch (...) {
      if (!FFailure) FFailure = std::current_exception();
    }
  }
  void RaiseFirstFailure() {
    if (FFailure) std::rethrow_exception(FFailure);
  }

 private:
  std::exception_ptr FFailure;
};

}  // namespace zeltim
