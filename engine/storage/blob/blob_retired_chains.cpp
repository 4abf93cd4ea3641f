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
  // Freed in the order they were retired; each one's first signature and last link are noted
  // before either changes, so that an undo can put back whatever part of the list went
  // through.
  for (const TRetiredChain& chain : FRetired) {
    TBlock* first = &HeldBlock(chain.First);
    const int32_t signature = first->Signature();
    PutBuffer(first);
    TBlock& last = HeldBlock(chain.Last);
    try {
      FFreedLinks.push_back({chain.First, signature, chain.Last, last.NextNumber()});
    } catch (...) {
      PutBuffer(&last);
      throw;
    }
    last.SetNextNumber(FHeader.NextFreeBlock);
    SetNextFreeBlockNumber(chain.First);
    PutBuffer(&last);
    // A reader holding a record read before the value was written anew compares the record's
    // signature with the first block's: a freed first block must never match it, or the
    // reader would take the old chain, which the free list may hand to any value, for its
    // value. Signatures start at 1, so 0 matches no record.
    first = &HeldBlock(chain.First);
    first->SetSignature(0);
    PutBuffer(first);
  }
  FRetired.clear();
}

TBlock& TBlobFile::HeldBlock(int32_t Number) {
  TBuffer* buffer = nullptr;
  if (Number < 1 || Number > IOBlocksUsed() ||
      !GetBuffer(nullptr, 0, Number, false, READ_AHEAD_NONE, buffer) || buffer == nullptr) {
    RaiseBufferError();
  }
  return *static_cast<TBlock*>(buffer);
}

void TBlobFile::ForgetRetiredChains() noexcept {
  FRetired.clear();
  FFlushRetired.clear();
  FFreedLinks.clear();
  FJournalRetired = 0;
}

void TBlobFile::RelinkFreedChains() noexcept {
  // Last freed first, so that a block changed twice ends as it was before the first change.
  const auto restore = [this](int32_t Number, const auto& Change) {
    try {
      TBuffer* buffer = nullptr;
      if (GetBuffer(nullptr, 0, Number, false, READ_AHEAD_NONE, buffer) && buffer != nullptr) {
        Change(*static_cast<TBlock*>(buffer));
        PutBuffer(buffer);
      }
    } catch (...) {
      // The block was changed in this flush and is cached; a block the cache cannot give back
      // keeps its free-list link or cleared signature, and a repair finds the chain as blocks
      // in no chain, or as a value whose first block lost its signature.
    }
  };
  for (auto link = FFreedLinks.rbegin(); link != FFreedLinks.rend(); ++link) {
    restore(link->Last, [&](TBlock& Block) { Block.SetNextNumber(link->Next); });
    restore(link->First, [&](TBlock& Block) { Block.SetSignature(link->Signature); });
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
