#include "app/settings/data_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/settings/program_values.h"
#include "platform/win/code_page.h"

namespace korvadin {

namespace {

std::string WithDelimiter(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

}  // namespace

std::string DataRootFromEnvironment() {
  if (const char* env = std::getenv("KORVADIN_HOME"); env != nullptr && *env != '\0') {
    // A relative folder is taken from where the program starts, once, so every path built
    // from the root names the same place.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(env, error);
    return WithDelimiter(error ? std::string(env) : folder.string());
  }
  return UserHomeFolder() + ".local/share/Korvadin/";
}

bool PathFitsCodePage(const std::string& Path) {
  return zplat::CodePageToUtf8(zplat::Utf8ToCodePage(Path)) == Path;
}

std::string UnfitDataRootMessage(const std::string& Folder) {
  return "Veri klasörünün yolunda Türkçe kod sayfasında olmayan harfler var:\r\n" + Folder +
         "\r\nKORVADIN_HOME ile başka bir klasör seçiniz.";
}

bool PrepareDataRoot(const std::string& Folder, std::string& Error) {
  if (!PathFitsCodePage(Folder)) {
    Error = UnfitDataRootMessage(Folder);
    return false;
  }
  std::filesystem::path root(Folder);
  root = root.lexically_normal();
  if (!root.has_filename()) root = root.parent_path();
  std::error_code error;
  if (std::filesystem::is_directory(root, error)) return true;
  if (root.has_parent_path()) std::filesystem::create_directories(root.parent_path(), error);
  if (error) {
    Error = root.parent_path().string() + ": " + error.message();
    return false;
  }
  if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    Error = root.string() + ": " + std::strerror(errno);
    return false;
  }
  // The mode asked for is cut by the process's umask; the root must be the user's alone.
  if (chmod(root.c_str(), 0700) != 0) {
    Error = root.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace korvadin
