// TDataLocale, one entry of the engine's locale list: a Windows locale ID with its name and
// abbreviated name, and the collation character map that orders the locale's 8-bit characters,
// built on first use.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zeltim {

class TDataEngine;

// Entries 0 to 31 hold themselves; entries 32 to 255 hold the characters 32 to 255 in the
// locale's collation order, entry 32 the lowest.
using TLocaleCharMap = std::array<char, 256>;

// The map of locale 0, "ANSI Standard": every character in its own place.
const TLocaleCharMap& IdentityCharMap();

// The collation map of LocaleID. Characters the locale ranks equal (accents are ignored) stand
// in byte order, so the map depends on the locale alone and never on how the sort ran. Locale 0
// and locales the engine does not offer give the identity.
TLocaleCharMap BuildLocaleCharMap(int32_t LocaleID);

// One item of the engine's list of locale names.
struct TLocaleName {
  std::string Name;
  int32_t ID = 0;
};

class TDataLocale {
 public:
  explicit TDataLocale(TDataEngine* Owner, int32_t ID = 0, std::string Name = {},
                       std::string ShortName = {});
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  TDataEngine* DataEngine() const { return FDataEngine; }
  int32_t ID() const { return FID; }
  const std::string& Name() const { return FName; }
  const std::string& ShortName() const { return FShortName; }

  // Builds the map on the first call, once, however many threads ask at the same time.
  const TLocaleCharMap& GetCharMap() const;
  bool CharMapBuilt() const { return FCharMapBuilt.load(std::memory_order_acquire); }

 private:
  TDataEngine* FDataEngine;
  int32_t FID;
  std::string FName;
  std::string FShortName;
  mutable TLocaleCharMap FCharMap{};
  mutable std::atomic<bool> FCharMapBuilt{false};
  mutable std::mutex FCharMapSection;
};

}  // namespace zeltim
