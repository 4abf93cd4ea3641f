// The directory's shared open tables: one object per table in a sorted list, the rules on
// exclusive use, what stays open in a directory that keeps its tables open, renaming and
// deleting, table names and the in-memory database; and the cursors and statements
// registered on a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "tests/engine/storage/tables/directory_test_fixture.h"

namespace zeltim::test {
namespace {

using DataDirectory = DirectoryTest;

// The directory's list is seen through TableNames, and use through two counters on the table:
// UseCount rises with every open below, while ClientUseCount leaves some of them out. The table
// leaves the list when its last use is closed, because this directory was not opened to keep its
// tables open.
TEST_F(DataDirectory, OneSharedObjectPerTableInASortedList) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  for (const char* name : {"Zeta", "alpha", "Mid"}) CreateThrough(directory, name);
  EXPECT_FALSE(directory->HasOpenTables());

  TDataTable* mid = Open(directory, "Mid");
  TDataTable* zeta = Open(directory, "Zeta");
  TDataTable* alpha = Open(directory, "alpha");
  // The order ignores letter case. A comparison by bytes would put "Mid" and "Zeta" before
  // "alpha", since capitals come first in ASCII.
  EXPECT_EQ(TableNames(directory), (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
  // Blanks around the name and its letter case do not count, so this is a second use of the same
  // object and not a second object.
  EXPECT_EQ(Open(directory, " MID "), mid);
  EXPECT_EQ(mid->UseCount(), 2);

  // Only a client's open counts as one: a result set or a source table alone does not.
  const struct {
    // Rows build on each other, starting from the two client uses above. With both flags false the
    // count goes from 2 to 3, and with both true from 3 to 4; with one flag set alone it stays at
    // 4.
    bool IsResultSet, IsSourceTable;
    uint16_t ClientUses;
  } opens[] = {{false, false, 3}, {true, true, 4}, {true, false, 4}, {false, true, 4}};
  for (const auto& open : opens) {
    directory->OpenDataTable("Mid", "", false, false, open.IsResultSet, open.IsSourceTable, false,
                             true);
    EXPECT_EQ(mid->ClientUseCount(), open.ClientUses) << open.IsResultSet << open.IsSourceTable;
  }
  // Two opens through the helper and four in the loop make six uses. Each needs its own close,
  // also those that did not count as a client's, and the sixth takes "Mid" off the list.
  for (int i = 0; i < 6; ++i) Close(directory, mid);
  Close(directory, zeta);
  EXPECT_EQ(TableNames(directory), (std::vector<std::string>{"alpha"}));
  Close(directory, alpha);
  EXPECT_FALSE(directory->HasOpenTables());

  // A table this directory does not hold cannot be closed through it.
  TDataDirectory* other = OpenDirectory(NewSession());
  // Same folder and table name, but another session's directory, so this is a separate object. The
  // refused close leaves its use in place, and it has to be closed through the directory that
  // opened it.
  TDataTable* foreign = Open(other, "alpha");
  EXPECT_EQ(ErrorCodeOf([&] { Close(directory, foreign); }), ZELTIM_OSENOENT);
  Close(other, foreign);
}

// Both opens of a row go through one directory, so the conflict is found on the shared object
// itself. A refusal must leave the holder's use as it was.
TEST_F(DataDirectory, ExclusiveUseExcludesEveryOtherUse) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  CreateThrough(directory, SAMPLE_TABLE);
  const struct {
    const char* Case;
    bool HeldExclusive, AskExclusive;
    // The code expected from the second open; 0 stands for an open that succeeds.
    uint16_t Error;
  } cases[] = {{"shared, then shared", false, false, 0},
               {"shared, then exclusive", false, true, ZELTIM_OSEACCES},
               {"exclusive, then shared", true, false, ZELTIM_OSEACCES},
               {"exclusive, then exclusive", true, true, ZELTIM_OSEACCES}};
  for (const auto& c : cases) {
    TDataTable* held = Open(directory, SAMPLE_TABLE, c.HeldExclusive);
    // Where this open succeeds, it adds a use that nobody keeps a pointer to. It is the same
    // object as `held`, so the closing loop below can give it back through `held`.
    EXPECT_EQ(ErrorCodeOf([&] { Open(directory, SAMPLE_TABLE, c.AskExclusive); }), c.Error)
        << c.Case;
    // Two uses remain in the row where both opens are shared, one in the others. The loop after
    // this asks the directory rather than the table when to stop, because the last close frees
    // `held`.
    EXPECT_EQ(held->UseCount(), c.Error == 0 ? 2 : 1) << c.Case;
    while (directory->HasOpenTables()) Close(directory, held);
  }

  // A failed open leaves nothing behind.
  EXPECT_EQ(ErrorCodeOf([&] { Open(directory, "missing"); }), ZELTIM_OSENOENT);
  EXPECT_FALSE(directory->HasOpenTables());

  // A table with users can be neither made anew, renamed nor deleted.
  TDataTable* held = Open(directory, SAMPLE_TABLE);
  // The user here is the same directory that asks, so even its own open use stands in the way. The
  // table is held shared; exclusive use is not needed to block these calls.
  EXPECT_EQ(ErrorCodeOf([&] { CreateThrough(directory, SAMPLE_TABLE); }), ZELTIM_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { directory->RenameDataTable(SAMPLE_TABLE, directory, "x", false); }),
            ZELTIM_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { directory->DeleteDataTable(SAMPLE_TABLE); }), ZELTIM_OSEACCES);
  Close(directory, held);
  // The data file is still in place after the three refusals.
  EXPECT_TRUE(PlainFileExists(TablePath(".dat")));
}

