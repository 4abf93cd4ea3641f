// Umbrella header of the expr layer: the expression trees and the expression parser.
#pragma once

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/tree/param_blob_slot.h"
