/*
 * Exercises a session through an engine made fresh for each test: its settings, its passwords, the
 * hook that asks for a password, and its registry of open directories. Passwords move between a
 * list in use and a stack of deleted ones, and a table's stored digest is matched against the list
 * alone. Directories are shared by use count and found again by handle, name or folder. The
 * session's own private directory follows separate rules: it stays open between statements and is
 * replaced when its folder is set again or a table was left open in it.
 */
#include "engine/storage/tables/data_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

// A session of its own engine, closed with it.
struct TSessionFixture : ::testing::Test {
  // Done in the constructor's body, after both members are initialised; otherwise the null
  // initialiser of Session would overwrite the pointer the engine hands out.
  TSessionFixture() { Engine.StartDataSession(Session); }
  TDataEngine Engine;
  // Belongs to the engine, which closes it when the fixture goes; tests must not delete it.
  TDataSession* Session = nullptr;
};

using DataSession = TSessionFixture;

TEST_F(DataSession, NewSessionHasTheDefaultSettings) {
  EXPECT_EQ(Session->DataEngine(), &Engine);
  EXPECT_EQ(Session->Progress(), 20);
  // Follows from the progress of 20 steps: 100 / 20 = 5.
  EXPECT_EQ(Session->ProgressPercent(), 5);
  EXPECT_EQ(Session->LockRetries(), 15);
  EXPECT_EQ(Session->LockWait(), 100);
  EXPECT_EQ(Session->LockProtocol(), 0);
  EXPECT_FALSE(Session->ForceBufferFlush());
  EXPECT_FALSE(Session->StrictChangeDetection());
  EXPECT_FALSE(Session->InsideEngine());
  EXPECT_FALSE(Session->HasOpenDirectories());
  EXPECT_FALSE(Session->PingTimer().Enabled());
  EXPECT_EQ(Session->SessionLastAutoInc(), 0);
  EXPECT_EQ(Session->DataDirectories().Capacity(), 512);
  EXPECT_EQ(Session->PrivateDirectory(), TempDirectoryText());
}

TEST_F(DataSession, ProgressPercentIsTheShareOfOneStep) {
  const struct {
    // Whole-number division of 100 by the step count: 100 / 3 gives 33, and 101 steps give 0. Zero
    // steps are answered with 100 instead of a division by zero.
    uint16_t Progress, Percent;
  } cases[] = {{0, 100}, {1, 100}, {3, 33}, {20, 5}, {100, 1}, {101, 0}};
  for (const auto& c : cases) {
    Session->SetProgress(c.Progress);
    EXPECT_EQ(Session->ProgressPercent(), c.Percent) << c.Progress;
  }
}

TEST_F(DataSession, PrivateDirectoryIsTrimmedAndFallsBackToTheCurrentFolder) {
  // The blanks go first and a missing slash is added after that, so what is stored can be put
  // straight in front of a file name.
  Session->SetPrivateDirectory("  /work/private ");
  EXPECT_EQ(Session->PrivateDirectory(), "/work/private/");
  // A backslash at the end already counts as a separator: it is kept as written and no slash is
  // added.
  Session->SetPrivateDirectory("/work/other\\");
  EXPECT_EQ(Session->PrivateDirectory(), "/work/other\\");
  Session->SetPrivateDirectory("");
  const std::string current = AddTrailingBackslash(CurrentDirectoryText());
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back(), '/');
  EXPECT_EQ(Session->PrivateDirectory(), current);
}

// Passwords.

