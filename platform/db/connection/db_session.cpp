/*
 * Keeps the password dialog hook in a static created on first use.
 */
#include "platform/db/connection/db_session.h"

namespace zplat {

TPasswordDialog& PasswordDialog() {
  static TPasswordDialog dialog;
  return dialog;
}

}  // namespace zplat
