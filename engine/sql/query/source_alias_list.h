// TSourceAliasStringList, a sorted list of correlation names with which the join planning
// compares sets of tables. Names compare ignoring case by root case folding, as every name of
// the engine does, so the list finds "b" where "B" was added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeltim {

class TSourceAliasStringList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  const std::vector<std::string>& Items() const { return FItems; }

  bool Duplicates() const { return FDuplicates; }
  // Whether Add keeps a name that is already listed.
  void SetDuplicates(bool Value) { FDuplicates = Value; }

  // Inserts the name at its place; answers its index, or that of the listed equal name when
  // duplicates are not accepted.
  int Add(std::string Value);
  void Clear() { FItems.clear(); }
  // Orders the items again (stable, so equal names keep their order).
  void Sort();
  // Binary search: on a match true with the index of the first equal item (of any equal item
  // when duplicates are accepted); otherwise false with Index at the insertion place.
  bool Find(std::string_view S, int& Index) const;

 private:
  std::vector<std::string> FItems;
  bool FDuplicates = false;
};

}  // namespace zeltim
