// The session component: its settings and their way into the engine session, its error
// texts, automatic names, activation (its start-up event once, also when the handler opens a
// database), its databases (temporary ones for folder names, user counts, the program's
// maintenance session freed with its folders) and table passwords.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/folder_names.h"
#include "tests/components/components_fixture.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::test {
namespace {

using SessionComponent = ComponentsTest;

// Opens, closes and frees session components against the running engine and looks at both sides:
// what the component reports, and what the engine session behind its handle holds. The default
// session, MainSession(), takes part throughout, because databases without another session belong
// to it and it must survive the end of the others. Settings and names are checked first, then the
// opening and freeing of databases through a session, and last the way a password request takes
// from the engine to the component's event or the platform's dialog.
TEST_F(SessionComponent, DefaultsAndSettingsReachTheEngineSession) {
  TZELTIMSession session(nullptr);
  session.SetSessionName("S");
  EXPECT_FALSE(session.Active());
  EXPECT_TRUE(session.KeepConnections());
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.LockProtocol(), TLockProtocol::lpPessimistic);
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(session.SessionType(), TSessionType::stLocal);
  EXPECT_EQ(session.PrivateDir(), std::filesystem::temp_directory_path().string() + "/");
  EXPECT_EQ(session.RemotePort(), 12005);
  EXPECT_EQ(session.RemoteTimeout(), 300);
  EXPECT_EQ(session.RemotePingInterval(), 60);
  // Setting the version has no effect: the getter goes on returning its own text.
  session.SetEngineVersion("1.0");
  EXPECT_EQ(session.EngineVersion(), "4.40 Build 1");
  // 150 is not taken over and 20 stays, whereas the 10 given further down is accepted.
  session.SetProgressSteps(150);
  EXPECT_EQ(session.ProgressSteps(), 20);

  // Stored while inactive, applied at activation.
  session.SetLockRetryCount(4);
  session.SetPrivateDir(FDir.Path());
  session.SetLockProtocol(TLockProtocol::lpOptimistic);
  session.Open();
  TDataSession* engine = session.Handle();
  // The engine session's name is the component's name, "_" and its number, which is -1 for a
  // session without an automatic name.
  EXPECT_EQ(engine->Name(), "S_-1");
  EXPECT_EQ(engine->LockRetries(), 4);
  EXPECT_EQ(engine->PrivateDirectory(), FDir.Path());
  EXPECT_EQ(engine->LockProtocol(), 1);
  EXPECT_EQ(engine->Progress(), 20);
  EXPECT_FALSE(engine->InsideEngine());
  // Given at once while active.
  session.SetLockWaitTime(7);
  session.SetProgressSteps(10);
  session.SetStrictChangeDetection(true);
  session.SetForceBufferFlush(true);
  EXPECT_EQ(engine->LockWait(), 7);
  EXPECT_EQ(engine->Progress(), 10);
  EXPECT_TRUE(engine->StrictChangeDetection());
  EXPECT_TRUE(engine->ForceBufferFlush());
  // Lock wait and progress steps may change while the session is active, but its type may not.
  EXPECT_EQ(DatabaseErrorOf([&] { session.SetSessionType(TSessionType::stRemote); }),
            "Cannot perform this operation on an active session");
}