TEST_F(DataSession, PasswordsAreHeldOncePerTextAndCaseCounts) {
  // Four calls leave two passwords. The repeated "Secret" and the empty text are dropped without
  // an error, while "secret" differs by case and is held on its own.
  Session->AddPassword("Secret");
  Session->AddPassword("Secret");
  Session->AddPassword("");
  Session->AddPassword("secret");
  ASSERT_EQ(Session->PasswordList().size(), 2u);
  EXPECT_EQ(Session->PasswordList()[0]->Password(), "Secret");
  EXPECT_EQ(Session->PasswordList()[1]->Password(), "secret");
  EXPECT_TRUE(Session->CheckForPassword("secret"));
  EXPECT_FALSE(Session->CheckForPassword("SECRET"));
  // A lookup that finds nothing gives null, so callers must test the result.
  EXPECT_EQ(Session->GetDataPassword("SECRET"), nullptr);

  TDataPassword* password = Session->GetDataPassword("Secret");
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->DataSession(), Session);
  EXPECT_EQ(password->Digest(), DigestOfText("Secret"));
  EXPECT_NE(password->Data(), nullptr);
}

// Deleting a password moves its object from the list to the stack instead of freeing it. Adding
// the same text later takes it back from there, so pointers to the object and to its context stay
// good across the two steps.
TEST_F(DataSession, DeletedPasswordComesBackAsTheSameObject) {
  Session->AddPassword("one");
  Session->AddPassword("two");
  Session->AddPassword("three");
  TDataPassword* two = Session->GetDataPassword("two");
  void* context = two->Data();

  Session->DeletePassword("two");
  // Deleting a text that is not held does nothing; the stack has one entry afterwards, for "two".
  Session->DeletePassword("absent");
  EXPECT_FALSE(Session->CheckForPassword("two"));
  ASSERT_EQ(Session->PasswordStack().size(), 1u);
  EXPECT_EQ(Session->PasswordStack()[0].get(), two);

  Session->AddPassword("two");
  EXPECT_EQ(Session->GetDataPassword("two"), two);
  // The same context pointer shows that the cipher context was kept on the stack with the password
  // and not built again.
  EXPECT_EQ(two->Data(), context);
  EXPECT_EQ(two->Digest(), DigestOfText("two"));
  EXPECT_TRUE(Session->PasswordStack().empty());
  EXPECT_EQ(Session->PasswordList().back().get(), two);  // appended again

  Session->DeleteAllPasswords();
  EXPECT_TRUE(Session->PasswordList().empty());
  EXPECT_EQ(Session->PasswordStack().size(), 3u);
  // Just the matching object leaves the stack; the other two stay there, out of use.
  Session->AddPassword("one");
  EXPECT_EQ(Session->PasswordStack().size(), 2u);
}

// The digest an encrypted table stores: the password's digest encrypted under its own key.
TMD5Digest StoredDigest(TDataEngine& Engine, const TDataPassword& Password) {
  // Works on a copy, because Encrypt changes the 16 bytes in place and the password must keep its
  // plain digest.
  TMD5Digest stored = Password.Digest();
  Engine.Encrypt(Password.Data(), stored.Bytes.data(), 16);
  return stored;
}

// A table's stored digest does not name its password, so each held password has to be tried with
// its own key until one matches.
TEST_F(DataSession, PasswordsAreFoundByTheDigestATableStores) {
  Session->AddPassword("alpha");
  Session->AddPassword("beta");
  TDataPassword* alpha = Session->GetDataPassword("alpha");
  TDataPassword* beta = Session->GetDataPassword("beta");
  const TMD5Digest stored = StoredDigest(Engine, *beta);
  // Makes sure that encryption changed the digest; otherwise the check below that the plain digest
  // is refused could not hold.
  ASSERT_NE(stored, beta->Digest());

  EXPECT_TRUE(beta->CompareDigest(stored));
  EXPECT_FALSE(alpha->CompareDigest(stored));
  EXPECT_FALSE(beta->CompareDigest(beta->Digest()));  // the plain digest is not what is stored
  EXPECT_EQ(Session->FindPasswordForDigest(stored), beta);
  EXPECT_EQ(Session->FindPasswordForDigest(StoredDigest(Engine, *alpha)), alpha);

  Session->DeletePassword("beta");
  // A deleted password still exists on the stack, but the search by digest does not look there.
  EXPECT_EQ(Session->FindPasswordForDigest(stored), nullptr);
}

