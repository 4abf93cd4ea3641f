// Umbrella header of the storage engine.
#pragma once

#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_exception.h"
#include "engine/storage/engine_instance.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/function_definition.h"
#include "engine/storage/md5.h"

// Operating-system services.
#include "engine/storage/os_services.h"
