// Every folder a test of this program leaves is checked by the table census before it goes,
// so that each path that changes a table is seen to leave it sound.
#include "tests/support/table_census.h"

namespace {

[[maybe_unused]] const bool CensusSwitchedOn = [] {
  zeltim::test::SetTableCensusAtRemoval(true);
  return true;
}();

}  // namespace
