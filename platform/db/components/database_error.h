// Raising the framework's plain database error. A component named in the error puts its name
// in front of the text ("Table1: Missing table name"); an unnamed one, or none, leaves the
// text alone.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace zplat {

class TComponent;

[[noreturn]] void DatabaseError(std::string_view Message, const TComponent* Component = nullptr);
// The placeholders of Format (%s, %d, %u) take Args in order.
[[noreturn]] void DatabaseErrorFmt(std::string_view Format,
                                   std::initializer_list<std::string_view> Args,
                                   const TComponent* Component = nullptr);

}  // namespace zplat