// The second argument of OpenDirectory makes the directory keep its tables open: after the last
// close the object stays listed with open files and no users. Such an idle table must not hold a
// later open to the mode it was first opened in.
TEST_F(DataDirectory, IdleTableInADirectoryKeepingTablesOpenTakesTheModeAskedFor) {
  TDataDirectory* directory = OpenDirectory(NewSession(), true);
  CreateThrough(directory, SAMPLE_TABLE);
  TDataTable* table = Open(directory, SAMPLE_TABLE);
  Close(directory, table);
  ASSERT_EQ(TableNames(directory), (std::vector<std::string>{SAMPLE_TABLE}));
  EXPECT_TRUE(table->IsOpen());

  // Nobody uses it, so an exclusive open is granted, and its files are reopened for it:
  // another session cannot open them now.
  TDataTable* exclusive = Open(directory, SAMPLE_TABLE, true);
  // The idle object is used again rather than joined by a second one, so the list still has one
  // object per table.
  EXPECT_EQ(exclusive, table);
  EXPECT_TRUE(table->Exclusive());
  // A table held exclusively has no lock object, so code that reaches for its locks must expect
  // null.
  EXPECT_EQ(table->DataTableLocks(), nullptr);
  // The second session has a directory and table list of its own, so the refusal cannot come from
  // the list checked above. Which code it gets is left open; the test asks just for a failure.
  EXPECT_NE(ErrorCodeOf([&] { Open(OpenDirectory(NewSession()), SAMPLE_TABLE); }), 0);
  // The last close of an exclusive table frees it also here.
  Close(directory, table);
  EXPECT_FALSE(directory->HasOpenTables());
}

