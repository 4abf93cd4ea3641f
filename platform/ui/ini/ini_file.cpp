#include "platform/ui/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace zplat {
namespace {

// A temporary beside the file; it is removed again unless it was renamed over the file.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& FileName) : FName(FileName + ".XXXXXX") {
    FHandle = mkstemp(FName.data());
    if (FHandle < 0) FName.clear();
  }
  ~TTemporaryFile() {
    if (FHandle >= 0) close(FHandle);
    if (!FName.empty()) unlink(FName.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Handle() const { return FHandle; }
  bool Close() {
    const int Handle = FHandle;
    FHandle = -1;
    return close(Handle) == 0;
  }
  bool RenameOver(const std::string& FileName) {
    if (rename(FName.c_str(), FileName.c_str()) != 0) return false;
    FName.clear();
    return true;
  }

 private:
  std::string FName;
  int FHandle = -1;
};

bool WriteAll(int Handle, const std::string& Text) {
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Count = write(Handle, Text.data() + Done, Text.size() - Done);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) return false;
    Done += static_cast<size_t>(Count);
  }
  return true;
}

std::string FolderOf(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  if (Slash == FileName.npos) return ".";
  return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

// The process's umask, read without changing it (setting it to read it back would race with
// files other threads create meanwhile).
mode_t CurrentUmask() {
  const int Handle = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return 022;
  char Buffer[4096];
  const ssize_t Count = read(Handle, Buffer, sizeof Buffer - 1);
  close(Handle);
  if (Count <= 0) return 022;
  const std::string_view Status(Buffer, static_cast<size_t>(Count));
  const size_t At = Status.find("Umask:");
  if (At == Status.npos) return 022;
  size_t Start = At + 6;
  while (Start < Status.size() && (Status[Start] == ' ' || Status[Start] == '\t')) ++Start;
  unsigned Mask = 0;
  const auto [End, Error] =
      std::from_chars(Status.data() + Start, Status.data() + Status.size(), Mask, 8);
  return Error == std::errc() ? static_cast<mode_t>(Mask & 0777) : 022;
}

[[noreturn]] void RaiseWriteError(const std::string& FileName) {
  throw EIniFileException("Unable to write to " + FileName + ": " + std::strerror(errno));
}

}  // namespace

TIniDocument TIniFile::Load() const {
  std::string Text;
  const int Handle = open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) return {};
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = read(Handle, Buffer, sizeof Buffer);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) break;
    Text.append(Buffer, static_cast<size_t>(Count));
  }
  close(Handle);
  return TIniDocument::Parse(Text);
}

void TIniFile::Save(const TIniDocument& Document) const {
  // A new file gets the permissions the umask leaves; an existing one keeps its own.
  struct stat Existing;
  mode_t Mode;
  if (stat(FFileName.c_str(), &Existing) == 0) {
    Mode = Existing.st_mode & 07777;
  } else {
    Mode = 0666 & ~CurrentUmask();
  }
  TTemporaryFile Temporary(FFileName);
  if (Temporary.Handle() < 0) RaiseWriteError(FFileName);
  if (fchmod(Temporary.Handle(), Mode) != 0 || !WriteAll(Temporary.Handle(), Document.Text()) ||
      fsync(Temporary.Handle()) != 0 || !Temporary.Close() || !Temporary.RenameOver(FFileName))
    RaiseWriteError(FFileName);
  // The rename itself must reach the disk before the write counts as done.
  const int Folder = open(FolderOf(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder >= 0) {
    fsync(Folder);
    close(Folder);
  }
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  return Load().Find(Section, Key).value_or(Default);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key,
                              int32_t Default) const {
  const std::optional<std::string> Text = Load().Find(Section, Key);
  if (!Text || Text->empty()) return Default;
  // from_chars takes no "+"; a sign followed by nothing is no number.
  std::string_view Digits = *Text;
  const bool Plus = Digits.front() == '+';
  if (Plus) Digits.remove_prefix(1);
  if (Digits.empty() || (Plus && Digits.front() == '-')) return Default;
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
  if (Error != std::errc() || End != Digits.data() + Digits.size()) return Default;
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

void TIniFile::EraseSection(const std::string& Section) {
  TIniDocument Document = Load();
  if (Document.EraseSection(Section)) Save(Document);
}

void TIniFile::ReplaceSection(const std::string& Section,
                              const std::vector<std::pair<std::string, std::string>>& Entries) {
  for (const auto& [Key, Value] : Entries) CheckIniEntry(Section, Key, Value);
  TIniDocument Document = Load();
  Document.EraseSection(Section);
  for (const auto& [Key, Value] : Entries) Document.Set(Section, Key, Value);
  Save(Document);
}

}  // namespace zplat
