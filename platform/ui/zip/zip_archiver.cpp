#include "platform/ui/zip/zip_archiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ui/files/replacing_file.h"
#include "platform/win/code_page.h"
#include "platform/win/file_names.h"

namespace zplat {
namespace {

struct TZipFileEntry {
  std::string Name;  // in the archive, bare
  std::string Path;
  time_t Modified = 0;
};

// What the file sources share with the archiver: the first file that could not be read.
struct TZipRun {
  std::function<void(const std::string&)> OnStartZip;
  std::string FailedPath;
  int FailedErrno = 0;
};

// A file read only when the archive is written, so the start event comes as its turn comes
// and a read failure is known by name.
struct TFileSource {
  TZipRun* Run;
  TZipFileEntry Entry;
  int Handle = -1;
  bool Started = false;
  zip_error_t Error;
};

zip_int64_t FileSourceCallback(void* UserData, void* Data, zip_uint64_t Length,
                               zip_source_cmd_t Command) {
  auto* Source = static_cast<TFileSource*>(UserData);
  const auto Fail = [&](int Code) -> zip_int64_t {
    const int Errno = errno;
    if (Source->Run->FailedPath.empty()) {
      Source->Run->FailedPath = Source->Entry.Path;
      Source->Run->FailedErrno = Errno;
    }
    zip_error_set(&Source->Error, Code, Errno);
    return -1;
  };
  switch (Command) {
    case ZIP_SOURCE_OPEN:
      if (!Source->Started) {
        Source->Started = true;
        if (Source->Run->OnStartZip) Source->Run->OnStartZip(Source->Entry.Name);
      }
      Source->Handle = open(Source->Entry.Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Source->Handle < 0) return Fail(ZIP_ER_OPEN);
      return 0;
    case ZIP_SOURCE_READ: {
      for (;;) {
        const ssize_t Count = read(Source->Handle, Data, Length);
        if (Count >= 0) return Count;
        if (errno != EINTR) return Fail(ZIP_ER_READ);
      }
    }
    case ZIP_SOURCE_CLOSE:
      if (Source->Handle >= 0) close(Source->Handle);
      Source->Handle = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* Stat = static_cast<zip_stat_t*>(Data);
      zip_stat_init(Stat);
      Stat->mtime = Source->Entry.Modified;
      Stat->valid |= ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&Source->Error, Data, Length);
    case ZIP_SOURCE_FREE:
      if (Source->Handle >= 0) close(Source->Handle);
      zip_error_fini(&Source->Error);
      delete Source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&Source->Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The plain files of Folder matching Mask, sorted by name; links are followed, so a link
// whose target is gone is listed and fails when it is read.
std::vector<TZipFileEntry> ListFiles(const std::string& Folder, const std::string& Mask,
                                     const std::vector<std::string>& Excluded,
                                     const std::string& ZipName) {
  std::vector<TZipFileEntry> Files;
  DIR* Dir = opendir(Folder.c_str());
  if (!Dir) {
    throw EZipError("Cannot read the folder " + Folder + ": " + std::strerror(errno));
  }
  struct stat Archive;
  const bool ArchiveExists = stat(ZipName.c_str(), &Archive) == 0;
  const std::string AnsiMask = Utf8ToAnsi(Mask);
  while (const dirent* Item = readdir(Dir)) {
    const std::string Name = Item->d_name;
    if (Name.empty() || Name[0] == '.') continue;
    if (!MatchesFileMask(Utf8ToAnsi(Name), AnsiMask)) continue;
    if (std::any_of(Excluded.begin(), Excluded.end(),
                    [&](const std::string& Left) { return SameFileNameIgnoringCase(Left, Name); }))
      continue;
    const std::string Path = Folder + "/" + Name;
    struct stat Info;
    if (stat(Path.c_str(), &Info) == 0) {
      if (!S_ISREG(Info.st_mode)) continue;
      if (ArchiveExists && Info.st_dev == Archive.st_dev && Info.st_ino == Archive.st_ino) continue;
    } else {
      struct stat Link;
      // A link whose target is missing is a file that cannot be read; anything else that
      // cannot be examined too.
      if (lstat(Path.c_str(), &Link) == 0 && S_ISDIR(Link.st_mode)) continue;
      Info.st_mtime = 0;
    }
    if (Path == ZipName) continue;
    Files.push_back({Name, Path, Info.st_mtime});
  }
  closedir(Dir);
  std::sort(Files.begin(), Files.end(),
            [](const TZipFileEntry& A, const TZipFileEntry& B) { return A.Name < B.Name; });
  return Files;
}

struct TArchiveCloser {
  void operator()(zip_t* Archive) const { zip_discard(Archive); }
};
struct TSourceFree {
  void operator()(zip_source_t* Source) const { zip_source_free(Source); }
};

std::string LibzipMessage(zip_error_t* Error) {
  const char* Text = zip_error_strerror(Error);
  return Text ? Text : "unknown error";
}

}  // namespace

int TZipArchiver::Zip() {
  int Count = 0;
  try {
    Count = DoZip();
  } catch (...) {
    // The caller's busy window closes on every path; the zip's own error is what reaches it.
    try {
      if (OnZipComplete) OnZipComplete();
    } catch (...) {
    }
    throw;
  }
  if (OnZipComplete) OnZipComplete();
  return Count;
}

int TZipArchiver::DoZip() {
  std::string Pattern = FileMask;
  std::replace(Pattern.begin(), Pattern.end(), '\\', '/');
  const std::string Folder = FolderOfFile(Pattern);
  const size_t Slash = Pattern.rfind('/');
  const std::string Mask = Slash == Pattern.npos ? Pattern : Pattern.substr(Slash + 1);
  const std::vector<TZipFileEntry> Files = ListFiles(Folder, Mask, ExcludeList, ZipName);

  // Written into memory first, then through a replacing file: the archive appears whole or
  // not at all.
  zip_error_t Error;
  zip_error_init(&Error);
  std::unique_ptr<zip_source_t, TSourceFree> Buffer(
      zip_source_buffer_create(nullptr, 0, 0, &Error));
  if (!Buffer)
    throw EZipError("Cannot create the archive " + ZipName + ": " + LibzipMessage(&Error));
  zip_source_keep(Buffer.get());  // kept past zip_close, to read the result back
  std::unique_ptr<zip_t, TArchiveCloser> Archive(
      zip_open_from_source(Buffer.get(), ZIP_TRUNCATE, &Error));
  if (!Archive) {
    zip_source_free(Buffer.get());  // the reference the archive would have taken
    const std::string Message = LibzipMessage(&Error);
    zip_error_fini(&Error);
    throw EZipError("Cannot create the archive " + ZipName + ": " + Message);
  }
  zip_error_fini(&Error);

  TZipRun Run;
  Run.OnStartZip = OnStartZip;
  for (const TZipFileEntry& Entry : Files) {
    auto* Context = new TFileSource{&Run, Entry, -1, false, {}};
    zip_error_init(&Context->Error);
    zip_source_t* Source = zip_source_function(Archive.get(), FileSourceCallback, Context);
    if (!Source) {
      zip_error_fini(&Context->Error);
      delete Context;
      throw EZipError("Cannot add " + Entry.Path + ": " + zip_strerror(Archive.get()));
    }
    const zip_int64_t Index =
        zip_file_add(Archive.get(), Entry.Name.c_str(), Source, ZIP_FL_ENC_UTF_8);
    if (Index < 0) {
      zip_source_free(Source);
      throw EZipError("Cannot add " + Entry.Path + ": " + zip_strerror(Archive.get()));
    }
    zip_set_file_compression(Archive.get(), static_cast<zip_uint64_t>(Index), ZIP_CM_DEFLATE, 6);
    zip_file_set_mtime(Archive.get(), static_cast<zip_uint64_t>(Index), Entry.Modified, 0);
  }

  std::string Bytes;
  if (Files.empty()) {
    // libzip writes nothing for an empty archive; a zip with no entries is its end record.
    Bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  } else {
    if (zip_close(Archive.get()) != 0) {
      if (!Run.FailedPath.empty()) {
        throw EZipError("Cannot read " + Run.FailedPath + ": " + std::strerror(Run.FailedErrno));
      }
      throw EZipError("Cannot write the archive " + ZipName + ": " + zip_strerror(Archive.get()));
    }
    Archive.release();  // closed
    if (zip_source_open(Buffer.get()) != 0) {
      throw EZipError("Cannot write the archive " + ZipName + ": " +
                      LibzipMessage(zip_source_error(Buffer.get())));
    }
    char Chunk[65536];
    for (;;) {
      const zip_int64_t Count = zip_source_read(Buffer.get(), Chunk, sizeof Chunk);
      if (Count < 0) {
        zip_source_close(Buffer.get());
        throw EZipError("Cannot write the archive " + ZipName + ": " +
                        LibzipMessage(zip_source_error(Buffer.get())));
      }
      if (Count == 0) break;
      Bytes.append(Chunk, static_cast<size_t>(Count));
    }
    zip_source_close(Buffer.get());
  }
  try {
    ReplaceFileContents(ZipName, Bytes);
  } catch (const EFileWriteError& Failure) {
    throw EZipError(Failure.Message());
  }
  return static_cast<int>(Files.size());
}

}  // namespace zplat
