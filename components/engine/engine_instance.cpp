/*
 * Runs the engine object's life for the components: it pushes settings into it, switches it on and
 * off, and keeps the list of sessions and their numbers. Most settings live twice, in a field here
 * and in the engine object, and change only while the engine is inactive. Activation fires the
 * start-up event, hands over the custom functions and initialises; deactivation closes sessions,
 * resets and fires the shut-down event. FSection guards settings and state, FSessionSection the
 * session list and numbers; code needing both takes FSection first. Both are recursive, so
 * handlers may call back in on the same thread.
 */
#include "components/engine/engine_instance.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "components/engine/components_unit.h"
#include "components/functions/zeltim_functions.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/engine/data_engine.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Clears a flag when the scope ends, also by an exception.
struct TFlagGuard {
  // Sets the flag to true and later to false, not to its earlier value, so two guards must not
  // nest on one flag. SetActive tests FInStartup before making one.
  explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;
  bool& FFlag;
};

}  // namespace

// The handle is borrowed from GetDataEngine and is not deleted by the destructor.
TZELTIMEngineInstance::TZELTIMEngineInstance()
    : FHandle(GetDataEngine()), FFunctions(std::make_unique<TZELTIMFunctions>()) {
  Guard guard(FSection);
  // The engine object outlives every instance; a fresh one starts from the defaults even
  // when an earlier instance changed them.
  CopyAllToEngine();
  RegisterBridges();
}

// The order matters: deactivate while the handlers are still assigned, free the sessions, then
// reset and detach the engine object while the members its hooks use still exist.
TZELTIMEngineInstance::~TZELTIMEngineInstance() {
  try {
    SetActive(false);
  } catch (...) {
    // A destructor never throws; the engine object is reset below in any case.
  }
  // Called before FSection is taken, so session destructors do not run under a lock held here.
  FreeSessions();
  Guard guard(FSection);
  // Still initialised only when the deactivation above failed before its own reset.
  if (FHandle->Initialized()) FHandle->Reset();
  OnStartup = nullptr;
  OnShutdown = nullptr;
  // The engine object outlives the instance; its hook must not reach the freed list.
  FHandle->SetGetCustomFunctionsCallback(nullptr, nullptr);
  // Comes after the reset, since file settings must not change under an active engine, and
  // CopyAllToEngine does not check that itself.
  CopyAllToEngine();
  // The engine object outlives the instance: no hook may keep pointing at it.
  ClearEvents();
  FHandle->SetTriggerCallback(nullptr, nullptr);
  FHandle->SetErrorCallback(nullptr, nullptr);
  FHandle->SetTransactionTriggerCallback(nullptr, nullptr);
  FHandle->SetSQLTriggerCallback(nullptr, nullptr);
}