TEST_F(SessionComponent, ErrorTexts) {
  zplat::TComponent form;
  auto* plain = new TZELTIMSession(&form);
  plain->SetSessionName("Plain");
  // The second session on this form is what makes the automatic name fail below. Sessions outside
  // the form don't matter: autoForm's session gets its automatic name while several others exist.
  new TZELTIMSession(&form);
  TZELTIMSession active(nullptr);
  active.SetSessionName("Active");
  active.Open();
  TZELTIMSession unnamed(nullptr);
  TZELTIMSession inactive(nullptr);
  inactive.SetSessionName("Inactive");

  const struct {
    const char* Case;
    std::function<void()> Action;
    std::string Text;
  } cases[] = {
      {"rename active", [&] { active.SetSessionName("Other"); },
       "Cannot perform this operation on an active session"},
      {"password inactive", [&] { inactive.AddPassword("x"); },
       "Cannot perform this operation on an inactive session"},
      {"remove passwords inactive", [&] { inactive.RemoveAllPasswords(); },
       "Cannot perform this operation on an inactive session"},
      {"activate unnamed", [&] { unnamed.Open(); }, "Session name is missing"},
      {"taken name", [&] { inactive.SetSessionName("default"); },
       "Session name 'default' already exists"},
      {"auto beside another", [&] { plain->SetAutoSessionName(true); },
       "The active auto-session can be the only active session"},
  };
  // The cases share their sessions, so each refused action must leave its session as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    EXPECT_EQ(DatabaseErrorOf(c.Action), c.Text);
  }
  // The refused activation leaves the session inactive.
  EXPECT_FALSE(unnamed.Active());

  delete plain;
  zplat::TComponent autoForm;
  auto* automatic = new TZELTIMSession(&autoForm);
  automatic->SetAutoSessionName(true);
  EXPECT_EQ(DatabaseErrorOf([&] { automatic->SetSessionName("Mine"); }),
            "Cannot perform this operation on the active auto-session");
  // The constructor itself throws here, because the owner already holds an automatic session.
  EXPECT_EQ(DatabaseErrorOf([&] { new TZELTIMSession(&autoForm); }),
            "This auto-session already exists");
  // The session that failed to construct must not stay listed in its owner.
  EXPECT_EQ(autoForm.ComponentCount(), 1);
}

TEST_F(SessionComponent, AutomaticNameFollowsTheComponentAndReachesTheOwnersDatabases) {
  zplat::TComponent form;
  // Made before the session, so the automatic name has to reach a database that is already on the
  // form.
  auto* database = new TZELTIMDatabase(&form);
  database->SetDatabaseName("korvadin");
  auto* session = new TZELTIMSession(&form);
  session->SetName("Session1");
  session->SetAutoSessionName(true);
  const int32_t number = session->SessionNumber();
  ASSERT_GE(number, 0);
  // The visible name counts from 1: number 0 gives "Session1_1".
  const std::string expected = "Session1_" + std::to_string(number + 1);
  EXPECT_EQ(session->SessionName(), expected);
  EXPECT_EQ(database->SessionName(), expected);
  EXPECT_EQ(database->Session(), session);
  EXPECT_EQ(MainSession()->FindDatabase("korvadin"), nullptr);

  session->SetName("Bakim");
  EXPECT_EQ(session->SessionName(), "Bakim_" + std::to_string(number + 1));
  EXPECT_EQ(database->SessionName(), session->SessionName());
  session->Open();
  // The engine's name adds the number itself to the visible name; number 0 gives "Bakim_1_0" after
  // the renaming.
  EXPECT_EQ(session->Handle()->Name(), session->SessionName() + "_" + std::to_string(number));
  session->Close();

  // A database put into the form later joins the automatic session at once, and only it.
  auto* later = new TZELTIMDatabase(nullptr);
  later->SetDatabaseName("later");
  // Without an owner the database belongs to the default session, so the insertion below really
  // moves it.
  ASSERT_EQ(later->Session(), MainSession());
  form.InsertComponent(later);
  EXPECT_EQ(later->Session(), session);
  EXPECT_EQ(later->SessionName(), session->SessionName());
  EXPECT_EQ(session->FindDatabase("later"), later);
  EXPECT_EQ(MainSession()->FindDatabase("later"), nullptr);

  delete session;  // the number goes back
  EXPECT_EQ(Engine().AllocateSessionNumber(), number);
  // Gives back the number that the check above took for itself.
  Engine().ReleaseSessionNumber(number);
  // With their session gone, the databases fall back to the default session instead of keeping a
  // pointer to a freed one.
  EXPECT_EQ(later->Session(), MainSession());
  EXPECT_EQ(MainSession()->FindDatabase("later"), later);
}

