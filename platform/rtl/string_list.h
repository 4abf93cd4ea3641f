// The run-time library's list of UTF-8 strings: the lists of names, stop words and memo lines
// that components fill and read, optionally sorted, with an update bracket and a change event.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zplat {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  int Count() const { return int(FItems.size()); }
  const std::string& operator[](int Index) const { return Get(Index); }
  // "List index out of bounds (%d)" outside 0 to Count - 1.
  const std::string& Get(int Index) const;
  void Put(int Index, std::string Value);

  // The new item's index; a sorted list inserts at its place and applies Duplicates.
  int Add(std::string Value);
  void Insert(int Index, std::string Value);
  void Delete(int Index);
  void Clear();
  void AddStrings(const TStringList& Other);

  // Names compare ignoring case unless CaseSensitive is set. -1 when absent.
  int IndexOf(std::string_view Value) const;
  // Binary search of a sorted list: true when found; Index is the item or its insert place.
  bool Find(std::string_view Value, int& Index) const;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

  // Items joined with CR LF after each; setting splits at CR LF, CR or LF.
  std::string Text() const;
  void SetText(std::string_view Value);

  // Nested; OnChange fires once when the outermost bracket closes after a change.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  std::function<void(TStringList*)> OnChange;

  const std::vector<std::string>& Items() const { return FItems; }

 private:
  int Compare(std::string_view A, std::string_view B) const;
  void Sort();
  void Changed();

  std::vector<std::string> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

}  // namespace zplat
