/*
 * Reads and changes INI entries directly on disk. The object holds just the file name, so each
 * read parses the file anew and sees what was last written to it. Writes load a document, edit it
 * in memory and pass it to Save, which replaces the file's contents in one go. Entries are checked
 * before the load, so a refused one stops the call before any file work.
 */
#include "platform/ui/ini/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/number_format.h"
#include "platform/ui/files/replacing_file.h"

namespace zplat {

TIniDocument TIniFile::Load() const {
  std::string Text;
  const int Handle = open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return {};
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = read(Handle, Buffer, sizeof Buffer);
    // An interrupted read is retried; this has to come before the next test, which would take it
    // for the end of the file.
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) break;
    Text.append(Buffer, static_cast<size_t>(Count));
  }
  close(Handle);
  return TIniDocument::Parse(Text);
}

void TIniFile::Save(const TIniDocument& Document) const {
  try {
    ReplaceFileContents(FFileName, Document.Text());
  } catch (const EFileWriteError& Error) {
    // Callers need to catch one exception type for both refused entries and failed writes.
    throw EIniFileException(Error.Message());
  }
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  // Default stands in for a missing entry, not an empty one: "Key=" gives an empty string.
  return Load().Find(Section, Key).value_or(Default);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key,
                              int32_t Default) const {
  const std::optional<std::string> Text = Load().Find(Section, Key);
  int32_t Value = Default;
  if (Text) TryStrToInt(*Text, Value);
  return Value;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
  return Load().SectionKeys(Section);
}

bool TIniFile::SectionExists(const std::string& Section) const {
  return Load().HasSection(Section);
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(
    const std::string& Section) const {
  // One load serves keys and values, so both come from the same state of the file.
  const TIniDocument Document = Load();
  std::vector<std::pair<std::string, std::string>> Values;
  for (std::string& Key : Document.SectionKeys(Section)) {
    std::string Value = Document.Find(Section, Key).value_or("");
    Values.emplace_back(std::move(Key), std::move(Value));
  }
  return Values;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key,
                           const std::string& Value) {
  CheckIniEntry(Section, Key, Value);
  TIniDocument Document = Load();
  Document.Set(Section, Key, Value);
  Save(Document);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

void TIniFile::WriteStrings(const std::string& Section,
                            const std::vector<std::pair<std::string, std::string>>& Entries) {
  for (const auto& [Key, Value] : Entries) CheckIniEntry(Section, Key, Value);
  TIniDocument Document = Load();
  for (const auto& [Key, Value] : Entries) Document.Set(Section, Key, Value);
  Save(Document);
}

void TIniFile::EraseSection(const std::string& Section) {
  TIniDocument Document = Load();
  // When nothing was erased the file is left alone, line ends included.
  if (Document.EraseSection(Section)) Save(Document);
}

void TIniFile::ReplaceSection(const std::string& Section,
                              const std::vector<std::pair<std::string, std::string>>& Entries) {
  for (const auto& [Key, Value] : Entries) CheckIniEntry(Section, Key, Value);
  TIniDocument Document = Load();
  // With the old section gone, the first Set adds it again at the end of the text, so a replaced
  // section moves there. With no Entries it is just removed. A key given twice keeps its last
  // value.
  Document.EraseSection(Section);
  for (const auto& [Key, Value] : Entries) Document.Set(Section, Key, Value);
  Save(Document);
}

}  // namespace zplat