// OpenDatabase activates the session, whose start-up handler opens the same folder before the
// outer call has finished. The event must not fire again for the inner call, and both calls must
// end at one database object.
TEST_F(SessionComponent, StartupHandlerOpeningADatabaseFiresOnce) {
  TZELTIMSession session(nullptr);
  session.SetSessionName("Startup");
  const std::string folder = NewFolder("data");
  int fired = 0;
  TZELTIMDatabase* opened = nullptr;
  session.OnStartup = [&](TZELTIMSession* Sender) {
    ++fired;
    opened = Sender->OpenDatabase(folder);
  };
  TZELTIMDatabase* database = session.OpenDatabase(folder);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(database, opened);
  // One use from the handler and one from the outer call.
  EXPECT_EQ(database->RefCount(), 2);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_EQ(GetDataEngine()->DataSessions().size(), 2u);  // "Default" and this one
  session.Close();
  session.Open();
  // A new activation after Close fires the event again; once means once per activation.
  EXPECT_EQ(fired, 2);
}

TEST_F(SessionComponent, DefaultSessionActivatesFirstAndStaysWhenAnotherGoes) {
  std::vector<std::string> order;
  MainSession()->OnStartup = [&](TZELTIMSession*) { order.push_back("Default"); };
  TZELTIMSession bses(nullptr);
  bses.SetSessionName("bses");
  bses.OnStartup = [&](TZELTIMSession*) { order.push_back("bses"); };
  bses.Open();
  // Opening "bses" brings up the default session as well, and the handler of "bses" is called
  // before that of "Default".
  EXPECT_EQ(order, (std::vector<std::string>{"bses", "Default"}));
  EXPECT_EQ(MainSession()->Handle()->Name(), "Default_-1");
  bses.Close();
  // Closing the other session must not take the default one down with it.
  EXPECT_TRUE(MainSession()->Active());
}

TEST_F(SessionComponent, TemporaryDatabasesForFoldersAndMemory) {
  TZELTIMSession session(nullptr);
  session.SetSessionName("T");
  const std::string folder = NewFolder("Data");

  // Named by a folder path written with "\": a temporary database on that folder.
  std::string windows = folder;
  for (char& c : windows)
    if (c == '/') c = '\\';
  TZELTIMDatabase* database = session.OpenDatabase(windows);
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->Temporary());
  EXPECT_EQ(database->Owner(), &session);
  // The name is kept with "/" as separator, however the caller wrote the path.
  EXPECT_EQ(database->DatabaseName(), folder);
  EXPECT_EQ(database->Directory(), folder);
  EXPECT_EQ(database->RefCount(), 1);
  EXPECT_TRUE(SameFolder(database->Handle()->Directory(), folder));
  // The same folder written otherwise is the same database.
  EXPECT_EQ(session.OpenDatabase(folder + "/"), database);
  EXPECT_EQ(session.FindDatabase(folder + "/../Data"), database);
  // Two closes for the two OpenDatabase calls above.
  session.CloseDatabase(database);
  session.CloseDatabase(database);
  // Kept connected after its last user while KeepConnections is on (the default).
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(session.DatabaseCount(), 1);
  session.DropConnections();
  // The drop frees the temporary database as well as disconnecting it, so the old pointer must not
  // be used from here on.
  EXPECT_EQ(session.DatabaseCount(), 0);

  // Set before the next opening: the temporary database takes the setting over from its session.
  session.SetKeepConnections(false);
  database = session.OpenDatabase(folder);
  EXPECT_FALSE(database->KeepConnection());
  session.CloseDatabase(database);
  EXPECT_EQ(session.DatabaseCount(), 0);  // freed at its last user
  // A null database is accepted and does nothing here.
  session.CloseDatabase(nullptr);

  TZELTIMDatabase* memory = session.OpenDatabase("Memory");
  EXPECT_TRUE(memory->Temporary());
  // The name "Memory" gives a database without a folder.
  EXPECT_EQ(memory->Directory(), "");
  EXPECT_TRUE(memory->Handle()->InMemory());
  session.CloseDatabase(memory);
  EXPECT_EQ(session.DatabaseCount(), 0);
}

