/*
 * Carries out the work of a named file by handing it to the data engine's registry or to the
 * shared file object that the registry returned. Opening and creating set FBaseFile, FHandle and
 * FIsOpen together, transfers, seeks and locks then go through them, and closing gives the pair
 * back and clears it. Registry calls answer with a negated error code on failure, which becomes a
 * raised engine error, while the locking calls report failure as false.
 */
#include "engine/storage/files/engine_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/base_file.h"

namespace zeltim {

// A virtual call made in a destructor reaches this class's own CloseFile, so a derived file with
// closing steps of its own must run them in its own destructor.
TEngineFile::~TEngineFile() { CloseFile(); }

void TEngineFile::RaiseFileError(int32_t Code) const {
  GetDataEngine()->RaiseError(static_cast<uint16_t>(Code), {.TableName = ProperFileName()});
}

// Zero and above mean success, and for opening and creating the value is the handle. A result of
// -13060 is raised as 13060.
void TEngineFile::CheckResult(int32_t Result) const {
  if (Result < 0) RaiseFileError(-Result);
}

void TEngineFile::OpenFile() {
  if (!Exists()) RaiseFileError(ZELTIM_OSENOENT);
  FMarkedReadOnly = false;
  TBaseFile* file = nullptr;
  const int32_t result = GetDataEngine()->OpenFile(FFileName, FInMemory, file, FMarkedReadOnly,
                                                   FReadOnly, FExclusive, FTemporary, FHidden);
  // Checked before the members are set, so a failed open leaves FBaseFile, FHandle and FIsOpen as
  // they were.
  CheckResult(result);
  FBaseFile = file;
  FHandle = result;
  FIsOpen = true;
}

void TEngineFile::CloseFile() {
  // Handle 0 stands for no handle, so closing twice is harmless and the destructor can follow an
  // explicit CloseFile.
  if (FHandle > 0 && FBaseFile != nullptr) {
    GetDataEngine()->CloseFile(FBaseFile, FInMemory, FHandle);
    FBaseFile = nullptr;
    FHandle = 0;
  }
  FIsOpen = false;
}

namespace {

// Sets a creation flag for one call of CreateFile.
struct TCreationFlag {
  bool& Flag;
  explicit TCreationFlag(bool& Value) : Flag(Value) { Flag = true; }
  // Runs also when CreateFile raises, so a later plain CreateFile does not inherit the flag.
  ~TCreationFlag() { Flag = false; }
};

}  // namespace

void TEngineFile::CreateNewFile() {
  // Through CreateFile, so that the file kinds' own creation steps run as well.
  TCreationFlag onlyNew(FCreateOnlyNew);
  CreateFile();
}

void TEngineFile::CreateUnnamedFile() {
  TCreationFlag onlyNew(FCreateOnlyNew);
  TCreationFlag unnamed(FCreateUnnamed);
  CreateFile();
}

void TEngineFile::PublishFile() {
  if (!FIsOpen || FBaseFile == nullptr) RaiseFileError(ZELTIM_OSENOENT);
  CheckResult(FBaseFile->Publish());
}

// False when no file is open, since there is then no file object to ask.
bool TEngineFile::Unnamed() const { return FBaseFile != nullptr && FBaseFile->Unnamed(); }

void TEngineFile::CreateFile() {
  TBaseFile* file = nullptr;
  const int32_t result = GetDataEngine()->CreateFile(FFileName, FInMemory, file, FTemporary,
                                                     FHidden, FCreateOnlyNew, FCreateUnnamed);
  CheckResult(result);
  FBaseFile = file;
  FHandle = result;
  FIsOpen = true;
}

void TEngineFile::DeleteFile() { CheckResult(GetDataEngine()->DeleteFile(FFileName, FInMemory)); }

void TEngineFile::RenameFile(const std::string& NewName) {
  CheckResult(GetDataEngine()->RenameFile(FFileName, FInMemory, NewName));
  // Taken over only after the registry has renamed the file, so a failed rename keeps the name
  // that still holds.
  FFileName = NewName;
}

void TEngineFile::CopyToFile(const std::string& NewName, uint8_t Compression, void* ClientData,
                             pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  CheckResult(GetDataEngine()->CopyToFile(FBaseFile, FHandle, FInMemory, NewName, Compression,
                                          ClientData, CopyFileCallback, ProgressPercent));
}

void TEngineFile::CopyFromFile(const std::string& FromName, void* ClientData,
                               pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  const int32_t result = GetDataEngine()->CopyFromFile(
      FBaseFile, FHandle, FInMemory, FromName, ClientData, CopyFileCallback, ProgressPercent);
  if (result < 0) {
    GetDataEngine()->RaiseError(static_cast<uint16_t>(-result), {.TableName = FFileName});
  }
}

void TEngineFile::CopyTo(TEngineFile& EngineFile, uint8_t Compression, void* ClientData,
                         pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  // This file's pair comes first here and in CopyFrom, although it is the source here and the
  // target there; the registry method decides the direction.
  CheckResult(GetDataEngine()->CopyToHandle(FBaseFile, FHandle, EngineFile.FBaseFile,
                                            EngineFile.FHandle, Compression, ClientData,
                                            CopyFileCallback, ProgressPercent));
}

void TEngineFile::CopyFrom(TEngineFile& EngineFile, int64_t TotalBytes, void* ClientData,
                           pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent) {
  CheckResult(GetDataEngine()->CopyFromHandle(FBaseFile, FHandle, EngineFile.FBaseFile,
                                              EngineFile.FHandle, TotalBytes, ClientData,
                                              CopyFileCallback, ProgressPercent));
}

void TEngineFile::SkipFrom(TEngineFile& EngineFile, int64_t TotalBytes) {
  // Only the other file's pair is passed, so this file need not be open.
  CheckResult(
      GetDataEngine()->SkipFromHandle(EngineFile.FBaseFile, EngineFile.FHandle, TotalBytes));
}

int32_t TEngineFile::Read(void* Buffer, int32_t NumBytes, bool IgnoreLessBytes) {
  if (!FIsOpen || FBaseFile == nullptr) RaiseFileError(ZELTIM_READERR);
  const int32_t count = FBaseFile->Read(FHandle, Buffer, NumBytes);
  // A failed call is an error even where a short count is acceptable.
  if (count < 0) RaiseFileError(ZELTIM_READERR);
  // With 100 bytes left and 512 asked for, the caller gets 100 if IgnoreLessBytes is set and an
  // error otherwise.
  if (count < NumBytes && !IgnoreLessBytes) {
    // The file ended early: the read error without a system error, so that a repair mends it
    // as damage rather than stopping as it does when the disk fails.
    GetDataEngine()->ForgetOSError();
    RaiseFileError(ZELTIM_READERR);
  }
  return count;
}

int32_t TEngineFile::ReadString(std::string& Buffer, bool IgnoreLessBytes) {
  uint8_t length = 0;
  // A missing length byte is an error whatever IgnoreLessBytes says; that flag covers the
  // characters only.
  if (Read(&length, 1, true) != 1) RaiseFileError(ZELTIM_READERR);
  Buffer.assign(length, '\0');
  const int32_t count = Read(Buffer.data(), length, IgnoreLessBytes);
  // Drops the zero padding after a short read: a length byte of 10 with 4 characters left gives a
  // string of 4.
  Buffer.resize(static_cast<size_t>(count));
  return count;
}

void TEngineFile::Write(const void* Buffer, int32_t NumBytes) {
  if (!FIsOpen || FBaseFile == nullptr) RaiseFileError(ZELTIM_WRITEERR);
  // A negative result and a short count both differ from NumBytes, so one test catches both.
  if (FBaseFile->Write(FHandle, Buffer, NumBytes) != NumBytes) RaiseFileError(ZELTIM_WRITEERR);
}

void TEngineFile::WriteString(const std::string& Buffer) {
  // The length must fit one byte, so a text of 300 characters is cut to 255 and takes 256 bytes in
  // the file.
  const size_t length = std::min<size_t>(Buffer.size(), 255);
  std::vector<uint8_t> image(length + 1);
  image[0] = static_cast<uint8_t>(length);
  std::copy_n(Buffer.begin(), length, image.begin() + 1);
  Write(image.data(), static_cast<int32_t>(image.size()));
}

void TEngineFile::Flush() {
  if (!FIsOpen || FBaseFile == nullptr) return;
  // Data that may not have reached the disk is a failed write, not a success.
  if (!FBaseFile->Flush(FHandle)) RaiseFileError(ZELTIM_WRITEERR);
}

void TEngineFile::Reserve(int64_t Size) {
  if (!FIsOpen || FBaseFile == nullptr || !FBaseFile->Reserve(Size)) {
    RaiseFileError(ZELTIM_WRITEERR);
  }
}

// From is 0 for the start of the file, 1 for the current position and 2 for the end. A closed file
// answers 0 instead of raising.
int64_t TEngineFile::Seek(int64_t Position, uint16_t From) {
  if (!FIsOpen || FBaseFile == nullptr) return 0;
  return FBaseFile->Seek(FHandle, Position, From);
}

int64_t TEngineFile::GetPos() { return Seek(0, 1); }

// Finds the size by moving to the end and back, so threads sharing the file object need LockFile
// held around the call.
int64_t TEngineFile::GetSize() {
  if (!FIsOpen || FBaseFile == nullptr) return 0;
  const int64_t position = GetPos();
  const int64_t size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

bool TEngineFile::LockRegion(int64_t Offset, int64_t LockLength, bool LockIt) {
  if (!FIsOpen || FBaseFile == nullptr) {
    // Gives a caller that looks at errno after a false result a reason that belongs to this call,
    // not a leftover one.
    errno = EBADF;
    return false;
  }
  return LockIt ? FBaseFile->Lock(Offset, LockLength) : FBaseFile->Unlock(Offset, LockLength);
}

bool TEngineFile::LockRun(int64_t Offset, int64_t LockLength) {
  if (!FIsOpen || FBaseFile == nullptr) {
    errno = EBADF;
    return false;
  }
  return FBaseFile->LockRun(Offset, LockLength);
}

bool TEngineFile::UnlockRun(int64_t Offset, int64_t LockLength) {
  return FIsOpen && FBaseFile != nullptr && FBaseFile->UnlockRun(Offset, LockLength);
}

bool TEngineFile::Exists() { return GetDataEngine()->FileExists(FFileName, FInMemory, FHidden); }

// Without a file object nothing is entered, so the file must not be opened or closed between
// LockFile and its UnlockFile.
void TEngineFile::LockFile() {
  if (FBaseFile != nullptr) FBaseFile->LockFileSection();
}

void TEngineFile::UnlockFile() {
  if (FBaseFile != nullptr) FBaseFile->UnlockFileSection();
}

}  // namespace zeltim
