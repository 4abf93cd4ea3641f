// Component lifetime, notifications and loading, assignment between objects, the connection
// base, and the update brackets of collections.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/db/memory_dataset.h"

namespace zplat::testing {
namespace {

using TLog = std::vector<std::string>;

// A component that writes what happens to it into a log.
class TLogged : public TComponent {
 public:
  // The name is set only after the base constructor has run, so a notice sent during that
  // constructor would find it still empty. The log is held by reference and must outlive the
  // component, since the destructor writes to it.
  TLogged(TComponent* AOwner, const std::string& Tag, TLog& Log) : TComponent(AOwner), FLog(Log) {
    SetName(Tag);
  }
  // This body runs before the base destructor, so an owner's line comes ahead of the lines of the
  // components it frees.
  ~TLogged() override { FLog.push_back("free " + Name()); }
  TComponent* Watched = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    FLog.push_back(Name() +
                   (Operation == TOperation::opInsert ? " sees insert " : " sees remove ") +
                   AComponent->Name());
    // Forgets the pointer as the watched component goes away, so it cannot dangle. The test then
    // reads null as proof that the notice arrived.
    if (Operation == TOperation::opRemove && AComponent == Watched) Watched = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    FLog.push_back("loaded " + Name());
  }

 private:
  TLog& FLog;
};

TEST(ComponentTest, OwnersFreeTheirComponentsLastFirst) {
  TLog log;
  auto* form = new TLogged(nullptr, "form", log);
  new TLogged(form, "a", log);
  auto* b = new TLogged(form, "b", log);
  new TLogged(b, "b1", log);
  // Drops whatever was logged while the tree was built, so the expectation covers the deletion
  // only.
  log.clear();
  delete form;
  // The form logs first, then frees b, its newest component. Freeing b takes b1 with it before the
  // form gets to a.
  EXPECT_EQ(log, (TLog{"free form", "free b", "free b1", "free a"}));
}

TEST(ComponentTest, RemovalsReachSiblingsAndFreeNotificationsCrossOwners) {
  TLog log;
  TLogged form(nullptr, "form", log), other(nullptr, "other", log);
  auto* a = new TLogged(&form, "a", log);
  auto* b = new TLogged(&form, "b", log);
  auto* c = new TLogged(&other, "c", log);
  b->Watched = a;
  c->Watched = a;
  // c belongs to another owner and would not hear of a otherwise. b shares a's owner and needs no
  // such registration.
  a->FreeNotification(c);
  log.clear();
  delete a;
  EXPECT_EQ(b->Watched, nullptr) << "a sibling hears of the removal";
  EXPECT_EQ(c->Watched, nullptr) << "a free notification reaches another owner";
  EXPECT_EQ(log, (TLog{"free a", "c sees remove a", "b sees remove a", "form sees remove a"}));
  // The notification is mutual and ends with either side.
  c->FreeNotification(b);
  // Deleting c must also remove it from b's list. Were the link still there, deleting b below
  // would notify an object already freed.
  delete c;
  log.clear();
  delete b;
  EXPECT_EQ(log, (TLog{"free b", "form sees remove b"}));
}

TEST(ComponentTest, NamesAreUniquePerOwner) {
  TComponent form;
  auto* a = new TComponent(&form);
  a->SetName("Gelen");
  auto* b = new TComponent(&form);
  // Names are compared without regard to case. The refused call leaves b free to take another
  // name.
  EXPECT_THROW(b->SetName("GELEN"), EComponentError);
  b->SetName("Giden");
  EXPECT_EQ(form.FindComponent("gelen"), a);
  TComponent lone;
  lone.SetName("Gelen");
  // The clash is found before ownership changes, so the refused component still has no owner.
  EXPECT_THROW(form.InsertComponent(&lone), EComponentError);
  EXPECT_EQ(lone.Owner(), nullptr);
}

// A connection whose steps only record themselves.
class TTestConnection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
  // Disconnecting has to happen here: once this destructor has finished, a virtual call from the
  // base no longer reaches DisconnectDirectory below.
  ~TTestConnection() override {
    Destroying();
    SetConnected(false);
  }
  // Must be set before the first connect, as both steps write through it without a check.
  TLog* Log = nullptr;

