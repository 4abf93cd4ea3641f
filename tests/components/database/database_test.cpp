// The database component: its names, folders and error texts, the directories it opens (shared
// between databases of one folder, the current folder, the in-memory database, a missing
// folder), the program's database re-pointed between periods, moves between sessions and
// every freeing order, disconnects while datasets give their uses back, transactions between
// two processes, and backups that report only to the events assigned.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/database/database_names.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/text/folder_names.h"
#include "platform/win/code_page.h"
#include "tests/components/components_fixture.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::test {
namespace {

using DatabaseComponent = ComponentsTest;

TEST_F(DatabaseComponent, NamesFoldersAndErrorTexts) {
  TZELTIMDatabase database(nullptr);
  EXPECT_EQ(database.Session(), MainSession());
  EXPECT_EQ(database.SessionName(), "Default");
  EXPECT_TRUE(database.KeepConnection());
  EXPECT_EQ(database.EngineVersion(), "4.40 Build 1");

  database.SetDirectory("C:\\Data\\\\");
  EXPECT_EQ(database.Directory(), "C:/Data");
  database.SetDirectory("/");
  EXPECT_EQ(database.Directory(), "/");
  for (const char* memory : {"\\memory\\", "MEMORY", "/Memory/"}) {
    database.SetDatabaseName(memory);
    EXPECT_EQ(database.DatabaseName(), NormalizeDatabasePath(memory));
  }

  TZELTIMDatabase other(nullptr);
  other.SetDatabaseName("taken");
  TZELTIMDatabase unnamed(nullptr);
  TZELTIMDatabase open(nullptr);
  open.SetDatabaseName("open");
  open.SetDirectory(FDir.Path());
  open.Open();
  TZELTIMDatabase lost(nullptr);
  lost.SetDatabaseName("lost");
  lost.SetSessionName("nobody");

  const struct {
    const char* Case;
    std::function<void()> Action;
    std::string Text;
  } cases[] = {
      {"path as name", [&] { database.SetDatabaseName("C:/Data"); },
       "Database name 'C:/Data' is not valid"},
      {"path with backslashes", [&] { database.SetDatabaseName("C:\\Data"); },
       "Database name 'C:/Data' is not valid"},
      {"relative path", [&] { database.SetDatabaseName(".\\Data"); },
       "Database name './Data' is not valid"},
      {"name taken", [&] { database.SetDatabaseName("TAKEN"); },
       "Database name 'TAKEN' already exists"},
      {"rename open", [&] { open.SetDatabaseName("x"); },
       "Cannot perform this operation on an open database"},
      {"folder open", [&] { open.SetDirectory("/x"); },
       "Cannot perform this operation on an open database"},
      {"session open", [&] { open.SetSessionName("x"); },
       "Cannot perform this operation on an open database"},
      {"keep tables open", [&] { open.SetKeepTablesOpen(true); },
       "Cannot perform this operation on an open database"},
      {"second transaction",
       [&] {
         open.StartTransaction();
         open.StartTransaction();
       },
       "Database 'open' already has an active transaction"},
      {"commit none",
       [&] {
         open.Rollback();
         open.Commit();
       },
       "Database 'open' has no active transaction"},
      {"rollback none", [&] { open.Rollback(); }, "Database 'open' has no active transaction"},
      {"transaction closed", [&] { other.StartTransaction(); },
       "Cannot perform this operation on a closed database"},
      {"commit closed", [&] { other.Commit(); },
       "Cannot perform this operation on a closed database"},
      {"backup closed", [&] { other.Backup("b", "", 0, {}); },
       "Cannot perform this operation on a closed database"},
      {"restore closed", [&] { other.Restore("b", {}); },
       "Cannot perform this operation on a closed database"},
      {"no name", [&] { unnamed.Open(); }, "Database name is missing"},
      {"no session", [&] { lost.Open(); }, "Session name 'nobody' is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    EXPECT_EQ(DatabaseErrorOf(c.Action), c.Text);
  }
  EXPECT_FALSE(unnamed.Connected());
  EXPECT_FALSE(lost.Connected());
  EXPECT_EQ(lost.Session(), MainSession());
}

TEST_F(DatabaseComponent, DirectoriesOpened) {
  const std::string folder = NewFolder("shared");
  TZELTIMDatabase first(nullptr), second(nullptr);
  first.SetDatabaseName("first");
  second.SetDatabaseName("second");
  first.SetDirectory(folder);
  second.SetDirectory(folder + "/");
  first.Open();
  second.Open();
  EXPECT_EQ(first.Handle(), second.Handle());
  first.Close();
  ASSERT_TRUE(second.Connected());
  CreateTable(second, "Gelen");  // the directory is still whole
  second.Close();

  // An empty folder is the process's current one.
  TZELTIMDatabase current(nullptr);
  current.SetDatabaseName("current");
  current.Open();
  EXPECT_TRUE(SameFolder(current.Handle()->Directory(), std::filesystem::current_path().string()));
  current.Close();

  // "Memory" in any case, with or without delimiters, is in memory whatever the folder.
  const std::vector<std::string> memoryNames = {"memory", "\\MEMORY\\", "Memory"};
  for (size_t i = 0; i < memoryNames.size(); ++i) {
    SCOPED_TRACE(memoryNames[i]);
    TZELTIMDatabase memory(nullptr);
    memory.SetDatabaseName(memoryNames[i]);
    memory.SetDirectory(folder);
    memory.Open();
    EXPECT_TRUE(memory.Handle()->InMemory());
    EXPECT_EQ(memory.Handle()->Directory(), "");
    const std::string table = "Temp" + std::to_string(i);
    CreateTable(memory, table);
    EXPECT_EQ(RecordCountOf(memory, table), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + table + ".dat"));
  }

  // A missing folder opens; its first table use fails.
  TZELTIMDatabase missing(nullptr);
  missing.SetDatabaseName("missing");
  missing.SetDirectory(FDir.File("nowhere"));
  missing.Open();
  EXPECT_TRUE(missing.Connected());
  EXPECT_EQ(ErrorCodeOf([&] { RecordCountOf(missing, "Gelen"); }), ZELTIM_OSENOENT);
  EXPECT_EQ(ErrorCodeOf([&] { CreateTable(missing, "Gelen"); }), ZELTIM_OSEACCES);
  EXPECT_FALSE(std::filesystem::exists(FDir.File("nowhere")));
}

// The program's database: "korvadin" on "Default", pointed at one period's folder after
// another while closed; its tables follow it, also in a folder with Turkish letters.
TEST_F(DatabaseComponent, ProgramDatabaseRepointedBetweenPeriods) {
  zplat::TComponent mainForm;
  auto* dbnm = new TZELTIMDatabase(&mainForm);
  dbnm->SetName("dbnm");
  dbnm->SetDatabaseName("korvadin");
  dbnm->SetSessionName("Default");
  const std::vector<std::string> periods = {NewFolder("1"), NewFolder("Dönem ĞÜŞİÖÇ ığ")};
  for (size_t i = 0; i < periods.size(); ++i) {
    dbnm->Close();
    dbnm->SetDirectory(periods[i]);
    dbnm->Open();
    CreateTable(*dbnm, "Gelen");
    AddRecords(*dbnm, "Gelen", int(i) + 1);
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(periods[1]) / "Gelen.dat"));
  for (size_t i = 0; i < periods.size(); ++i) {
    dbnm->Close();
    dbnm->SetDirectory(periods[i]);
    // A register names the database; the session finds the component and counts the use.
    TUsingDataSet gelen;
    gelen.DatabaseName = "KORVADIN";
    gelen.Open();
    EXPECT_EQ(gelen.Database, dbnm);
    EXPECT_EQ(dbnm->RefCount(), 1);
    EXPECT_EQ(RecordCountOf(*dbnm, "Gelen"), int32_t(i) + 1);
  }
  EXPECT_TRUE(dbnm->Connected());  // kept after its last user
  EXPECT_EQ(dbnm->RefCount(), 0);
  EXPECT_EQ(MainSession()->DatabaseCount(), 1);
}

