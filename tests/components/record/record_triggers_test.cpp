// Record triggers and record errors on real tables, changed through a table component and
// through SQL: what the handlers see through the record object, what they write being stored,
// their failures, retries, and the wrapper components made for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/engine/engine_instance.h"
#include "components/record/zeltim_record.h"
#include "components/table/zeltim_table.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/components/engine/engine_events_fixture.h"

namespace zeltim::test {
namespace {

using zplat::TDataAction;
using zplat::TVariant;

// Changes one table both through a table component and through SQL, with handlers hung on the
// engine instance, and compares what the handlers recorded with the rows read back afterwards.
// Since the events belong to the instance, one set of handlers serves both ways. The fixture
// creates the table before a test assigns its handlers, makes the table component on first use,
// and reads results by SQL so that they don't depend on the component's own view. Tests that keep
// pointers from a handler check how long the objects behind them live.
class RecordTriggers : public EngineEventsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because Sql needs the database it provides.
    EngineEventsTest::SetUp();
    Sql("CREATE TABLE Gelen (No INTEGER, Konu VARCHAR(30), Sayi INTEGER, PRIMARY KEY (No))");
  }

  void TearDown() override {
    // Without this reset the component would outlive the base tear-down, as members are destroyed
    // only with the fixture object itself.
    FTable.reset();
    EngineEventsTest::TearDown();
  }

  // Creates the component on first use and calls Open each time, so it also serves after a reset
  // or a close. Callers count on Open leaving a table that is already open in its state:
  // EditRow(1) followed by Table().FieldByName("Konu") must still find the edit state.
  TZELTIMTable& Table() {
    if (!FTable) {
      FTable = std::make_unique<TZELTIMTable>();
      FTable->SetDatabaseName("events");
      FTable->SetTableName("Gelen");
    }
    FTable->Open();
    return *FTable;
  }

  // Leaves Sayi unset, so a row stored without a trigger reads back as "1|Tayin|N". When Post
  // throws, the insert state is not cancelled here.
  void AppendRow(int32_t No, const std::string& Konu) {
    TZELTIMTable& table = Table();
    table.Append();
    table.FieldByName("No")->SetAsInteger(No);
    table.FieldByName("Konu")->SetAsString(Konu);
    table.Post();
  }

  // The row of No in the table component, put in the edit state.
  void EditRow(int32_t No) {
    TZELTIMTable& table = Table();
    // A failed ASSERT returns from this helper only, not from the calling test; Edit is then not
    // reached.
    ASSERT_TRUE(table.FindKey({TVariant(No)}));
    table.Edit();
  }

  // One string per row, fields joined by "|" and N for a null; the sort by key makes the list
  // comparable as it stands.
  std::vector<std::string> Stored() { return Sql("SELECT No, Konu, Sayi FROM Gelen ORDER BY No"); }

  std::unique_ptr<TZELTIMTable> FTable;
};

// What one handler call saw.
struct TSeen {
  std::string Table;
  int32_t RecNo = 0;
  bool Editing = false;
  bool Modified = false;
  // "N" stands for a null here.
  std::string Konu;
  std::string SessionName;
  // Holds no path: "same" when the handler's database has the handle of the fixture's database,
  // otherwise "other".
  std::string Directory;
};