// Sets the fields to their defaults first and then copies them out, so both sides agree
// afterwards. The engine type, the record count filter and the lock file name have no call below:
// the first two are only kept here, and the name is passed at activation.
void TZELTIMEngineInstance::CopyAllToEngine() {
  FEngineType = TEngineType::etClient;
  FEngineSignature = DEFAULT_ENGINE_SIGNATURE;
  FLargeFileSupport = false;
  FFilterRecordCounts = true;
  FLockFileName = "zeltim.lck";
  FMaxTableDataBufferSize = 32768;
  FMaxTableDataBufferCount = 8192;
  FMaxTableIndexBufferSize = 65536;
  FMaxTableIndexBufferCount = 8192;
  FMaxTableBlobBufferSize = 32768;
  FMaxTableBlobBufferCount = 8192;
  FTableDataExtension = ".dat";
  FTableIndexExtension = ".idx";
  FTableBlobExtension = ".blb";
  FTableDataBackupExtension = ".dbk";
  FTableIndexBackupExtension = ".ibk";
  FTableBlobBackupExtension = ".bbk";
  FTableDataUpgradeExtension = ".dup";
  FTableIndexUpgradeExtension = ".iup";
  FTableBlobUpgradeExtension = ".bup";
  FTableDataTempExtension = ".dat";
  FTableIndexTempExtension = ".idx";
  FTableBlobTempExtension = ".blb";
  FCreateTempTablesInDatabase = false;
  FTableFilterIndexThreshhold = 1;
  FTableReadLockWaitTime = 3;
  // The retry counts are uint16_t: 32768 fits there but would overflow a signed 16-bit type.
  FTableReadLockRetryCount = 32768;
  FTableWriteLockWaitTime = 3;
  FTableWriteLockRetryCount = 32768;
  FTableTransLockWaitTime = 3;
  FTableTransLockRetryCount = 32768;
  FTableMaxReadLockCount = 100;

  TDataEngine& e = *FHandle;
  e.SetSignature(zplat::Utf8ToAnsi(FEngineSignature));
  e.SetLargeFileSupport(FLargeFileSupport);
  e.SetMaxDataBufferSize(FMaxTableDataBufferSize);
  e.SetMaxDataBufferCount(FMaxTableDataBufferCount);
  e.SetMaxIndexBufferSize(FMaxTableIndexBufferSize);
  e.SetMaxIndexBufferCount(FMaxTableIndexBufferCount);
  e.SetMaxBlobBufferSize(FMaxTableBlobBufferSize);
  e.SetMaxBlobBufferCount(FMaxTableBlobBufferCount);
  // The default extensions are plain ASCII, so they need no code page conversion here;
  // SetExtension converts because a caller's value may not be.
  e.SetDataExtension(FTableDataExtension);
  e.SetIndexExtension(FTableIndexExtension);
  e.SetBlobExtension(FTableBlobExtension);
  e.SetDataBackupExtension(FTableDataBackupExtension);
  e.SetIndexBackupExtension(FTableIndexBackupExtension);
  e.SetBlobBackupExtension(FTableBlobBackupExtension);
  e.SetDataUpgradeExtension(FTableDataUpgradeExtension);
  e.SetIndexUpgradeExtension(FTableIndexUpgradeExtension);
  e.SetBlobUpgradeExtension(FTableBlobUpgradeExtension);
  e.SetDataTempExtension(FTableDataTempExtension);
  e.SetIndexTempExtension(FTableIndexTempExtension);
  e.SetBlobTempExtension(FTableBlobTempExtension);
  e.SetTempTablesInDataDirectory(FCreateTempTablesInDatabase);
  e.SetFilterIndexThreshhold(FTableFilterIndexThreshhold);
  e.SetReadLockWaitTime(FTableReadLockWaitTime);
  e.SetReadLockRetries(FTableReadLockRetryCount);
  e.SetWriteLockWaitTime(FTableWriteLockWaitTime);
  e.SetWriteLockRetries(FTableWriteLockRetryCount);
  e.SetTransLockWaitTime(FTableTransLockWaitTime);
  e.SetTransLockRetries(FTableTransLockRetryCount);
  e.SetMaxReadLockCount(FTableMaxReadLockCount);
}

// The lock is held from the check to the last store, so another thread cannot activate in between.
// OnStartup and OnShutdown are not among the events cleared and stay assigned.
void TZELTIMEngineInstance::ApplyDefaults() {
  Guard guard(FSection);
  // Changing the file settings under open tables would split them from their files.
  RequireInactive();
  CopyAllToEngine();
  FFunctions->Clear();
  ClearEvents();
}

// Assigns into the existing list instead of replacing it, so the list pointer given to the engine
// at activation stays valid.
void TZELTIMEngineInstance::SetFunctions(TZELTIMFunctions& Value) { FFunctions->Assign(&Value); }

// Activation and deactivation.

bool TZELTIMEngineInstance::Active() {
  // The engine object is asked each time and no flag of its own is kept, so the answer cannot
  // drift from the real state.
  Guard guard(FSection);
  return FHandle->Initialized();
}

