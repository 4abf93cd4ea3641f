// A dataset's list of field objects, in field order. It does not own them: default fields
// belong to the dataset, persistent ones to whoever made them.
#pragma once

#include <string_view>
#include <vector>

namespace zplat {

class TField;

class TFields {
 public:
  int Count() const { return int(FList.size()); }
  TField* operator[](int Index) const { return FList.at(size_t(Index)); }
  void Add(TField* Field) { FList.push_back(Field); }
  void Remove(TField* Field);
  void Clear() { FList.clear(); }
  int IndexOf(const TField* Field) const;
  // By field name, letter case ignored; none when absent.
  TField* FindField(std::string_view FieldName) const;
  // By engine number; none when absent.
  TField* FieldByNumber(int FieldNo) const;
  const std::vector<TField*>& List() const { return FList; }

 private:
  std::vector<TField*> FList;
};

}  // namespace zplat
