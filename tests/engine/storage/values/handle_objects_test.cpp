/*
 * Exercises a registry that gives objects integer handles and finds them again by handle. Most
 * tests go through a fixture that keeps ownership of the objects, so the registry holds bare
 * pointers and must be emptied before it is destroyed. The freeing tests hand over objects made
 * with new instead, and a live counter shows when they are deleted. An object carries its own
 * handle, with 0 meaning none, so the checks compare the registry's slots with what the object
 * itself reports.
 */
#include "engine/storage/values/handle_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

// Counts live objects so the tests see which ones a registry freed.
class TCountedObject : public THandleObject {
 public:
  // The counter is held by reference, so it has to be declared before, and outlive, whatever owns
  // the object.
  explicit TCountedObject(int& Live) : FLive(Live) { ++FLive; }
  ~TCountedObject() override { --FLive; }

 private:
  int& FLive;
};

// A registry of objects the test owns itself: the registry only points at them and is
// cleared before it goes, so its destructor frees nothing.
struct TOwnedObjects {
  explicit TOwnedObjects(int32_t Capacity) : Registry(Capacity, false) {}
  // Members are destroyed in reverse order, so Registry goes before Objects. With pointers still
  // in its slots it would delete objects that the vector deletes again.
  ~TOwnedObjects() { Registry.ClearObjects(); }

  TCountedObject* New() {
    Objects.push_back(std::make_unique<TCountedObject>(Live));
    // The pointer stays good when the vector grows, because only the unique_ptr moves and not the
    // object.
    return Objects.back().get();
  }

  // Declared first and so destroyed last: the objects still decrement it while the vector is torn
  // down.
  int Live = 0;
  std::vector<std::unique_ptr<TCountedObject>> Objects;
  THandleObjects Registry;
};

TEST(HandleObjects, HandsOutLowestFreeHandleUpToCapacity) {
  TOwnedObjects Owned(64);
  THandleObjects& Registry = Owned.Registry;
  // Handles start at 1, so the object with handle N sits at Objects[N - 1].
  for (int32_t Expected = 1; Expected <= 64; ++Expected) {
    TCountedObject* Object = Owned.New();
    Registry.AddObject(Object);
    ASSERT_EQ(Object->Handle(), Expected);
  }
  TCountedObject* Extra = Owned.New();
  try {
    Registry.AddObject(Extra);
    FAIL() << "no exception";
  } catch (const zplat::Exception& E) {
    EXPECT_STREQ(E.what(), "Handle objects container capacity (64) exceeded");
  }
  // A refused object keeps handle 0, and the last accepted one is still found under 64.
  EXPECT_EQ(Extra->Handle(), 0);
  EXPECT_EQ(Registry.FindObject(64), Owned.Objects[63].get());
}

TEST(HandleObjects, RemovedHandleIsReusedFirst) {
  TOwnedObjects Owned(16);
  THandleObjects& Registry = Owned.Registry;
  for (int I = 0; I < 5; ++I) Registry.AddObject(Owned.New());
  TCountedObject* Third = Owned.Objects[2].get();
  EXPECT_TRUE(Registry.RemoveObject(Third));
  EXPECT_EQ(Third->Handle(), 0);
  EXPECT_EQ(Registry.FindObject(3), nullptr);

  // Handles 1, 2, 4 and 5 are taken here, so the next object fills the gap at 3 and the one after
  // it gets 6.
  TCountedObject* Next = Owned.New();
  Registry.AddObject(Next);
  EXPECT_EQ(Next->Handle(), 3);
  TCountedObject* Sixth = Owned.New();
  Registry.AddObject(Sixth);
  EXPECT_EQ(Sixth->Handle(), 6);
  EXPECT_EQ(Registry.FindObject(3), Next);
}

TEST(HandleObjects, RemovingAnUnregisteredObjectAnswersFalse) {
  TOwnedObjects Owned(16);
  THandleObjects& Registry = Owned.Registry;
  TCountedObject* Never = Owned.New();
  EXPECT_FALSE(Registry.RemoveObject(Never));

  TCountedObject* Stale = Owned.New();
  Stale->SetHandle(7);
  // Handle 7 was set by hand and its slot is empty. The answer is false, yet the stale handle is
  // still reset to 0.
  EXPECT_FALSE(Registry.RemoveObject(Stale));
  EXPECT_EQ(Stale->Handle(), 0);
}

TEST(HandleObjects, LookupsAndIterationFollowHandleOrder) {
  TOwnedObjects Owned(16);
  THandleObjects& Registry = Owned.Registry;
  for (int I = 0; I < 6; ++I) Registry.AddObject(Owned.New());
  Registry.RemoveObject(Owned.Objects[1].get());
  Registry.RemoveObject(Owned.Objects[4].get());

  // Covers 0, the freed handles 2 and 5, the unused 7 and 16, and 17 and -1, which lie outside the
  // capacity.
  for (int32_t Handle : {0, 2, 5, 7, 16, 17, -1}) {
    EXPECT_FALSE(Registry.ObjectExists(Handle)) << Handle;
    EXPECT_EQ(Registry.FindObject(Handle), nullptr) << Handle;
  }
  EXPECT_TRUE(Registry.ObjectExists(6));

  std::vector<int32_t> Visited;
  // Handle is both cursor and result: starting from 0, each call moves to the next occupied slot.
  // At the end Object becomes null while Handle keeps the last one found.
  int32_t Handle = 0;
  THandleObject* Object = nullptr;
  while (Registry.NextObject(Handle, Object)) {
    EXPECT_EQ(Object->Handle(), Handle);
    Visited.push_back(Handle);
  }
  EXPECT_EQ(Visited, (std::vector<int32_t>{1, 3, 4, 6}));
  EXPECT_EQ(Object, nullptr);
  EXPECT_EQ(Handle, 6);
}

