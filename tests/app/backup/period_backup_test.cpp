// Zip backups of periods over real tables: what an archive holds (read by Python's zipfile),
// the rotation of slots, the start page's choice of period, failures that must leave the
// older archive and the settings as they were, and the barrier that keeps writers of other
// processes out while the files are read.
#include "app/backup/period_backup.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/data/data_layout.h"
#include "app/dates/program_dates.h"
#include "app/settings/settings_file.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/query/zeltim_query.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/ini/ini_file.h"
#include "tests/app/backup/backup_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin::test {
namespace {

namespace fs = std::filesystem;
using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Returns bare names, sorted because a directory walk has no set order. With the error code passed
// in, a missing folder gives an empty list instead of an exception, and a leftover temporary would
// show up as an extra name.
std::vector<std::string> FolderEntries(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(Folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opens the settings file anew on each call, so it sees what was written there and not a value
// held in memory. The default "yok" sets a missing key apart from a real date.
std::string LastBackupDate() {
  return zplat::TIniFile(SettingsFileName()).ReadString("AYARLAR", "SONYEDEKLEME", "yok");
}

// The day the backups of these tests are made.
const zplat::TDateTime BACKUP_DAY = zplat::EncodeDate(2026, 9, 17);

// Records the busy window's paints and whether a timer queued before a backup ran while the
// backup was still under way.
struct TBusyWatch : QObject {
  explicit TBusyWatch(QWidget& Busy) : FBusy(Busy) { Busy.installEventFilter(this); }
  // A filter runs before the window handles the event, so the text recorded is the one about to be
  // painted. Returning false lets the event go on, without which the window would not paint at
  // all.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && FBusy.isVisible())
      PaintedTexts.push_back(FBusy.findChild<QLabel*>()->text().toStdString());
    return false;
  }
  // Not owned; the window must outlive the watch.
  QWidget& FBusy;
  std::vector<std::string> PaintedTexts;
};

TEST(BackupTest, AnArchiveHoldsExactlyThePeriodsOwnFilesDeflated) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  WithProgram(BACKUP_DAY, [](TBackupProgram& program) {
    const int32_t period = program.Make("Eylül");
    const std::string folder = PeriodFolder(period);
    ExecIn(folder, "INSERT INTO Gelen (SN, YER) VALUES (1, 'Ankara')");
    // The two attachments, the hidden file and the engine's lock file must all stay out of the
    // archive. The report below lists just the .dat and .idx files of the three tables.
    WriteFileContents(folder + "GelenEvrakDosyalar/1.pdf", "ek");
    WriteFileContents(folder + "GidenEvrakDosyalar/2.doc", "ek");
    WriteFileContents(folder + ".gizli", "gizli");
    // Without a lock file in the folder, its absence from the archive would prove nothing.
    ASSERT_TRUE(fs::exists(folder + "zeltim.lck"));

    const TBusyWatch watch(*program.Busy);
    // Starts as true, so the later check for false passes only if the timer has really run and
    // seen the window hidden.
    bool timerRan = false, busyWhenTimerRan = true;
    size_t paintsWhenTimerRan = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      timerRan = true;
      busyWhenTimerRan = program.Busy->isVisible();
      paintsWhenTimerRan = watch.PaintedTexts.size();
    });
    // A zero timer is due at the next turn of the event loop. It is started before the backup, so
    // a backup that handled timers while painting its window would set timerRan too early.
    timer.start(0);
    EXPECT_TRUE(program.BackUp(period));
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
    EXPECT_FALSE(timerRan) << "the backup let a timer run";
    // Runs the waiting timer now, which records the state right after the backup.
    QApplication::processEvents();
    // The busy window was painted with its text during the zip, and is gone before anything
    // else runs.
    EXPECT_TRUE(timerRan);
    EXPECT_FALSE(busyWhenTimerRan);
    // Uses the count taken by the timer, so paints caused by showing the window again below can't
    // satisfy it.
    EXPECT_GE(paintsWhenTimerRan, 1u);
    EXPECT_EQ(watch.PaintedTexts.at(0), "Yedekleme yapılıyor...");
    program.Busy->ShowBusy("Yedekleme yapılıyor...");
    SaveScreenshot(*program.Busy, "app_backup_busy_window");
    program.Busy->hide();

    // A new period starts at slot 1. The folder has not changed since the backup, so its files can
    // be compared byte for byte, and "test None" means that zipfile found no damaged entry.
    EXPECT_EQ(ZipfileReport(BackupArchive(period, 1), folder),
              "Gelen.dat deflated equal\nGelen.idx deflated equal\nGiden.dat deflated equal\n"
              "Giden.idx deflated equal\nggFiles.dat deflated equal\nggFiles.idx deflated "
              "equal\ntest None\n");
    EXPECT_EQ(FolderEntries(BackupFolder(period)), std::vector<std::string>{"krv001.zip"});
    EXPECT_EQ(ReadBackupSlot(period), 2);
    EXPECT_EQ(LastBackupDate(), "17.09.2026");
  });
}

