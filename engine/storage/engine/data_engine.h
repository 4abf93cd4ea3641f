// TDataEngine, the one engine object of the process: settings and limits, the lock-byte
// layout, the last-error record and the raising of engine errors, hooks, custom function
// definitions and the session list. Every engine routine reaches it through GetDataEngine().
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/locales/data_locale.h"
// The open-file registry's file objects and the copy-stream callback.
#include "engine/storage/crypto/md5.h"
#include "engine/storage/engine/copy_file_callback.h"
#include "engine/storage/engine/function_definition.h"
#include "engine/storage/engine/property.h"
#include "engine/storage/locales/locale_settings.h"
#include "engine/storage/os/base_file.h"
#include "engine/storage/text/char_classes.h"

namespace zeltim {

class TDataSession;
class EZELTIMEngineError;
class TLocaleStringList;
class TTextWordList;

// Context of a raised error; fields a raiser does not have stay empty or 0. Designated
// initialisers name them: RaiseError(ZELTIM_KEYVIOL, {.TableName = t, .IndexName = i}).
struct TErrorContext {
  std::string RemoteName{};
  std::string UserName{};
  std::string DatabaseName{};
  std::string TableName{};
  std::string FieldName{};
  std::string IndexName{};
  std::string Message{};
  std::string ProcedureName{};
  std::string ScheduledEventName{};
  int32_t Line = 0;
  int32_t Column = 0;
  int32_t SessionID = 0;
};

// The 10-character text stamped (as its digest) into every table file, stream and backup.
inline constexpr const char* DEFAULT_ENGINE_SIGNATURE = "'ZELTIM 1'";

// The default ceiling of Decompress's output.
inline constexpr int32_t MAX_DECOMPRESSED_BYTES = 1 << 30;

class TDataEngine : public TOSErrorRecord {
 public:
  TDataEngine();
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // Lifecycle. Initialize is idempotent until Reset: a second call leaves the locale list
  // and the function table as they are.
  void Initialize(const std::string& LockFile);
  void Reset();
  bool Initialized() const { return FInitialized; }
  bool IsServer() const { return false; }
  bool IsWindows95() const { return FIsWindows95; }

  // Signature and its digest.
  const std::string& Signature() const { return FSignature; }
  void SetSignature(const std::string& Value);
  const TMD5Digest& SignatureDigest() const { return FSignatureDigest; }
  // A file stamped with the configured signature, or with the built-in one, which every engine
  // accepts whatever signature it is configured with.
  bool KnowsFileSignature(const TMD5Digest& Signature) const {
    static const TMD5Digest builtIn = DigestOfText(DEFAULT_ENGINE_SIGNATURE);
    return Signature == FSignatureDigest || Signature == builtIn;
  }

  // Sessions.
  void StartDataSession(TDataSession*& Value);
  void CloseDataSession(TDataSession* Value);
  const std::vector<TDataSession*>& DataSessions() const { return FDataSessionList; }

  // Custom functions.
  uint16_t FunctionCount() const { return FFunctionCount; }
  // Changes whenever the definitions are loaded or freed, never to a value any engine of this
  // process had before: a definition found under one generation stays valid while it lasts.
  uint64_t FunctionGeneration() const { return FFunctionGeneration; }
  const TFunctionDefinition* GetFunctionDefinitionByPos(uint16_t FunctionIndex) const;
  const TFunctionDefinition* GetFunctionDefinitionByName(const std::string& NameOfFunction) const;
  void CustomFunction(const std::string& FunctionName, uint16_t ParamCount,
                      const TFieldDefinition* const* ParamDefinitions, const void* ParamValues,
                      uint8_t ResultType, uint8_t ResultSubType, TCustomFunctionSite& Site,
                      int32_t& ResultSize, void*& Result);

  // Hook setters.
  void SetCryptoInitCallback(void* ClientData, pCryptoInitCallback Callback);
  void SetEncryptBlockCallback(void* ClientData, pEncryptBlockCallback Callback);
  void SetDecryptBlockCallback(void* ClientData, pDecryptBlockCallback Callback);
  void SetCryptoResetCallback(void* ClientData, pCryptoResetCallback Callback);
  void SetCompressCallback(void* ClientData, pCompressCallback Callback);
  void SetDecompressCallback(void* ClientData, pDecompressCallback Callback);
  void SetTextIndexFilterCallback(void* ClientData, pTextIndexFilterCallback Callback);
  void SetTextIndexTokenFilterCallback(void* ClientData, pTextIndexTokenFilterCallback Callback);
  void SetCustomFunctionCallback(void* ClientData, pCustomFunctionCallback Callback);
  void SetGetCustomFunctionsCallback(void* ClientData, pGetCustomFunctionsCallback Callback);
  void SetTriggerCallback(void* ClientData, pTriggerCallback Callback);
  void SetErrorCallback(void* ClientData, pErrorCallback Callback);
  void SetTransactionTriggerCallback(void* ClientData, pTransactionTriggerCallback Callback);
  void SetSQLTriggerCallback(void* ClientData, pSQLTriggerCallback Callback);