TEST_F(SessionComponent, DatabaseAndTableNames) {
  zplat::TComponent form;
  TZELTIMSession* session = new TZELTIMSession(&form);
  session->SetSessionName("Names");
  for (const char* name : {"zeta", "Alpha", "ALPHA"}) {
    auto* database = new TZELTIMDatabase(&form);
    database->SetSessionName("Names");
    if (std::string(name) == "ALPHA") {
      // Within one session "ALPHA" collides with "Alpha", as case is ignored.
      EXPECT_EQ(DatabaseErrorOf([&] { database->SetDatabaseName(name); }),
                "Database name 'ALPHA' already exists");
      // Takes the database without a name out of the session.
      database->SetSessionName("");
      continue;
    }
    database->SetDatabaseName(name);
  }
  const std::string folder = NewFolder("tables");
  TZELTIMDatabase* temporary = session->OpenDatabase(folder);
  CreateTable(*temporary, "Gelen");
  CreateTable(*temporary, "Giden");
  zplat::TStringList names;
  // An entry from before, to show that the list is replaced and not added to.
  names.Add("old");
  session->GetDatabaseNames(names);
  // Sorted rather than in order of creation. The temporary database is open in this session but
  // not listed.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"Alpha", "zeta"}));
  session->GetTableNames(folder, names);
  std::vector<std::string> tables = names.Items();
  // The order of the table names is not part of the check.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"Gelen", "Giden"}));
  EXPECT_EQ(temporary->RefCount(), 1);  // the look gave its use back
}

TEST_F(SessionComponent, MaintenanceSessionWithThreeFoldersIsFreedTwice) {
  zplat::TComponent mainForm;
  auto* dbnm = new TZELTIMDatabase(&mainForm);
  dbnm->SetDatabaseName("korvadin");
  // This database stays open in the default session through both rounds, so damage done by freeing
  // the other session would show in it.
  dbnm->SetDirectory(NewFolder("period"));
  dbnm->Open();
  CreateTable(*dbnm, "Gelen");
  // The second round needs the session name and the folders to be free again after the first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    zplat::TComponent window;
    auto* bses = new TZELTIMSession(&window);
    bses->SetSessionName("bses");
    std::vector<std::unique_ptr<TUsingDataSet>> tables;
    // The last name has a blank and letters outside ASCII, so such folder names are covered too.
    for (const char* name : {"a", "b", "Çay ğüş"}) {
      auto table = std::make_unique<TUsingDataSet>();
      table->SessionName = "bses";
      table->DatabaseName = NewFolder(name) + "/";
      table->Open();
      tables.push_back(std::move(table));
    }
    // Each folder got a temporary database of its own.
    EXPECT_EQ(bses->DatabaseCount(), 3);
    EXPECT_EQ(GetDataEngine()->DataSessions().size(), 2u);
    for (auto& table : tables) table->Close();
    EXPECT_EQ(bses->DatabaseCount(), 3);  // kept connected after their last user
    // The data sets name the session, so they go before it is deleted.
    tables.clear();
    bses->AddPassword("secret");
    bses->RemoveAllPasswords();
    // Deleted while its owner still lives and while its three databases are still connected.
    delete bses;
    EXPECT_EQ(GetDataEngine()->DataSessions().size(), 1u);
    ASSERT_TRUE(MainSession()->Active());
    EXPECT_TRUE(dbnm->Connected());
    EXPECT_EQ(MainSession()->DatabaseCount(), 1);
    EXPECT_EQ(RecordCountOf(*dbnm, "Gelen"), 0);
  }
}