TEST_F(DataDirectory, KeptOpenTableIsClosedForGoodToBeDeleted) {
  TDataDirectory* directory = OpenDirectory(NewSession(), true);
  CreateThrough(directory, SAMPLE_TABLE);
  // Opens and closes in one step, which leaves an idle object: listed, with open files and no
  // users. The same is done again after the table is made anew.
  Close(directory, Open(directory, SAMPLE_TABLE));
  ASSERT_TRUE(directory->HasOpenTables());
  EXPECT_TRUE(directory->DataTableList().front()->IsOpen());

  // Made anew in place of the idle object, whose files are closed first.
  CreateThrough(directory, SAMPLE_TABLE);
  // Neither the old idle object nor one for the new table is left, so creating a table does not by
  // itself put it among the kept ones.
  EXPECT_FALSE(directory->HasOpenTables());
  Close(directory, Open(directory, SAMPLE_TABLE));
  ASSERT_TRUE(directory->HasOpenTables());

  directory->DeleteDataTable(SAMPLE_TABLE);
  EXPECT_FALSE(directory->HasOpenTables());
  // All three file images of the sample table come back empty once it is deleted.
  EXPECT_EQ(FileImages(), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(directory->KeepTablesOpen());
}

// Renames twice, first within a folder and then into another directory of the same session. Both
// directories keep tables open, so each rename starts with an idle object that still names the old
// files.
TEST_F(DataDirectory, RenamedIdleTableIsFreedAndOpensUnderItsNewName) {
  TDataSession* session = NewSession();
  TDataDirectory* directory = OpenDirectory(session, true);
  TTempDir elsewhere;
  TDataDirectory* target =
      session->OpenDataDirectory("Target", elsewhere.Path(), true, false, true);
  CreateThrough(directory, SAMPLE_TABLE);
  Close(directory, Open(directory, SAMPLE_TABLE));
  ASSERT_TRUE(directory->HasOpenTables());

  directory->RenameDataTable(SAMPLE_TABLE, directory, "aaa_renamed", false);
  // No object is left naming the files that moved away.
  EXPECT_FALSE(directory->HasOpenTables());
  // The second argument is false, so the disk is looked at too: the old name is gone from the list
  // and from the folder.
  EXPECT_FALSE(directory->DataTableExists(SAMPLE_TABLE, false, false));
  TDataTable* renamed = Open(directory, "aaa_renamed");
  EXPECT_EQ(renamed->RecordCount(), 0);
  Close(directory, renamed);

  // With another directory as the target, the files move into that directory's folder. The idle
  // object goes from the source's list, and the target gets its own when the table is next opened
  // there.
  directory->RenameDataTable("aaa_renamed", target, "moved", false);
  EXPECT_FALSE(directory->HasOpenTables());
  EXPECT_TRUE(PlainFileExists(elsewhere.File("moved.dat")));
  Close(target, Open(target, "moved"));
  EXPECT_EQ(TableNames(target), (std::vector<std::string>{"moved"}));
  // The target still keeps "moved" open in `elsewhere`, a local of this test, while the session
  // belongs to the fixture. Closing it here ends that use before the folder's object is destroyed.
  session->CloseDataDirectory(target, false);
}

TEST_F(DataDirectory, ReadOnlyLockFileMakesTheDirectoryReadOnly) {
  // A first session makes the lock file and a table and lets go of the directory, so that the next
  // open meets a lock file already without write permission.
  TDataSession* creator = NewSession();
  TDataDirectory* writable = OpenDirectory(creator);
  CreateThrough(writable, SAMPLE_TABLE);
  creator->CloseDataDirectory(writable, false);
  ASSERT_EQ(chmod(LockFilePath().c_str(), 0444), 0);

  TDataDirectory* directory = OpenDirectory(NewSession());
  EXPECT_TRUE(directory->ReadOnly());
  EXPECT_EQ(ErrorCodeOf([&] { CreateThrough(directory, "other"); }), ZELTIM_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { directory->RenameDataTable(SAMPLE_TABLE, directory, "x", false); }),
            ZELTIM_OSEACCES);
  EXPECT_EQ(ErrorCodeOf([&] { directory->DeleteDataTable(SAMPLE_TABLE); }), ZELTIM_OSEACCES);
  TDataTable* table = Open(directory, SAMPLE_TABLE);
  EXPECT_TRUE(table->ReadOnly());
  // Unlike the calls above, this one reports no error on a read-only directory. It just starts
  // nothing, so callers have to ask InTransaction to know.
  directory->StartTransaction(false, nullptr);
  EXPECT_FALSE(directory->InTransaction());
  Close(directory, table);
  EXPECT_TRUE(PlainFileExists(TablePath(".dat")));
  chmod(LockFilePath().c_str(), 0644);
}

