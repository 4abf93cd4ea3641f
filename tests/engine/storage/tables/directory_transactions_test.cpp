// Transactions of a directory: restricted ones over named tables, taken in TableID order;
// unrestricted ones over every table, also those opened later; the transaction trigger; and
// conflicts with a transaction of another process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locks/lock_offsets.h"
#include "tests/engine/storage/tables/directory_test_fixture.h"

namespace zeltim::test {
namespace {

using TTriggerLog = std::vector<std::string>;

void RecordTrigger(void* ClientData, uint8_t TriggerType, TDataSession*, TDataDirectory*,
                   const std::vector<std::string>* Tables) {
  std::string entry = std::to_string(TriggerType);
  if (Tables != nullptr) {
    for (const std::string& name : *Tables) entry += " " + name;
  }
  static_cast<TTriggerLog*>(ClientData)->push_back(entry);
}

class DirectoryTransactions : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    GetDataEngine()->SetTransactionTriggerCallback(&FTriggers, RecordTrigger);
  }
  void TearDown() override {
    GetDataEngine()->SetTransactionTriggerCallback(nullptr, nullptr);
    DirectoryTest::TearDown();
  }

  bool TransByteFree(int32_t TableID) const {
    return OthersCanLock({TableTransBytes(*GetDataEngine(), TableID)});
  }

  TTriggerLog FTriggers;
};

TEST_F(DirectoryTransactions, StartingTwiceOrEndingNoneDoesNothing) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  CreateThrough(directory, SAMPLE_TABLE);
  directory->CommitTransaction(true, true, false);
  directory->RollbackTransaction(false);
  directory->CheckTransaction();

  directory->StartTransaction(false, nullptr);
  const std::vector<std::string> tables{SAMPLE_TABLE};
  directory->StartTransaction(false, &tables);
  EXPECT_TRUE(directory->InTransaction());
  EXPECT_FALSE(directory->RestrictedTransaction());
  EXPECT_FALSE(directory->HasOpenTables());
  // Without releasing its locks a commit leaves the transaction running.
  directory->CommitTransaction(false, false, false);
  EXPECT_TRUE(directory->InTransaction());
  directory->CheckTransaction();
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_TRUE(OthersCanLock({DirectoryTransBytes(*GetDataEngine())}));

  directory->SetSuppressTriggers(true);
  directory->StartTransaction(false, &tables);
  directory->RollbackTransaction(false);
  EXPECT_EQ(FTriggers, (TTriggerLog{"0", "1"}));
}

TEST_F(DirectoryTransactions, RestrictedTransactionOpensItsTablesAndLocksThemInTableIDOrder) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  // "zeta" enters the lock file first, so it has the lower TableID.
  for (const char* name : {"zeta", "alpha"}) {
    CreateThrough(directory, name);
    Close(directory, Open(directory, name));
  }
  ASSERT_FALSE(directory->HasOpenTables());

  const std::vector<std::string> tables{"ALPHA.dat", "zeta"};
  directory->StartTransaction(false, &tables);
  EXPECT_TRUE(directory->RestrictedTransaction());
  std::vector<std::string> lockOrder;
  for (const TDataTable* table : directory->TransactionDataTableList()) {
    lockOrder.push_back(table->TableName());
    EXPECT_TRUE(table->InTransaction());
    EXPECT_EQ(table->UseCount(), 0);
  }
  EXPECT_EQ(lockOrder, (std::vector<std::string>{"zeta", "ALPHA"}));
  EXPECT_FALSE(TransByteFree(1));
  EXPECT_FALSE(TransByteFree(2));
  EXPECT_TRUE(TransByteFree(3));
  // Held only by the transaction, a table is shared by the next open.
  TDataTable* zeta = Open(directory, "zeta");
  EXPECT_EQ(zeta, directory->TransactionDataTableList().front());
  EXPECT_EQ(zeta->UseCount(), 1);
  Close(directory, zeta);

  directory->CommitTransaction(false, true, false);
  EXPECT_FALSE(directory->HasOpenTables());
  EXPECT_TRUE(TransByteFree(1));
  EXPECT_TRUE(TransByteFree(2));
  EXPECT_EQ(FTriggers, (TTriggerLog{"0 ALPHA.dat zeta", "1"}));

  // A start that fails gives back the tables it opened for itself.
  const std::vector<std::string> withMissing{"alpha", "missing"};
  EXPECT_EQ(ErrorCodeOf([&] { directory->StartTransaction(false, &withMissing); }),
            ZELTIM_OSENOENT);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_FALSE(directory->HasOpenTables());
}

TEST_F(DirectoryTransactions, UnrestrictedTransactionHoldsTablesOpenedDuringIt) {
  TDataDirectory* directory = OpenDirectory(NewSession());
  CreateThrough(directory, SAMPLE_TABLE);
  directory->StartTransaction(false, nullptr);

  TDataTable* table = Open(directory, SAMPLE_TABLE);
  EXPECT_TRUE(table->InTransaction());
  AppendRecord(*table, 7);
  Close(directory, table);
  // No user is left, but the transaction keeps it; a shared open shares it again.
  ASSERT_EQ(TableNames(directory), (std::vector<std::string>{SAMPLE_TABLE}));
  EXPECT_EQ(Open(directory, SAMPLE_TABLE), table);
  Close(directory, table);

  directory->RollbackTransaction(false);
  EXPECT_FALSE(directory->HasOpenTables());
  EXPECT_TRUE(OthersCanLock({DirectoryTransBytes(*GetDataEngine())}));
  table = Open(directory, SAMPLE_TABLE);
  EXPECT_EQ(table->RecordCount(), 0);
  Close(directory, table);
  EXPECT_EQ(FTriggers, (TTriggerLog{"0", "2"}));
}

// A transaction of another process on the same tables: the second one fails after its
// retries, whichever kinds the two are.
TEST_F(DirectoryTransactions, TransactionOfAnotherProcessMakesAConflictingOneFail) {
  CreateThrough(OpenDirectory(NewSession()), SAMPLE_TABLE);
  const std::vector<std::string> tables{SAMPLE_TABLE};
  const struct {
    bool ChildRestricted, ParentRestricted;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    const std::string folder = FDir.Path();
    TChildProcess holder([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      directory->StartTransaction(false, c.ChildRestricted ? &tables : nullptr);
      return directory->InTransaction() ? 1 : 0;
    });
    ASSERT_EQ(holder.Result(), 1);
    TDataDirectory* directory = OpenDirectory(NewSession());
    EXPECT_EQ(ErrorCodeOf([&] {
                directory->StartTransaction(false, c.ParentRestricted ? &tables : nullptr);
              }),
              ZELTIM_TRANSLOCK)
        << c.ChildRestricted << c.ParentRestricted;
    EXPECT_FALSE(directory->InTransaction());
    // Nothing the failed start opened stays open to stand in the way of the other process.
    EXPECT_FALSE(directory->HasOpenTables());
    holder.Release();
    directory->StartTransaction(false, c.ParentRestricted ? &tables : nullptr);
    EXPECT_TRUE(directory->InTransaction());
    directory->RollbackTransaction(false);
  }
}

}  // namespace
}  // namespace zeltim::test