TEST(BackupTest, SlotsNameTheArchivesAndRotate) {
  WithProgram(BACKUP_DAY, [](TBackupProgram& program) {
    const int32_t period = program.Make("Dönem");
    // The number follows "krv00" without padding, so slot 1 gives krv001 and slot 10 gives
    // krv0010. Slot 51 is the last and leads back to 1.
    struct {
      int32_t Slot;
      const char* Archive;
      int32_t Next;
    } const cases[] = {{1, "krv001.zip", 2}, {10, "krv0010.zip", 11}, {51, "krv0051.zip", 1}};
    for (const auto& c : cases) {
      // Sets the slot directly, so 10 and 51 are reached without the backups in between.
      WriteBackupSlot(period, c.Slot);
      EXPECT_TRUE(program.BackUp(period));
      EXPECT_TRUE(fs::exists(BackupFolder(period) + c.Archive)) << c.Archive;
      EXPECT_EQ(ReadBackupSlot(period), c.Next) << c.Archive;
    }
    // From slot 1 again: 51 backups fill every slot and the 52nd replaces the first archive.
    fs::remove_all(BackupFolder(period));
    WriteBackupSlot(period, 1);
    for (int i = 1; i <= 51; ++i) ASSERT_TRUE(program.BackUp(period)) << i;
    EXPECT_EQ(FolderEntries(BackupFolder(period)).size(), 51u);
    EXPECT_EQ(ReadBackupSlot(period), 1);
    // Kept to compare with the archive that replaces it.
    const std::string first = ReadFileContents(BackupFolder(period) + "krv001.zip");
    // Changes the data, so the archive of the 52nd backup must differ from the first one in its
    // bytes.
    ExecIn(PeriodFolder(period), "INSERT INTO Giden (SN, YER) VALUES (7, 'İzmir')");
    EXPECT_TRUE(program.BackUp(period));
    EXPECT_EQ(FolderEntries(BackupFolder(period)).size(), 51u);
    EXPECT_NE(ReadFileContents(BackupFolder(period) + "krv001.zip"), first);
    EXPECT_EQ(ReadBackupSlot(period), 2);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{});
  });
}

