// Umbrella header of the dataset components.
#pragma once

#include "components/database/database_names.h"
#include "components/database/zeltim_database.h"
#include "components/definitions/engine_text.h"
#include "components/definitions/field_descriptor.h"
#include "components/definitions/index_descriptor.h"
#include "components/definitions/update_bracket.h"
#include "components/definitions/zeltim_field_def.h"
#include "components/definitions/zeltim_field_defs.h"
#include "components/definitions/zeltim_index_def.h"
#include "components/definitions/zeltim_index_defs.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/engine/zeltim_engine.h"
#include "components/session/zeltim_session.h"
#include "components/table/zeltim_table.h"
