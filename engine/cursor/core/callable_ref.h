// TCallableRef, a reference to a callable that the callee runs but never keeps: unlike a
// std::function it neither copies the callable nor allocates, which matters for steps handed
// over once per record change.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zeltim {

template <typename Signature>
class TCallableRef;

template <typename Result, typename... Args>
class TCallableRef<Result(Args...)> {
 public:
  // Refers to Callable, which must outlive every call made through the reference.
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, TCallableRef> &&
           std::is_invocable_r_v<Result, Callable&, Args...>)
      TCallableRef(Callable&& Target)  // NOLINT(google-explicit-constructor): stands for Target
      : FTarget(const_cast<void*>(static_cast<const void*>(std::addressof(Target)))),
        FCall([](void* Object, Args... Arguments) -> Result {
          return (*static_cast<std::remove_reference_t<Callable>*>(Object))(
              std::forward<Args>(Arguments)...);
        }) {}

  Result operator()(Args... Arguments) const {
    return FCall(FTarget, std::forward<Args>(Arguments)...);
  }

 private:
  void* FTarget;
  Result (*FCall)(void*, Args...);
};

}  // namespace zeltim
