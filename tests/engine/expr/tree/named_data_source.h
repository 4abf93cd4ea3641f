// A data source for expression tests that only has a name: its searches find nothing and
// its auto-increment counter stands at 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/expr/tree/exp_data_source.h"

namespace zeltim::test {

class TNamedDataSource final : public TExpDataSource {
 public:
  explicit TNamedDataSource(std::string Name = "") : FName(std::move(Name)) {}

  std::string DataSourceTableName() const override { return FName; }
  bool DataSourceTextSearch(uint16_t, const std::string&, std::string_view,
                            std::string_view) override {
    return false;
  }
  int32_t DataSourceTextOccurs(uint16_t, const std::string&, std::string_view,
                               std::string_view) override {
    return 0;
  }
  int32_t DataSourceLastAutoIncID() override { return 0; }

 private:
  std::string FName;
};

}  // namespace zeltim::test