// Each scenario leaves every database listed only in the session it names; the sanitizer
// build finds any reference left to a freed session or database.
TEST_F(DatabaseComponent, MovesBetweenSessionsAndFreeingOrders) {
  const std::string folder = NewFolder("data");
  const auto listedOnlyIn = [](TZELTIMDatabase* Database, TZELTIMSession* Session) {
    int lists = 0;
    for (int i = 0; i < Engine().SessionCount(); ++i) {
      TZELTIMSession* session = Engine().GetSession(i);
      for (int d = 0; d < session->DatabaseCount(); ++d) lists += session->Databases(d) == Database;
    }
    return lists == 1 && Database->Session() == Session && Session->FindDatabase("db") == Database;
  };

  // By SessionName, there and back.
  {
    TZELTIMSession s1(nullptr), s2(nullptr);
    s1.SetSessionName("s1");
    s2.SetSessionName("s2");
    TZELTIMDatabase database(nullptr);
    database.SetDatabaseName("db");
    database.SetDirectory(folder);
    database.SetSessionName("s1");
    EXPECT_TRUE(listedOnlyIn(&database, &s1));
    database.Open();
    EXPECT_TRUE(s1.Active());
    database.Close();
    database.SetSessionName("S2");
    EXPECT_TRUE(listedOnlyIn(&database, &s2));
    database.SetSessionName("none");  // no such session: stays
    EXPECT_TRUE(listedOnlyIn(&database, &s2));
    database.SetSessionName("s2");
    database.Open();
  }
  EXPECT_EQ(MainSession()->DatabaseCount(), 0);

  const struct {
    const char* Case;
    bool SessionFirst;  // created before the database in the form
    bool FreeSession;   // the session is freed before the form
    bool DataSetOpen;   // a dataset uses the database while things are freed
  } orders[] = {
      {"session first, form frees", true, false, false},
      {"database first, form frees", false, false, true},
      {"session freed alone", true, true, true},
      {"session freed alone, database first", false, true, false},
  };
  for (const auto& o : orders) {
    SCOPED_TRACE(o.Case);
    auto form = std::make_unique<zplat::TComponent>();
    TZELTIMSession* session = nullptr;
    TZELTIMDatabase* database = nullptr;
    for (int step = 0; step < 2; ++step) {
      if ((step == 0) == o.SessionFirst) {
        session = new TZELTIMSession(form.get());
        session->SetSessionName("s");
      } else {
        database = new TZELTIMDatabase(form.get());
        database->SetDatabaseName("db");
        database->SetDirectory(folder);
      }
    }
    database->SetSessionName("s");
    EXPECT_TRUE(listedOnlyIn(database, session));
    auto dataSet = std::make_unique<TUsingDataSet>();
    dataSet->SessionName = "s";
    dataSet->DatabaseName = "db";
    dataSet->Open();
    if (!o.DataSetOpen) dataSet->Close();
    EXPECT_TRUE(database->Connected());
    if (o.FreeSession) {
      delete session;
      EXPECT_FALSE(database->Connected());
      EXPECT_FALSE(dataSet->Active());
      EXPECT_EQ(database->SessionName(), "");
      EXPECT_TRUE(listedOnlyIn(database, MainSession()));
      database->Open();  // now through the default session
    }
    form.reset();
    EXPECT_FALSE(dataSet->Active());
    dataSet.reset();
    EXPECT_EQ(MainSession()->DatabaseCount(), 0);
    EXPECT_EQ(Engine().SessionCount(), 1);
  }

  // A database outlives the default session: it goes without one, closed.
  auto* kept = new TZELTIMDatabase(nullptr);
  kept->SetDatabaseName("kept");
  kept->SetDirectory(folder);
  kept->Open();
  FinalizeZELTIMComponents();
  EXPECT_FALSE(kept->Connected());
  EXPECT_EQ(kept->Session(), nullptr);
  delete kept;
  InitializeZELTIMComponents();
}

