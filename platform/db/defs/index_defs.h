// Index definitions of a dataset's source: name, key fields (names separated by ";"), the
// descending and case-insensitive fields and the index options, with the searches for the
// index that serves a list of fields.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/collections/def_collection.h"

namespace zplat {

enum TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32
};
using TIndexOptions = uint8_t;

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* Collection = nullptr);

  const std::string& Fields() const { return FFields; }
  void SetFields(const std::string& Value);
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(const std::string& Value);
  const std::string& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const std::string& Value);
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& Value);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions Value);

  // From another index definition: name, fields, descending and case-insensitive fields,
  // expression, options.
  void Assign(TPersistent* Source) override;

 private:
  std::string FFields;
  std::string FDescFields;
  std::string FCaseInsFields;
  std::string FExpression;
  TIndexOptions FOptions = 0;
};

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TComponent* DataSet);

  TIndexDef* Items(int Index) const { return ItemAs<TIndexDef>(*this, Index); }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  TIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  // "Index '%s' not found" (the dataset named) when absent.
  TIndexDef* Find(std::string_view Name) const;

  // Brought up to date first. The first index (expression indexes skipped, and with
  // CaseInsensitive those without ixCaseInsensitive) whose field list equals Fields, else the
  // first whose list starts with Fields followed by ";" ; none when nothing fits.
  TIndexDef* GetIndexForFields(std::string_view Fields, bool CaseInsensitive);
  // As GetIndexForFields without case; "No index for fields '%s'" when none fits.
  TIndexDef* FindIndexForFields(std::string_view Fields);
};

}  // namespace zplat
