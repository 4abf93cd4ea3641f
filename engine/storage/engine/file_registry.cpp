// The engine's registry of open files: one shared file object per name in two sorted lists,
// disk and memory, with the sharing rules between the users of a name.
#include <algorithm>
#include <memory>
#include <optional>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/memory_file.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/os/physical_file.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// A registry name: the file name without blanks or control characters at either end.
std::string_view RegistryName(std::string_view Name) {
  while (!Name.empty() && static_cast<unsigned char>(Name.front()) <= ' ') Name.remove_prefix(1);
  while (!Name.empty() && static_cast<unsigned char>(Name.back()) <= ' ') Name.remove_suffix(1);
  // The view points into the caller's characters, so it has to be copied to outlive them. Blanks
  // inside the name stay, and a name of nothing but blanks comes back empty.
  return Name;
}

// The one order for both searching and inserting. Names that differ only in case or outer blanks
// are equal and so share one file object.
int CompareRegistryNames(std::string_view A, std::string_view B) {
  return zplat::CompareNoCase(RegistryName(A), RegistryName(B));
}

// The object gets the trimmed name but is neither opened nor listed yet; the caller does both.
std::unique_ptr<TBaseFile> NewFileObject(TDataEngine* Engine, bool IsMemory,
                                         std::string_view Name) {
  std::unique_ptr<TBaseFile> file;
  if (IsMemory) {
    file = std::make_unique<TMemoryFile>(Engine);
  } else {
    file = std::make_unique<TPhysicalFile>(Engine);
  }
  file->SetFileName(std::string(RegistryName(Name)));
  return file;
}

}  // namespace

// Binary search that takes no lock: the caller must hold the list's section and keep holding it
// while it uses IndexPos. On a miss IndexPos is where the name belongs. Looking for d among a, c,
// e tests c, then e, and ends with 2.
bool TDataEngine::FindFile(const std::string& Value, bool IsMemory, int32_t& IndexPos) {
  const TFileList& list = FileList(IsMemory);
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(list.size()) - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int order = CompareRegistryNames(list[middle]->FileName(), Value);
    if (order < 0) {
      low = middle + 1;
    } else if (order > 0) {
      high = middle - 1;
    } else {
      IndexPos = middle;
      return true;
    }
  }
  IndexPos = low;
  return false;
}

// The section is released before the disk is asked, so the answer can be outdated by the time it
// is used. A caller that must not overwrite a file passes FailIfExists to CreateFile instead.
bool TDataEngine::FileExists(const std::string& Value, bool IsMemory, bool /*IsHidden*/) {
  {
    std::lock_guard guard(FileListSection(IsMemory));
    int32_t index = 0;
    if (FindFile(Value, IsMemory, index)) return true;
  }
  return !IsMemory && PlainFileExists(std::string(RegistryName(Value)));
}

// Checks all names against the registry under one lock and collects the trimmed names for the disk
// check that follows.
bool TDataEngine::AnyFileExists(std::span<const std::string> Names, bool IsMemory) {
  std::vector<std::string> onDisk;
  {
    std::lock_guard guard(FileListSection(IsMemory));
    for (const std::string& name : Names) {
      int32_t index = 0;
      if (FindFile(name, IsMemory, index)) return true;
      onDisk.emplace_back(RegistryName(name));
    }
  }
  if (IsMemory) return false;
  // An empty optional means that the joint check gave no answer, and the names are then tried one
  // at a time.
  if (const std::optional<bool> any = AnyPlainFileOfNames(onDisk)) return *any;
  for (const std::string& name : onDisk) {
    if (PlainFileExists(name)) return true;
  }
  return false;
}

// A positive result means success, and only then is NewFile set. Refusals made here are negated
// engine codes.
int32_t TDataEngine::CreateFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                                bool IsTemporary, bool IsHidden, bool FailIfExists,
                                bool KeepUnnamed) {
  NewFile = nullptr;
  std::lock_guard guard(FileListSection(IsMemory));
  TFileList& list = FileList(IsMemory);
  int32_t index = 0;
  std::unique_ptr<TBaseFile> created;
  TBaseFile* file = nullptr;
  if (FindFile(Value, IsMemory, index)) {
    // A listed file exists: a disk file is listed only while it is open, a memory file
    // until it is deleted. The test and the creation share the list's section.
    if (FailIfExists) return -ZELTIM_TABLEEXISTS;
    file = list[index].get();
    // A listed file that nobody uses is created anew through its existing object; one in use is
    // refused.
    if (file->UseCount() > 0) return -ZELTIM_OSEACCES;
  } else {
    created = NewFileObject(this, IsMemory, Value);
    file = created.get();
  }
  file->SetFailIfExists(FailIfExists);
  file->SetKeepUnnamed(KeepUnnamed);
  // Keeps OpenFile from admitting a second user as long as the creator has the file open.
  file->SetExclusive(true);
  file->SetTemporary(IsTemporary);
  file->SetHidden(IsHidden);
  file->SetReadOnly(false);
  const int32_t result = file->CreateNew();
  if (result > 0) {
    // The index from FindFile still holds because the section was never released. After a failure
    // the new object is not listed and is freed on return.
    if (created) list.insert(list.begin() + index, std::move(created));
    NewFile = file;
  }
  return result;
}

