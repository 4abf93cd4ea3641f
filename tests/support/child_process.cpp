#include "tests/support/child_process.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace zeltim::test {

namespace {

// Inherited descriptors share the parent's open file descriptions and with them the parent's
// locks; the child drops them, but for the ends it talks through, so that it stands on its own.
void CloseInheritedDescriptors(int KeepA, int KeepB) {
  for (int fd = 3; fd < 4096; ++fd) {
    if (fd != KeepA && fd != KeepB) close(fd);
  }
}

// Reads all of Size bytes; false at the end of the stream or on an error.
bool ReadAll(int Fd, void* Data, size_t Size) {
  auto* at = static_cast<char*>(Data);
  while (Size > 0) {
    const ssize_t got = read(Fd, at, Size);
    if (got <= 0) return false;
    at += got;
    Size -= static_cast<size_t>(got);
  }
  return true;
}

// Sends all of Size bytes over a socket: to a child that died, it fails instead of raising
// SIGPIPE.
bool SendAll(int Fd, const void* Data, size_t Size) {
  const auto* at = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t put = send(Fd, at, Size, MSG_NOSIGNAL);
    if (put <= 0) return false;
    at += put;
    Size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

TChildProcess::TChildProcess(const std::function<int()>& Body) {
  int result[2], release[2];
  if (pipe(result) != 0) throw std::runtime_error("pipe failed");
  if (pipe(release) != 0) throw std::runtime_error("pipe failed");
  FChild = fork();
  if (FChild < 0) throw std::runtime_error("fork failed");
  if (FChild == 0) {
    CloseInheritedDescriptors(result[1], release[0]);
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

TChildServer::TChildServer(const std::function<int(const std::string&)>& Body) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair failed");
  FChild = fork();
  if (FChild < 0) throw std::runtime_error("fork failed");
  if (FChild == 0) {
    CloseInheritedDescriptors(ends[1], ends[1]);
    uint32_t size = 0;
    while (ReadAll(ends[1], &size, sizeof(size))) {
      std::string text(size, '\0');
      if (!ReadAll(ends[1], text.data(), size)) break;
      int value;
      try {
        value = Body(text);
      } catch (...) {
        value = -1000;
      }
      if (!SendAll(ends[1], &value, sizeof(value))) _exit(2);
    }
    _exit(0);
  }
  close(ends[1]);
  FSocket = ends[0];
}

TChildServer::~TChildServer() {
  close(FSocket);
  int status = 0;
  waitpid(FChild, &status, 0);
}

int TChildServer::Ask(const std::string& Request) {
  const auto size = static_cast<uint32_t>(Request.size());
  int value = -1001;
  if (!SendAll(FSocket, &size, sizeof(size)) || !SendAll(FSocket, Request.data(), size) ||
      !ReadAll(FSocket, &value, sizeof(value))) {
    return -1001;
  }
  return value;
}

}  // namespace zeltim::test