TEST_F(RecordTriggers, HandlersSeeAndWriteTheEnginesRecord) {
  std::vector<std::string> calls;
  std::vector<TSeen> seen;
  // Wraps a handler body with the recording. Name and Body are captured by value because the
  // returned lambda outlives this call's parameters; calls and seen are shared by reference. The
  // record is noted before Body runs, so seen[2].Konu is "Izin" although that handler then writes
  // "Degisti".
  auto watch = [&](const char* Name, auto&& Body) {
    return [&, Name, Body](TZELTIMEngineInstance* Sender, TZELTIMSession* Session,
                           TZELTIMDatabase* Database, const std::string& TableName,
                           TZELTIMRecord* Record) {
      EXPECT_EQ(Sender, &Instance());
      calls.push_back(Name);
      seen.push_back(
          {TableName, Record->RecNo(), Record->IsEditing(), Record->Modified(),
           Record->GetFieldValue("Konu").IsNull() ? "N" : Record->GetFieldValue("Konu").AsString(),
           Session->SessionName(), Database->Handle() == FDatabase->Handle() ? "same" : "other"});
      Body(*Record);
    };
  };
  // Computes one field from another: No 1 gives Sayi 10, a value that neither way of inserting
  // supplies.
  Instance().BeforeInsertTrigger = watch("bi", [](TZELTIMRecord& R) {
    R.SetFieldValue("Sayi", TVariant(R.GetFieldValue("No").AsInteger() * 10));
  });
  Instance().AfterInsertTrigger = watch("ai", [](TZELTIMRecord&) {});
  Instance().BeforeUpdateTrigger = watch("bu", [](TZELTIMRecord& R) {
    // A field list separated by ";" takes an array with the values in the same order.
    R.SetFieldValue("Konu;Sayi",
                    TVariant(std::vector<TVariant>{TVariant("Degisti"), TVariant(int32_t(5))}));
  });
  Instance().AfterUpdateTrigger = watch("au", [](TZELTIMRecord&) {});
  Instance().BeforeDeleteTrigger = watch("bd", [](TZELTIMRecord&) {});
  Instance().AfterDeleteTrigger = watch("ad", [](TZELTIMRecord&) {});

  const struct {
    const char* Case;
    std::function<void()> Insert, Update, Delete;
  } ways[] = {
      {"table component", [&] { AppendRow(1, "Tayin"); },
       [&] {
         EditRow(1);
         Table().FieldByName("Konu")->SetAsString("Izin");
         Table().Post();
       },
       [&] {
         ASSERT_TRUE(Table().FindKey({TVariant(int32_t(1))}));
         Table().Delete();
       }},
      {"SQL", [&] { Sql("INSERT INTO Gelen (No, Konu) VALUES (1, 'Tayin')"); },
       [&] { Sql("UPDATE Gelen SET Konu = 'Izin' WHERE No = 1"); },
       [&] { Sql("DELETE FROM Gelen WHERE No = 1"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Case);
    calls.clear();
    seen.clear();
    way.Insert();
    // The 10 can only come from the before-insert handler, which shows that its write reached the
    // stored row.
    EXPECT_EQ(Stored(), std::vector<std::string>{"1|Tayin|10"});
    way.Update();
    // Both ways wrote "Izin"; the before-update handler's values replace it.
    EXPECT_EQ(Stored(), std::vector<std::string>{"1|Degisti|5"});
    way.Delete();
    EXPECT_TRUE(Stored().empty());
    // Must be an ASSERT: the checks below index seen up to 4, and a shorter list would be read
    // past its end.
    ASSERT_EQ(calls, (std::vector<std::string>{"bi", "ai", "bu", "au", "bd", "ad"}));
    // Before-triggers edit the record; an appended one has no number yet.
    EXPECT_EQ(seen[0].RecNo, -1);
    EXPECT_TRUE(seen[0].Editing);
    EXPECT_EQ(seen[0].Konu, "Tayin");
    // After the insert the record has a number. The update's handlers are compared with this value
    // rather than with a fixed one.
    EXPECT_GT(seen[1].RecNo, 0);
    EXPECT_FALSE(seen[1].Editing);
    // The update's handlers see the record's number; after it, nothing is modified.
    EXPECT_EQ(seen[2].RecNo, seen[1].RecNo);
    EXPECT_EQ(seen[2].Konu, "Izin");
    EXPECT_EQ(seen[3].RecNo, seen[1].RecNo);
    EXPECT_FALSE(seen[3].Modified);
    EXPECT_EQ(seen[3].Konu, "Degisti");
    EXPECT_EQ(seen[4].Konu, "Degisti");
    for (const TSeen& s : seen) {
      EXPECT_EQ(s.Table, "Gelen");
      // The handlers get wrappers named after the engine session, not the "Default" component.
      EXPECT_EQ(s.SessionName, "Default_-1");
      EXPECT_EQ(s.Directory, "same");
    }
    // Closes the component, so the SQL round runs with no table component of the test open.
    FTable.reset();
  }
}

TEST_F(RecordTriggers, FailedInsertLeavesNoEditForTheNextTrigger) {
  // Runs before the handlers are assigned, so the row starts with a null Sayi.
  AppendRow(1, "Tayin");
  Instance().BeforeInsertTrigger = [](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                      const std::string&, TZELTIMRecord* Record) {
    Record->SetFieldValue("Sayi", TVariant(int32_t(111)));
  };
  int32_t updateRecNo = 0;
  std::string updateNo;
  Instance().BeforeUpdateTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                       const std::string&, TZELTIMRecord* Record) {
    updateRecNo = Record->RecNo();
    updateNo = Record->GetFieldValue("No").AsString();
    Record->SetFieldValue("Sayi", TVariant(int32_t(222)));
  };
  // A key violation, no error event assigned: the insert's edit stays open in the record.
  Table().Append();
  Table().FieldByName("No")->SetAsInteger(1);
  EXPECT_EQ(EngineFailureOf([&] { Table().Post(); }).Code, ZELTIM_KEYVIOL);
  // The failed Post leaves the component in its insert state; it must be left before EditRow can
  // look for the row.
  Table().Cancel();
  EditRow(1);
  Table().FieldByName("Konu")->SetAsString("Izin");
  Table().Post();
  // The variable starts at 0, so 1 shows that the handler ran and saw the existing row, not the
  // failed insert.
  EXPECT_EQ(updateRecNo, 1);
  EXPECT_EQ(updateNo, "1");
  // 222 is the update handler's value; 111 here would mean the failed insert's edit had leaked
  // into this one.
  EXPECT_EQ(Stored(), std::vector<std::string>{"1|Izin|222"});
}

// A platform exception comes out as a trigger error with its message and the table being changed,
// while an engine error keeps its own code and table name.
TEST_F(RecordTriggers, HandlerFailures) {
  const struct {
    const char* Case;
    std::function<void()> Throw;
    uint16_t Code;
    std::string Message;
  } cases[] = {
      {"platform exception", [] { throw zplat::Exception("Kayit yasak"); }, ZELTIM_TRIGGERERROR,
       "Kayit yasak"},
      {"engine error", [] { RaiseEngineError(ZELTIM_KEYVIOL, {.TableName = "Baska"}); },
       ZELTIM_KEYVIOL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Instance().BeforeInsertTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                         const std::string&, TZELTIMRecord*) { c.Throw(); };
    // Way 0 goes through the component, way 1 through SQL; both must report the same failure.
    for (int way = 0; way < 2; ++way) {
      const TEngineFailure failure = EngineFailureOf([&] {
        if (way == 0) {
          Table().Append();
          Table().FieldByName("No")->SetAsInteger(7);
          try {
            Table().Post();
          } catch (...) {
            // Leaves the insert state before the same exception goes on to EngineFailureOf, so
            // that the next Append starts from a browsing table.
            Table().Cancel();
            throw;
          }
        } else {
          Sql("INSERT INTO Gelen (No) VALUES (7)");
        }
      });
      EXPECT_EQ(failure.Code, c.Code);
      EXPECT_EQ(failure.ErrorMessage, c.Message);
      // "Baska" is the name the handler put in its error, so it must not be replaced by "Gelen".
      EXPECT_EQ(failure.TableName, c.Code == ZELTIM_TRIGGERERROR ? "Gelen" : "Baska");
    }
    EXPECT_TRUE(Stored().empty());
  }
  // A thrown object that is no exception passes unchanged.
  Instance().BeforeInsertTrigger = [](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                      const std::string&, TZELTIMRecord*) { throw 5; };
  EXPECT_THROW(Sql("INSERT INTO Gelen (No) VALUES (7)"), int);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(RecordTriggers, ErrorHandlerRetries) {
  AppendRow(1, "Tayin");
  int befores = 0;
  // Assigned after the first row is in; the count covers the SQL inserts alone.
  Instance().BeforeInsertTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                       const std::string&, TZELTIMRecord*) { ++befores; };
  const struct {
    const char* Case;
    bool FixKey;
    // 0 expects that no failure reaches the caller.
    uint16_t Code;
    // The first case leaves the table as it was, and the second adds row 5 with no clean-up, so
    // the order of the cases matters.
    std::vector<std::string> Rows;
  } cases[] = {
      {"retry once, then fail", false, ZELTIM_KEYVIOL, {"1|Tayin|N"}},
      {"retry with a new key", true, 0, {"1|Tayin|N", "5|Yeni|N"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    befores = 0;
    int errors = 0;
    Instance().OnInsertError = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                                   const std::string& TableName, TZELTIMRecord* Record,
                                   const zplat::Exception& E, TDataAction& Action) {
      EXPECT_EQ(TableName, "Gelen");
      EXPECT_EQ(dynamic_cast<const EZELTIMEngineError&>(E).ErrorCode(), ZELTIM_KEYVIOL);
      // The action arrives as daFail on every call, also after an earlier call asked for a retry.
      EXPECT_EQ(Action, TDataAction::daFail);
      // The second call returns with daFail still set, which ends the retrying. With the key
      // unchanged, asking again each time would never finish.
      if (++errors > 1) return;
      if (c.FixKey) Record->SetFieldValue("No", TVariant(int32_t(5)));
      Action = TDataAction::daRetry;
    };
    EXPECT_EQ(EngineFailureOf([&] { Sql("INSERT INTO Gelen (No, Konu) VALUES (1, 'Yeni')"); }).Code,
              c.Code);
    // Two in both cases: one for the first attempt and one for the retry, as a retry runs the
    // before-trigger again.
    EXPECT_EQ(befores, 2);
    EXPECT_EQ(errors, c.FixKey ? 1 : 2);
    EXPECT_EQ(Stored(), c.Rows);
  }
}

// The names of the instance's sessions.
std::vector<std::string> SessionNames() {
  zplat::TStringList list;
  EngineInstance()->GetSessionNames(list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// With no event assigned, inserts, updates and a transaction must leave the list of sessions
// unchanged and no callback object on the cursor, the directory or the session.
TEST_F(RecordTriggers, NoEventNoWrapper) {
  const std::vector<std::string> before = SessionNames();
  AppendRow(1, "Tayin");
  Sql("UPDATE Gelen SET Konu = 'Izin'");
  Database().StartTransaction();
  Database().Commit();
  EXPECT_EQ(SessionNames(), before);
  EXPECT_EQ(Table().Handle()->CallbackRecordObject(), nullptr);
  EXPECT_EQ(Database().Handle()->CallbackDatabaseObject(), nullptr);
  EXPECT_EQ(MainSession()->Handle()->CallbackSessionObject(), nullptr);
}

TEST_F(RecordTriggers, WrappersLiveWithTheirEngineObjects) {
  TZELTIMSession* session = nullptr;
  TZELTIMDatabase* database = nullptr;
  Instance().AfterInsertTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession* Session,
                                      TZELTIMDatabase* Database, const std::string&,
                                      TZELTIMRecord*) {
    session = Session;
    database = Database;
  };
  const struct {
    const char* Case;
    std::function<void()> End;
  } cases[] = {
      {"directory closed first",
       [&] {
         FTable.reset();
         FDatabase->Close();
         MainSession()->Close();
       }},
      {"session wrapper freed first", [&] { delete session; }},
      {"engine deactivated", [&] { Engine().SetActive(false); }},
  };
  // Rows stay in the table from round to round, so each insert needs a new key.
  int32_t no = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::vector<std::string> before = SessionNames();
    AppendRow(++no, "Tayin");
    // The pointers are used after the handler has returned: the wrappers outlive the call they
    // were made for.
    ASSERT_NE(session, nullptr);
    // The wrapper is a second component on the engine session of the main one, which is why it is
    // listed under another name.
    EXPECT_NE(session, MainSession());
    EXPECT_TRUE(session->AcquiredHandle());
    EXPECT_EQ(database->Owner(), session);
    EXPECT_EQ(database->Handle(), Database().Handle());
    std::vector<std::string> with = before;
    with.push_back("Default_-1");
    EXPECT_EQ(SessionNames(), with);
    c.End();
    EXPECT_EQ(SessionNames(), before);
    // Cleared because the wrappers are gone by now; a pointer that is set in the next round then
    // proves that the handler ran again.
    session = nullptr;
    database = nullptr;
  }
  // The password hook of the engine session is still the session component's.
  int asked = 0;
  MainSession()->OnPassword = [&](TZELTIMSession* Sender, bool& Continue) {
    EXPECT_EQ(Sender, MainSession());
    ++asked;
    Continue = false;
  };
  // Makes the wrappers exist once more, so the request below is made while the engine session has
  // both components.
  AppendRow(++no, "Tayin");
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(MainSession()->Handle()->AskForPassword());
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace zeltim::test
