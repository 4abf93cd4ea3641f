/*
 * Answers questions about files by name, following symbolic links. The queries on one file go
 * through StatOf and read its mode or modification time; FindFileNames resolves only the folder of
 * its mask and matches the entries itself. Failure comes back as -1, false or an empty list.
 */
#include "platform/win/file_info.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/win/code_page.h"
#include "platform/win/dir_listing.h"
#include "platform/win/file_names.h"
#include "platform/win/locale_text.h"

namespace zplat {
namespace {

bool StatOf(std::string_view Name, struct stat& Result) {
  std::string path;
  return SystemPathAndStatOf(Name, path, Result);
}

}  // namespace

int32_t ReadOnlyStateOf(std::string_view Name) {
  struct stat st;
  if (!StatOf(Name, st)) {
    errno = ENOENT;  // every failure to examine the file reads as "not found"
    return -1;
  }
  // One write bit of owner, group or others is enough: mode 0644 gives 0, 0444 gives 1. The
  // caller's own rights play no part.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}

int32_t DOSTimestampOfLocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  if (Year < 1980 || Year > 2107) return -1;
  // For 2024-03-15 13:45:30 the date is 44, 3, 15 packed to 0x586F and the time 13, 45, 15 packed
  // to 0x6DAF, giving 0x586F6DAF. Years from 2044 set the top bit, so a valid result can be
  // negative; test for -1, not for below zero.
  const uint32_t date = (static_cast<uint32_t>(Year - 1980) << 9) |
                        (static_cast<uint32_t>(Month) << 5) | static_cast<uint32_t>(Day);
  const uint32_t time = (static_cast<uint32_t>(Hour) << 11) | (static_cast<uint32_t>(Minute) << 5) |
                        static_cast<uint32_t>(Second / 2);
  return static_cast<int32_t>((date << 16) | time);
}

int32_t DOSTimestampOf(std::string_view Name) {
  struct stat st;
  if (!StatOf(Name, st) || !S_ISREG(st.st_mode)) return -1;
  struct tm local = {};
  if (localtime_r(&st.st_mtime, &local) == nullptr) return -1;
  return DOSTimestampOfLocalTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec);
}

bool IsPlainFile(std::string_view Name) {
  struct stat st;
  return StatOf(Name, st) && S_ISREG(st.st_mode);
}

std::vector<std::string> FindFileNames(std::string_view Mask) {
  std::vector<std::string> names;
  const size_t slash = Mask.find_last_of("/\\");
  const std::string_view folderName =
      slash == std::string_view::npos ? "" : Mask.substr(0, slash + 1);
  const std::string_view pattern = slash == std::string_view::npos ? Mask : Mask.substr(slash + 1);
  std::string folder = ".";
  if (!folderName.empty() && !SystemPathOf(folderName, folder)) return names;
  TDirListing dir(opendir(folder.c_str()));
  if (!dir) return names;
  if (folder.back() != '/') folder += '/';
  while (dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    struct stat st;
    const std::string path = folder + entry->d_name;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string ansi = Utf8ToAnsi(name);
    if (MatchesFileMask(ansi, pattern)) names.push_back(std::move(ansi));
  }
  // Names equal but for case are ordered by their bytes, so the result does not depend on the
  // order readdir gives.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

}  // namespace zplat
