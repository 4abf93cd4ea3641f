// Reading a BLOB value from its chain of blocks in the BLOB file, every link checked against
// the file first: a damaged or hostile chain ends in the table's corruption error, never in
// a loop, a read beyond the file's blocks or an allocation beyond what the file holds.
#pragma once

#include <cstdint>
#include <vector>

namespace zeltim {

class TBlobFile;
class TBufferCursor;

// Reads the stored bytes of the value whose chain starts at block FirstBlock into Value (the
// form the value is kept in, before any uncompressing). FirstBlock 0 is a value that never
// had blocks: Value is empty. Returns false, Value empty, when the value must be found anew
// from its record: the first block carries another signature than Signature, or a later
// block does not lead back to the one before it (the chain was freed and its blocks taken
// for another value after the record that led to it was read), or a block
// request of Cursor found the table changed by another process (the cache has then dropped
// its blocks). On another signature or link Cursor first takes the table read lock, so that
// the record fetched next is current.
//
// Cursor may be nullptr (no change detection). The first block's TotalLength counts the
// bytes; each block gives up to a block's payload and the chain goes on through NextNumber
// until they are read (later blocks of a longer chain are not visited). Raises 8963 for a
// block number outside the file's blocks in use or a chain that comes back to a block it has
// passed; 8711 when the chain or a block's Length ends before TotalLength bytes, or for a
// TotalLength below 0 or beyond the payload of the blocks the file has.
bool WalkBlobChain(TBlobFile& File, int32_t FirstBlock, int32_t Signature,
                   std::vector<uint8_t>& Value, TBufferCursor* Cursor = nullptr);

}  // namespace zeltim
