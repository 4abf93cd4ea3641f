#include "components/functions/inactive_engine.h"

#include "engine/storage/engine/data_engine.h"
#include "platform/db/components/database_error.h"

namespace zeltim {

// The engine instance's active state is the engine object's; reading it there keeps this
// area below the instance that owns the function list.
void RequireInactiveEngine() {
  if (GetDataEngine()->Initialized())
    zplat::DatabaseError("Cannot perform this operation when the engine is active");
}

}  // namespace zeltim
