/*
 * Keeps the globals behind the engine component and ties the shared instance's life to a count of
 * components: the constructor makes the instance when there is none, and the destructor that
 * brings the count to zero deletes it. InitializeZELTIMComponents adds a default engine and a main
 * session on top. The literal helpers convert incoming text to 8-bit and leave the formatting and
 * parsing to the engine's storage routines.
 */
#include "components/engine/zeltim_engine.h"

#include <memory>

#include "components/engine/components_unit.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/text/sql_quoting.h"
#include "engine/storage/values/canonical_text.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

// The unit's state. Components are made and freed on the thread that owns them.
TZELTIMEngine* GEngineComponent = nullptr;
TZELTIMEngineInstance* GEngineInstance = nullptr;
TZELTIMSession* GMainSession = nullptr;
int GEngineComponentCount = 0;

}  // namespace

TZELTIMEngine* EngineComponent() { return GEngineComponent; }
TZELTIMEngineInstance* EngineInstance() { return GEngineInstance; }
TZELTIMSession* MainSession() { return GMainSession; }
int EngineComponentCount() { return GEngineComponentCount; }

// Has to run when a session goes, or MainSession would hand out a freed pointer. Any session but
// the main one changes nothing here.
void SessionDestroyed(TZELTIMSession* Session) {
  if (GMainSession == Session) GMainSession = nullptr;
}

void InitializeZELTIMComponents() {
  if (GEngineComponent) return;
  auto engine = std::make_unique<TZELTIMEngine>(nullptr);
  auto session = std::make_unique<TZELTIMSession>(nullptr);
  session->SetSessionName("Default");
  // The globals are set only once nothing more can throw. A failure before this frees the session
  // first, then the engine, and leaves both globals null or as they were.
  GMainSession = session.release();
  GEngineComponent = engine.release();
}

// Deletes the default engine only; the instance lives on while another engine component exists.
// Without a default engine this does nothing.
void FinalizeZELTIMComponents() {
  TZELTIMEngine* engine = GEngineComponent;
  delete engine;  // its destructor clears the global
}

TZELTIMEngine::TZELTIMEngine(zplat::TComponent* AOwner) : zplat::TComponent(AOwner) {
  if (!GEngineInstance) GEngineInstance = new TZELTIMEngineInstance();
  FInstance = GEngineInstance;
  ++GEngineComponentCount;
}

TZELTIMEngine::~TZELTIMEngine() {
  Destroying();
  if (GEngineComponent == this) GEngineComponent = nullptr;
  // With two components, freeing one takes the count from 2 to 1 and keeps the instance; freeing
  // the other reaches 0 and deletes it.
  if (--GEngineComponentCount == 0) {
    // Cleared only afterwards: the sessions freed on the way still reach the instance.
    delete GEngineInstance;
    GEngineInstance = nullptr;
  }
}

void TZELTIMEngine::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    // The instance is shared, so loading one component also makes the engine inactive for the
    // others.
    FInstance->SetActive(false);
    return;
  }
  FInstance->SetActive(Value);
}

void TZELTIMEngine::Loaded() {
  zplat::TComponent::Loaded();
  // Copied and reset before the call, so the flag is cleared even if activation throws. A
  // component loaded without an active value therefore sets the instance inactive.
  bool value = FStreamedActive;
  FStreamedActive = false;
  FInstance->SetActive(value);
}

// Literal helpers: UTF-8 outside, the engine's 8-bit text inside.

std::string TZELTIMEngine::QuotedSQLStr(const std::string& Value) const {
  // The only text result converted back, since it carries the caller's own characters.
  return zplat::AnsiToUtf8(QuoteSQLString(zplat::Utf8ToAnsi(Value)));
}

std::string TZELTIMEngine::DateToAnsiStr(zplat::TDateTime Value) const {
  return DateToCanonicalText(Value);
}

std::string TZELTIMEngine::TimeToAnsiStr(zplat::TDateTime Value, bool MilitaryTime) const {
  // The storage routine takes the flag first, the reverse of this method's order.
  return TimeToCanonicalText(MilitaryTime, Value);
}

std::string TZELTIMEngine::DateTimeToAnsiStr(zplat::TDateTime Value, bool MilitaryTime) const {
  return DateTimeToCanonicalText(MilitaryTime, Value);
}

zplat::TDateTime TZELTIMEngine::AnsiStrToDate(const std::string& Value) const {
  return CanonicalTextToDate(zplat::Utf8ToAnsi(Value));
}

zplat::TDateTime TZELTIMEngine::AnsiStrToTime(const std::string& Value) const {
  return CanonicalTextToTime(zplat::Utf8ToAnsi(Value));
}

zplat::TDateTime TZELTIMEngine::AnsiStrToDateTime(const std::string& Value) const {
  return CanonicalTextToDateTime(zplat::Utf8ToAnsi(Value));
}

std::string TZELTIMEngine::BooleanToAnsiStr(bool Value) const { return BooleanToText(Value); }

bool TZELTIMEngine::AnsiStrToBoolean(const std::string& Value) const {
  return TextToBoolean(zplat::Utf8ToAnsi(Value));
}

std::string TZELTIMEngine::FloatToAnsiStr(double Value) const {
  return FloatToCanonicalText(Value);
}

double TZELTIMEngine::AnsiStrToFloat(const std::string& Value) const {
  return CanonicalTextToFloat(zplat::Utf8ToAnsi(Value));
}

std::string TZELTIMEngine::CurrToAnsiStr(TCurrency Value) const {
  return CurrencyToCanonicalText(Value);
}

TCurrency TZELTIMEngine::AnsiStrToCurr(const std::string& Value) const {
  return CanonicalTextToCurrency(zplat::Utf8ToAnsi(Value));
}

}  // namespace zeltim