TEST(HandleObjects, SlotArrayGrowsInStepsOfASixteenthOfTheCapacity) {
  TOwnedObjects Owned(512);
  THandleObjects& Registry = Owned.Registry;
  EXPECT_EQ(Registry.ObjectCapacity(), 0);
  Registry.AddObject(Owned.New());
  // 512 / 16 gives 32 slots, numbered 0 to 31, so they hold handles up to 31. NumObjects is the
  // highest handle plus one, hence 2 after one object.
  EXPECT_EQ(Registry.ObjectCapacity(), 32);
  EXPECT_EQ(Registry.NumObjects(), 2);
  for (int I = 2; I <= 31; ++I) Registry.AddObject(Owned.New());
  EXPECT_EQ(Registry.ObjectCapacity(), 32);
  Registry.AddObject(Owned.New());  // handle 32 needs slot 32
  EXPECT_EQ(Registry.ObjectCapacity(), 64);
  EXPECT_EQ(Registry.NumObjects(), 33);

  // NumObjects never shrinks, neither through removal nor through a smaller value.
  Registry.ClearObjects();
  Registry.SetNumObjects(5);
  EXPECT_EQ(Registry.NumObjects(), 33);

  // A small registry still grows by at least one slot at a time.
  int TinyLive = 0;
  THandleObjects Tiny(3, false);
  Tiny.AddObject(new TCountedObject(TinyLive));
  // 3 / 16 is 0 in whole numbers, so the step is raised to 1. Handle 1 needs slots 0 and 1, which
  // makes two.
  EXPECT_EQ(Tiny.ObjectCapacity(), 2);
}

TEST(HandleObjects, SetObjectAndClearObjectKeepTheObjectsHandle) {
  TOwnedObjects Owned(16);
  THandleObjects& Registry = Owned.Registry;
  TCountedObject* Object = Owned.New();
  Object->SetHandle(9);
  // SetObject files the object under the handle it already carries instead of choosing one, so
  // slot 9 brings NumObjects to 10.
  Registry.SetObject(Object);
  EXPECT_EQ(Registry.FindObject(9), Object);
  EXPECT_EQ(Registry.NumObjects(), 10);
  Registry.ClearObject(Object);
  EXPECT_EQ(Registry.FindObject(9), nullptr);
  EXPECT_EQ(Object->Handle(), 9);

  Object->SetHandle(17);  // outside the capacity: ignored
  Registry.SetObject(Object);
  EXPECT_EQ(Registry.FindObject(17), nullptr);
  // With handle 17 there is no slot to empty; the call just has to return.
  Registry.ClearObject(Object);
}

TEST(HandleObjects, ClearKeepsObjectsAliveAndFreeDeletesThem) {
  int Live = 0;
  {
    TOwnedObjects Owned(16);
    THandleObjects& Registry = Owned.Registry;
    for (int I = 0; I < 3; ++I) Registry.AddObject(Owned.New());
    Registry.ClearObjects();
    EXPECT_EQ(Owned.Live, 3);
    EXPECT_EQ(Owned.Objects[2]->Handle(), 3);
    int32_t Handle = 0;
    THandleObject* Object = nullptr;
    EXPECT_FALSE(Registry.NextObject(Handle, Object));
  }

  // Declared after Live, so its destructor, which deletes the last object, still finds the
  // counter.
  THandleObjects Registry(16, false);
  for (int I = 0; I < 4; ++I) Registry.AddObject(new TCountedObject(Live));
  Registry.FreeObjects();
  EXPECT_EQ(Live, 0);
  EXPECT_FALSE(Registry.Freeing());
  EXPECT_FALSE(Registry.ObjectExists(1));
  TCountedObject* Next = new TCountedObject(Live);
  Registry.AddObject(Next);
  EXPECT_EQ(Next->Handle(), 1);
  // The registry's destructor frees what is still registered.
}

// An object that removes itself from its registry when it is freed, as owners' objects do.
class TSelfRemovingObject : public THandleObject {
 public:
  TSelfRemovingObject(THandleObjects& Registry, std::vector<bool>& SeenFreeing)
      : FRegistry(Registry), FSeenFreeing(SeenFreeing) {}
  ~TSelfRemovingObject() override {
    FSeenFreeing.push_back(FRegistry.Freeing());
    // While FreeObjects runs, RemoveObject answers false, so a destructor may call it without
    // disturbing the loop that is deleting the objects.
    EXPECT_FALSE(FRegistry.RemoveObject(this));
  }

 private:
  THandleObjects& FRegistry;
  std::vector<bool>& FSeenFreeing;
};

TEST(HandleObjects, FreeingObjectsMayRemoveThemselves) {
  std::vector<bool> SeenFreeing;
  THandleObjects Registry(16, false);
  for (int I = 0; I < 3; ++I) Registry.AddObject(new TSelfRemovingObject(Registry, SeenFreeing));
  Registry.FreeObjects();
  EXPECT_EQ(SeenFreeing, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(Registry.Freeing());
}

}  // namespace
}  // namespace zeltim