TEST_F(DataDirectory, TableExistsWhenOpenHereOrOnDisk) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  CreateThrough(directory, SAMPLE_TABLE);
  const struct {
    const char* Name;
    bool OpenOnly;
    // The answers expected while no table is open, and again once the sample table is. The folder
    // part and the extension of a name are ignored along with its case, so "sub/orders.dat"
    // matches the open table. With OpenOnly set, the file on disk does not count, hence false
    // before the open and true after it.
    bool Closed, Opened;
  } cases[] = {{"orders", false, true, true},
               {"ORDERS.DAT", false, true, true},
               {"sub/orders.dat", true, false, true},
               {"orders", true, false, true},
               {"other", false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(directory->DataTableExists(c.Name, c.OpenOnly, false), c.Closed) << c.Name;
  }
  TDataTable* table = Open(directory, SAMPLE_TABLE);
  for (const auto& c : cases) {
    EXPECT_EQ(directory->DataTableExists(c.Name, c.OpenOnly, false), c.Opened) << c.Name;
  }
  Close(directory, table);
}

TEST_F(DataDirectory, TemporaryNameIsThreadPrefixAndFirstFreeCounter) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  // The sign is dropped and at most five leading digits are kept. A thread number of -1234567
  // would give "12345", and so "123450.dat" as the first name.
  const std::string prefix =
      std::to_string(std::llabs(static_cast<long long>(CurrentThreadNumber()))).substr(0, 5);
  EXPECT_EQ(directory->GetTempDataTableName(), prefix + "0.dat");
  CreateThrough(directory, prefix + "0", true);
  CreateThrough(directory, prefix + "1", true);
  // The counter passes over names already taken, 0 and 1 here. Asking for a name reserves nothing:
  // the first call returned 0, and that name was still free to create.
  EXPECT_EQ(directory->GetTempDataTableName(), prefix + "2.dat");
}

TEST_F(DataDirectory, MemoryInAnyLetterCaseNeverTouchesTheDisk) {
  TDataSession* session = NewSession();
  // The database name alone, in either letter case, makes these directories in-memory ones; the
  // path just tells them apart. An empty path and "Work" are therefore two databases with separate
  // tables.
  TDataDirectory* memory = session->OpenDataDirectory("memory", "", false, false, true);
  TDataDirectory* nested = session->OpenDataDirectory("MEMORY", "Work", false, false, true);
  ASSERT_TRUE(memory->InMemory());
  ASSERT_TRUE(nested->InMemory());
  CreateThrough(memory, "Kasa");
  CreateThrough(nested, "Defter");
  Close(memory, Open(memory, "kasa"));
  memory->StartTransaction(false, nullptr);
  memory->CommitTransaction(false, true, false);

  std::vector<std::string> names;
  memory->ListTableNames(names, false);
  // The table is listed as it was spelt when created, although it was opened as "kasa" in between.
  EXPECT_EQ(names, (std::vector<std::string>{"Kasa"}));
  nested->ListTableNames(names, false);
  // The list still held "Kasa" from the call before, so listing replaces what is in it.
  EXPECT_EQ(names, (std::vector<std::string>{"Defter"}));
  // Partially: the folders whose names start with this one's.
  CreateThrough(session->OpenDataDirectory("Memory", "Work2", false, false, true), "Hesap");
  nested->ListTableNames(names, true);
  // Sorted here so that the check does not depend on the order in which the folders are visited.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Defter", "Hesap"}));
  std::vector<std::string> onDisk;
  ListFileNames(onDisk, FDir.Path() + "*", true);
  EXPECT_TRUE(onDisk.empty());
  // An empty path means the current folder for a directory on disk, so that is the other place
  // where a stray file could turn up.
  EXPECT_FALSE(PlainFileExists(CurrentDirectoryText() + "/Kasa.dat"));
}

// The files are empty, so the listing goes by name and extension and opens nothing. "stale" must
// vanish, the .idx file adds no entry, and "lower" comes before "Upper", which a comparison by
// bytes would reverse.
TEST_F(DataDirectory, ListsTablesIgnoringCase) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  WriteFileContents(FDir.File("Upper.DAT"), "");
  WriteFileContents(FDir.File("lower.dat"), "");
  WriteFileContents(FDir.File("lower.idx"), "");
  std::vector<std::string> names{"stale"};
  directory->ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"lower", "Upper"}));
}

