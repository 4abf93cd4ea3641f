// The commit record's file: magic, version, commit id, count of names, each name (a 16-bit
// length and its bytes), and a CRC-32 of all that, little-endian.
#include "engine/storage/rollback/commit_record.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <random>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/rollback/rollback_file.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/os_file.h"

namespace zeltim {

namespace {

constexpr std::array<uint8_t, 8> RECORD_MAGIC = {'Z', 'R', 'B', 'C', '\r', '\n', 0x1A, 0};
constexpr uint32_t RECORD_VERSION = 1;
// Magic, version, commit id, count.
constexpr size_t RECORD_FIXED_SIZE = 8 + 4 + 8 + 4;
constexpr size_t RECORD_CRC_SIZE = 4;
// A record never names more tables than a directory can hold open.
constexpr uint32_t RECORD_MAX_NAMES = 65535;
// 64 MiB, which also keeps a file's size within the int32_t that ReadCommitRecord passes to
// FileReadAt.
constexpr int64_t RECORD_MAX_SIZE = 64 * 1024 * 1024;

// Length stops short of the stored CRC when a whole image is checked, since a CRC cannot cover
// itself.
uint32_t RecordCrc(const std::vector<uint8_t>& Image, size_t Length) {
  return static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), Image.data(), static_cast<uInt>(Length)));
}