// Values read from a form wait for the end of loading: the session then activates, one
// database connects in the session it names and the other only binds to it.
TEST_F(DatabaseComponent, LoadingFromAForm) {
  zplat::TComponent form;
  auto* session = new TZELTIMSession(&form);
  auto* connected = new TZELTIMDatabase(&form);
  auto* closed = new TZELTIMDatabase(&form);
  form.BeginLoading();
  session->SetSessionName("bses");
  session->SetActive(true);
  for (TZELTIMDatabase* database : {connected, closed}) {
    database->SetSessionName("BSES");
    database->SetDirectory(NewFolder("data") + "/");
  }
  connected->SetDatabaseName("connected");
  connected->SetConnected(true);
  closed->SetDatabaseName("C:\\not\\checked");  // names read from a form are not checked
  EXPECT_FALSE(session->Active());
  EXPECT_FALSE(connected->Connected());
  EXPECT_EQ(connected->Session(), MainSession());
  EXPECT_EQ(connected->Directory(), FDir.File("data") + "/");  // stored as read
  form.EndLoading();
  EXPECT_TRUE(session->Active());
  EXPECT_TRUE(connected->Connected());
  EXPECT_EQ(connected->Session(), session);
  EXPECT_EQ(closed->Session(), session);
  EXPECT_EQ(closed->DatabaseName(), "C:/not/checked");
  EXPECT_EQ(MainSession()->DatabaseCount(), 0);

  // Switching KeepConnection off while nobody uses the database closes it.
  connected->SetKeepConnection(false);
  EXPECT_FALSE(connected->Connected());
}