// A copy shares the source's context pointer and must not free it, while a password that built its
// own has to give that one up. The inner block destroys both copies before the source is used
// again.
TEST_F(DataSession, CopyBorrowsTheContextWithoutFreeingIt) {
  Session->AddPassword("shared");
  TDataPassword* source = Session->GetDataPassword("shared");
  const TMD5Digest stored = StoredDigest(Engine, *source);
  {
    TDataPassword copy(Session);
    copy.Copy(*source);
    EXPECT_EQ(copy.Password(), "shared");
    EXPECT_EQ(copy.Data(), source->Data());
    EXPECT_TRUE(copy.CompareDigest(stored));

    // A password with a context of its own gives it up before borrowing another.
    TDataPassword own(Session);
    // Builds a context of its own, so the copy on the next line has something to release before it
    // takes the source's pointer.
    own.Initialize("own");
    own.Copy(*source);
    EXPECT_EQ(own.Data(), source->Data());
    EXPECT_TRUE(own.CompareDigest(stored));
  }
  // Neither copy freed the context: the session's password still works.
  EXPECT_TRUE(source->CompareDigest(stored));

  // Neither initialised nor copied into, so it has no key to compare with; the answer is false and
  // not a failure.
  TDataPassword empty(Session);
  EXPECT_FALSE(empty.CompareDigest(stored));
}

void FailingCryptoInit(void*, const void*, int32_t, void*&, int32_t&) {
  throw std::runtime_error("no cipher");
}

TEST_F(DataSession, PasswordWhoseContextCannotBeBuiltIsNotAdded) {
  // From here on, building any context on this engine throws. The hook belongs to the engine, not
  // to the session, and other tests have engines of their own.
  Engine.SetCryptoInitCallback(nullptr, FailingCryptoInit);
  EXPECT_THROW(Session->AddPassword("doomed"), std::runtime_error);
  // The exception reaches the caller, and neither the list nor the stack is left with a half-built
  // password.
  EXPECT_TRUE(Session->PasswordList().empty());
  EXPECT_TRUE(Session->PasswordStack().empty());
  Engine.SetCryptoInitCallback(nullptr, nullptr);
}

// The password hook.

struct TAsker {
  // Used just when Supplies is filled; an asker that supplies nothing can leave it null.
  TDataSession* Session = nullptr;
  int Calls = 0;
  int Yes = 0;           // answers True this many times
  std::string Supplies;  // added on the first call when not empty
  static bool Ask(void* ClientData) {
    auto* asker = static_cast<TAsker*>(ClientData);
    ++asker->Calls;
    // A further call changes nothing, since a password already held is not added twice.
    if (!asker->Supplies.empty()) asker->Session->AddPassword(asker->Supplies);
    // Calls is raised before this comparison. With Yes = 2 the first two calls answer true,
    // meaning "look again", and the third answers false.
    return asker->Calls <= asker->Yes;
  }
};

// With no hook set, asking counts as the user giving up, so the lookups return null at once
// instead of repeating.
TEST_F(DataSession, WithoutAHookNobodyIsAsked) {
  EXPECT_FALSE(Session->AskForPassword());
  EXPECT_EQ(Session->GetDataPasswordOrAsk("missing"), nullptr);
  EXPECT_EQ(Session->FindPasswordForDigestOrAsk(DigestOfText("missing")), nullptr);
}