  // Crypto and compression (data_engine_crypto.cpp): each runs its installed hook, or the
  // built-in Blowfish (CBC, zero IV) or zlib when none is set. A context from CryptoInit is
  // a std::malloc block that only the hooks of the same set understand; FreeCryptoContext
  // wipes its DataBytes bytes and frees it. Compress and Decompress hand out std::malloc
  // blocks that the caller frees with std::free; failures raise 15001 and 15002.
  void CryptoInit(const void* Key, int32_t KeyLen, void*& OutData, int32_t& OutDataBytes);
  void FreeCryptoContext(void*& Data, int32_t DataBytes);
  void EncryptBlock(void* Data, void* BlockBuffer);
  void DecryptBlock(void* Data, void* BlockBuffer);
  void CryptoReset(void* Data);
  // The whole 8-byte blocks of the buffer as one CBC message, in place; a tail under 8
  // bytes stays plain. The chain is reset afterwards in every case.
  void Encrypt(void* Data, void* Buffer, int32_t BufferSize);
  void Decrypt(void* Data, void* Buffer, int32_t BufferSize);
  void Compress(const void* InBuffer, int32_t InBytes, uint8_t Level, void*& OutBuffer,
                int32_t& OutBytes);
  // The output never grows past MaxOutBytes (pass the expected size where it is known), so
  // a damaged or crafted stream cannot exhaust memory.
  void Decompress(const void* InBuffer, int32_t InBytes, void*& OutBuffer, int32_t& OutBytes,
                  int32_t MaxOutBytes = MAX_DECOMPRESSED_BYTES);