// Datasets give their uses back while their database disconnects; the database must not be
// freed or closed again under that disconnect. The idle temporary database goes afterwards.
TEST_F(DatabaseComponent, DisconnectWithDataSetsOpenAndConnectionsNotKept) {
  const std::string folder = NewFolder("data");
  TZELTIMSession session(nullptr);
  session.SetSessionName("bses");
  session.SetKeepConnections(false);
  std::vector<std::unique_ptr<TUsingDataSet>> dataSets;
  for (int i = 0; i < 3; ++i) {
    dataSets.push_back(std::make_unique<TUsingDataSet>());
    dataSets.back()->SessionName = "bses";
    dataSets.back()->DatabaseName = folder;
    dataSets.back()->Open();
  }
  TZELTIMDatabase* database = dataSets[0]->Database;
  ASSERT_EQ(database->RefCount(), 3);
  ASSERT_EQ(database->DataSetCount(), 3);
  std::vector<std::string> events;
  database->BeforeDisconnect = [&](zplat::TCustomConnection*) { events.push_back("before"); };
  database->AfterDisconnect = [&](zplat::TCustomConnection*) { events.push_back("after"); };
  database->Close();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  for (auto& dataSet : dataSets) EXPECT_FALSE(dataSet->Active());
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);
  ASSERT_EQ(session.DatabaseCount(), 1);
  session.DropConnections();
  EXPECT_EQ(session.DatabaseCount(), 0);

  // Deactivation frees the temporary database under its open datasets and closes the named
  // one under its dataset; each dataset closes while its directory is still held.
  TZELTIMDatabase named(&session);
  named.SetDatabaseName("named");
  named.SetDirectory(folder);
  dataSets[2]->DatabaseName = "named";
  for (auto& dataSet : dataSets) {
    dataSet->BeforeClose = [](zplat::TDataSet* Sender) {
      EXPECT_NE(static_cast<TUsingDataSet*>(Sender)->Database->Handle(), nullptr);
    };
    dataSet->Open();
  }
  EXPECT_EQ(session.DatabaseCount(), 2);
  session.Close();
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_FALSE(named.Connected());
  for (auto& dataSet : dataSets) EXPECT_FALSE(dataSet->Active());

  // The last user of a named database closes it when connections are not kept.
  named.SetKeepConnection(false);
  dataSets[2]->Open();
  EXPECT_TRUE(named.Connected());
  dataSets[2]->Close();
  EXPECT_FALSE(named.Connected());
}

