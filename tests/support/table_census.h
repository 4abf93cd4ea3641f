// The table census: a closed table's files read from disk and checked against each other.
// The free-record list holds every deleted record and nothing else. Every BLOB block lies in
// exactly one chain that a record holds (a deleted record keeps its chains for the next record
// that takes its place) or on the free list; every index holds exactly one key per live
// record, the key that record makes (the full-text index one key per distinct word per
// field); every index's key size is the one its definition makes. The index file ends with
// the last page its header counts, and its definition slots that no index uses are zeros. The
// test programs of the layers that change tables run it on every folder a test leaves.
// The data header's last BLOB signature is at or above every signature a record names a
// chain with.
#pragma once

#include <string>
#include <vector>

namespace zeltim::test {

// What is wrong with the table whose data file is DataPath, one line each; empty when the
// table is sound. Tables of an older format and encrypted tables are passed over.
std::vector<std::string> TableCensus(const std::string& DataPath);

// The census of every table in Folder and the folders below it, each line led by the data
// file's name.
std::vector<std::string> FolderCensus(const std::string& Folder);

// Whether the folders of this program's tests get a census when they are removed (see
// TTempDir); the test programs that want it switch it on once.
bool TableCensusAtRemoval();
void SetTableCensusAtRemoval(bool Value);

}  // namespace zeltim::test
