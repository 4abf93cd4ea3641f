// TZELTIMEngine, the engine component: any number may exist; the first made creates the
// engine instance and the last freed frees it. Its settings, events and session services are
// the instance's; it adds the SQL literal helpers, UTF-8 on both sides.
#pragma once

#include <cstdint>
#include <string>

#include "components/engine/engine_instance.h"
#include "engine/storage/values/currency_values.h"
#include "platform/db/components/component.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

// Holds little more than a pointer to the shared instance and one flag for loading. Settings,
// events and sessions therefore have one value for all engine components: what is set through one
// is read back through another.
class TZELTIMEngine : public zplat::TComponent {
 public:
  explicit TZELTIMEngine(zplat::TComponent* AOwner);
  // Freeing the last component deletes the instance, so pointers and references obtained through
  // it must not be used after that.
  ~TZELTIMEngine() override;

  // Stays valid as long as some engine component exists, which may be longer than this one.
  TZELTIMEngineInstance& Instance() const { return *FInstance; }
  TDataEngine* Handle() const { return FInstance->Handle(); }

  // The instance's state, not this component's: it can be true because another component activated
  // the engine, and it stays false after SetActive(true) during loading until Loaded has run.
  bool Active() const { return FInstance->Active(); }
  // While loading, the value waits for Loaded and the engine is made inactive.
  void SetActive(bool Value);
  std::string EngineVersion() const { return ZELTIM_ENGINE_VERSION; }
  void SetEngineVersion(const std::string&) {}  // a constant; writing is ignored

// Each use makes a getter and a setter: (bool, LargeFileSupport) gives LargeFileSupport() and
// SetLargeFileSupport(const bool&). The instance must have both under the same names. Nothing is
// checked here before the value is passed on.
#define ZELTIM_FORWARD(Type, Name)                \
  Type Name() const { return FInstance->Name(); } \
  void Set##Name(const Type& Value) { FInstance->Set##Name(Value); }
  // The type given here is what a caller's number is converted to before the instance sees it. For
  // a uint16_t setting, 70000 would arrive as 70000 - 65536 = 4464, so callers must keep within
  // the type's range.
  ZELTIM_FORWARD(TEngineType, EngineType)
  ZELTIM_FORWARD(std::string, EngineSignature)
  ZELTIM_FORWARD(bool, LargeFileSupport)
  ZELTIM_FORWARD(bool, FilterRecordCounts)
  ZELTIM_FORWARD(std::string, LockFileName)
  ZELTIM_FORWARD(int32_t, MaxTableDataBufferSize)
  ZELTIM_FORWARD(int32_t, MaxTableDataBufferCount)
  ZELTIM_FORWARD(int32_t, MaxTableIndexBufferSize)
  ZELTIM_FORWARD(int32_t, MaxTableIndexBufferCount)
  ZELTIM_FORWARD(int32_t, MaxTableBlobBufferSize)
  ZELTIM_FORWARD(int32_t, MaxTableBlobBufferCount)
  ZELTIM_FORWARD(std::string, TableDataExtension)
  ZELTIM_FORWARD(std::string, TableIndexExtension)
  ZELTIM_FORWARD(std::string, TableBlobExtension)
  ZELTIM_FORWARD(std::string, TableDataBackupExtension)
  ZELTIM_FORWARD(std::string, TableIndexBackupExtension)
  ZELTIM_FORWARD(std::string, TableBlobBackupExtension)
  ZELTIM_FORWARD(std::string, TableDataUpgradeExtension)
  ZELTIM_FORWARD(std::string, TableIndexUpgradeExtension)
  ZELTIM_FORWARD(std::string, TableBlobUpgradeExtension)
  ZELTIM_FORWARD(std::string, TableDataTempExtension)
  ZELTIM_FORWARD(std::string, TableIndexTempExtension)
  ZELTIM_FORWARD(std::string, TableBlobTempExtension)
  ZELTIM_FORWARD(bool, CreateTempTablesInDatabase)
  ZELTIM_FORWARD(uint8_t, TableFilterIndexThreshhold)
  ZELTIM_FORWARD(uint16_t, TableReadLockWaitTime)
  ZELTIM_FORWARD(uint16_t, TableReadLockRetryCount)
  ZELTIM_FORWARD(uint16_t, TableWriteLockWaitTime)
  ZELTIM_FORWARD(uint16_t, TableWriteLockRetryCount)
  ZELTIM_FORWARD(uint16_t, TableTransLockWaitTime)
  ZELTIM_FORWARD(uint16_t, TableTransLockRetryCount)
  ZELTIM_FORWARD(uint16_t, TableMaxReadLockCount)
#undef ZELTIM_FORWARD

