// The program's zip archiver: the plain files of one folder that match a mask, deflated into a
// standard zip archive written through a replacing file, so a failed zip leaves an older
// archive as it was and no temporary.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace zplat {

// A zip that could not be made; the message names the file at fault.
class EZipError : public Exception {
 public:
  using Exception::Exception;
};

class TZipArchiver {
 public:
  // The archive to write.
  std::string ZipName;
  // One folder and mask: "/data/4/*.*". "*" stands for any run of characters and "?" for one;
  // "*.*" takes every file, with or without an extension; case is ignored. Only files right
  // in the folder are taken: no subfolders, no names that begin with ".", never the archive
  // itself.
  std::string FileMask;
  // File names left out (compared ignoring case), such as a lock file held open.
  std::vector<std::string> ExcludeList;
  // Each file as its turn to be read comes, with its name in the archive.
  std::function<void(const std::string& FileName)> OnStartZip;
  // After every zip, whether it succeeded or failed (before the error reaches the caller).
  std::function<void()> OnZipComplete;

  // Writes the archive (names stored bare in UTF-8, deflate level 6) and returns the number of
  // files in it. A file that cannot be read fails the whole zip with EZipError naming it, and
  // no archive is written.
  int Zip();

 private:
  int DoZip();
};

}  // namespace zplat