// A process of its own that runs one step per command and answers each with a number.
class TStepChild {
 public:
  explicit TStepChild(const std::function<int(char)>& Step) {
    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) throw std::runtime_error("pipe failed");
    FChild = fork();
    if (FChild < 0) throw std::runtime_error("fork failed");
    if (FChild == 0) {
      // Inherited descriptors share the parent's locks; the child stands on its own.
      for (int fd = 3; fd < 4096; ++fd)
        if (fd != commands[0] && fd != answers[1]) close(fd);
      char command;
      while (read(commands[0], &command, 1) == 1) {
        int answer;
        try {
          answer = Step(command);
        } catch (...) {
          answer = -1000;
        }
        if (write(answers[1], &answer, sizeof(answer)) != sizeof(answer)) break;
      }
      _exit(0);
    }
    close(commands[0]);
    close(answers[1]);
    FCommands = commands[1];
    FAnswers = answers[0];
  }
  ~TStepChild() {
    close(FCommands);
    close(FAnswers);
    int status = 0;
    waitpid(FChild, &status, 0);
  }
  TStepChild(const TStepChild&) = delete;
  TStepChild& operator=(const TStepChild&) = delete;

  int Run(char Command) {
    int answer = -1001;
    if (write(FCommands, &Command, 1) != 1) return answer;
    if (read(FAnswers, &answer, sizeof(answer)) != sizeof(answer)) return -1001;
    return answer;
  }

 private:
  pid_t FChild = -1;
  int FCommands = -1;
  int FAnswers = -1;
};

TEST_F(DatabaseComponent, TransactionsBetweenProcessesAndTheirEvents) {
  const std::string folder = NewFolder("shared");
  // The other process starts while nothing is open here.
  TStepChild other([&](char Command) {
    static TZELTIMDatabase* database = nullptr;
    if (!database) {
      database = new TZELTIMDatabase(nullptr);
      database->SetDatabaseName("other");
      database->SetDirectory(folder);
      database->Open();
    }
    switch (Command) {
      case 's':
        return int(ErrorCodeOf([&] { database->StartTransaction(); }));
      case 'c':
        database->Commit();
        return 0;
      case 'n':
        return RecordCountOf(*database, "Gelen");
    }
    return -1;
  });

  TZELTIMDatabase database(nullptr);
  database.SetDatabaseName("mine");
  database.SetDirectory(folder);
  database.Open();
  CreateTable(database, "Gelen");
  AddRecords(database, "Gelen", 2);
  std::vector<std::string> events;
  database.OnStartTransaction = [&](TZELTIMDatabase* Sender) {
    events.push_back(Sender->InTransaction() ? "start inside" : "start");
  };
  database.OnCommit = [&](TZELTIMDatabase* Sender) {
    events.push_back(Sender->InTransaction() ? "commit inside" : "commit");
  };
  database.OnRollback = [&](TZELTIMDatabase* Sender) {
    events.push_back(Sender->InTransaction() ? "rollback inside" : "rollback");
  };

  ASSERT_EQ(other.Run('s'), 0);
  EXPECT_EQ(ErrorCodeOf([&] { database.StartTransaction(); }), ZELTIM_TRANSLOCK);
  EXPECT_FALSE(database.InTransaction());
  EXPECT_EQ(other.Run('c'), 0);
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  EXPECT_EQ(other.Run('s'), ZELTIM_TRANSLOCK);

  // Changes inside the transaction are undone by a rollback, and never seen by the other.
  AddRecords(database, "Gelen", 3);
  EXPECT_EQ(RecordCountOf(database, "Gelen"), 5);
  database.Rollback();
  EXPECT_EQ(RecordCountOf(database, "Gelen"), 2);
  EXPECT_EQ(other.Run('n'), 2);

  zplat::TStringList tables;
  tables.Add("Gelen");
  database.StartTransaction(&tables);
  AddRecords(database, "Gelen", 1);
  database.Commit();
  EXPECT_EQ(other.Run('n'), 3);
  EXPECT_EQ(other.Run('s'), 0);
  EXPECT_EQ(other.Run('c'), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "start", "rollback", "start", "commit"}));
}