  const TInstanceNotifyEvent& OnStartup() const { return FInstance->OnStartup; }
  // There is one slot in the instance, so a handler set through a second component replaces the
  // first one's.
  void SetOnStartup(TInstanceNotifyEvent Value) { FInstance->OnStartup = std::move(Value); }
  const TInstanceNotifyEvent& OnShutdown() const { return FInstance->OnShutdown; }
  void SetOnShutdown(TInstanceNotifyEvent Value) { FInstance->OnShutdown = std::move(Value); }

  // The instance's custom SQL functions; setting copies the given list.
  TZELTIMFunctions& Functions() const { return FInstance->Functions(); }
  // The list is turned into engine definitions when the engine activates. A function without a
  // result type, for example, is refused there, not here.
  void SetFunctions(TZELTIMFunctions& Value) { FInstance->SetFunctions(Value); }

  // The engine's events, stored in the instance (engine_events.h).
#define ZELTIM_FORWARD_HOOK(Type, Name)                  \
  const Type& Name() const { return FInstance->Name(); } \
  void Set##Name(Type Value) { FInstance->Set##Name(std::move(Value)); }
// Unlike the hook form, this writes the instance's field directly. That is enough for triggers and
// errors, as their bridges stay registered and test the fields on each call.
#define ZELTIM_FORWARD_EVENT(Type, Name)               \
  const Type& Name() const { return FInstance->Name; } \
  void Set##Name(Type Value) { FInstance->Name = std::move(Value); }
  // The macro must fit the instance's member: a hook needs a getter and a setter there, an event a
  // plain field.
  ZELTIM_FORWARD_HOOK(TCryptoInitEvent, OnCryptoInit)
  ZELTIM_FORWARD_HOOK(TEncryptBlockEvent, OnEncryptBlock)
  ZELTIM_FORWARD_HOOK(TDecryptBlockEvent, OnDecryptBlock)
  ZELTIM_FORWARD_HOOK(TCryptoResetEvent, OnCryptoReset)
  ZELTIM_FORWARD_HOOK(TCompressEvent, OnCompress)
  ZELTIM_FORWARD_HOOK(TDecompressEvent, OnDecompress)
  ZELTIM_FORWARD_HOOK(TTextIndexFilterEvent, OnTextIndexFilter)
  ZELTIM_FORWARD_HOOK(TTextIndexTokenFilterEvent, OnTextIndexTokenFilter)
  ZELTIM_FORWARD_HOOK(TCustomFunctionEvent, OnCustomFunction)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, BeforeInsertTrigger)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, AfterInsertTrigger)
  ZELTIM_FORWARD_EVENT(TErrorEvent, OnInsertError)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, BeforeUpdateTrigger)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, AfterUpdateTrigger)
  ZELTIM_FORWARD_EVENT(TErrorEvent, OnUpdateError)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, BeforeDeleteTrigger)
  ZELTIM_FORWARD_EVENT(TTriggerEvent, AfterDeleteTrigger)
  ZELTIM_FORWARD_EVENT(TErrorEvent, OnDeleteError)
  ZELTIM_FORWARD_EVENT(TStartTransactionTriggerEvent, StartTransactionTrigger)
  ZELTIM_FORWARD_EVENT(TEndTransactionTriggerEvent, CommitTrigger)
  ZELTIM_FORWARD_EVENT(TEndTransactionTriggerEvent, RollbackTrigger)
  ZELTIM_FORWARD_EVENT(TSQLTriggerEvent, SQLTrigger)
