// The component objects the engine's callbacks hand to event handlers in place of the engine's
// own session, directory and cursor: made on first need and kept by the engine object, which
// frees them with itself.
#pragma once

namespace zeltim {

class TDataSession;
class TDataDirectory;
class TDataCursor;
class TZELTIMSession;
class TZELTIMDatabase;
class TZELTIMRecord;

// A session component without owner that took over the engine session; it registers with
// the engine instance like any session and goes with the engine session.
TZELTIMSession* CallbackSessionWrapper(TDataSession* Session);
// A database component owned by SessionWrapper that took over the directory. It goes with
// the directory or with its session wrapper, whichever goes first.
TZELTIMDatabase* CallbackDatabaseWrapper(TDataDirectory* Directory, TZELTIMSession* SessionWrapper);
// The cursor's record object, freed when the cursor closes.
TZELTIMRecord* CallbackRecordWrapper(TDataCursor* Cursor);

}  // namespace zeltim
