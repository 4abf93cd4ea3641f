// The session interface through which the platform's password dialog adds and removes table
// passwords, and the hook where an application installs that dialog. The hook is unset until
// an application sets it; a session then answers a password request with false.
#pragma once

#include <functional>
#include <string>

namespace zplat {

class IDBSession {
 public:
  virtual ~IDBSession() = default;
  virtual void AddPassword(const std::string& Password) = 0;
  virtual void RemovePassword(const std::string& Password) = 0;
  virtual void RemoveAllPasswords() = 0;
};

// Shows the dialog for Session; true when the user supplied passwords to try.
using TPasswordDialog = std::function<bool(IDBSession& Session)>;

// The process's hook, empty by default.
TPasswordDialog& PasswordDialog();

}  // namespace zplat
