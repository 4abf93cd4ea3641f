// TLocaleStringList, the engine's sorted list of names and words (such as the stop words of a
// full-text index) whose order and lookups ignore case under the list's locale. Items are the
// engine's 8-bit texts. The list takes no locks; its owner serialises access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeltim {

// What adding an item equal to an existing one does.
enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TLocaleStringList {
 public:
  // Empty, sorted, duplicates ignored, locale 0 (byte order on upper-cased copies).
  TLocaleStringList() = default;
  virtual ~TLocaleStringList() = default;

  int32_t GetLocaleID() const { return FLocaleID; }
  // Changes the comparison only; call Sort when the items are to follow the new locale.
  void SetLocaleID(int32_t Value) { FLocaleID = Value; }

  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const std::string& Strings(int32_t Index) const;
  // Inserts S at its sorted place and answers that place. An equal item already there is
  // kept and its place answered (dupIgnore), or zplat::Exception "String list does not
  // allow duplicates" is thrown (dupError).
  int32_t Add(std::string_view S);
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }

  // Sorts the items in ascending order with CompareLocaleListItems.
  virtual void Sort();
  // Binary search for S. Index is the position of the equal item (the first one when
  // duplicates are accepted), or the position where S would be inserted.
  virtual bool Find(std::string_view S, int32_t& Index) const;
  // As Find, but an item ending in "*" equals every S that begins with the item's text before
  // the "*".
  virtual bool FindUsingPartials(std::string_view S, int32_t& Index) const;
  // As Find, comparing only the first PartialLength characters (0 = whole texts) and
  // searching only from the incoming Index to the end.
  virtual bool FindPartial(std::string_view S, int32_t& Index, uint16_t PartialLength) const;

  // Item one against item two under the list's locale, case ignored: -1, 0 or 1.
  int CompareLocaleListItems(int32_t Index1, int32_t Index2) const;

 protected:
  // A against B under the list's locale, case ignored, over the first Length characters
  // (0 = whole texts). With a locale the texts collate as the locale sorts, accents ignored;
  // without one their upper-cased bytes are compared, as also under a locale the engine does
  // not offer. A text ends at its first zero byte.
  int CompareItemText(const std::string& A, const std::string& B, uint16_t Length) const;

 private:
  // The one binary search behind the Find operations; CompareItem answers an item against
  // the text searched for.
  template <typename TCompareItem>
  bool Search(int32_t Low, int32_t& Index, TCompareItem CompareItem) const;

  std::vector<std::string> FItems;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  int32_t FLocaleID = 0;
};

}  // namespace zeltim