TEST(BackupTest, TheStartPageBacksUpTheSelectedPeriod) {
  WithProgram(BACKUP_DAY, [](TBackupProgram& program) {
    // Presses the button directly, as BackUp() needs the number of a period and there is none yet.
    zplat::RunGuarded([&] { program.Window->RzButton7Click(); });
    EXPECT_EQ(program.Shown(), std::vector<std::string>{"TANIMLI DÖNEM YOK."});

    const int32_t a = program.Make("A");
    const int32_t b = program.Make("B");
    // Only B gets this record, so Gelen.dat differs between the periods. A's archive held against
    // B's folder must then read DIFFERENT, which shows that each backup took the files of its own
    // period.
    ExecIn(PeriodFolder(b), "INSERT INTO Gelen (SN, YER) VALUES (1, 'Bursa')");
    EXPECT_TRUE(program.BackUp(a));
    EXPECT_TRUE(program.BackUp(b));
    // Each period counts its own slots: the backup of A did not move B to 3.
    EXPECT_EQ(ReadBackupSlot(a), 2);
    EXPECT_EQ(ReadBackupSlot(b), 2);
    if (!zeltim::test::PythonCommand().empty()) {
      EXPECT_NE(
          ZipfileReport(BackupArchive(b, 1), PeriodFolder(b)).find("Gelen.dat deflated equal"),
          std::string::npos);
      EXPECT_NE(
          ZipfileReport(BackupArchive(a, 1), PeriodFolder(b)).find("Gelen.dat deflated DIFFERENT"),
          std::string::npos);
    }

    // A period whose folder is gone is offered for removal; only Yes removes its row.
    fs::remove_all(PeriodFolder(a));
    // The path in the question ends with the period's name, while the folder itself is named by
    // the period's number.
    const std::string question =
        "İŞLEM DURDURULDU\r\n\r\nDİZİN YERİNDE YOK. \r\n\r\nDÖNEMİN SİLİNMESİNİ İSTERMİSİNİZ.\r\n" +
        program_folder + "A";
    // The answer is set before the button is pressed, because the question blocks until it is
    // answered.
    program.Dialogs.Answer(zplat::mrNo);
    program.BackUp(a);
    EXPECT_EQ(program.Shown(), std::vector<std::string>{question});
    EXPECT_EQ(program.Window->TDONEM->RecordCount(), 2);
    program.Dialogs.Answer(zplat::mrYes);
    program.BackUp(a);
    EXPECT_EQ(program.Window->TDONEM->RecordCount(), 1);
    // Neither the two attempts on the missing folder nor the removal of the row moved the slot
    // from where the one good backup left it.
    EXPECT_EQ(ReadBackupSlot(a), 2);
  });
}

// Every failure: the error shown, the slot's older archive byte for byte, no temporary, slot
// and date as they were, the busy window closed. These hold for root too: none of them rests
// on permissions.
TEST(BackupTest, AFailedBackupChangesNothing) {
  WithProgram(BACKUP_DAY, [](TBackupProgram& program) {
    const int32_t period = program.Make("Hatalı");
    const std::string root = program_folder;
    // A plain file used as a folder in a path: nothing can be created below it.
    WriteFileContents(root + "dosya", "bir dosya");
    struct {
      const char* Name;
      // Break sets up one failure and Mend undoes it, so every case starts from the same state.
      std::function<void()> Break, Mend;
    } const cases[] = {
        {"backup folder under a file", [&] { auto_backup_folder = root + "dosya/yedek/"; },
         [&] { auto_backup_folder = root + "OTO Yedek/"; }},
        {"a dangling link among the period's files",
         [&] { fs::create_symlink(root + "silinmiş.dat", PeriodFolder(period) + "Kayıp.dat"); },
         [&] { fs::remove(PeriodFolder(period) + "Kayıp.dat"); }},
        {"a missing period folder", [&] { fs::rename(PeriodFolder(period), root + "taşındı"); },
         [&] { fs::rename(root + "taşındı", PeriodFolder(period)); }},
    };
    // Slot 7 is not the starting value, so a slot wrongly reset to 1 would be noticed as well as
    // one moved on to 8.
    WriteBackupSlot(period, 7);
    fs::create_directories(BackupFolder(period));
    WriteFileContents(BackupArchive(period, 7), "older archive");
    // Differs from BACKUP_DAY, so a date written by a failed backup would read 17.09.2026.
    WriteLastBackupDate(zplat::EncodeDate(2026, 1, 2));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      c.Break();
      // backup_period() takes no number and works on the selected row.
      program.Select(period);
      // The folder check is the button's; a missing folder reaches the backup from the exit.
      EXPECT_FALSE(zplat::RunGuarded([&] { program.Window->backup_period(); }));
      // Shown() hands over the messages and empties its list, so one message is expected in each
      // round.
      EXPECT_EQ(program.Shown().size(), 1u);
      // Must come before the checks: they look in the usual backup folder, which the first case
      // has pointed elsewhere.
      c.Mend();
      EXPECT_TRUE(ReadFileContents(BackupArchive(period, 7)) == "older archive");
      EXPECT_EQ(FolderEntries(BackupFolder(period)), std::vector<std::string>{"krv007.zip"});
      EXPECT_EQ(ReadBackupSlot(period), 7);
      EXPECT_EQ(LastBackupDate(), "02.01.2026");
      EXPECT_FALSE(program.Busy->isVisible());
    }
    // Mended, the same slot is written.
    EXPECT_TRUE(program.BackUp(period));
    EXPECT_TRUE(ReadFileContents(BackupArchive(period, 7)) != "older archive");
    EXPECT_EQ(ReadBackupSlot(period), 8);
  });
}