// The fixed part puts the version at 8, the commit id at 12 and the count at 20, so names start at
// 24. One name of 5 bytes gives 24 + 2 + 5 + 4 = 35 bytes.
std::vector<uint8_t> EncodeRecord(const TCommitRecord& Record) {
  std::vector<uint8_t> image(RECORD_FIXED_SIZE);
  std::copy(RECORD_MAGIC.begin(), RECORD_MAGIC.end(), image.begin());
  PutNativeValue<uint32_t>(image.data() + 8, RECORD_VERSION);
  PutNativeValue<uint64_t>(image.data() + 12, Record.CommitID);
  PutNativeValue<uint32_t>(image.data() + 20, static_cast<uint32_t>(Record.RollbackNames.size()));
  for (const std::string& name : Record.RollbackNames) {
    const size_t length = std::min<size_t>(name.size(), UINT16_MAX);
    const size_t at = image.size();
    // Growing may move the buffer, so positions are kept as offsets and image.data() is taken anew
    // after each resize.
    image.resize(at + 2 + length);
    PutNativeValue<uint16_t>(image.data() + at, static_cast<uint16_t>(length));
    std::copy_n(name.begin(), length, image.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  // Taken before the resize: it is both the place of the CRC and the number of bytes the CRC
  // covers.
  const size_t at = image.size();
  image.resize(at + RECORD_CRC_SIZE);
  PutNativeValue<uint32_t>(image.data() + at, RecordCrc(image, at));
  return image;
}

// Record is filled while decoding goes on, so after false it may hold part of a record and must
// not be used.
bool DecodeRecord(const std::vector<uint8_t>& Image, TCommitRecord& Record) {
  // The size test comes first because the magic, the version and the later fixed fields are read
  // without further bounds checks.
  if (Image.size() < RECORD_FIXED_SIZE + RECORD_CRC_SIZE ||
      !std::equal(RECORD_MAGIC.begin(), RECORD_MAGIC.end(), Image.begin()) ||
      GetNativeValue<uint32_t>(Image.data() + 8) != RECORD_VERSION) {
    return false;
  }
  const size_t body = Image.size() - RECORD_CRC_SIZE;
  if (GetNativeValue<uint32_t>(Image.data() + body) != RecordCrc(Image, body)) return false;
  Record.CommitID = GetNativeValue<uint64_t>(Image.data() + 12);
  const auto count = GetNativeValue<uint32_t>(Image.data() + 20);
  if (count > RECORD_MAX_NAMES) return false;
  Record.RollbackNames.clear();
  size_t at = RECORD_FIXED_SIZE;
  for (uint32_t k = 0; k < count; ++k) {
    // The subtraction cannot wrap: body is at least 24 after the size test, and at only advances
    // by amounts already found to fit before body.
    if (body - at < 2) return false;
    const auto length = GetNativeValue<uint16_t>(Image.data() + at);
    at += 2;
    if (body - at < length) return false;
    Record.RollbackNames.emplace_back(Image.begin() + static_cast<std::ptrdiff_t>(at),
                                      Image.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  // Bytes left over between the last name and the CRC make the record unsound, even when the CRC
  // matches.
  return at == body;
}

// Masks to the low four bits, so callers can pass a shifted value with higher bits still set.
char HexDigit(uint64_t Value) { return "0123456789abcdef"[Value & 15]; }

}  // namespace

uint64_t NewCommitID() {
  std::random_device device;
  const uint64_t random = (uint64_t{device()} << 32) ^ device();
  const auto now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                         std::chrono::nanoseconds(1));
  const uint64_t id = random ^ now ^ (static_cast<uint64_t>(getpid()) << 40);
  // 0 is what a default TCommitRecord holds, so it is never handed out as an id.
  return id == 0 ? 1 : id;
}

// The name is the lock file's name without its extension, a dot, 16 hex digits with the highest
// first, and the engine's extension. Id 0x1F gives the digits 000000000000001f. A lock file name
// with no dot is used whole, because rfind then returns npos.
std::string CommitRecordName(const std::string& Folder, uint64_t CommitID) {
  const TDataEngine& engine = *GetDataEngine();
  const std::string& lockName = engine.LockFileName();
  std::string name = Folder + lockName.substr(0, lockName.rfind('.')) + ".";
  for (int shift = 60; shift >= 0; shift -= 4) name += HexDigit(CommitID >> shift);
  return name + engine.CommitRecordExtension();
}

bool WriteCommitRecord(const std::string& Folder, const TCommitRecord& Record, bool Sync) {
  const std::string name = CommitRecordName(Folder, Record.CommitID);
  const std::vector<uint8_t> image = EncodeRecord(Record);
  const zplat::TOSHandle handle = zplat::FileCreateUnnamed(name);
  if (handle == zplat::INVALID_OS_HANDLE) return false;
  const auto size = static_cast<int32_t>(image.size());
  // The order matters: the bytes are written and, with Sync, flushed before FilePublish gives the
  // file its name, so a reader who finds the name finds a whole record. A short write stops the
  // chain and nothing is published.
  bool written = zplat::FileWrite(handle, image.data(), size) == size &&
                 (!Sync || zplat::FileFlush(handle)) && zplat::FilePublish(handle, name);
  const int error = errno;
  zplat::FileClose(handle);
  // The name is an entry of the folder, so it needs the folder's own flush, and only after
  // publishing is there an entry to flush.
  if (written && Sync) written = zplat::FolderFlush(Folder);
  if (!written) errno = error == 0 ? EIO : error;
  return written;
}

bool CommitRecordExists(const std::string& Name) {
  const zplat::TOSHandle handle = zplat::FileOpen(Name, true, false);
  // Only ENOENT proves the record is gone. Another error, such as a denied permission, must not
  // make an unfinished commit look committed.
  if (handle == zplat::INVALID_OS_HANDLE) return errno != ENOENT;
  zplat::FileClose(handle);
  return true;
}

bool ReadCommitRecord(const std::string& Name, TCommitRecord& Record) {
  const zplat::TOSHandle handle = zplat::FileOpen(Name, true, false);
  if (handle == zplat::INVALID_OS_HANDLE) return false;
  // Seeking to the end yields the size; the read below names its own offset, so the moved position
  // does no harm.
  const int64_t size = zplat::FileSeek(handle, 0, 2);
  std::vector<uint8_t> image;
  // Turns away a failed seek and an empty file, and caps the allocation before any content has
  // been checked.
  bool read = size > 0 && size <= RECORD_MAX_SIZE;
  if (read) {
    image.resize(static_cast<size_t>(size));
    read = zplat::FileReadAt(handle, 0, image.data(), static_cast<int32_t>(size)) == size;
  }
  zplat::FileClose(handle);
  return read && DecodeRecord(image, Record);
}

// A file already missing counts as removed, so the call can be repeated. The folder is flushed
// even then, because an earlier removal may not have reached the disk; with Sync, true means it
// has.
bool RemoveCommitRecord(const std::string& Name, bool Sync) {
  if (!zplat::FileDelete(Name) && errno != ENOENT) return false;
  return !Sync || zplat::FolderFlush(FolderOfFile(Name));
}

}  // namespace zeltim
