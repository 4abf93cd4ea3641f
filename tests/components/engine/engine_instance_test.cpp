/*
 * Checks the engine instance that all engine components share: how it registers sessions, in which
 * order engine and sessions start and stop, how loading delays activation, when everything is
 * freed, and how it behaves when threads compete. The engine component, its instance and the
 * default session are global, so what one test leaves behind reaches the next. The fixture
 * therefore clears the handlers and deactivates the engine, while the tests free their own
 * sessions and give back numbers they took. Startup handlers must be set before activation, since
 * they run in the course of it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "components/session/zeltim_session.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

// Limit for each wait on a helper thread, so that a deadlock is reported as a failed assertion.
constexpr auto kBoundedWait = std::chrono::seconds(60);

// Leaves the engine inactive and the instance's events empty for the next test.
class EngineInstanceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that stops halfway through a shutdown can leave no instance, and the calls below need
    // one.
    if (!EngineInstance()) InitializeZELTIMComponents();
    // The handlers go before the engine is deactivated: they refer to local variables of the
    // finished test, and a shutdown handler still in place would run on them.
    Engine().SetOnStartup(nullptr);
    Engine().SetOnShutdown(nullptr);
    Engine().SetActive(false);
  }
  static TZELTIMEngine& Engine() { return *EngineComponent(); }
  static TZELTIMEngineInstance& Instance() { return *EngineInstance(); }
};

TEST_F(EngineInstanceTest, RegistryFindsNamesIgnoringCaseAndReusesNumbers) {
  TZELTIMSession* main = MainSession();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->SessionName(), "Default");
  // An empty name stands for the default session.
  EXPECT_EQ(Engine().FindSession(""), main);
  EXPECT_EQ(Engine().FindSession("default"), main);
  EXPECT_EQ(Engine().FindSession("none"), nullptr);
  try {
    Engine().GetSessionByName("none");
    ADD_FAILURE();
  } catch (const zplat::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Session name 'none' is not valid");
  }

  auto second = std::make_unique<TZELTIMSession>(nullptr);
  // The refused name leaves the session usable, and it takes another one next.
  EXPECT_THROW(second->SetSessionName("DEFAULT"), zplat::EDatabaseError);
  second->SetSessionName("bses");
  zplat::TStringList names;
  // The stale entry shows that GetSessionNames replaces the list instead of adding to it.
  names.Add("stale");
  Engine().GetSessionNames(names);
  EXPECT_EQ(names.Text(), "Default\r\nbses\r\n");
  second.reset();
  EXPECT_EQ(Engine().SessionCount(), 1);

  EXPECT_EQ(Engine().AllocateSessionNumber(), 0);
  EXPECT_EQ(Engine().AllocateSessionNumber(), 1);
  EXPECT_EQ(Engine().AllocateSessionNumber(), 2);
  Engine().ReleaseSessionNumber(1);
  Engine().ReleaseSessionNumber(-1);
  Engine().ReleaseSessionNumber(1000);  // out of range: ignored
  // The lowest free number is handed out first: with 0 and 2 still taken, the released 1 comes
  // back, and then 3 follows.
  EXPECT_EQ(Engine().AllocateSessionNumber(), 1);
  EXPECT_EQ(Engine().AllocateSessionNumber(), 3);
  // The numbers belong to the shared instance, so all four are given back for the tests that
  // follow.
  for (int32_t n = 0; n <= 3; ++n) Engine().ReleaseSessionNumber(n);
}

TEST_F(EngineInstanceTest, OpenSessionActivatesEngineAndDefaultSessionFirst) {
  std::vector<std::string> order;
  Engine().SetOnStartup([&](TZELTIMEngineInstance* Sender) {
    EXPECT_EQ(Sender, EngineInstance());
    // The handler runs before the data engine is initialized, so settings can still be made in it;
    // the shutdown handler runs once the engine is down again.
    EXPECT_FALSE(GetDataEngine()->Initialized());
    order.push_back("engine");
  });
  Engine().SetOnShutdown([&](TZELTIMEngineInstance*) {
    EXPECT_FALSE(GetDataEngine()->Initialized());
    order.push_back("shutdown");
  });
  MainSession()->OnStartup = [&](TZELTIMSession*) { order.push_back("Default"); };
  TZELTIMSession* bses = Engine().OpenSession("bses");
  // Cleared here because the handler refers to the local order, and TearDown resets only the
  // engine's own handlers.
  MainSession()->OnStartup = nullptr;
  ASSERT_NE(bses, nullptr);
  EXPECT_EQ(Engine().FindSession("BSES"), bses);
  EXPECT_TRUE(Engine().Active());
  ASSERT_TRUE(bses->Active());
  ASSERT_TRUE(MainSession()->Active());
  EXPECT_EQ(bses->Handle()->Name(), "bses_-1");
  EXPECT_EQ(MainSession()->Handle()->Name(), "Default_-1");
  EXPECT_EQ(Engine().OpenSession("bses"), bses);  // found, not made again

  // Closing one session leaves the default one open; only deactivating the engine closes that too.
  bses->SetActive(false);
  EXPECT_TRUE(MainSession()->Active());
  Engine().SetActive(false);
  EXPECT_FALSE(MainSession()->Active());
  EXPECT_EQ(order, (std::vector<std::string>{"engine", "Default", "shutdown"}));
  // Deactivation closes the session but does not free it, so the test does.
  delete bses;
}

TEST_F(EngineInstanceTest, StartupHandlerOpeningASessionFiresOnce) {
  int fired = 0;
  Engine().SetOnStartup([&](TZELTIMEngineInstance* Sender) {
    ++fired;
    // Opening a session activates the engine by itself, and here that happens inside an activation
    // already under way; the handler must not be fired again by it.
    Sender->OpenSession("Inner");
  });
  Engine().SetActive(true);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(Engine().Active());
  TZELTIMSession* inner = Engine().FindSession("Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->Active());
  Engine().SetActive(false);
  delete inner;
}

TEST_F(EngineInstanceTest, LoadingHoldsActiveBackUntilLoaded) {
  zplat::TComponent owner;
  auto* engine = new TZELTIMEngine(&owner);
  EXPECT_EQ(EngineComponentCount(), 2);
  // This is the first component, while the loading below concerns the second. Both work on one
  // instance, so the state read here shows what loading the other one does.
  Engine().SetActive(true);
  owner.BeginLoading();
  engine->SetActive(true);
  EXPECT_FALSE(Engine().Active());  // made inactive while read
  owner.EndLoading();
  EXPECT_TRUE(Engine().Active());
  owner.BeginLoading();
  owner.EndLoading();  // Active not stored: inactive afterwards
  EXPECT_FALSE(Engine().Active());
}

TEST_F(EngineInstanceTest, SharedInstanceAndShutdownFreeEverySessionTwice) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // In the second round the components are already gone at this point, so the call must also
    // cope with having nothing to free.
    FinalizeZELTIMComponents();
    EXPECT_EQ(EngineInstance(), nullptr);
    EXPECT_EQ(MainSession(), nullptr);
    EXPECT_EQ(EngineComponentCount(), 0);

    InitializeZELTIMComponents();
    auto* second = new TZELTIMEngine(nullptr);
    EXPECT_EQ(&second->Instance(), EngineInstance());
    second->SetTableDataExtension("d2");
    // Set through one component without a dot, read through the other with it.
    EXPECT_EQ(Engine().TableDataExtension(), ".d2");

    zplat::TComponent owner;  // lives on after the sessions it owns are freed
    auto* owned = new TZELTIMSession(&owner);
    owned->SetSessionName("Owned");
    owned->Open();
    EXPECT_EQ(Engine().SessionCount(), 2);

    FinalizeZELTIMComponents();  // the second component keeps the instance
    ASSERT_NE(EngineInstance(), nullptr);
    EXPECT_TRUE(owned->Active());
    // The last component takes the instance with it, and every session too, even one that has an
    // owner.
    delete second;
    EXPECT_EQ(EngineInstance(), nullptr);
    EXPECT_EQ(MainSession(), nullptr);
    // The freed session has left its owner's list; otherwise the owner would free it a second time
    // at the end of the round.
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_FALSE(GetDataEngine()->Initialized());
    EXPECT_TRUE(GetDataEngine()->DataSessions().empty());
    EXPECT_EQ(GetDataEngine()->DataExtension(), ".dat");  // defaults written back
  }
  // TearDown and the later tests need the components again.
  InitializeZELTIMComponents();
}

TEST_F(EngineInstanceTest, StartupListingSessionsBesideOpenSessionEnds) {
  std::atomic<int> listed{0};
  // Listing the sessions from inside the activation, while another thread opens one, would hang if
  // the two waited for each other's locks.
  Engine().SetOnStartup([&](TZELTIMEngineInstance* Sender) {
    zplat::TStringList names;
    Sender->GetSessionNames(names);
    listed += names.Count() > 0;
  });
  auto made = std::make_unique<TZELTIMSession>(nullptr);
  made->SetSessionName("T");
  for (int i = 0; i < 200; ++i) {
    auto opener = std::async(std::launch::async, [&] { Engine().OpenSession("T"); });
    auto activator = std::async(std::launch::async, [&] { Engine().SetActive(true); });
    ASSERT_EQ(opener.wait_for(kBoundedWait), std::future_status::ready);
    ASSERT_EQ(activator.wait_for(kBoundedWait), std::future_status::ready);
    // Passes on an exception raised in the thread, which the wait alone would not show.
    opener.get();
    activator.get();
    EXPECT_TRUE(made->Active());
    // Each round has to start inactive, so that both threads compete for the activation again.
    Engine().SetActive(false);
  }
  EXPECT_EQ(listed, 200);  // fired once per activation
}

TEST_F(EngineInstanceTest, InactiveSetterNeverChangesTheEngineWhileActive) {
  std::atomic<bool> stop{false};
  auto setter = std::async(std::launch::async, [&] {
    for (int32_t i = 0; !stop; ++i) {
      try {
        // Alternates between 8192 and 12288, so that a write getting through is visible. While the
        // engine is active the setter raises, and the loop just tries again.
        Engine().SetMaxTableDataBufferSize(8192 + (i % 2) * 4096);
      } catch (const zplat::EDatabaseError&) {
      }
      // Each try gives the processor up, as the checker's looks do: a setter that kept it
      // would hold a whole time slice at every look on a machine with fewer free cores than
      // threads, and the test would take minutes instead of a second.
      std::this_thread::yield();
    }
  });
  int changed = 0;
  for (int i = 0; i < 300; ++i) {
    Engine().SetActive(true);
    int32_t seen = GetDataEngine()->MaxDataBufferSize();
    for (int look = 0; look < 50; ++look) {
      std::this_thread::yield();
      changed += GetDataEngine()->MaxDataBufferSize() != seen;
    }
    EXPECT_EQ(Engine().MaxTableDataBufferSize(), seen);
    Engine().SetActive(false);
    // Leaves the setter some time with the engine inactive, when its writes are accepted.
    for (int pause = 0; pause < 10; ++pause) std::this_thread::yield();
  }
  EXPECT_EQ(changed, 0);
  stop = true;
  ASSERT_EQ(setter.wait_for(kBoundedWait), std::future_status::ready);
  // Written only after the setter thread has ended, which could otherwise overwrite it.
  Engine().SetMaxTableDataBufferSize(32768);
}

}  // namespace
}  // namespace zeltim