TEST_F(DatabaseComponent, BackupAndRestoreReportOnlyToAssignedEvents) {
  TZELTIMDatabase database(nullptr);
  database.SetDatabaseName("data");
  database.SetDirectory(NewFolder("data"));
  database.Open();
  CreateTable(database, "Gelen");
  CreateTable(database, "Giden");
  AddRecords(database, "Gelen", 4);
  zplat::TStringList tables;
  tables.Add("Gelen");
  tables.Add("Giden");

  std::vector<std::string> reports;
  const auto progress = [&](const char* Kind) {
    return [&reports, Kind](TZELTIMDatabase* Sender, const std::string& Step, uint16_t) {
      EXPECT_EQ(Sender->DatabaseName(), "data");
      reports.push_back(std::string(Kind) + " " + Step);
    };
  };
  const auto log = [&](const char* Kind) {
    return [&reports, Kind](TZELTIMDatabase*, const std::string&) { reports.push_back(Kind); };
  };
  const std::string name = FDir.File("Yedek ğ.bkp");

  database.OnBackupProgress = progress("backup");
  EXPECT_TRUE(database.Backup(name, "Açıklama", 6, tables));
  ASSERT_FALSE(reports.empty());
  for (const std::string& report : reports) EXPECT_EQ(report.rfind("backup ", 0), 0u) << report;

  std::string description;
  zplat::TDateTime stamp = 0;
  zplat::TStringList listed;
  EXPECT_TRUE(database.BackupInfo(name, description, stamp, listed));
  EXPECT_EQ(description, "Açıklama");
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(listed.Count(), 2);

  AddRecords(database, "Gelen", 1);
  reports.clear();
  database.OnBackupProgress = nullptr;
  database.OnRestoreLog = log("restore log");
  zplat::TStringList gelen;
  gelen.Add("gelen.dat");
  EXPECT_TRUE(database.Restore(name, gelen));
  EXPECT_EQ(RecordCountOf(database, "Gelen"), 4);
  ASSERT_FALSE(reports.empty());
  for (const std::string& report : reports) EXPECT_EQ(report, "restore log");

  // Failures answer false, logged to the event assigned, and leave nothing registered: a
  // later report of the directory reaches no event.
  reports.clear();
  database.OnBackupLog = log("backup log");
  EXPECT_FALSE(database.Backup(FDir.File("nowhere/b.bkp"), "", 1, tables));
  EXPECT_FALSE(database.Restore(FDir.File("missing.bkp"), tables));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), "backup log");
  EXPECT_EQ(reports.back(), "restore log");
  for (const std::string& report : reports)
    EXPECT_TRUE(report == "backup log" || report == "restore log") << report;
  reports.clear();
  database.OnBackupProgress = progress("backup");
  database.OnRestoreProgress = progress("restore");
  EXPECT_TRUE(database.Handle()->Backup(zplat::Utf8ToAnsi(name), "", 1, {"Gelen"}, true, true));
  EXPECT_TRUE(database.Handle()->Restore(zplat::Utf8ToAnsi(name), {"Gelen"}, true, true));
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace zeltim::test
