// Umbrella header of the sql layer.
#pragma once

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
