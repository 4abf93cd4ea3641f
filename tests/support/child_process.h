// A second process for tests of behaviour between processes (share modes, byte-range locks).
// The child runs a body, reports its result, and keeps what the body opened until released.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace zeltim::test {

class TChildProcess {
 public:
  // Forks; the child closes the descriptors it inherited (so that it holds nothing of the
  // parent's), runs Body and reports its result.
  explicit TChildProcess(const std::function<int()>& Body);
  // Releases the child and waits for it.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Waits for the body's result (-1000 when it threw, -1001 when the child died).
  int Result();
  // Lets the child exit, so that everything it opened is closed, and waits for it.
  void Release();

 private:
  pid_t FChild = -1;
  int FResultPipe = -1;   // read end: the child's result
  int FReleasePipe = -1;  // write end: closed to release the child
  bool FHaveResult = false;
  int FResult = 0;
};

// Body's result, run in a child process that exits right after.
int RunInChildProcess(const std::function<int()>& Body);

// A second process asked many times over: forked once, it runs Body on each request the parent
// sends and answers with its result. A test that has another process look after every one of
// many steps forks once instead of once a step: forking copies the parent's page tables, and
// both processes then copy every page either writes, which in a sanitizer build whose heap
// has grown costs more than the look itself.
class TChildServer {
 public:
  // Forks; the child closes the descriptors it inherited, like TChildProcess's, and waits for
  // requests.
  explicit TChildServer(const std::function<int(const std::string&)>& Body);
  // Lets the child exit and waits for it.
  ~TChildServer();
  TChildServer(const TChildServer&) = delete;
  TChildServer& operator=(const TChildServer&) = delete;

  // Body's result for Request in the child (-1000 when it threw, -1001 when the child died).
  int Ask(const std::string& Request);

 private:
  pid_t FChild = -1;
  int FSocket = -1;  // the parent's end: requests out, answers in; closed to let the child exit
};

}  // namespace zeltim::test
