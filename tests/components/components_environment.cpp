// The unit's start-up and shut-down around the whole test program, as the program's main
// makes them around its windows.
#include <gtest/gtest.h>

#include "components/engine/components_unit.h"

namespace {

class TComponentsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { zeltim::InitializeZELTIMComponents(); }
  void TearDown() override { zeltim::FinalizeZELTIMComponents(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TComponentsEnvironment);

}  // namespace
