// The root of the framework's objects that can copy their state from one another: Assign asks
// the source to copy itself into the target, and a pair neither side supports raises.
#pragma once

#include <string>

namespace zplat {

class TPersistent {
 public:
  virtual ~TPersistent() = default;

  // The class's own name without namespaces ("TStringField"), as messages show it.
  std::string ClassName() const;

  // Copies Source into this object. The base hands the work to Source's AssignTo; a class
  // that can copy from a source overrides Assign and falls back to this for other sources.
  // "Cannot assign a %s to a %s" when no side supports the pair (a null Source reads "nil").
  virtual void Assign(TPersistent* Source);

 protected:
  // Copies this object into Dest; the base refuses.
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace zplat
