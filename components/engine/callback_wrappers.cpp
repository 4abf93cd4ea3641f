#include "components/engine/callback_wrappers.h"

#include <memory>

#include "components/database/zeltim_database.h"
#include "components/record/zeltim_record.h"
#include "components/session/zeltim_session.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/engine_callbacks.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltim {

namespace {

// The engine object's reference to a wrapper component. A component may go before the
// engine object does (a wrapper session freed with the instance, a wrapper database with its
// session); it then clears this reference itself while it is being destroyed, and the
// reference must not free it a second time.
template <typename TComponentType>
class TWrapperReference : public TCallbackObject {
 public:
  explicit TWrapperReference(TComponentType* Component) : FComponent(Component) {}
  ~TWrapperReference() override {
    if (!FComponent->IsDestroying()) delete FComponent;
  }
  TWrapperReference(const TWrapperReference&) = delete;
  TWrapperReference& operator=(const TWrapperReference&) = delete;

  TComponentType* Component() const { return FComponent; }

 private:
  TComponentType* FComponent;
};

}  // namespace

TZELTIMSession* CallbackSessionWrapper(TDataSession* Session) {
  using TReference = TWrapperReference<TZELTIMSession>;
  if (auto* kept = dynamic_cast<TReference*>(Session->CallbackSessionObject()))
    return kept->Component();
  auto session = std::make_unique<TZELTIMSession>(nullptr);
  session->AttachEngineSession(Session);
  TZELTIMSession* result = session.get();
  Session->SetCallbackSessionObject(std::make_unique<TReference>(session.release()));
  return result;
}

TZELTIMDatabase* CallbackDatabaseWrapper(TDataDirectory* Directory,
                                         TZELTIMSession* SessionWrapper) {
  using TReference = TWrapperReference<TZELTIMDatabase>;
  if (auto* kept = dynamic_cast<TReference*>(Directory->CallbackDatabaseObject()))
    return kept->Component();
  // Owned by the session wrapper: freed with it when the engine session goes first.
  auto database = std::make_unique<TZELTIMDatabase>(SessionWrapper);
  database->AttachDirectory(Directory);
  TZELTIMDatabase* result = database.get();
  Directory->SetCallbackDatabaseObject(std::make_unique<TReference>(database.release()));
  return result;
}

TZELTIMRecord* CallbackRecordWrapper(TDataCursor* Cursor) {
  if (auto* kept = dynamic_cast<TZELTIMRecord*>(Cursor->CallbackRecordObject())) return kept;
  auto record = std::make_unique<TZELTIMRecord>();
  TZELTIMRecord* result = record.get();
  Cursor->SetCallbackRecordObject(std::move(record));
  return result;
}

}  // namespace zeltim