 protected:
  bool GetConnected() const override { return FOpen; }
  void ConnectDirectory() override {
    Log->push_back("connect");
    FOpen = true;
  }
  void DisconnectDirectory() override {
    Log->push_back("disconnect");
    FOpen = false;
  }

 private:
  bool FOpen = false;
};

// Values set between BeginLoading and EndLoading are only remembered. EndLoading applies them to
// the owned components, here the connection and then the table, before the form logs its own
// Loaded.
TEST(ComponentTest, LoadingHoldsStoredValuesUntilLoaded) {
  TLog log;
  TLogged form(nullptr, "form", log);
  auto* database = new TTestConnection(&form);
  database->Log = &log;
  auto* table = new TMemoryDataSet({{"ID", ftInteger, 0, false}}, &form);
  table->AddRow({TVariant(1)});
  table->AfterOpen = [&](TDataSet*) { log.push_back("open"); };
  // Removes the notices the form logged while its components were created.
  log.clear();
  form.BeginLoading();
  EXPECT_TRUE(table->IsLoading());
  database->SetConnected(true);
  table->SetActive(true);
  EXPECT_FALSE(database->Connected());
  EXPECT_FALSE(table->Active());
  form.EndLoading();
  EXPECT_TRUE(database->Connected());
  EXPECT_TRUE(table->Active());
  EXPECT_FALSE(form.IsLoading());
  EXPECT_EQ(log, (TLog{"connect", "open", "loaded form"}));
}

TEST(ComponentTest, ConnectionStepsEventsAndClients) {
  TLog log;
  // Clients hear of a connect after the link is up but before AfterConnect, and of a disconnect
  // while the link is still up, so they can finish their work on it.
  TTestConnection database;
  database.Log = &log;
  // The returned handler keeps the bare pointer to the name, which is fine for string literals
  // because they live as long as the program.
  auto add = [&log](const char* name) {
    return [&log, name](TCustomConnection*) { log.push_back(name); };
  };
  database.BeforeConnect = add("BeforeConnect");
  database.AfterConnect = add("AfterConnect");
  database.BeforeDisconnect = add("BeforeDisconnect");
  database.AfterDisconnect = add("AfterDisconnect");
  {
    TMemoryDataSet table({{"ID", ftInteger, 0, false}});
    TComponent other;
    database.RegisterClient(&table);
    // A client that is not a dataset gets its news through the callback and is not counted by
    // DataSetCount, so two clients give a count of 1.
    database.RegisterClient(&other, [&log](TCustomConnection*, bool connecting) {
      log.push_back(connecting ? "told connect" : "told disconnect");
    });
    EXPECT_EQ(database.DataSetCount(), 1);
    EXPECT_EQ(database.DataSets(0), &table);
    database.Open();
    database.Close();
    EXPECT_EQ(log, (TLog{"BeforeConnect", "connect", "told connect", "AfterConnect",
                         "BeforeDisconnect", "told disconnect", "disconnect", "AfterDisconnect"}));
  }
  EXPECT_EQ(database.DataSetCount(), 0) << "a freed client leaves the connection";
}

TEST(ComponentTest, AssignCopiesSupportedPairsAndRefusesOthers) {
  TMemoryDataSet data({{"A", ftInteger, 0, false}, {"B", ftString, 10, false}});
  data.AddRow({TVariant(7), TVariant("x")});
  data.Open();
  data.Edit();
  // Assigning across field types converts the value: integer 7 arrives in the string field as "7".
  // The dataset must be in edit mode for the write.
  data.FieldByName("B")->Assign(data.FieldByName("A"));
  EXPECT_EQ(data.FieldByName("B")->AsString(), "7");
  TDataSource source;
  // The try block is used instead of EXPECT_THROW because the message text is checked too;
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    data.FieldByName("A")->Assign(&source);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TDataSource to a TIntegerField");
  }
  TFieldDefs defs(nullptr);
  defs.Add("NAME", ftString, 30, true);
  TFieldDefs copy(nullptr);
  copy.Assign(&defs);
  EXPECT_EQ(copy.Items(0)->Name(), "NAME");
  EXPECT_EQ(copy.Items(0)->Size(), 30);
  EXPECT_TRUE(copy.Items(0)->Required());
  EXPECT_THROW(copy.Items(0)->Assign(&source), EConvertError);
  // A named item of another class is refused too, not taken for its name.
  TIndexDefs indexes(nullptr);
  EXPECT_THROW(copy.Items(0)->Assign(indexes.Add("IX", "NAME", 0)), EConvertError);
  EXPECT_EQ(copy.Items(0)->Name(), "NAME");
}