#undef ZELTIM_FORWARD_EVENT
#undef ZELTIM_FORWARD_HOOK

  // Sessions.
  int SessionCount() const { return FInstance->SessionCount(); }
  TZELTIMSession* GetSession(int Index) const { return FInstance->GetSession(Index); }
  TZELTIMSession* GetSessionByName(const std::string& Name) const {
    return FInstance->GetSessionByName(Name);
  }
  TZELTIMSession* FindSession(const std::string& Name) const {
    return FInstance->FindSession(Name);
  }
  void GetSessionNames(zplat::TStringList& List) const { FInstance->GetSessionNames(List); }
  TZELTIMSession* OpenSession(const std::string& Name) const {
    return FInstance->OpenSession(Name);
  }
  // Const covers only this component's pointer. The call changes the shared instance, and so the
  // sessions seen through all engine components.
  void AddSession(TZELTIMSession* ASession) const { FInstance->AddSession(ASession); }
  void RemoveSession(TZELTIMSession* ASession) const { FInstance->RemoveSession(ASession); }
  // Numbers come from the instance, so all engine components draw on the same supply.
  int32_t AllocateSessionNumber() const { return FInstance->AllocateSessionNumber(); }
  void ReleaseSessionNumber(int32_t Index) const { FInstance->ReleaseSessionNumber(Index); }

  // Locales.
  bool IsValidLocale(int32_t LocaleID) const { return FInstance->IsValidLocale(LocaleID); }
  // Locale texts go to the instance as they come, without the 8-bit conversion the literal helpers
  // make.
  bool IsValidLocaleConstant(const std::string& Value) const {
    return FInstance->IsValidLocaleConstant(Value);
  }
  int32_t ConvertLocaleConstantToID(const std::string& Value) const {
    return FInstance->ConvertLocaleConstantToID(Value);
  }
  std::string ConvertIDToLocaleConstant(int32_t LocaleID) const {
    return FInstance->ConvertIDToLocaleConstant(LocaleID);
  }
  void GetLocaleNames(zplat::TStringList& List) const { FInstance->GetLocaleNames(List); }

  // SQL literal texts in the engine's canonical forms: "yyyy-mm-dd", "hh:mm[:ss[.ms]]" with
  // an optional AM/PM, "True"/"False", "." as the decimal point.
  std::string QuotedSQLStr(const std::string& Value) const;
  // For 5 March 2024 the text is "2024-03-05".
  std::string DateToAnsiStr(zplat::TDateTime Value) const;
  std::string TimeToAnsiStr(zplat::TDateTime Value, bool MilitaryTime) const;
  std::string DateTimeToAnsiStr(zplat::TDateTime Value, bool MilitaryTime) const;
  zplat::TDateTime AnsiStrToDate(const std::string& Value) const;
  zplat::TDateTime AnsiStrToTime(const std::string& Value) const;
  zplat::TDateTime AnsiStrToDateTime(const std::string& Value) const;
  std::string BooleanToAnsiStr(bool Value) const;
  bool AnsiStrToBoolean(const std::string& Value) const;
  // The decimal point is "." whatever the system's regional settings, so one and a half is written
  // with a point even where Windows shows a comma.
  std::string FloatToAnsiStr(double Value) const;
  double AnsiStrToFloat(const std::string& Value) const;
  // Currency has its own routines and does not pass through the double helpers above.
  std::string CurrToAnsiStr(TCurrency Value) const;
  TCurrency AnsiStrToCurr(const std::string& Value) const;

 protected:
  // The one place where a value held back during loading takes effect; without it, SetActive(true)
  // made while loading would be lost.
  void Loaded() override;

 private:
  // Set once in the constructor and shared, not owned by one component. It cannot dangle while
  // this component lives, because the count includes it.
  TZELTIMEngineInstance* FInstance;
  // Used only between a SetActive during loading and Loaded, which resets it. If SetActive is
  // called more than once in that time, the last value counts.
  bool FStreamedActive = false;
};

}  // namespace zeltim
