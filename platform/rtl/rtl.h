// Umbrella header of the run-time library stand-ins.
#pragma once

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format_float.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/message_format.h"
#include "platform/rtl/number_format.h"
#include "platform/rtl/random_numbers.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_compare.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/wrap_text.h"