// ---- Other processes ----

// Shared between the test's processes (mapped before they fork).
struct TWriterState {
  // Period is set by the process that makes the period, Committed by the writer after each commit,
  // and Stop by the parent test.
  std::atomic<int32_t> Period{0};
  std::atomic<int64_t> Committed{0};
  std::atomic<bool> Stop{false};
};

// Must be called before the children start. Ordinary memory is copied on a fork, so a child's
// writes would not reach the others; a shared mapping stays common to all of them. The placement
// new gives the fields their starting values.
TWriterState* SharedWriterState() {
  void* memory = mmap(nullptr, sizeof(TWriterState), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return new (memory) TWriterState;
}

// Records added per transaction. A table whose count is no multiple of 3, say 7, was copied in the
// middle of one.
constexpr int64_t kBatch = 3;

// Opens the period's database in a process of its own, on its own name.
std::unique_ptr<zeltim::TZELTIMDatabase> OpenPeriodDatabase(const std::string& Folder) {
  // The engine is one per process, so it is started only where there is none yet.
  if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
  auto database = std::make_unique<zeltim::TZELTIMDatabase>(nullptr);
  database->SetDatabaseName("yazan");
  database->SetDirectory(Folder);
  database->Open();
  return database;
}

// Four processes take part: one makes the period and ends, the writer runs on, a third makes ten
// backups meanwhile, and the last unpacks and checks them.
TEST(BackupTest, BackupsTakenWhileAnotherProcessWritesVerifyClean) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  TWriterState* state = SharedWriterState();
  InProgramProcess(root, [&](const std::string& Root) {
    TBackupProgram program(Root);
    state->Period = program.Make("Yoğun");
  });
  const std::string folder = root + std::to_string(state->Period.load()) + "/";

  // Appends and changes records without pause, kBatch appends and one change per transaction.
  zeltim::test::TChildProcess writer([&] {
    auto database = OpenPeriodDatabase(folder);
    zeltim::TZELTIMTable table;
    table.SetDatabaseName("yazan");
    table.SetTableName("Gelen");
    table.Open();
    zplat::TStringList tables;
    tables.Add("Gelen");
    // next runs 1, 4, 7 and so on, which numbers the records without gaps.
    for (int64_t next = 1; !state->Stop; next += kBatch) {
      database->StartTransaction(&tables);
      for (int64_t i = 0; i < kBatch; ++i) {
        table.Append();
        table.FieldByName("SN")->SetAsFloat(double(next + i));
        table.FieldByName("YER")->SetAsString("yer " + std::to_string(next + i));
        table.Post();
      }
      // Changes an existing record, so the transaction also rewrites old data while the number of
      // records stays a multiple of kBatch.
      table.First();
      table.Edit();
      table.FieldByName("OZU")->SetAsString("değişti " + std::to_string(next));
      table.Post();
      database->Commit();
      // Set only after the commit, so it never runs ahead of the table. With next at 4 the batch
      // is 4, 5, 6 and the value becomes 6.
      state->Committed = next + kBatch - 1;
    }
    return 0;
  });

  InProgramProcess(root, [&](const std::string& Root) {
    TBackupProgram program(Root);
    const int32_t period = state->Period;
    for (int i = 0; i < 10; ++i) {
      // Each backup starts after the writer has committed more since the last one.
      const int64_t before = state->Committed;
      // The limit turns a dead writer into a failed test instead of an endless wait.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (state->Committed == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      ASSERT_GT(state->Committed, before) << "the writer stopped";
      ASSERT_TRUE(program.BackUp(period)) << program.Shown().at(0);
    }
  });
  // Must precede Result(), since the writer loops until it sees this.
  state->Stop = true;
  EXPECT_EQ(writer.Result(), 0);
  // Read once the writer has ended, so it is the final number of records and an upper limit for
  // every archive.
  const int64_t committed = state->Committed;

  InProgramProcess(root, [&](const std::string& Root) {
    // No TBackupProgram is built here, so the folder that its constructor would set is given by
    // hand.
    auto_backup_folder = Root + "OTO Yedek/";
    int64_t previous = 0;
    for (int slot = 1; slot <= 10; ++slot) {
      SCOPED_TRACE(slot);
      const std::string unpacked = dir.Path() + "açılan" + std::to_string(slot) + "/";
      ASSERT_TRUE(Unzip(BackupArchive(state->Period, slot), unpacked));
      zeltim::TZELTIMTable table;
      // The folder itself serves as the database name, so the unpacked table opens without a
      // database object.
      table.SetDatabaseName(unpacked);
      table.SetTableName("Gelen");
      EXPECT_TRUE(table.VerifyTable());
      table.Open();
      const int64_t count = table.RecordCount();
      table.Close();
      EXPECT_EQ(count % kBatch, 0) << count;
      // Slots were filled in order while records were only added, so a later archive can't hold
      // fewer.
      EXPECT_GE(count, previous);
      EXPECT_LE(count, committed);
      previous = count;
    }
    // Empty tables would pass all the checks above.
    EXPECT_GT(previous, 0);
  });
}

