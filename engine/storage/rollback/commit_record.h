// The record a commit over several tables keeps in the directory while it writes them: it names
// the commit and the tables' rollback files. While it exists a killed commit is undone in every
// table; once it is removed (the commit point) the tables' rollback files are only left over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltim {

struct TCommitRecord {
  uint64_t CommitID = 0;
  // The rollback files of the commit's tables, by their names within the folder.
  std::vector<std::string> RollbackNames;
};

// A commit id never used before: random bits mixed with the time and the process.
uint64_t NewCommitID();
// The record's file in Folder (which ends with its delimiter).
std::string CommitRecordName(const std::string& Folder, uint64_t CommitID);

// Writes the record into Folder, named only once whole (and on the disk with Sync). False,
// with errno set, when it could not.
bool WriteCommitRecord(const std::string& Folder, const TCommitRecord& Record, bool Sync);
// Whether the record's file is there; a name that cannot be examined counts as there.
bool CommitRecordExists(const std::string& Name);
// False when the file is missing or its contents are not a sound record.
bool ReadCommitRecord(const std::string& Name, TCommitRecord& Record);
bool RemoveCommitRecord(const std::string& Name, bool Sync);

}  // namespace zeltim