// Asking for the state the engine is already in does nothing and fires no event. FSection stays
// locked while the handlers run, so other threads wait until the whole switch is done.
void TZELTIMEngineInstance::SetActive(bool Value) {
  Guard guard(FSection);
  if (Value) {
    if (FHandle->Initialized()) return;
    // An activation asked for by the OnStartup handler (it opened a session) initialises
    // without firing the event again; the outer activation then finds the engine active.
    if (OnStartup && !FInStartup) {
      // If the handler throws, the guard still clears the flag and the engine is not initialised
      // by this call, so a later activation fires OnStartup again.
      TFlagGuard startup(FInStartup);
      OnStartup(this);
      if (FHandle->Initialized()) return;
    }
    // The engine asks for the declarations while it initialises.
    FHandle->SetGetCustomFunctionsCallback(FFunctions.get(), &TZELTIMFunctions::DefinitionsHook);
    // The only place where the lock file name reaches the engine.
    FHandle->Initialize(zplat::Utf8ToAnsi(FLockFileName));
  } else {
    if (!FHandle->Initialized()) return;
    // Sessions are closed while the engine is still initialised; the reset must come after them.
    CloseSessions();
    FHandle->Reset();
    // Fired after the reset, so a handler that calls Active() gets false.
    if (OnShutdown) OnShutdown(this);
  }
}

// The lock is released again before this returns. A caller that needs the answer to stay true must
// already hold FSection, as SetInactive does around RequireInactive.
void TZELTIMEngineInstance::RequireActive() {
  if (!Active())
    zplat::DatabaseError("Cannot perform this operation when the engine is not active");
}

void TZELTIMEngineInstance::RequireInactive() {
  if (Active()) zplat::DatabaseError("Cannot perform this operation when the engine is active");
}

// Settings.

template <typename T>
T TZELTIMEngineInstance::Read(const T& Field) {
  // Returns by value, so the copy is made under the lock and a caller never holds a reference to a
  // string that another thread is changing.
  Guard guard(FSection);
  return Field;
}

// Equality is tested before the state, so writing the stored value again is accepted even while
// the engine is active. Field is not assigned here: CopyToEngine has to update both the field and
// the engine object, which lets each setting adjust the value first.
template <typename T, typename Store>
void TZELTIMEngineInstance::SetInactive(T& Field, const T& Value, Store&& CopyToEngine) {
  Guard guard(FSection);
  if (Field == Value) return;
  RequireInactive();
  CopyToEngine(Value);
}

void TZELTIMEngineInstance::SetExtension(std::string& Field, const std::string& Value,
                                         void (TDataEngine::*Setter)(const std::string&)) {
  // Adds a missing leading dot: "dat" is stored as ".dat", ".dat" stays as it is, and an empty
  // value becomes ".". The comparison in SetInactive sees the value before this, so "dat" counts
  // as a change even when ".dat" is stored.
  SetInactive(Field, Value, [&](const std::string& v) {
    Field = (!v.empty() && v[0] == '.') ? v : "." + v;
    (FHandle->*Setter)(zplat::Utf8ToAnsi(Field));
  });
}

