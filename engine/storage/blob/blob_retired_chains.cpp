// The chains that changed values left behind, kept off the free list until the records that
// named them are written over, and the header state that journals and flush undos put back.
#include <algorithm>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_file.h"

namespace zeltim {

void TBlobFile::RetireChains(const std::vector<TRetiredChain>& Chains) {
  FRetired.insert(FRetired.end(), Chains.begin(), Chains.end());
}

void TBlobFile::FreeRetiredChains() {
  // Freed in the order they were retired; each one's links are noted before they change, so
  // that an undo can put back whatever part of the list went through.
  for (const TRetiredChain& chain : FRetired) {
    TBuffer* buffer = nullptr;
    if (chain.Last < 1 || chain.Last > IOBlocksUsed() ||
        !GetBuffer(nullptr, 0, chain.Last, false, READ_AHEAD_NONE, buffer) || buffer == nullptr) {
      RaiseBufferError();
    }
    auto* last = static_cast<TBlock*>(buffer);
    try {
      FFreedLinks.push_back({chain.Last, last->NextNumber()});
    } catch (...) {
      PutBuffer(buffer);
      throw;
    }
    last->SetNextNumber(FHeader.NextFreeBlock);
    SetNextFreeBlockNumber(chain.First);
    PutBuffer(buffer);
  }
  FRetired.clear();
}

void TBlobFile::ForgetRetiredChains() noexcept {
  FRetired.clear();
  FFlushRetired.clear();
  FFreedLinks.clear();
  FJournalRetired = 0;
}

void TBlobFile::RelinkFreedChains() noexcept {
  for (auto link = FFreedLinks.rbegin(); link != FFreedLinks.rend(); ++link) {
    try {
      TBuffer* buffer = nullptr;
      if (GetBuffer(nullptr, 0, link->Block, false, READ_AHEAD_NONE, buffer) && buffer != nullptr) {
        static_cast<TBlock*>(buffer)->SetNextNumber(link->Next);
        PutBuffer(buffer);
      }
    } catch (...) {
      // The block was changed in this flush and is cached; a block the cache cannot give back
      // keeps its link to the free list, which a repair finds as blocks in no chain.
    }
  }
  FFreedLinks.clear();
}

void TBlobFile::SaveHeaderState(THeaderSlot Slot) {
  FSavedHeaders[HeaderSlotIndex(Slot)] = FHeader;
  if (Slot == THeaderSlot::Journal) {
    FJournalRetired = FRetired.size();
  } else {
    FFlushRetired = FRetired;
    FFreedLinks.clear();
  }
}

void TBlobFile::RestoreHeaderState(THeaderSlot Slot) {
  FHeader = FSavedHeaders[HeaderSlotIndex(Slot)];
  if (Slot == THeaderSlot::Journal) {
    // A flush inside the journal may have freed them already.
    FRetired.resize(std::min(FRetired.size(), FJournalRetired));
  } else {
    RelinkFreedChains();
    FRetired.swap(FFlushRetired);
    FFlushRetired.clear();
  }
}

}  // namespace zeltim
