// TExpDataSource, the table behind a field node as the evaluator sees it: what TEXTSEARCH,
// TEXTOCCURS, LASTAUTOINC and the names of custom function parameters ask of it. A cursor
// is the data source of its filters' columns; an SQL statement's source tables are theirs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

class TExpDataSource {
 public:
  // The table's name; empty when there is none yet.
  virtual std::string DataSourceTableName() const = 0;
  // A value of the field split into words and matched by the table's own word rules
  // (stop words, word characters, prefixes): whether it holds every search word, and how
  // often the search words occur among its words. A table not open answers false and 0.
  virtual bool DataSourceTextSearch(uint16_t FieldNumber, const std::string& FieldName,
                                    std::string_view SearchWords, std::string_view Value) = 0;
  virtual int32_t DataSourceTextOccurs(uint16_t FieldNumber, const std::string& FieldName,
                                       std::string_view SearchWords, std::string_view Value) = 0;
  // The last auto-increment value handed out in the table.
  virtual int32_t DataSourceLastAutoIncID() = 0;

 protected:
  // Nodes only point at a data source; they never own or free one.
  ~TExpDataSource() = default;
};

}  // namespace zeltim
