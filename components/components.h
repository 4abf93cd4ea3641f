// Umbrella header of the dataset components.
#pragma once

#include "components/database/database_names.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/engine/zeltim_engine.h"
#include "components/session/zeltim_session.h"
