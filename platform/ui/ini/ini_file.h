// The program's INI-file class: every call reads the file by name, or rewrites it whole
// through a synced temporary renamed over it, so a crash leaves the old file or the new one.
// Text is UTF-8; names compare ignoring case.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ini/ini_document.h"

namespace zplat {

class TIniFile {
 public:
  explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Key,
                         const std::string& Default) const;
  // A decimal 32-bit integer (an optional sign, digits, nothing else), else Default.
  int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const;
  // Read as an integer with the default 0 or 1; anything but 0 is true.
  bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
  // The section's keys in file order; empty when it is missing.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  bool SectionExists(const std::string& Section) const;
  // The section's keys with their values, in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      const std::string& Section) const;

  // Each raises EIniFileException, the file untouched, for an entry CheckIniEntry refuses or
  // when the file cannot be written.
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);
  // "1" or "0".
  void WriteBool(const std::string& Section, const std::string& Key, bool Value);
  // Writes every entry into the section in one rewrite, as WriteString would one by one,
  // keeping the section's other keys; every entry is checked before anything changes.
  void WriteStrings(const std::string& Section,
                    const std::vector<std::pair<std::string, std::string>>& Entries);
  void EraseSection(const std::string& Section);
  // Erases the section and writes Entries into it in one rewrite, so a crash leaves the old
  // section or the whole new one. Every entry is checked before anything changes.
  void ReplaceSection(const std::string& Section,
                      const std::vector<std::pair<std::string, std::string>>& Entries);

 private:
  // The file's lines; none when it is missing or cannot be read.
  TIniDocument Load() const;
  void Save(const TIniDocument& Document) const;

  std::string FFileName;
};

}  // namespace zplat