// IsReadOnly works both ways: it carries the wish in and the file's actual state out.
int32_t TDataEngine::OpenFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                              bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                              bool IsTemporary, bool IsHidden) {
  NewFile = nullptr;
  std::lock_guard guard(FileListSection(IsMemory));
  TFileList& list = FileList(IsMemory);
  int32_t index = 0;
  std::unique_ptr<TBaseFile> created;
  TBaseFile* file = nullptr;
  if (FindFile(Value, IsMemory, index)) {
    file = list[index].get();
    if (file->UseCount() > 0) {
      // Sharing needs both sides to agree: one exclusive user, present or arriving, is enough to
      // refuse.
      if (file->Exclusive() || IsExclusive) return -ZELTIM_OSEACCES;
    } else {
      // Only the first user sets these; later users join under the settings already in force.
      file->SetExclusive(IsExclusive);
      file->SetTemporary(IsTemporary);
      file->SetHidden(IsHidden);
    }
    file->SetReadOnly(IsReadOnly);
  } else {
    // Memory files exist only in the registry.
    if (IsMemory) return -ZELTIM_OSENOENT;
    created = NewFileObject(this, IsMemory, Value);
    file = created.get();
    file->SetExclusive(IsExclusive);
    file->SetTemporary(IsTemporary);
    file->SetHidden(IsHidden);
    file->SetReadOnly(IsReadOnly);
  }
  const int32_t result = file->Open();
  IsMarkedReadOnly = file->MarkedReadOnly();
  IsReadOnly = file->ReadOnly();
  if (result > 0) {
    if (created) list.insert(list.begin() + index, std::move(created));
    NewFile = file;
  }
  return result;
}

// ExistingFile must still be alive, as its name is read for the lookup. When the last user closes
// a disk file or a temporary file the object is freed, and the caller's pointer must not be used
// again.
int32_t TDataEngine::CloseFile(TBaseFile* ExistingFile, bool IsMemory, int32_t FileHandle) {
  if (ExistingFile == nullptr) return -ZELTIM_OSENOENT;
  std::lock_guard guard(FileListSection(IsMemory));
  TFileList& list = FileList(IsMemory);
  int32_t index = 0;
  // The pointer is compared as well as the name, so an object that is not the listed one is turned
  // away.
  if (!FindFile(ExistingFile->FileName(), IsMemory, index) || list[index].get() != ExistingFile ||
      ExistingFile->UseCount() == 0) {
    return -ZELTIM_OSENOENT;
  }
  ExistingFile->Close(FileHandle);
  if (ExistingFile->UseCount() > 0) return 0;
  if (ExistingFile->Temporary()) {
    ExistingFile->Delete();
  } else if (IsMemory) {
    return 0;  // a memory file keeps its content until it is deleted or the engine reset
  }
  // Destroys the file object, since the list owns it.
  list.erase(list.begin() + index);
  return 0;
}

int32_t TDataEngine::RenameFile(const std::string& Value, bool IsMemory,
                                const std::string& NewName) {
  std::lock_guard guard(FileListSection(IsMemory));
  TFileList& list = FileList(IsMemory);
  int32_t newIndex = 0;
  // A listed target blocks the rename even when nobody uses it. Names compare without case, so a
  // listed file cannot be renamed to another casing of its own name.
  if (FindFile(NewName, IsMemory, newIndex)) return -ZELTIM_OSEACCES;
  int32_t index = 0;
  if (!FindFile(Value, IsMemory, index)) {
    if (IsMemory) return -ZELTIM_OSENOENT;
    // A disk file that is not listed is renamed through a short-lived object that never enters the
    // registry.
    TPhysicalFile file(this);
    file.SetFileName(std::string(RegistryName(Value)));
    return file.Rename(std::string(RegistryName(NewName)));
  }
  TBaseFile* file = list[index].get();
  if (file->UseCount() > 0) return -ZELTIM_OSEACCES;
  const int32_t result = file->Rename(std::string(RegistryName(NewName)));
  if (result != 0) return result;
  std::unique_ptr<TBaseFile> moved = std::move(list[index]);
  list.erase(list.begin() + index);
  // Searched again because the erase shifts the positions: renaming a to e in a, c, d first finds
  // 3, but the right place is 2 once a is gone. The erase has to come first, as the moved-from
  // slot is null and FindFile would dereference it.
  FindFile(moved->FileName(), IsMemory, newIndex);
  list.insert(list.begin() + newIndex, std::move(moved));
  return 0;
}

// Refuses a file in use. An unlisted disk file is deleted through a temporary object, while an
// unlisted memory file does not exist at all.
int32_t TDataEngine::DeleteFile(const std::string& Value, bool IsMemory) {
  std::lock_guard guard(FileListSection(IsMemory));
  TFileList& list = FileList(IsMemory);
  int32_t index = 0;
  if (!FindFile(Value, IsMemory, index)) {
    if (IsMemory) return -ZELTIM_OSENOENT;
    TPhysicalFile file(this);
    file.SetFileName(std::string(RegistryName(Value)));
    return file.Delete();
  }
  TBaseFile* file = list[index].get();
  if (file->UseCount() > 0) return -ZELTIM_OSEACCES;
  const int32_t result = file->Delete();
  list.erase(list.begin() + index);
  return result;
}

void TDataEngine::FreeOpenFiles() {
  // Disk files first, then memory files, each list under its own section. Freeing a disk
  // file closes its operating-system handle; a memory file's content is lost.
  for (bool memory : {false, true}) {
    // Use counts are not consulted, so any file pointer handed out earlier is invalid afterwards.
    std::lock_guard guard(FileListSection(memory));
    TFileList& list = FileList(memory);
    while (!list.empty()) list.pop_back();
  }
}

}  // namespace zeltim
