/*
 * Asks the system for folders, names and numbers and reshapes the answers for the engine: texts
 * are converted from UTF-8 to its 8-bit code page, and the reported version is a fixed NT 10.0. A
 * folder or host name that cannot be read comes back empty. GUIDs are built in a caller's buffer,
 * which the string form wraps.
 */
#include "platform/win/system_info.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/win/code_page.h"

namespace zplat {

namespace {
constexpr size_t COMPUTER_NAME_LENGTH = 15;
}

std::string CurrentDirectoryText() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return Utf8ToAnsi(buffer);
}

std::string TempDirectoryText() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both give "/tmp/", so folder has a last character for back() to
  // read.
  std::string folder = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp/";
  if (folder.back() != '/') folder += '/';
  return Utf8ToAnsi(folder);
}

std::string ComputerNameText() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back, so the zero-filled array stays terminated even when the name is cut.
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  std::string text(name);
  if (text.size() > COMPUTER_NAME_LENGTH) text.resize(COMPUTER_NAME_LENGTH);
  return Utf8ToAnsi(text);
}

uint32_t CurrentProcessNumber() { return static_cast<uint32_t>(getpid()); }

uint32_t CurrentThreadNumber() { return static_cast<uint32_t>(gettid()); }

int32_t OSPlatformCode() { return PLATFORM_WIN32_NT; }

int64_t VersionValueOf(uint32_t Major, uint32_t Minor) {
  // The minor number's digits are the fraction: four places, rounded half up beyond them.
  std::string digits = std::to_string(Minor);
  // Missing places count as 0: minor 10 gives 1000, so 4.10 becomes 41,000. Minor 12345 gives
  // 1234, and the fifth digit rounds it to 1235.
  int64_t fraction = 0;
  for (size_t i = 0; i < 4; ++i)
    fraction = fraction * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  if (digits.size() > 4 && digits[4] >= '5') ++fraction;
  return static_cast<int64_t>(Major) * 10000 + fraction;
}

int64_t OSVersionValue() { return VersionValueOf(10, 0); }

void WriteNewGUIDText(char (&Text)[GUID_TEXT_LENGTH + 1]) {
  uint8_t bytes[16];
  size_t filled = 0;
  while (filled < sizeof(bytes)) {
    ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
    if (n > 0) {
      // A call may deliver fewer bytes than asked; the loop fetches the rest.
      filled += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      // No kernel randomness: fall back to the library's source rather than fail.
      std::random_device device;
      // Refills all 16 bytes, including those already received.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(device());
      break;
    }
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char HEX[] = "0123456789ABCDEF";
  size_t at = 0;
  Text[at++] = '{';
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) Text[at++] = '-';
    Text[at++] = HEX[bytes[i] >> 4];
    Text[at++] = HEX[bytes[i] & 0x0F];
  }
  Text[at++] = '}';
  Text[at] = '\0';
}

std::string NewGUIDText() {
  char text[GUID_TEXT_LENGTH + 1];
  WriteNewGUIDText(text);
  return std::string(text, GUID_TEXT_LENGTH);
}

}  // namespace zplat
