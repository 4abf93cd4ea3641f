#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace zeltim::test {

TChildProcess::TChildProcess(const std::function<int()>& Body) {
  int result[2], release[2];
  if (pipe(result) != 0) throw std::runtime_error("pipe failed");
  if (pipe(release) != 0) throw std::runtime_error("pipe failed");
  FChild = fork();
  if (FChild < 0) throw std::runtime_error("fork failed");
  if (FChild == 0) {
    // Inherited descriptors share the parent's open file descriptions and with them the
    // parent's locks; drop them so the child stands on its own.
    for (int fd = 3; fd < 4096; ++fd) {
      if (fd != result[1] && fd != release[0]) close(fd);
    }
    int value;
    try {
      value = Body();
    } catch (...) {
      value = -1000;
    }
    if (write(result[1], &value, sizeof(value)) != sizeof(value)) _exit(2);
    char byte;
    while (read(release[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(result[1]);
  close(release[0]);
  FResultPipe = result[0];
  FReleasePipe = release[1];
}

TChildProcess::~TChildProcess() {
  Release();
  if (FResultPipe >= 0) close(FResultPipe);
}

int TChildProcess::Result() {
  if (!FHaveResult) {
    int value = -1001;
    if (read(FResultPipe, &value, sizeof(value)) != sizeof(value)) value = -1001;
    FResult = value;
    FHaveResult = true;
  }
  return FResult;
}

void TChildProcess::Release() {
  if (FChild <= 0) return;
  Result();
  close(FReleasePipe);
  FReleasePipe = -1;
  int status = 0;
  waitpid(FChild, &status, 0);
  FChild = -1;
}

int RunInChildProcess(const std::function<int()>& Body) {
  TChildProcess child(Body);
  return child.Result();
}

}  // namespace zeltim::test