TEST_F(DataSession, AskingRepeatsUntilThePasswordIsThereOrTheUserGivesUp) {
  // Compute the digest an encrypted table would store, with a session the test then drops.
  TDataSession* other = nullptr;
  // A second session on the same engine encrypts under the same cipher set-up, and the tested
  // session never holds "table key" by itself. The digest is a copy, so closing that session does
  // not affect it.
  Engine.StartDataSession(other);
  other->AddPassword("table key");
  const TMD5Digest stored = StoredDigest(Engine, *other->GetDataPassword("table key"));
  Engine.CloseDataSession(other);

  TAsker asker{.Session = Session, .Calls = 0, .Yes = 2, .Supplies = ""};
  Session->SetPasswordCallback(&asker, TAsker::Ask);
  // The search repeats as long as the hook answers true, even though nothing was added. An answer
  // of false is the one thing that ends it here.
  EXPECT_EQ(Session->FindPasswordForDigestOrAsk(stored), nullptr);
  EXPECT_EQ(asker.Calls, 3);  // twice "try again", then "give up"

  // Assigned into the same object, whose address the session already holds as client data, so the
  // hook need not be set again. The call count starts from 0.
  asker = TAsker{.Session = Session, .Calls = 0, .Yes = 1, .Supplies = "table key"};
  // The single call adds the password and answers true; the search then runs once more and finds
  // it, so no second question is asked.
  TDataPassword* found = Session->FindPasswordForDigestOrAsk(stored);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Password(), "table key");
  EXPECT_EQ(asker.Calls, 1);

  // Held now: found without asking.
  EXPECT_EQ(Session->GetDataPasswordOrAsk("table key"), found);
  EXPECT_EQ(asker.Calls, 1);
}

struct TTwoAskers {
  // Own is installed by the test and Foreign from inside the callback. Both keep the defaults:
  // they supply nothing, so their null Session is not touched, and they answer false while
  // counting their calls.
  TAsker Own, Foreign;
};

void InstallForeignHook(void* ClientData, uint8_t, TDataSession* Session, TDataDirectory*,
                        TDataCursor*, int32_t, void*, void*) {
  auto* askers = static_cast<TTwoAskers*>(ClientData);
  // Replaces the hook while the engine is inside a callback; the change must not last beyond it.
  Session->SetPasswordCallback(&askers->Foreign, TAsker::Ask);
  Session->AskForPassword();  // the hook installed while inside is the one in force
}