// The engine asks for a missing table password: OnPassword, else the platform's dialog, else
// it gives up with 10498; the same after a transaction trigger installed a hook of its own.
TEST_F(SessionComponent, PasswordRequests) {
  const std::string folder = NewFolder("secret");
  // Creates the locked table through a session of its own, so that the session under test has not
  // yet been given the password.
  TZELTIMDatabase owner(nullptr);
  owner.SetDatabaseName("owner");
  owner.SetDirectory(folder);
  owner.Open();
  CreateTable(owner, "Locked", true, "secret");
  owner.Close();

  TZELTIMSession session(nullptr);
  session.SetSessionName("pw");
  // Declared after the session that owns it and therefore destroyed before it.
  TZELTIMDatabase database(&session);
  database.SetDatabaseName("locked");
  database.SetDirectory(folder);
  database.Open();
  int dialogs = 0;
  int events = 0;

  // A trigger that replaces the session's password hook while it runs.
  static int foreignAsked = 0;
  struct TTrigger {
    static void Fire(void*, uint8_t, TDataSession* Session, TDataDirectory*,
                     const std::vector<std::string>*) {
      Session->SetPasswordCallback(
          nullptr, +[](void*) {
            ++foreignAsked;
            return false;
          });
    }
  };

  const struct {
    const char* Case;
    bool Handler, Dialog, Trigger;
    uint16_t Code;
  } cases[] = {
      {"handler", true, false, false, 0},
      {"dialog", false, true, false, 0},
      {"neither", false, false, false, ZELTIM_NOTSUFFTABLERIGHTS},
      {"handler after trigger", true, false, true, 0},
      {"neither after trigger", false, false, true, ZELTIM_NOTSUFFTABLERIGHTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // A password left from the case before would open the table without any request.
    session.RemoveAllPasswords();
    events = dialogs = foreignAsked = 0;
    session.OnPassword = nullptr;
    if (c.Handler) {
      session.OnPassword = [&](TZELTIMSession* Sender, bool& Continue) {
        ++events;
        // The request arrives as refused, so a handler that does nothing lets it fail.
        EXPECT_FALSE(Continue);
        Sender->AddPassword("secret");
        // Adding the password is not enough; this tells the engine to try again.
        Continue = true;
      };
    }
    // The dialog is shared by the whole program, so it is cleared in each round instead of being
    // left to the next case.
    zplat::PasswordDialog() = nullptr;
    if (c.Dialog) {
      zplat::PasswordDialog() = [&](zplat::IDBSession& Session) {
        ++dialogs;
        Session.AddPassword("secret");
        return true;
      };
    }
    if (c.Trigger) {
      GetDataEngine()->SetTransactionTriggerCallback(nullptr, &TTrigger::Fire);
      // The transaction exists only to fire the trigger, which puts its own password hook on the
      // engine session.
      database.StartTransaction();
      database.Commit();
      // Taken out again before the table is opened, so only what the trigger left behind can have
      // an effect.
      GetDataEngine()->SetTransactionTriggerCallback(nullptr, nullptr);
    }
    // Reading the locked table causes the request; code 0 means that it opened.
    EXPECT_EQ(ErrorCodeOf([&] { RecordCountOf(database, "Locked"); }), c.Code);
    EXPECT_EQ(events, c.Handler ? 1 : 0);
    EXPECT_EQ(dialogs, c.Dialog ? 1 : 0);
    // Stays 0 even after the trigger has run: the session's own hook must be back in place by the
    // time the engine asks.
    EXPECT_EQ(foreignAsked, 0);
  }
  // The handler refers to locals declared after the session, which are destroyed before it. The
  // dialog needs no such step, since the last case leaves it empty.
  session.OnPassword = nullptr;
}

}  // namespace
}  // namespace zeltim::test
