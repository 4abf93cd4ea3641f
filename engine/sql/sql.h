// Umbrella header of the sql layer.
#pragma once

#include "engine/sql/exec/source_filters.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/join_expression.h"
#include "engine/sql/query/query_items.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_alias_list.h"
#include "engine/sql/query/source_table.h"
