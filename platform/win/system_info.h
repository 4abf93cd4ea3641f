// Facts about the process and the machine in the form the engine expects from Windows:
// folders and names as 8-bit text, process and thread numbers, the version of the system
// (the NT family, 10.0) and new GUIDs in the registry form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zplat {

inline std::string BackslashText() { return "\\"; }
inline std::string SlashText() { return "/"; }
inline std::string ColonText() { return ":"; }
inline std::string DotText() { return "."; }

// The current directory in the engine's code page; empty when it cannot be read.
std::string CurrentDirectoryText();
// $TMPDIR, else "/tmp/", always ending in "/".
std::string TempDirectoryText();
// The host name cut to 15 characters, the length of a Windows computer name.
std::string ComputerNameText();

uint32_t CurrentProcessNumber();
uint32_t CurrentThreadNumber();

// The platform identifier of the version record: 1 for the Windows 95 family, 2 for the NT
// family. This system reports itself as NT.
constexpr int32_t PLATFORM_WIN32_WINDOWS = 1;
constexpr int32_t PLATFORM_WIN32_NT = 2;
int32_t OSPlatformCode();

// A version value is a currency value: a count of ten-thousandths. It reads the minor number
// as the digits after the decimal separator, so 4.10 gives 4.1 (41,000), not 4.10.
int64_t VersionValueOf(uint32_t Major, uint32_t Minor);
// 10.0 (100,000).
int64_t OSVersionValue();

// A new random (version 4) GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string NewGUIDText();
// The same written into Text with its zero byte, for callers that must not allocate.
constexpr size_t GUID_TEXT_LENGTH = 38;
void WriteNewGUIDText(char (&Text)[GUID_TEXT_LENGTH + 1]);

}  // namespace zplat