// ---- Cursors and statements registered on the directory ----

// Writes what happens to it into a shared log; may free another object when it is freed,
// as a statement frees the cursors of its result.
class TLoggingObject : public TDirectoryObject {
 public:
  // Registers itself in the list for its kind, so a bare `new` is enough and the directory frees
  // it later. The log is held by reference and must outlive the object.
  TLoggingObject(std::vector<std::string>& Log, std::string Name, TDataDirectory* Directory,
                 bool IsCursor)
      : FLog(Log), FName(std::move(Name)), FDirectory(Directory), FIsCursor(IsCursor) {
    if (FIsCursor) {
      FDirectory->AddDataCursor(this);
    } else {
      FDirectory->AddQueryStatement(this);
    }
  }
  ~TLoggingObject() override {
    // Logged before the owned object is deleted, so the owner's line comes first. The owned object
    // takes itself off the directory's list in its own destructor, which can happen while the
    // directory is working through its lists.
    FLog.push_back("free " + FName);
    delete FOwned;
    if (FIsCursor) {
      FDirectory->RemoveDataCursor(this);
    } else {
      FDirectory->RemoveQueryStatement(this);
    }
  }
  void Reset() override { FLog.push_back("reset " + FName); }
  void CheckCallbacks(void* NewClientData) override {
    // Tells by address whether the client data passed on is the shared log.
    FLog.push_back(FName + (NewClientData == &FLog ? " callbacks" : " other callbacks"));
  }
  // Deleted along with this object; null means that nothing is owned.
  TLoggingObject* FOwned = nullptr;

 private:
  std::vector<std::string>& FLog;
  std::string FName;
  TDataDirectory* FDirectory;
  bool FIsCursor;
};

TEST_F(DataDirectory, RegisteredObjectsAreResetInOrderAndFreedWithTheDirectory) {
  TDataSession* session = NewSession();
  TDataDirectory* directory = OpenDirectory(session);
  std::vector<std::string> log;
  auto* cursor1 = new TLoggingObject(log, "cursor1", directory, true);
  new TLoggingObject(log, "cursor2", directory, true);
  auto* cursor3 = new TLoggingObject(log, "cursor3", directory, true);
  auto* statement1 = new TLoggingObject(log, "statement1", directory, false);
  new TLoggingObject(log, "statement2", directory, false);
  // Registered a second time, the cursor is not entered again: the count stays at 3, and each call
  // below reaches it once.
  directory->AddDataCursor(cursor1);
  EXPECT_EQ(directory->DataCursorList().Count(), 3u);
  directory->RemoveQueryStatement(cursor1);  // not a statement: ignored

  directory->CheckCallbacks(&log);
  directory->Reset(false);
  // True adds the cursors, after the statements. The first call reset the statements alone, so the
  // log holds five callback lines, then two resets, then five.
  directory->Reset(true);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "cursor1 callbacks", "cursor2 callbacks", "cursor3 callbacks",
                     "statement1 callbacks", "statement2 callbacks", "reset statement1",
                     "reset statement2", "reset statement1", "reset statement2", "reset cursor1",
                     "reset cursor2", "reset cursor3"}));

  // A freed object unregisters itself; one freed by another's destructor too.
  delete cursor3;
  // From here on, freeing statement1 also frees cursor1, which is still on the directory's cursor
  // list.
  statement1->FOwned = cursor1;
  log.clear();
  // Closing resets the statements twice, then frees them from the last to the first, and the
  // cursors after them. cursor1 goes with statement1 and is off the list by the time the cursors'
  // turn comes, so it is not freed twice.
  session->CloseDataDirectory(directory, false);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "reset statement1", "reset statement2", "reset statement1", "reset statement2",
                     "free statement2", "free statement1", "free cursor1", "free cursor2"}));
}

}  // namespace
}  // namespace zeltim::test