// Entering the engine remembers the password hook, and leaving puts it back. The call counts of
// the two askers show which hook was in force at each question.
TEST_F(DataSession, PasswordHookInstalledInsideACallbackIsUndoneAfterIt) {
  TTwoAskers askers;
  Session->SetPasswordCallback(&askers.Own, TAsker::Ask);
  Engine.SetTriggerCallback(&askers, InstallForeignHook);

  // The callback installs Foreign and asks once, which makes Foreign.Calls 1. On the way out Own
  // is put back, so the next question goes to it.
  Engine.Trigger(0, Session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_EQ(askers.Foreign.Calls, 1);
  EXPECT_FALSE(Session->InsideEngine());
  Session->AskForPassword();
  EXPECT_EQ(askers.Own.Calls, 1);
  EXPECT_EQ(askers.Foreign.Calls, 1);

  // Already inside: the inner callback's change lasts until the outer one ends.
  Session->SetInsideEngine(true);
  // The session was inside already, so this trigger is nested and its end restores nothing.
  // Foreign is asked once in the callback and once by the next line, taking its count from 1 to 3.
  Engine.Trigger(0, Session, nullptr, nullptr, 1, nullptr, nullptr);
  Session->AskForPassword();
  EXPECT_EQ(askers.Foreign.Calls, 3);
  // Leaving the outer level puts Own back, and the next question raises its count from 1 to 2.
  Session->SetInsideEngine(false);
  Session->AskForPassword();
  EXPECT_EQ(askers.Own.Calls, 2);

  // Leaving twice restores nothing a second time.
  Session->SetPasswordCallback(nullptr, nullptr);
  Session->SetInsideEngine(false);
  EXPECT_FALSE(Session->AskForPassword());
}

// Directories.

TEST_F(DataSession, MemoryDatabaseIsOneDirectoryInAnyLetterCase) {
  TDataDirectory* first = Session->OpenDataDirectory("Memory", "", false, false, true);
  // The path of one blank is trimmed to an empty one, so this is a second use of the same
  // directory. Its request to keep tables open is ignored, as the check further down shows.
  TDataDirectory* second = Session->OpenDataDirectory("memory", " ", true, false, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->UseCount(), 2);
  EXPECT_TRUE(first->InMemory());
  EXPECT_EQ(first->Directory(), "");
  EXPECT_EQ(first->DataSession(), Session);
  EXPECT_EQ(first->Handle(), 1);
  EXPECT_FALSE(first->KeepTablesOpen());  // taken from the open that created it

  // Another in-memory path is another database.
  TDataDirectory* other = Session->OpenDataDirectory("MEMORY", "Work\\", false, false, true);
  EXPECT_NE(other, first);
  // The path is kept as it was written, backslash included; an in-memory path is not turned into a
  // folder of the disk.
  EXPECT_EQ(other->Directory(), "Work\\");
  // Blanks, letter case and the kind of slash do not count when in-memory paths are compared, so "
  // work/ " finds "Work\".
  EXPECT_EQ(Session->OpenDataDirectory("Memory", " work/ ", false, false, true), other);
}

TEST_F(DataSession, OneFolderIsOneDirectoryHoweverItIsWritten) {
  test::TTempDir dir;
  std::filesystem::create_directory(dir.Path() + "Data");
  TDataDirectory* directory =
      Session->OpenDataDirectory("Main", dir.Path() + "Data", true, false, true);
  EXPECT_EQ(directory->Directory(), dir.Path() + "Data/");
  EXPECT_EQ(directory->Name(), "Main");
  EXPECT_TRUE(directory->KeepTablesOpen());
  EXPECT_FALSE(directory->InMemory());

  // Three ways to write one folder: another letter case with a backslash and a blank, a "." step
  // with a doubled slash, and a detour through "x". No folder "x" exists here, so the path is
  // resolved without needing it on disk.
  const std::string spellings[] = {dir.Path() + "DATA\\ ", " " + dir.Path() + "./Data//",
                                   dir.Path() + "x/../Data"};
  // Starts at 1 for the open above and reaches 4 after the three spellings.
  int uses = 1;
  for (const auto& path : spellings) {
    EXPECT_EQ(Session->OpenDataDirectory(" MAIN ", path, false, false, true), directory) << path;
    EXPECT_EQ(directory->UseCount(), ++uses);
  }

  // Another name for the folder is another database only when names are compared.
  TDataDirectory* named =
      Session->OpenDataDirectory("Second", dir.Path() + "Data", false, false, true);
  EXPECT_NE(named, directory);
  // The last argument is false, so the folder alone decides. Two directories stand for it by now,
  // "Main" and "Second", and the first opened is returned.
  EXPECT_EQ(Session->OpenDataDirectory("Third", dir.Path() + "Data", false, false, false),
            directory);

  // The in-memory database never stands in for a disk folder, nor the other way round.
  TDataDirectory* memory =
      Session->OpenDataDirectory("Memory", dir.Path() + "Data", false, false, false);
  // Name and folder would both allow a match here, with names not compared and the same path
  // given. Being in memory or on disk still keeps the two apart.
  EXPECT_NE(memory, directory);
  EXPECT_NE(memory, named);
  EXPECT_TRUE(memory->InMemory());
}

TEST_F(DataSession, DiskDirectoryWithoutPathIsTheCurrentFolder) {
  TDataDirectory* directory = Session->OpenDataDirectory("Here", "", false, false, true);
  // An empty path is resolved when the directory is opened, with a slash at the end, so giving the
  // current folder explicitly finds the same directory.
  EXPECT_EQ(directory->Directory(), AddTrailingBackslash(CurrentDirectoryText()));
  EXPECT_EQ(Session->OpenDataDirectory("here", CurrentDirectoryText(), false, false, true),
            directory);
}

TEST_F(DataSession, DirectoryOpenedTwiceNeedsTwoCloses) {
  TDataDirectory* directory = Session->OpenDataDirectory("Memory", "", false, false, true);
  Session->OpenDataDirectory("Memory", "", false, false, true);

  Session->CloseDataDirectory(directory, false);
  EXPECT_TRUE(Session->HasOpenDirectories());
  EXPECT_EQ(directory->UseCount(), 1);
  // One use is left, so the directory stays registered and the pointer is still good.
  EXPECT_EQ(Session->DataDirectories().FindObject(1), directory);

  Session->CloseDataDirectory(directory, false);  // frees it
  EXPECT_FALSE(Session->HasOpenDirectories());
  // Looked up by handle, because the pointer is dangling after the last close.
  EXPECT_EQ(Session->DataDirectories().FindObject(1), nullptr);

  // A directory this session does not hold is left alone.
  Session->CloseDataDirectory(nullptr, false);
  TDataSession* other = nullptr;
  Engine.StartDataSession(other);
  // Each session numbers its own directories, so this one has handle 1 there, and the next line
  // opens one with the same name and handle here. The close must therefore go by the object
  // itself; going by handle or name would hit the wrong directory.
  TDataDirectory* foreign = other->OpenDataDirectory("Memory", "", false, false, true);
  Session->OpenDataDirectory("Memory", "", false, false, true);
  Session->CloseDataDirectory(foreign, false);
  EXPECT_EQ(foreign->UseCount(), 1);
  EXPECT_EQ(other->DataDirectories().FindObject(1), foreign);
}

// The private directory outlives the statement that used it, and no open by name finds it.
TEST_F(DataSession, PrivateDirectoryIsKeptAndNeverGivenToAnOpenByName) {
  test::TTempDir dir;
  Session->SetPrivateDirectory(dir.Path());
  TDataDirectory* kept = Session->OpenPrivateDataDirectory();
  // The mark by which the session tells this directory from those opened by name.
  EXPECT_TRUE(kept->SessionPrivate());
  // A folder of this process's own in the private folder.
  EXPECT_TRUE(kept->Directory().starts_with(dir.Path() + "zeltim-tmp-")) << kept->Directory();
  EXPECT_FALSE(kept->KeepTablesOpen());
  Session->CloseDataDirectory(kept, false);
  ASSERT_EQ(Session->DataDirectories().FindObject(kept->Handle()), kept);
  // The remaining use is the session's own. It keeps the directory open between statements, so a
  // statement's open makes the count 2 and its close brings it back to 1.
  EXPECT_EQ(kept->UseCount(), 1);
  EXPECT_EQ(Session->OpenPrivateDataDirectory(), kept);
  EXPECT_EQ(kept->UseCount(), 2);
  Session->CloseDataDirectory(kept, false);

  struct TUserOpen {
    std::string Name;
    bool KeepTablesOpen;
    bool CompareNames;
  } opens[] = {{dir.Path(), false, false}, {dir.Path(), true, true}, {"Other", true, false}};
  for (const TUserOpen& open : opens) {
    TDataDirectory* user = Session->OpenDataDirectory(open.Name, dir.Path(), open.KeepTablesOpen,
                                                      false, open.CompareNames);
    EXPECT_NE(user, kept) << open.Name;
    EXPECT_FALSE(user->SessionPrivate());
    EXPECT_EQ(user->KeepTablesOpen(), open.KeepTablesOpen);
    // A count of 1 shows a directory made for this open. It is closed at the end of the pass, so
    // the next row cannot find it either.
    EXPECT_EQ(user->UseCount(), 1);
    Session->CloseDataDirectory(user, false);
  }
  EXPECT_EQ(kept->UseCount(), 1);
}

// A new private folder lets the kept directory go: at once when no statement uses it, with
// its last use otherwise.
TEST_F(DataSession, ChangingThePrivateFolderDropsTheKeptDirectory) {
  test::TTempDir dir;
  std::filesystem::create_directory(dir.Path() + "second");
  Session->SetPrivateDirectory(dir.Path());
  TDataDirectory* first = Session->OpenPrivateDataDirectory();
  // Handle and folder are copied out now, because the last close frees the object and they are
  // needed after it.
  const int32_t firstHandle = first->Handle();
  const std::string firstFolder = first->Directory();
  Session->SetPrivateDirectory(dir.Path() + "second");
  // The statement still uses the directory, so the new setting takes away just the session's own
  // use; object and folder stay until the close below.
  EXPECT_EQ(Session->DataDirectories().FindObject(firstHandle), first);
  EXPECT_TRUE(std::filesystem::is_directory(firstFolder));
  Session->CloseDataDirectory(first, false);
  EXPECT_EQ(Session->DataDirectories().FindObject(firstHandle), nullptr);
  // Its folder goes with it.
  EXPECT_FALSE(std::filesystem::exists(firstFolder));

  TDataDirectory* second = Session->OpenPrivateDataDirectory();
  EXPECT_TRUE(second->Directory().starts_with(dir.Path() + "second/zeltim-tmp-"))
      << second->Directory();
  Session->CloseDataDirectory(second, false);
  // Closing gave back the statement's use and the session's own remains, so the object can still
  // be read here. The next line frees it.
  const int32_t secondHandle = second->Handle();
  // The text is the same as before, yet setting it drops the kept directory all the same.
  Session->SetPrivateDirectory(dir.Path() + "second");
  EXPECT_EQ(Session->DataDirectories().FindObject(secondHandle), nullptr);
  EXPECT_FALSE(Session->HasOpenDirectories());
}

// What a failed statement may leave behind, a table nobody closed, is not met by the next one:
// it gets a fresh directory, and the old one goes with what it held.
TEST_F(DataSession, PrivateDirectoryLeftWithATableIsReplaced) {
  test::TTempDir dir;
  Session->SetPrivateDirectory(dir.Path());
  TDataDirectory* failed = Session->OpenPrivateDataDirectory();
  const int32_t failedHandle = failed->Handle();
  TIndexDefinitionSlots indexes{};
  const std::vector<TFieldDefinition> fields = test::SampleFields(false);
  // The new table comes back open and is not closed, which leaves the directory as a failed
  // statement would.
  failed->CreateDataTable("left", 0, 1, 0, false, "", "", 1024, 512, -1, fields, 0, indexes, true,
                          false, true);
  // Gives back the statement's use; the session's own still holds the directory, with the open
  // table in it.
  Session->CloseDataDirectory(failed, false);

  // The open table in the kept directory makes the session free it and build another, so `failed`
  // must not be used from here on.
  TDataDirectory* next = Session->OpenPrivateDataDirectory();
  EXPECT_FALSE(next->HasOpenTables());
  EXPECT_TRUE(next->SessionPrivate());
  // One use for the session and one for this open, the same as for a kept directory that is simply
  // used again.
  EXPECT_EQ(next->UseCount(), 2);
  // The registry holds the new directory alone.
  EXPECT_EQ(next->Handle(), failedHandle);
  Session->CloseDataDirectory(next, false);
  // Had both been registered for a time, the new one would sit under the next handle.
  EXPECT_FALSE(Session->DataDirectories().FindObject(failedHandle + 1));
}

TEST_F(DataSession, RegistryHoldsAtMost512Directories) {
  std::vector<TDataDirectory*> directories;
  for (int i = 0; i < 512; ++i) {
    // The same name with 512 different paths, "m0" to "m511", makes 512 separate in-memory
    // databases.
    directories.push_back(
        Session->OpenDataDirectory("Memory", "m" + std::to_string(i), false, false, true));
  }
  EXPECT_EQ(directories.back()->Handle(), 512);
  // The 513th directory is refused with an exception; none of those already open is pushed out to
  // make room.
  EXPECT_THROW(Session->OpenDataDirectory("Memory", "one more", false, false, true),
               zplat::Exception);

  // A freed handle is given out again.
  Session->CloseDataDirectory(directories[9], false);
  // Handles start at 1, so the directory at index 9 had handle 10, and that freed place is the one
  // used.
  EXPECT_EQ(Session->OpenDataDirectory("Memory", "one more", false, false, true)->Handle(), 10);
  // The session frees what is still open when it closes.
}

}  // namespace
}  // namespace zeltim
