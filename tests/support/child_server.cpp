#include "tests/support/child_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace zeltim::test {

TChildServer::TChildServer(const std::function<int(int32_t, int32_t)>& Handler) {
  int request[2], reply[2];
  if (pipe(request) != 0) throw std::runtime_error("pipe failed");
  if (pipe(reply) != 0) throw std::runtime_error("pipe failed");
  FChild = fork();
  if (FChild < 0) throw std::runtime_error("fork failed");
  if (FChild == 0) {
    // Inherited descriptors share the parent's open file descriptions and with them the
    // parent's locks; drop them so the child stands on its own.
    for (int fd = 3; fd < 4096; ++fd) {
      if (fd != request[0] && fd != reply[1]) close(fd);
    }
    int32_t numbers[2];
    // The parent closing its end ends the child.
    while (read(request[0], numbers, sizeof(numbers)) == sizeof(numbers)) {
      int value;
      try {
        value = Handler(numbers[0], numbers[1]);
      } catch (...) {
        value = -1000;
      }
      if (write(reply[1], &value, sizeof(value)) != sizeof(value)) _exit(2);
    }
    _exit(0);
  }
  close(request[0]);
  close(reply[1]);
  FRequestPipe = request[1];
  FReplyPipe = reply[0];
}

TChildServer::~TChildServer() {
  close(FRequestPipe);
  close(FReplyPipe);
  int status = 0;
  waitpid(FChild, &status, 0);
}

int TChildServer::Request(int32_t A, int32_t B) {
  const int32_t numbers[2] = {A, B};
  int value = -1001;
  if (write(FRequestPipe, numbers, sizeof(numbers)) != sizeof(numbers)) return -1001;
  if (read(FReplyPipe, &value, sizeof(value)) != sizeof(value)) return -1001;
  return value;
}

}  // namespace zeltim::test
