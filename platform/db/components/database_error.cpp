/*
 * Builds the message text and throws it as EDatabaseError; the formatting variant fills its
 * placeholders first and then takes the same path, so both put a component's name in front alike.
 */
#include "platform/db/components/database_error.h"

#include <string>

#include "platform/db/components/component.h"
#include "platform/rtl/message_format.h"

namespace zplat {

void DatabaseError(std::string_view Message, const TComponent* Component) {
  if (Component && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + ": " + std::string(Message));
  throw EDatabaseError(std::string(Message));
}

void DatabaseErrorFmt(std::string_view Format, std::initializer_list<std::string_view> Args,
                      const TComponent* Component) {
  DatabaseError(FormatMessage(Format, Args), Component);
}

}  // namespace zplat
