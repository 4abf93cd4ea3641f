// Shared set-up of the custom function tests: the engine instance's function list emptied
// and the engine inactive around every test, a list written out as text, and the engine's
// definition records compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/engine/zeltim_engine.h"
#include "components/functions/zeltim_functions.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/function_definition.h"
#include "tests/components/components_fixture.h"

namespace zeltim::test {

class FunctionsTest : public ComponentsTest {
 protected:
  void TearDown() override {
    Engine().SetActive(false);
    Functions().Clear();
    ComponentsTest::TearDown();
  }

  static TZELTIMFunctions& Functions() { return Engine().Functions(); }

  // Each function as stored, in list order: "name:result(param types)" with the framework's
  // type numbers, read through the reference as the list shows them.
  static std::string Describe(const TZELTIMFunctions& List) {
    std::string text;
    for (int i = 0; i < List.Count(); ++i) {
      const auto* function = zplat::ItemAs<TZELTIMFunction>(List, i);
      text += function->Name() + ":" + std::to_string(int(function->ResultType())) + "(";
      const TZELTIMFunctionParams& params = function->Params();
      for (int p = 0; p < params.Count(); ++p) {
        text += (p ? "," : "") + std::to_string(int(params.Items(p)->DataType()));
      }
      text += ");";
    }
    return text;
  }

  static std::string Bytes(const TFunctionDefinition& Definition) {
    return std::string(reinterpret_cast<const char*>(&Definition), sizeof Definition);
  }

  // The records the active engine holds, in order.
  static std::vector<std::string> EngineDefinitions() {
    std::vector<std::string> records;
    for (uint16_t i = 1;
         const TFunctionDefinition* d = GetDataEngine()->GetFunctionDefinitionByPos(i); ++i) {
      records.push_back(Bytes(*d));
    }
    return records;
  }

  // The records the list builds now.
  static std::vector<std::string> BuiltDefinitions(const TZELTIMFunctions& List) {
    std::vector<TFunctionDefinition*> slots(MAX_FUNCTION_DEFINITIONS, nullptr);
    std::vector<std::string> records;
    try {
      const int count = List.BuildDefinitions(slots.data(), int(slots.size()));
      for (int i = 0; i < count; ++i) records.push_back(Bytes(*slots[size_t(i)]));
    } catch (...) {
      for (TFunctionDefinition* d : slots) delete d;
      throw;
    }
    for (TFunctionDefinition* d : slots) delete d;
    return records;
  }
};

}  // namespace zeltim::test
