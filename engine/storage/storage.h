// Umbrella header of the storage engine.
#pragma once

#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_exception.h"
#include "engine/storage/engine_instance.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/function_definition.h"
#include "engine/storage/md5.h"

// Text, pattern and path routines; field type codes; table file versions.
#include "engine/storage/char_classes.h"
#include "engine/storage/data_type_text.h"
#include "engine/storage/field_types.h"
#include "engine/storage/flag_bits.h"
#include "engine/storage/path_routines.h"
#include "engine/storage/plan_texts.h"
#include "engine/storage/scramble_bytes.h"
#include "engine/storage/sequence_value.h"
#include "engine/storage/sql_quoting.h"
#include "engine/storage/sql_text_functions.h"
#include "engine/storage/stop_words.h"
#include "engine/storage/text_routines.h"
#include "engine/storage/version_text.h"
#include "engine/storage/wildcard_match.h"
