// A second process that serves many requests of one test: forked once, it runs the handler
// for each request (two numbers) and answers its result, so that a test of many rounds
// between processes pays for one process, not one per round. State the handler keeps (a
// session it opened at its first request) lives on in the child from request to request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace zeltim::test {

class TChildServer {
 public:
  // Forks; the child closes the descriptors it inherited (so that it holds nothing of the
  // parent's) and serves requests until the server is destroyed.
  explicit TChildServer(const std::function<int(int32_t, int32_t)>& Handler);
  // Ends the child and waits for it.
  ~TChildServer();
  TChildServer(const TChildServer&) = delete;
  TChildServer& operator=(const TChildServer&) = delete;

  // The handler's result for A and B in the child (-1000 when it threw, -1001 when the child
  // is gone).
  int Request(int32_t A, int32_t B);

 private:
  pid_t FChild = -1;
  int FRequestPipe = -1;  // write end: the requests
  int FReplyPipe = -1;    // read end: the results
};

}  // namespace zeltim::test