// A collection that counts the updates it hears.
class TCountingCollection : public TCollection {
 public:
  TCountingCollection() : TCollection([](TCollection* c) { return new TNamedItem(c); }) {}
  TLog Updates;

 protected:
  // A null Item means the collection as a whole changed. The cast holds because the factory passed
  // to the base creates TNamedItem objects only.
  void Update(TCollectionItem* Item) override {
    Updates.push_back(Item ? static_cast<TNamedItem*>(Item)->Name() : "all");
  }
};

// The cases share one collection and depend on their order. It starts with one item and holds two
// after the first case, three after the nested brackets, none after the clear and two after the
// move.
TEST(CollectionTest, UpdateBrackets) {
  struct TCase {
    const char* Name;
    std::function<void(TCountingCollection&)> Run;
    TLog Expected;
  };
  std::vector<TCase> cases = {
      {"add outside a bracket", [](TCountingCollection& c) { c.Add(); }, {"all"}},
      {"rename an item",
       [](TCountingCollection& c) { ItemAs<TNamedItem>(c, 0)->SetName("x"); },
       {"x"}},
      {"nested brackets give one update",
       [](TCountingCollection& c) {
         c.BeginUpdate();
         c.Add();
         c.BeginUpdate();
         ItemAs<TNamedItem>(c, 0)->SetName("y");
         c.Delete(1);
         // Closes the inner bracket only, so nothing may be reported yet; the update comes when
         // the outer one closes.
         c.EndUpdate();
         c.Add();
         c.EndUpdate();
       },
       {"all"}},
      {"clear is one update", [](TCountingCollection& c) { c.Clear(); }, {"all"}},
      {"a move changes all items",
       [](TCountingCollection& c) {
         c.BeginUpdate();
         c.Add();
         c.Add();
         c.EndUpdate();
         // The bracket above has just reported its own update; clearing it leaves the move as the
         // only thing measured.
         c.Updates.clear();
         // Moving the second item to the front shifts the other one as well, so the update names
         // no single item.
         c.Items(1)->SetIndex(0);
       },
       {"all"}},
  };
  TCountingCollection collection;
  collection.Add();
  collection.Updates.clear();
  for (const TCase& c : cases) {
    c.Run(collection);
    EXPECT_EQ(collection.Updates, c.Expected) << c.Name;
    collection.Updates.clear();
  }
  // Items know their place and an ID that is never given twice.
  EXPECT_EQ(collection.Count(), 2);
  EXPECT_NE(collection.Items(0)->ID(), collection.Items(1)->ID());
  EXPECT_EQ(collection.Items(1)->Index(), 1);
}

TEST(CollectionTest, DefinitionCollectionsFindByName) {
  TMemoryDataSet owner({});
  owner.SetName("Donem");
  TIndexDefs indexes(&owner);
  indexes.Add("", "REF_ID", ixPrimary);
  indexes.Add("BYNAME", "AD;SOYAD", ixCaseInsensitive);
  // A match needs the leading field of the index, in any letter case. "ad" finds AD;SOYAD, whereas
  // SOYAD alone, being second in the list, raises an error below.
  EXPECT_EQ(indexes.GetIndexForFields("ad", false)->Name(), "BYNAME");
  EXPECT_EQ(indexes.GetIndexForFields("AD", true)->Name(), "BYNAME");
  EXPECT_EQ(indexes.GetIndexForFields("REF", false), nullptr) << "a name prefix is no field";
  try {
    indexes.FindIndexForFields("SOYAD");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Donem: No index for fields 'SOYAD'");
  }
  try {
    // The first index has an empty name; renaming it clashes with BYNAME although the letter case
    // differs.
    indexes.Items(0)->SetName("byname");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate name 'byname' in TIndexDefs");
  }
}

}  // namespace
}  // namespace zplat::testing
