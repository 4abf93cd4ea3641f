// TZELTIMEngineInstance, the one engine instance behind every engine component: it wraps the
// process's engine object, keeps every engine setting with its default, the registry of
// session components with their numbers, and the engine's active state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/engine/engine_events.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

class TDataEngine;
class TZELTIMSession;
class TZELTIMEngineInstance;
class TZELTIMFunctions;

enum class TEngineType { etClient, etServer };

using TInstanceNotifyEvent = std::function<void(TZELTIMEngineInstance* Sender)>;

inline constexpr const char* ZELTIM_ENGINE_VERSION = "4.40 Build 1";

class TZELTIMEngineInstance {
 public:
  // Takes the process's engine object and writes the defaults into it.
  TZELTIMEngineInstance();
  // Deactivates, frees every session still registered and writes the defaults back, so the
  // engine object is left as a fresh one.
  ~TZELTIMEngineInstance();
  TZELTIMEngineInstance(const TZELTIMEngineInstance&) = delete;
  TZELTIMEngineInstance& operator=(const TZELTIMEngineInstance&) = delete;

  TDataEngine* Handle() const { return FHandle; }

  // Every setting back to its default, copied into the engine object. The engine must be
  // inactive (the instance's own constructor and destructor call it then).
  void ApplyDefaults();

  // Activation fires OnStartup and initialises the engine object; deactivation closes every
  // session, resets the engine object and fires OnShutdown. Both hold FSection throughout.
  bool Active();
  void SetActive(bool Value);
  void RequireActive();
  void RequireInactive();

  // Settings. Each setter does nothing for the stored value; "inactive" setters hold
  // FSection over the check and the store, so no activation slips in between.
  TEngineType EngineType();
  void SetEngineType(TEngineType Value);
  std::string EngineSignature();
  void SetEngineSignature(const std::string& Value);
  bool LargeFileSupport();
  void SetLargeFileSupport(bool Value);
  bool FilterRecordCounts();
  void SetFilterRecordCounts(bool Value);
  std::string LockFileName();
  void SetLockFileName(const std::string& Value);
  int32_t MaxTableDataBufferSize();
  void SetMaxTableDataBufferSize(int32_t Value);
  int32_t MaxTableDataBufferCount();
  void SetMaxTableDataBufferCount(int32_t Value);
  int32_t MaxTableIndexBufferSize();
  void SetMaxTableIndexBufferSize(int32_t Value);
  int32_t MaxTableIndexBufferCount();
  void SetMaxTableIndexBufferCount(int32_t Value);
  int32_t MaxTableBlobBufferSize();
  void SetMaxTableBlobBufferSize(int32_t Value);
  int32_t MaxTableBlobBufferCount();
  void SetMaxTableBlobBufferCount(int32_t Value);
  std::string TableDataExtension();
  void SetTableDataExtension(const std::string& Value);
  std::string TableIndexExtension();
  void SetTableIndexExtension(const std::string& Value);
  std::string TableBlobExtension();
  void SetTableBlobExtension(const std::string& Value);
  std::string TableDataBackupExtension();
  void SetTableDataBackupExtension(const std::string& Value);
  std::string TableIndexBackupExtension();
  void SetTableIndexBackupExtension(const std::string& Value);
  std::string TableBlobBackupExtension();
  void SetTableBlobBackupExtension(const std::string& Value);
  std::string TableDataUpgradeExtension();
  void SetTableDataUpgradeExtension(const std::string& Value);
  std::string TableIndexUpgradeExtension();
  void SetTableIndexUpgradeExtension(const std::string& Value);
  std::string TableBlobUpgradeExtension();
  void SetTableBlobUpgradeExtension(const std::string& Value);
  std::string TableDataTempExtension();
  void SetTableDataTempExtension(const std::string& Value);
  std::string TableIndexTempExtension();
  void SetTableIndexTempExtension(const std::string& Value);
  std::string TableBlobTempExtension();
  void SetTableBlobTempExtension(const std::string& Value);
  bool CreateTempTablesInDatabase();
  void SetCreateTempTablesInDatabase(bool Value);
  uint8_t TableFilterIndexThreshhold();
  void SetTableFilterIndexThreshhold(uint8_t Value);
  uint16_t TableReadLockWaitTime();
  void SetTableReadLockWaitTime(uint16_t Value);
  uint16_t TableReadLockRetryCount();
  void SetTableReadLockRetryCount(uint16_t Value);
  uint16_t TableWriteLockWaitTime();
  void SetTableWriteLockWaitTime(uint16_t Value);
  uint16_t TableWriteLockRetryCount();
  void SetTableWriteLockRetryCount(uint16_t Value);
  uint16_t TableTransLockWaitTime();
  void SetTableTransLockWaitTime(uint16_t Value);
  uint16_t TableTransLockRetryCount();
  void SetTableTransLockRetryCount(uint16_t Value);
  uint16_t TableMaxReadLockCount();
  void SetTableMaxReadLockCount(uint16_t Value);

  // The session registry. FSessionSection is held only while the list or the number bits are
  // read or changed; session code runs outside it, except inside a deactivation, which holds
  // FSection first.
  void AddSession(TZELTIMSession* ASession);
  void RemoveSession(TZELTIMSession* ASession);
  // Deactivates, last to first, every session that made its own engine session.
  void CloseSessions();
  // Frees every session, last to first, each outside the list lock.
  void FreeSessions();
  int SessionCount();
  TZELTIMSession* GetSession(int Index);
  // "" gives the default session; other names compare ignoring case. nullptr when none.
  TZELTIMSession* FindSession(const std::string& SessionName);
  // As FindSession, but "Session name '%s' is not valid" when none is found.
  TZELTIMSession* GetSessionByName(const std::string& SessionName);
  void GetSessionNames(zplat::TStringList& List);
  int32_t AllocateSessionNumber();
  // Numbers never allocated, and negative ones, are ignored.
  void ReleaseSessionNumber(int32_t Index);
  // Finds the session or makes one without owner, then activates it outside the list lock.
  TZELTIMSession* OpenSession(const std::string& SessionName);

