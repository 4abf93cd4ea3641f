// The engine's cipher, compression and full-text hooks passed on to the instance's events;
// each hook is registered with the engine object only while its event is assigned.
#include <utility>

#include "components/engine/engine_bridges.h"
#include "components/engine/engine_instance.h"
#include "engine/storage/engine/data_engine.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace bridges {

// The client data is the instance pointer that the setter registered, and Sender turns it back
// into one. The event is called without a test: calling an empty std::function throws, so this
// must stay registered only while OnCryptoInit is assigned. OutData and OutDataBytes are
// references, so what the handler stores there goes straight to the engine.
void CryptoInit(void* ClientData, const void* Key, int32_t KeyLen, void*& OutData,
                int32_t& OutDataBytes) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnCryptoInit()(sender, Key, KeyLen, OutData, OutDataBytes);
}

// No length comes with the block, so the handler has to know the block size itself. Both pointers
// are passed on as they are, without a copy.
void EncryptBlock(void* ClientData, void* Data, void* BlockBuffer) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnEncryptBlock()(sender, Data, BlockBuffer);
}

// Registered separately from EncryptBlock: assigning only one of the two events leaves the
// engine's own routine in place for the other direction.
void DecryptBlock(void* ClientData, void* Data, void* BlockBuffer) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnDecryptBlock()(sender, Data, BlockBuffer);
}

void CryptoReset(void* ClientData, void* Data) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnCryptoReset()(sender, Data);
}

// Nothing is allocated, copied or freed here. The handler sets OutBuffer and OutBytes through the
// references.
void Compress(void* ClientData, const void* InBuffer, int32_t InBytes, uint8_t Level,
              void*& OutBuffer, int32_t& OutBytes) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnCompress()(sender, InBuffer, InBytes, Level, OutBuffer, OutBytes);
}

void Decompress(void* ClientData, const void* InBuffer, int32_t InBytes, void*& OutBuffer,
                int32_t& OutBytes) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnDecompress()(sender, InBuffer, InBytes, OutBuffer, OutBytes);
}

// The engine side works in the ANSI code page and the handlers in UTF-8, so the names and the text
// are converted on the way in.
void TextIndexFilter(void* ClientData, const std::string& TableName, const std::string& FieldName,
                     std::string& TextToIndex) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  std::string text = zplat::AnsiToUtf8(TextToIndex);
  sender->OnTextIndexFilter()(sender, zplat::AnsiToUtf8(TableName), zplat::AnsiToUtf8(FieldName),
                              text);
  // The handler edited a converted copy, so the result has to be converted back into the engine's
  // string. If the handler throws, this line is skipped and TextToIndex keeps its old content.
  TextToIndex = zplat::Utf8ToAnsi(text);
}

// The token is input only. The handler answers through Include, which keeps the value the engine
// passed in when the handler leaves it alone.
void TextIndexTokenFilter(void* ClientData, const std::string& TableName,
                          const std::string& FieldName, const std::string& TextIndexToken,
                          bool& Include) {
  TZELTIMEngineInstance* sender = Sender(ClientData);
  sender->OnTextIndexTokenFilter()(sender, zplat::AnsiToUtf8(TableName),
                                   zplat::AnsiToUtf8(FieldName), zplat::AnsiToUtf8(TextIndexToken),
                                   Include);
}

}  // namespace bridges

// Stores the event and registers its bridge while it is assigned, the engine's own behaviour
// while it is not.
#define ZELTIM_HOOK_SETTER(Type, Name, Register, Bridge) \
  void TZELTIMEngineInstance::Set##Name(Type Value) {    \
    F##Name = std::move(Value);                          \
    if (F##Name) {                                       \
      FHandle->Register(this, &bridges::Bridge);         \
    } else {                                             \
      FHandle->Register(nullptr, nullptr);               \
    }                                                    \
  }
// In each expansion Value is moved into the field first, so the test must look at the field and
// not at the moved-from Value.
ZELTIM_HOOK_SETTER(TCryptoInitEvent, OnCryptoInit, SetCryptoInitCallback, CryptoInit)
ZELTIM_HOOK_SETTER(TEncryptBlockEvent, OnEncryptBlock, SetEncryptBlockCallback, EncryptBlock)
ZELTIM_HOOK_SETTER(TDecryptBlockEvent, OnDecryptBlock, SetDecryptBlockCallback, DecryptBlock)
ZELTIM_HOOK_SETTER(TCryptoResetEvent, OnCryptoReset, SetCryptoResetCallback, CryptoReset)
ZELTIM_HOOK_SETTER(TCompressEvent, OnCompress, SetCompressCallback, Compress)
ZELTIM_HOOK_SETTER(TDecompressEvent, OnDecompress, SetDecompressCallback, Decompress)
ZELTIM_HOOK_SETTER(TTextIndexFilterEvent, OnTextIndexFilter, SetTextIndexFilterCallback,
                   TextIndexFilter)
ZELTIM_HOOK_SETTER(TTextIndexTokenFilterEvent, OnTextIndexTokenFilter,
                   SetTextIndexTokenFilterCallback, TextIndexTokenFilter)
ZELTIM_HOOK_SETTER(TCustomFunctionEvent, OnCustomFunction, SetCustomFunctionCallback,
                   CustomFunction)
#undef ZELTIM_HOOK_SETTER

void TZELTIMEngineInstance::ClearEvents() {
  // These go through the setters instead of clearing the fields, because only a setter also takes
  // the bridge off the engine object.
  SetOnCryptoInit(nullptr);
  SetOnEncryptBlock(nullptr);
  SetOnDecryptBlock(nullptr);
  SetOnCryptoReset(nullptr);
  SetOnCompress(nullptr);
  SetOnDecompress(nullptr);
  SetOnTextIndexFilter(nullptr);
  SetOnTextIndexTokenFilter(nullptr);
  SetOnCustomFunction(nullptr);
  // Plain members without a setter: their bridges stay registered and simply find no event.
  BeforeInsertTrigger = AfterInsertTrigger = BeforeUpdateTrigger = AfterUpdateTrigger = nullptr;
  BeforeDeleteTrigger = AfterDeleteTrigger = nullptr;
  OnInsertError = OnUpdateError = OnDeleteError = nullptr;
}

}  // namespace zeltim
