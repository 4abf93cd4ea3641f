// The checks a data file's header and field definitions pass on every open before any of
// their numbers is used to size or address memory: record length, field count and layout,
// index page and BLOB block sizes. A file that fails them is reported as corrupt.
#pragma once

#include <cstdint>
#include <span>

namespace zeltim {

struct TDataHeader;
struct TFieldDefinition;

// Whether a table may have BLOB blocks of this size: 64 to 65,536 bytes and a multiple of 8,
// so that an encrypted block is enciphered whole and a block holds its 18-byte header and
// some payload. The size is kept in the data file's header.
bool ValidBlobBlockSize(int32_t BlockSize);

// Before the definitions are read: FieldCount at most 1,024, BlobFieldCount at most 256,
// RecordLength a multiple of 8 from 25 to 65,528, NextEndingRecord at least 1, the index
// page size 1,024 to 16,384 and the BLOB block size one a table may be created with (64 to
// 65,536, a multiple of 8).
bool HeaderLimitsAreSound(const TDataHeader& Header);

// After they are read: each field's DataSize is the one its type and length give, its flag
// byte and value lie between byte 25 and the record's end, and the record holds the
// 25-byte prefix plus every field; the header's BLOB field count is the definitions' count.
bool FieldLayoutIsSound(const TDataHeader& Header,
                        std::span<const TFieldDefinition* const> Definitions);

}  // namespace zeltim