// A setting copied as it is, or raised to its minimum first.
#define ZELTIM_PLAIN_SETTING(Type, Name, EngineSetter)                                \
  Type TZELTIMEngineInstance::Name() { return Read(F##Name); }                        \
  void TZELTIMEngineInstance::Set##Name(Type Value) {                                 \
    SetInactive(F##Name, Value, [&](Type v) { FHandle->EngineSetter(F##Name = v); }); \
  }
// The raised value goes into both the field and the engine: with a minimum of 8192, a request for
// 100 stores 8192 and the getter then returns 8192. No error tells the caller.
#define ZELTIM_MINIMUM_SETTING(Name, Minimum, EngineSetter)                                 \
  int32_t TZELTIMEngineInstance::Name() { return Read(F##Name); }                           \
  void TZELTIMEngineInstance::Set##Name(int32_t Value) {                                    \
    SetInactive(F##Name, Value,                                                             \
                [&](int32_t v) { FHandle->EngineSetter(F##Name = std::max(v, Minimum)); }); \
  }
// EngineSetter is passed as a member pointer, because SetExtension has to normalise the field
// before it calls the engine.
#define ZELTIM_EXTENSION_SETTING(Name, EngineSetter)                  \
  std::string TZELTIMEngineInstance::Name() { return Read(F##Name); } \
  void TZELTIMEngineInstance::Set##Name(const std::string& Value) {   \
    SetExtension(F##Name, Value, &TDataEngine::EngineSetter);         \
  }

// Each line defines a getter and a setter. The field is assigned inside the argument of the engine
// call, so both receive the same value.
ZELTIM_PLAIN_SETTING(bool, LargeFileSupport, SetLargeFileSupport)
ZELTIM_PLAIN_SETTING(bool, CreateTempTablesInDatabase, SetTempTablesInDataDirectory)
ZELTIM_PLAIN_SETTING(uint16_t, TableReadLockWaitTime, SetReadLockWaitTime)
ZELTIM_PLAIN_SETTING(uint16_t, TableReadLockRetryCount, SetReadLockRetries)
ZELTIM_PLAIN_SETTING(uint16_t, TableWriteLockWaitTime, SetWriteLockWaitTime)
ZELTIM_PLAIN_SETTING(uint16_t, TableWriteLockRetryCount, SetWriteLockRetries)
ZELTIM_PLAIN_SETTING(uint16_t, TableTransLockWaitTime, SetTransLockWaitTime)
ZELTIM_PLAIN_SETTING(uint16_t, TableTransLockRetryCount, SetTransLockRetries)
ZELTIM_MINIMUM_SETTING(MaxTableDataBufferSize, 8192, SetMaxDataBufferSize)
ZELTIM_MINIMUM_SETTING(MaxTableDataBufferCount, 16, SetMaxDataBufferCount)
ZELTIM_MINIMUM_SETTING(MaxTableIndexBufferSize, 32768, SetMaxIndexBufferSize)
ZELTIM_MINIMUM_SETTING(MaxTableIndexBufferCount, 8, SetMaxIndexBufferCount)
ZELTIM_MINIMUM_SETTING(MaxTableBlobBufferSize, 8192, SetMaxBlobBufferSize)
ZELTIM_MINIMUM_SETTING(MaxTableBlobBufferCount, 32, SetMaxBlobBufferCount)
ZELTIM_EXTENSION_SETTING(TableDataExtension, SetDataExtension)
ZELTIM_EXTENSION_SETTING(TableIndexExtension, SetIndexExtension)
ZELTIM_EXTENSION_SETTING(TableBlobExtension, SetBlobExtension)
ZELTIM_EXTENSION_SETTING(TableDataBackupExtension, SetDataBackupExtension)
ZELTIM_EXTENSION_SETTING(TableIndexBackupExtension, SetIndexBackupExtension)
ZELTIM_EXTENSION_SETTING(TableBlobBackupExtension, SetBlobBackupExtension)
ZELTIM_EXTENSION_SETTING(TableDataUpgradeExtension, SetDataUpgradeExtension)
ZELTIM_EXTENSION_SETTING(TableIndexUpgradeExtension, SetIndexUpgradeExtension)
ZELTIM_EXTENSION_SETTING(TableBlobUpgradeExtension, SetBlobUpgradeExtension)
ZELTIM_EXTENSION_SETTING(TableDataTempExtension, SetDataTempExtension)
ZELTIM_EXTENSION_SETTING(TableIndexTempExtension, SetIndexTempExtension)
ZELTIM_EXTENSION_SETTING(TableBlobTempExtension, SetBlobTempExtension)

#undef ZELTIM_PLAIN_SETTING
#undef ZELTIM_MINIMUM_SETTING
#undef ZELTIM_EXTENSION_SETTING

TEngineType TZELTIMEngineInstance::EngineType() { return Read(FEngineType); }

void TZELTIMEngineInstance::SetEngineType(TEngineType Value) {
  // Kept and read back; the engine object runs as a client whatever is stored.
  SetInactive(FEngineType, Value, [&](TEngineType v) { FEngineType = v; });
}

std::string TZELTIMEngineInstance::EngineSignature() { return Read(FEngineSignature); }

// The field keeps the UTF-8 text that the getter returns, while the engine gets it in the ANSI
// code page.
void TZELTIMEngineInstance::SetEngineSignature(const std::string& Value) {
  SetInactive(FEngineSignature, Value, [&](const std::string& v) {
    FEngineSignature = v;
    FHandle->SetSignature(zplat::Utf8ToAnsi(v));
  });
}

bool TZELTIMEngineInstance::FilterRecordCounts() { return Read(FFilterRecordCounts); }

// Not passed to the engine object, so it takes only the lock and may change while the engine is
// active.
void TZELTIMEngineInstance::SetFilterRecordCounts(bool Value) {
  Guard guard(FSection);
  FFilterRecordCounts = Value;
}

std::string TZELTIMEngineInstance::LockFileName() { return Read(FLockFileName); }

void TZELTIMEngineInstance::SetLockFileName(const std::string& Value) {
  // Handed to the engine object only at activation.
  SetInactive(FLockFileName, Value, [&](const std::string& v) { FLockFileName = v; });
}

uint8_t TZELTIMEngineInstance::TableFilterIndexThreshhold() {
  return Read(FTableFilterIndexThreshhold);
}

// Accepts 0 to 100. A larger value is dropped without an error: with 1 stored, a request for 150
// leaves 1 in the field and sends 1 to the engine again.
void TZELTIMEngineInstance::SetTableFilterIndexThreshhold(uint8_t Value) {
  SetInactive(FTableFilterIndexThreshhold, Value, [&](uint8_t v) {
    if (v <= 100) FTableFilterIndexThreshhold = v;
    FHandle->SetFilterIndexThreshhold(FTableFilterIndexThreshhold);
  });
}

uint16_t TZELTIMEngineInstance::TableMaxReadLockCount() { return Read(FTableMaxReadLockCount); }

// Zero is ignored: the earlier count stays and is sent to the engine once more.
void TZELTIMEngineInstance::SetTableMaxReadLockCount(uint16_t Value) {
  SetInactive(FTableMaxReadLockCount, Value, [&](uint16_t v) {
    if (v != 0) FTableMaxReadLockCount = v;
    FHandle->SetMaxReadLockCount(FTableMaxReadLockCount);
  });
}

// The session registry.

void TZELTIMEngineInstance::AddSession(TZELTIMSession* ASession) {
  Guard guard(FSessionSection);
  FSessions.push_back(ASession);
}

// A session that is not in the list is ignored, so removing twice does no harm; FreeSessions
// relies on this.
void TZELTIMEngineInstance::RemoveSession(TZELTIMSession* ASession) {
  Guard guard(FSessionSection);
  auto found = std::find(FSessions.begin(), FSessions.end(), ASession);
  if (found != FSessions.end()) FSessions.erase(found);
}

void TZELTIMEngineInstance::CloseSessions() {
  // Deactivation holds FSection already, so taking the list lock here keeps the one order.
  Guard outer(FSection);
  Guard guard(FSessionSection);
  // Counts down by index instead of using iterators, which a removal would invalidate. With three
  // sessions, if closing index 2 shrinks the list to one, index 1 is skipped and index 0 is still
  // closed.
  for (size_t i = FSessions.size(); i-- > 0;) {
    // A session's shut-down handler may change the list; stay inside it.
    if (i >= FSessions.size()) continue;
    TZELTIMSession* session = FSessions[i];
    // A session that acquired its handle from elsewhere did not make the engine session, so it is
    // left alone.
    if (!session->AcquiredHandle()) session->SetActive(false);
  }
}

// Fetches the last entry anew in every round, since a destructor may change the list. The lock
// covers only that fetch and is released before the delete.
void TZELTIMEngineInstance::FreeSessions() {
  for (;;) {
    TZELTIMSession* session;
    {
      Guard guard(FSessionSection);
      if (FSessions.empty()) return;
      session = FSessions.back();
    }
    delete session;          // its destructor removes it from the list
    RemoveSession(session);  // only compares the pointer: makes sure the loop ends
  }
}

int TZELTIMEngineInstance::SessionCount() {
  Guard guard(FSessionSection);
  return int(FSessions.size());
}

// An index out of range throws std::out_of_range. A negative one does too, because the cast turns
// it into a huge size_t.
TZELTIMSession* TZELTIMEngineInstance::GetSession(int Index) {
  Guard guard(FSessionSection);
  return FSessions.at(size_t(Index));
}

// An empty name is answered before the list lock is taken. For other names the first match in list
// order wins.
TZELTIMSession* TZELTIMEngineInstance::FindSession(const std::string& SessionName) {
  if (SessionName.empty()) return MainSession();
  Guard guard(FSessionSection);
  for (TZELTIMSession* session : FSessions) {
    if (zplat::CompareNoCase(session->SessionName(), SessionName) == 0) return session;
  }
  return nullptr;
}

// Use this when a missing session is an error, and FindSession when nullptr is an acceptable
// answer.
TZELTIMSession* TZELTIMEngineInstance::GetSessionByName(const std::string& SessionName) {
  TZELTIMSession* session = FindSession(SessionName);
  if (!session) zplat::DatabaseErrorFmt("Session name '%s' is not valid", {SessionName});
  return session;
}

// The lock is held for the whole walk, so no session leaves the list while its name is read.
// EndUpdate is called on the exception path as well, to keep it paired with BeginUpdate.
void TZELTIMEngineInstance::GetSessionNames(zplat::TStringList& List) {
  Guard guard(FSessionSection);
  List.BeginUpdate();
  try {
    List.Clear();
    for (TZELTIMSession* session : FSessions) List.Add(session->SessionName());
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// Hands out the lowest free number, starting at 0. With numbers 0 and 2 in use it returns 1; with
// 0 and 1 in use and no gap, the list grows and it returns 2.
int32_t TZELTIMEngineInstance::AllocateSessionNumber() {
  Guard guard(FSessionSection);
  auto clear = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  // Worked out before the push_back, which may invalidate the iterator.
  size_t number = size_t(clear - FSessionNumbers.begin());
  if (clear == FSessionNumbers.end()) {
    FSessionNumbers.push_back(true);
  } else {
    *clear = true;
  }
  return int32_t(number);
}

// The slot is only marked free and the list never shrinks, so the next allocation can reuse the
// number.
void TZELTIMEngineInstance::ReleaseSessionNumber(int32_t Index) {
  Guard guard(FSessionSection);
  if (Index >= 0 && size_t(Index) < FSessionNumbers.size()) FSessionNumbers[size_t(Index)] = false;
}

TZELTIMSession* TZELTIMEngineInstance::OpenSession(const std::string& SessionName) {
  TZELTIMSession* session;
  {
    // Find or create under the list lock, activate outside it: activation takes FSection,
    // and a deactivation takes FSection before this lock.
    Guard guard(FSessionSection);
    // Search and creation share one lock, so two threads asking for the same new name cannot both
    // create it. FindSession locks again, which the recursive mutex allows.
    session = FindSession(SessionName);
    if (!session) {
      // Held by a unique_ptr until the name is set, so an exception from SetSessionName does not
      // leak the session.
      auto made = std::make_unique<TZELTIMSession>(nullptr);
      made->SetSessionName(SessionName);
      session = made.release();
    }
  }
  session->SetActive(true);
  return session;
}

// Locale lookups.

bool TZELTIMEngineInstance::IsValidLocale(int32_t LocaleID) {
  return FHandle->IsValidLocale(LocaleID);
}

// Constants arrive in UTF-8 and are converted for the engine; ConvertIDToLocaleConstant converts
// the other way. The locale lookups take no lock here.
bool TZELTIMEngineInstance::IsValidLocaleConstant(const std::string& LocaleConstant) {
  return FHandle->IsValidLocaleConstant(zplat::Utf8ToAnsi(LocaleConstant));
}

int32_t TZELTIMEngineInstance::ConvertLocaleConstantToID(const std::string& LocaleConstant) {
  return FHandle->ConvertLocaleConstantToID(zplat::Utf8ToAnsi(LocaleConstant));
}

std::string TZELTIMEngineInstance::ConvertIDToLocaleConstant(int32_t LocaleID) {
  return zplat::AnsiToUtf8(FHandle->ConvertIDToLocaleConstant(LocaleID));
}

// The engine fills a local vector first, and the caller's list is cleared only after that call has
// succeeded.
void TZELTIMEngineInstance::GetLocaleNames(zplat::TStringList& List) {
  std::vector<TLocaleName> names;
  FHandle->GetLocaleNames(names);
  List.BeginUpdate();
  List.Clear();
  for (const TLocaleName& name : names) List.Add(zplat::AnsiToUtf8(name.Name));
  List.EndUpdate();
}

}  // namespace zeltim