TEST(BackupTest, ATransactionOfAnotherProcessFailsTheBackup) {
  TTempDir dir;
  const std::string root = dir.Path() + "kök/";
  TWriterState* state = SharedWriterState();
  InProgramProcess(root, [&](const std::string& Root) {
    TBackupProgram program(Root);
    state->Period = program.Make("Kilitli");
  });
  const int32_t period = state->Period;
  const std::string folder = root + std::to_string(period) + "/";
  // The process stays alive after its body returns, which keeps the transaction open during the
  // backup.
  zeltim::test::TChildProcess holder([&] {
    // Kept open with its transaction until the child is released.
    auto* database = OpenPeriodDatabase(folder).release();
    zplat::TStringList tables;
    // One table of the period under a transaction is enough to make the whole backup fail.
    tables.Add("Giden");
    database->StartTransaction(&tables);
    return 0;
  });
  // Waits until the transaction has begun, so the backup is certain to meet it.
  ASSERT_EQ(holder.Result(), 0);
  InProgramProcess(root, [&](const std::string& Root) {
    // A few quick retries instead of the engine's long default wait.
    zeltim::EngineInstance()->SetTableTransLockRetryCount(5);
    TBackupProgram program(Root);
    // No backup has run yet, so the folder and the older archive of slot 1 are made by hand.
    fs::create_directories(BackupFolder(period));
    WriteFileContents(BackupArchive(period, 1), "older archive");
    EXPECT_FALSE(program.BackUp(period));
    EXPECT_EQ(program.Shown().size(), 1u);
    EXPECT_TRUE(ReadFileContents(BackupArchive(period, 1)) == "older archive");
    EXPECT_EQ(FolderEntries(BackupFolder(period)), std::vector<std::string>{"krv001.zip"});
    EXPECT_EQ(ReadBackupSlot(period), 1);
  });
  // Comes last, because the transaction has to outlast the backup attempt.
  holder.Release();
}

}  // namespace
}  // namespace korvadin::test
