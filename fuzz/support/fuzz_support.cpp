/*
 * Reports findings by printing a message and aborting, and holds the engine setup and the scratch
 * folder that the rest relies on. Each failed check ends in Finding, which does not return, so
 * code after a check may take its condition as true. The scratch folder is a function-local
 * static, made at the first request for its path.
 */
#include "fuzz/support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"

namespace zeltim::fuzz {
namespace {

[[noreturn]] void Finding(const std::string& What) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", What.c_str());
  std::fflush(stderr);
  std::abort();
}

class TScratchFolder {
 public:
  TScratchFolder() {
    // mkdtemp writes the name it chose over the X's in base itself, so FPath can be built only
    // after the call.
    std::string base = std::filesystem::temp_directory_path().string() + "/zeltim-fuzz-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) Finding("cannot make a scratch folder");
    FPath = base + "/";
  }
  ~TScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string FPath;
};

}  // namespace

void PrepareEngine() {
  TDataEngine& engine = *GetDataEngine();
  if (engine.Initialized()) return;
  engine.Initialize("zeltim.lck");
  engine.SetReadLockRetries(2);
  engine.SetWriteLockRetries(2);
  engine.SetTransLockRetries(2);
  engine.SetReadLockWaitTime(1);
  engine.SetWriteLockWaitTime(1);
  engine.SetTransLockWaitTime(1);
}

const std::string& ScratchFolder() {
  static const TScratchFolder folder;
  return folder.FPath;
}

void WriteWholeFile(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  if (!out) Finding("cannot write " + Path);
}

// Finding never returns, so 0 is reached only when Body ended without an exception.
uint16_t ExpectEngineErrors(const char* Reader, std::initializer_list<uint16_t> Expected,
                            const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EZELTIMEngineError& e) {
    for (uint16_t code : Expected) {
      if (e.ErrorCode() == code) return code;
    }
    Finding(std::string(Reader) + " raised an undocumented error: " + e.what());
  } catch (const std::exception& e) {
    Finding(std::string(Reader) + " let a foreign exception out: " + e.what());
  } catch (...) {
    Finding(std::string(Reader) + " let an unknown exception out");
  }
  return 0;
}

void Require(bool Condition, const char* What) {
  if (!Condition) Finding(What);
}

}  // namespace zeltim::fuzz