  // Locale lookups; names are UTF-8.
  bool IsValidLocale(int32_t LocaleID);
  bool IsValidLocaleConstant(const std::string& LocaleConstant);
  int32_t ConvertLocaleConstantToID(const std::string& LocaleConstant);
  std::string ConvertIDToLocaleConstant(int32_t LocaleID);
  void GetLocaleNames(zplat::TStringList& List);

  TInstanceNotifyEvent OnStartup;
  TInstanceNotifyEvent OnShutdown;

  // The custom SQL functions, handed to the engine at each activation; they change only
  // while it is inactive. Setting copies the given list.
  TZELTIMFunctions& Functions() { return *FFunctions; }
  void SetFunctions(TZELTIMFunctions& Value);

  // ---- Engine events (engine_events.h; bridges in engine_*_bridges.cpp). The nine hooks are
  // registered with the engine object while their event is assigned, since the engine runs
  // its own cipher, compression and filtering without them; the trigger, error, transaction
  // and SQL bridges stay registered and return at once while none of their events is set.
#define ZELTIM_HOOK_EVENT(Type, Name)          \
  const Type& Name() const { return F##Name; } \
  void Set##Name(Type Value);
  ZELTIM_HOOK_EVENT(TCryptoInitEvent, OnCryptoInit)
  ZELTIM_HOOK_EVENT(TEncryptBlockEvent, OnEncryptBlock)
  ZELTIM_HOOK_EVENT(TDecryptBlockEvent, OnDecryptBlock)
  ZELTIM_HOOK_EVENT(TCryptoResetEvent, OnCryptoReset)
  ZELTIM_HOOK_EVENT(TCompressEvent, OnCompress)
  ZELTIM_HOOK_EVENT(TDecompressEvent, OnDecompress)
  ZELTIM_HOOK_EVENT(TTextIndexFilterEvent, OnTextIndexFilter)
  ZELTIM_HOOK_EVENT(TTextIndexTokenFilterEvent, OnTextIndexTokenFilter)
  ZELTIM_HOOK_EVENT(TCustomFunctionEvent, OnCustomFunction)
#undef ZELTIM_HOOK_EVENT
  TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger, BeforeUpdateTrigger, AfterUpdateTrigger,
      BeforeDeleteTrigger, AfterDeleteTrigger;
  TErrorEvent OnInsertError, OnUpdateError, OnDeleteError;
  TStartTransactionTriggerEvent StartTransactionTrigger;
  TEndTransactionTriggerEvent CommitTrigger, RollbackTrigger;
  TSQLTriggerEvent SQLTrigger;
  // Registers the record trigger, record error, transaction and SQL bridges with the engine
  // object, the instance as their client data (the constructor does it).
  void RegisterBridges();
  // Clears the nine hook events (removing their hooks), the record trigger and error events.
  void ClearEvents();

 private:
  template <typename T, typename Store>
  void SetInactive(T& Field, const T& Value, Store&& CopyToEngine);
  template <typename T>
  T Read(const T& Field);
  void SetExtension(std::string& Field, const std::string& Value,
                    void (TDataEngine::*Setter)(const std::string&));
  void CopyAllToEngine();

  TDataEngine* FHandle;
  std::recursive_mutex FSection;
  // Set while OnStartup runs, so an activation the handler asks for only initialises.
  bool FInStartup = false;
  TEngineType FEngineType = TEngineType::etClient;
  std::string FEngineSignature;
  std::vector<TZELTIMSession*> FSessions;
  std::recursive_mutex FSessionSection;
  std::vector<bool> FSessionNumbers;
  std::unique_ptr<TZELTIMFunctions> FFunctions;
  bool FLargeFileSupport = false;
  bool FFilterRecordCounts = true;
  std::string FLockFileName;
  int32_t FMaxTableDataBufferSize = 0;
  int32_t FMaxTableDataBufferCount = 0;
  int32_t FMaxTableIndexBufferSize = 0;
  int32_t FMaxTableIndexBufferCount = 0;
  int32_t FMaxTableBlobBufferSize = 0;
  int32_t FMaxTableBlobBufferCount = 0;
  std::string FTableDataExtension;
  std::string FTableIndexExtension;
  std::string FTableBlobExtension;
  std::string FTableDataBackupExtension;
  std::string FTableIndexBackupExtension;
  std::string FTableBlobBackupExtension;
  std::string FTableDataUpgradeExtension;
  std::string FTableIndexUpgradeExtension;
  std::string FTableBlobUpgradeExtension;
  std::string FTableDataTempExtension;
  std::string FTableIndexTempExtension;
  std::string FTableBlobTempExtension;
  bool FCreateTempTablesInDatabase = false;
  uint8_t FTableFilterIndexThreshhold = 0;
  uint16_t FTableReadLockWaitTime = 0;
  uint16_t FTableReadLockRetryCount = 0;
  uint16_t FTableWriteLockWaitTime = 0;
  uint16_t FTableWriteLockRetryCount = 0;
  uint16_t FTableTransLockWaitTime = 0;
  uint16_t FTableTransLockRetryCount = 0;
  uint16_t FTableMaxReadLockCount = 0;
  TCryptoInitEvent FOnCryptoInit;
  TEncryptBlockEvent FOnEncryptBlock;
  TDecryptBlockEvent FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCustomFunctionEvent FOnCustomFunction;
};

}  // namespace zeltim
