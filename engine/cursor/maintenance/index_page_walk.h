// The walk over every page of one index's B-tree that dropping an index, its dump and its
// space statistics make: depth first from the root, each page's children in key order, with
// the guards that keep a damaged tree from looping or exhausting the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

namespace zeltim {

class TIndexTree;
class TPage;

// A page met a second time, a tree deeper than 64 levels, a child that is neither an
// internal page nor a leaf, and a page the cache reports changed (the walkers hold the
// table) raise 8965; what was visited before stays visited.
class TIndexPageWalk {
 public:
  // Before sees each page while it is held, before its children; After gets its number
  // once its children are done.
  using TBefore = std::function<void(const TPage& Page)>;
  using TAfter = std::function<void(int32_t PageNum)>;

  explicit TIndexPageWalk(TIndexTree& Tree) : FTree(Tree) {}

  // Nothing for an empty index.
  void Walk(const TBefore& Before, const TAfter& After);

 private:
  void Visit(int32_t PageNum, int32_t Level, const TBefore& Before, const TAfter& After);

  TIndexTree& FTree;
  std::unordered_set<int32_t> FSeen;
};

}  // namespace zeltim
