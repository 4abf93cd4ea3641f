#include "engine/storage/tables/file_swap.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/files/engine_file.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Runs a clean-up step that must not stop the ones after it.
template <typename TStep>
void Quietly(TStep&& Step) noexcept {
  try {
    Step();
  } catch (...) {
    // What cannot be undone stays; the failure that started the clean-up is the one reported.
  }
}

}  // namespace

TFileSwap::~TFileSwap() {
  if (!FCommitted) Undo();
}

bool TFileSwap::Exists(const std::string& Name) const {
  return GetDataEngine()->FileExists(Name, FInMemory, false);
}

std::string TFileSwap::FreeName(const std::string& Name, const std::string& Suffix) const {
  std::string candidate = Name + Suffix;
  for (uint32_t counter = 2; Exists(candidate); ++counter) {
    candidate = Name + Suffix + std::to_string(counter);
  }
  return candidate;
}

std::string TFileSwap::ExistingName(const std::string& Folder, const std::string& FileName) const {
  const std::string given = Folder + FileName;
  if (!FInMemory) {
    // The folder's listing gives the name in the case it has on disk, so that a file put back
    // after a failure keeps it.
    std::vector<std::string> names;
    GetDataEngine()->GetFileNames(false, Folder + "*", false, true, names);
    const std::string* match = nullptr;
    for (const std::string& name : names) {
      if (name == FileName) return given;
      if (match == nullptr && zplat::CompareNoCase(name, FileName) == 0) match = &name;
    }
    if (match != nullptr) return Folder + *match;
  }
  return Exists(given) ? given : std::string();
}

void TFileSwap::CheckNotInUse(const std::string& Name) const {
  TEngineFile probe;
  probe.SetInMemory(FInMemory);
  probe.SetFileName(Name);
  probe.SetExclusive(true);
  probe.OpenFile();
  probe.CloseFile();
}

void TFileSwap::AddTemporary(const std::string& Name) { FTemporaries.push_back(Name); }

void TFileSwap::Rename(const std::string& From, const std::string& To) {
  TEngineFile file;
  file.SetInMemory(FInMemory);
  file.SetFileName(From);
  file.RenameFile(To);
  FMoves.push_back({From, To});
}

void TFileSwap::MoveAside(const std::string& Name) {
  const std::string aside = FreeName(Name, ".old");
  Rename(Name, aside);
  FAside.push_back(aside);
}

void TFileSwap::MoveIn(const std::string& Temporary, const std::string& Name) {
  Rename(Temporary, Name);
}

void TFileSwap::Commit() noexcept {
  FCommitted = true;
  for (const std::string& aside : FAside) {
    Quietly([&] {
      TEngineFile file;
      file.SetInMemory(FInMemory);
      file.SetFileName(aside);
      file.DeleteFile();
    });
  }
}

void TFileSwap::Undo() noexcept {
  // Every rename backwards, the last first, so each name is free again when its file returns.
  for (auto move = FMoves.rbegin(); move != FMoves.rend(); ++move) {
    Quietly([&] {
      TEngineFile file;
      file.SetInMemory(FInMemory);
      file.SetFileName(move->To);
      file.RenameFile(move->From);
    });
  }
  for (const std::string& temporary : FTemporaries) {
    Quietly([&] {
      if (!Exists(temporary)) return;
      TEngineFile file;
      file.SetInMemory(FInMemory);
      file.SetFileName(temporary);
      file.DeleteFile();
    });
  }
}

}  // namespace zeltim
