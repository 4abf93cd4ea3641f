// Umbrella header of the expression language.
#pragma once

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/exact_numbers.h"
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/tree/param_blob_slot.h"