  // Full-text words (word_list.cpp). BuildWordList splits the buffer into WordList (cleared
  // first): characters of SpaceChars end a word, those of IncludeChars are kept (at most 61
  // per word), all others are dropped; with PartialWords a '*' is kept in words instead of
  // ending them. Each word passes TextIndexTokenFilter before it is added. TextIndexFilter
  // answers the text as the host's text filter rewrote it (unchanged without one, or when
  // it raises); TextIndexTokenFilter the host's decision for one word (True without one, or
  // when it raises).
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     const uint8_t* WordBuffer, int32_t WordBufferSize, TTextWordList& WordList,
                     const TCharSet& SpaceChars, const TCharSet& IncludeChars, bool Occurrences,
                     bool PartialWords);
  std::string TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                              std::string_view Text);
  void TextIndexTokenFilter(const std::string& TableName, const std::string& FieldName,
                            const std::string& TextIndexToken, bool& Include);

  // Hooks that run user code, each under the inside-engine guard of the session.
  void Trigger(uint8_t TriggerType, TDataSession* DataSession, TDataDirectory* DataDirectory,
               TDataCursor* DataCursor, int32_t RecordNumber, void* RecordBuffer,
               void* OldRecordBuffer);
  void Error(uint8_t ErrorType, TDataSession* DataSession, TDataDirectory* DataDirectory,
             TDataCursor* DataCursor, int32_t RecordNumber, void* RecordBuffer,
             const std::exception& E, uint8_t& Response);
  void TransactionTrigger(uint8_t TriggerType, TDataSession* DataSession,
                          TDataDirectory* DataDirectory, const std::vector<std::string>* Tables);
  void SQLTrigger(TDataSession* DataSession, TDataDirectory* DataDirectory, uint8_t StatementType,
                  const std::string& SQL, double ExecutionTime, int32_t RowsAffected);

  // Errors (engine_errors.cpp).
  [[noreturn]] void RaiseError(uint16_t ErrorCode, const TErrorContext& Context = {});
  // The engine exception for ErrorCode, built from the last-error record under the error
  // section.
  EZELTIMEngineError BuildEngineException(uint16_t ErrorCode);
  // Writes the code's text, filled from the last-error record, zero-terminated, at most
  // 254 characters; Msg holds at least 255 bytes.
  void GetErrorString(uint16_t ErrorCode, char* Msg) const;
  std::string GetErrorString(uint16_t ErrorCode) const;
  std::string TranslateErrorConstant(uint16_t Value) const;
  // The engine code of the operating system's last error (errno); remembers errno as the
  // pending operating-system error for the next RaiseError.
  int32_t OSError() override;
  // Drops the pending operating-system error, so that an error the engine finds itself (a file
  // shorter than its headers say) is not taken for a refusal of the system.
  void ForgetOSError();
  uint16_t ConvertExceptionToCode(const std::exception& E) const;
  uint16_t ConvertExceptionToCode(const std::exception_ptr& E) const;

  // The last-error record.
  uint16_t LastErrorNumber() const { return FLastErrorNumber; }
  int32_t LastOSErrorNumber() const { return FLastOSErrorNumber; }
  int32_t LastSocketErrorNumber() const { return FLastSocketErrorNumber; }
  const std::string& LastErrorRemoteName() const { return FLastError.RemoteName; }
  const std::string& LastErrorUserName() const { return FLastError.UserName; }
  const std::string& LastErrorDatabaseName() const { return FLastError.DatabaseName; }
  const std::string& LastErrorTableName() const { return FLastError.TableName; }
  const std::string& LastErrorFieldName() const { return FLastError.FieldName; }
  const std::string& LastErrorIndexName() const { return FLastError.IndexName; }
  const std::string& LastErrorMessage() const { return FLastError.Message; }
  const std::string& LastErrorProcedureName() const { return FLastError.ProcedureName; }
  const std::string& LastErrorEventName() const { return FLastError.ScheduledEventName; }
  int32_t LastErrorLine() const { return FLastError.Line; }
  int32_t LastErrorColumn() const { return FLastError.Column; }
  int32_t LastErrorSessionID() const { return FLastError.SessionID; }
  int32_t PendingOSErrorNumber() const { return FOSErrorNumber; }

  // Critical sections other parts of the engine take.
  std::recursive_mutex& LocaleSection() { return FLocaleSection; }
  std::recursive_mutex& DataSessionSection() { return FDataSessionSection; }
  std::recursive_mutex& PhysicalFileListSection() { return FPhysicalFileListSection; }
  std::recursive_mutex& MemoryFileListSection() { return FMemoryFileListSection; }

  // The open-file registry: one shared file object per name, on disk or in memory
  // (IsMemory selects the list). Names compare without surrounding blanks and ignoring
  // case. Results are a handle or 0 on success, else a negated engine error code; a list's
  // section is always taken before a file object's section.
  // True and the entry's position when registered, else the insertion position. The caller
  // holds the list's section.
  bool FindFile(const std::string& Value, bool IsMemory, int32_t& IndexPos);
  bool FileExists(const std::string& Value, bool IsMemory, bool IsHidden);
  // Whether any of Names exists, as FileExists tells; names in one folder on disk are looked
  // for together, by one reading of the folder.
  bool AnyFileExists(std::span<const std::string> Names, bool IsMemory);
  // With FailIfExists the file is made only when no file of the name exists (-13060
  // otherwise); without, an existing file nobody in the process holds is emptied. With
  // KeepUnnamed as well, the file is named only when TBaseFile::Publish is called.
  int32_t CreateFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile, bool IsTemporary,
                     bool IsHidden, bool FailIfExists = false, bool KeepUnnamed = false);
  int32_t OpenFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                   bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive, bool IsTemporary,
                   bool IsHidden);
  int32_t CloseFile(TBaseFile* ExistingFile, bool IsMemory, int32_t FileHandle);
  int32_t RenameFile(const std::string& Value, bool IsMemory, const std::string& NewName);
  int32_t DeleteFile(const std::string& Value, bool IsMemory);
  void GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                    bool IncludeExtensions, std::vector<std::string>& List);
  std::string GetTempFileName(const std::string& TempDirectory, const std::string& Extension,
                              bool IsMemory, bool IsHidden);
  // Copy streams (copy_stream.cpp): 0 or a negated engine error code; compression failures
  // raise their own errors.
  int32_t CopyToFile(TBaseFile* FromFile, int32_t FromHandle, bool ToIsMemory,
                     const std::string& ToName, uint8_t Compression, void* ClientData,
                     pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  int32_t CopyFromFile(TBaseFile* ToFile, int32_t ToHandle, bool FromIsMemory,
                       const std::string& FromName, void* ClientData,
                       pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  int32_t CopyToHandle(TBaseFile* FromFile, int32_t FromHandle, TBaseFile* ToFile, int32_t ToHandle,
                       uint8_t Compression, void* ClientData, pCopyFileCallback CopyFileCallback,
                       uint8_t ProgressPercent);
  int32_t CopyFromHandle(TBaseFile* ToFile, int32_t ToHandle, TBaseFile* FromFile,
                         int32_t FromHandle, int64_t TotalBytes, void* ClientData,
                         pCopyFileCallback CopyFileCallback, uint8_t ProgressPercent);
  int32_t SkipFromHandle(TBaseFile* FromFile, int32_t FromHandle, int64_t TotalBytes);

 private:
  bool FInitialized = false;
  bool FIsWindows95 = false;
  std::recursive_mutex FLocaleSection;
  std::recursive_mutex FErrorSection;
  std::recursive_mutex FDataSessionSection;
  std::recursive_mutex FPhysicalFileListSection;
  std::recursive_mutex FMemoryFileListSection;

  int32_t FOSErrorNumber = 0;
  int32_t FSocketErrorNumber = 0;
  uint16_t FLastErrorNumber = 0;
  int32_t FLastOSErrorNumber = 0;
  int32_t FLastSocketErrorNumber = 0;
  TErrorContext FLastError;

  std::string FSignature = DEFAULT_ENGINE_SIGNATURE;
  TMD5Digest FSignatureDigest;

  // Limits and lock layout, computed by Initialize.
  ZELTIM_PROPERTY(bool, LargeFileSupport) = false;
  ZELTIM_READONLY_PROPERTY(int64_t, MaximumFileSize) = 0;
  ZELTIM_READONLY_PROPERTY(int32_t, MaximumNumRecords) = 0;
  ZELTIM_READONLY_PROPERTY(std::string, LockFileName) = "zeltim.lck";
  ZELTIM_READONLY_PROPERTY(int64_t, FileLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, RecordLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, FileLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, TransLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, ReadLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, WriteLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, TransWriteLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, RecordLockRange) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, TransLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, ReadLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, WriteLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, TransWriteLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, SemaphoreLockByte) = 0;
  ZELTIM_READONLY_PROPERTY(int64_t, SemaphoreLockRange) = 0;

  // Settings.
  ZELTIM_PROPERTY(std::string, DataExtension) = ".dat";
  ZELTIM_PROPERTY(std::string, IndexExtension) = ".idx";
  ZELTIM_PROPERTY(std::string, BlobExtension) = ".blb";
  ZELTIM_PROPERTY(std::string, DataBackupExtension) = ".dbk";
  ZELTIM_PROPERTY(std::string, IndexBackupExtension) = ".ibk";
  ZELTIM_PROPERTY(std::string, BlobBackupExtension) = ".bbk";
  ZELTIM_PROPERTY(std::string, DataUpgradeExtension) = ".dup";
  ZELTIM_PROPERTY(std::string, IndexUpgradeExtension) = ".iup";
  ZELTIM_PROPERTY(std::string, BlobUpgradeExtension) = ".bup";
  ZELTIM_PROPERTY(std::string, DataTempExtension) = ".dat";
  ZELTIM_PROPERTY(std::string, IndexTempExtension) = ".idx";
  ZELTIM_PROPERTY(std::string, BlobTempExtension) = ".blb";
  // The rollback file a flush keeps beside the data file while it runs, and the record of a
  // commit over several tables that the directory keeps while that commit runs.
  ZELTIM_PROPERTY(std::string, RollbackExtension) = ".rbk";
  ZELTIM_PROPERTY(std::string, CommitRecordExtension) = ".rbc";
  ZELTIM_PROPERTY(bool, TempTablesInDataDirectory) = false;
  ZELTIM_PROPERTY(int32_t, MaxDataBufferSize) = 32768;
  ZELTIM_PROPERTY(int32_t, MaxDataBufferCount) = 8192;
  ZELTIM_PROPERTY(int32_t, MaxIndexBufferSize) = 65536;
  ZELTIM_PROPERTY(int32_t, MaxIndexBufferCount) = 8192;
  ZELTIM_PROPERTY(int32_t, MaxBlobBufferSize) = 32768;
  ZELTIM_PROPERTY(int32_t, MaxBlobBufferCount) = 8192;
  ZELTIM_PROPERTY(uint8_t, FilterIndexThreshhold) = 1;
  ZELTIM_PROPERTY(uint16_t, ReadLockWaitTime) = 3;
  ZELTIM_PROPERTY(uint16_t, ReadLockRetries) = 32768;
  ZELTIM_PROPERTY(uint16_t, WriteLockWaitTime) = 3;
  ZELTIM_PROPERTY(uint16_t, WriteLockRetries) = 32768;
  ZELTIM_PROPERTY(uint16_t, TransLockWaitTime) = 3;
  ZELTIM_PROPERTY(uint16_t, TransLockRetries) = 32768;
  ZELTIM_PROPERTY(uint16_t, MaxReadLockCount) = 100;

 public:
  // The hooks, readable by the parts of the engine that call them.
  THook<pCryptoInitCallback> FCryptoInit;
  THook<pEncryptBlockCallback> FEncryptBlock;
  THook<pDecryptBlockCallback> FDecryptBlock;
  THook<pCryptoResetCallback> FCryptoReset;
  THook<pCompressCallback> FCompress;
  THook<pDecompressCallback> FDecompress;
  THook<pTextIndexFilterCallback> FTextIndexFilter;
  THook<pTextIndexTokenFilterCallback> FTextIndexTokenFilter;
  THook<pCustomFunctionCallback> FFunction;
  THook<pGetCustomFunctionsCallback> FGetFunctions;
  THook<pTriggerCallback> FTrigger;
  THook<pErrorCallback> FError;
  THook<pTransactionTriggerCallback> FTransactionTrigger;
  THook<pSQLTriggerCallback> FSQLTrigger;

 private:
  void ComputeLimits();
  void LoadFunctionDefinitions();
  void FreeFunctionDefinitions();
  void FreeDataSessions();
  // The locale list (Initialize step 1, Reset step 4) and the open-file registry (Reset
  // step 3) are kept by their own files.
  void PopulateLocales();
  void FreeLocales();
  void FreeOpenFiles();

  // Runs Hook with the session marked inside the engine, restoring the mark afterwards
  // (also when the hook throws) only when it was clear before.
  template <typename Call>
  void RunGuarded(TDataSession* DataSession, Call&& Hook);

  uint16_t FFunctionCount = 0;
  uint64_t FFunctionGeneration;
  std::vector<std::unique_ptr<TFunctionDefinition>> FFunctionDefinitions;  // 1,024 slots

  std::vector<TDataSession*> FDataSessionList;

  // Locales and their formatting settings (data_engine_locales.cpp, locale_settings.cpp).
 public:
  // "ANSI Standard" (ID 0) first, then the offered locales by name.
  const std::vector<std::unique_ptr<TDataLocale>>& LocaleList() const { return FLocaleList; }
  // True for 0 and for every locale the system offers.
  bool IsValidLocale(int32_t LocaleID) const;
  // Names compare ignoring case; the first locale of the list with the name or ID answers.
  bool IsValidLocaleConstant(const std::string& LocaleConstant) const;
  int32_t ConvertLocaleConstantToID(const std::string& LocaleConstant) const;
  std::string ConvertIDToLocaleConstant(int32_t LocaleID) const;
  // The "ANSI Standard" map (the identity) for an ID not in the list.
  const TLocaleCharMap& GetLocaleCharMap(int32_t LocaleID) const;
  // Clears List and adds every locale's name with its ID, in list order.
  void GetLocaleNames(std::vector<TLocaleName>& List) const;
  // The locale section, held around a swap of the process-wide format settings
  // (TLocaleSettingsGuard does all of it).
  void LockLocaleSettings();
  void UnlockLocaleSettings();
  void GetDefaultLocaleSettings(int32_t LocaleID, TLocaleSettings& LocaleSettings) const;
  void GetLocaleSettings(TLocaleSettings& LocaleSettings);
  void SetLocaleSettings(const TLocaleSettings& NewLocaleSettings);

  // The parameters of a new full-text index (data_engine_text_params.cpp): the 22 default
  // stop words added to StopWordsList, the characters that end a word (codes 1 to 32 and the
  // text break characters) and those kept in words (the identifier characters).
  void GetDefaultTextIndexParams(TLocaleStringList& StopWordsList, TCharSet& TextSpaceChars,
                                 TCharSet& TextIncludeChars) const;
  static TCharSet GetDefaultTextIndexSpaceChars();
  static TCharSet GetDefaultTextIndexIncludeChars();

 private:
  std::vector<std::unique_ptr<TDataLocale>> FLocaleList;

  // The open-file registry's lists, each sorted by name and guarded by its section.
  TFileList& FileList(bool IsMemory) { return IsMemory ? FMemoryFileList : FPhysicalFileList; }
  std::recursive_mutex& FileListSection(bool IsMemory) {
    return IsMemory ? FMemoryFileListSection : FPhysicalFileListSection;
  }
  TFileList FPhysicalFileList;
  TFileList FMemoryFileList;
};

// The process's engine object.
TDataEngine* GetDataEngine();

// Shorthand for GetDataEngine()->RaiseError.
[[noreturn]] void RaiseEngineError(uint16_t ErrorCode, const TErrorContext& Context = {});

}  // namespace zeltim
