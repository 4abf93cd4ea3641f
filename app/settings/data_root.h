// The data root, the folder the program keeps everything in: $KORVADIN_HOME when set, else
// ~/.local/share/Korvadin. Paths reach the engine in its 8-bit code page, so a root holding a
// letter that code page lacks is refused before anything is made.
#pragma once

#include <string>

namespace korvadin {

// The data root with "/" at its end, from the environment; a relative $KORVADIN_HOME is
// made absolute.
std::string DataRootFromEnvironment();

// Whether every character of the UTF-8 Path survives the engine's code page unchanged.
bool PathFitsCodePage(const std::string& Path);

// The message start-up shows for a root the code page cannot hold.
std::string UnfitDataRootMessage(const std::string& Folder);

// Makes the root (and the folders above it) when missing; the root itself is made with mode
// 0700, since the table of periods holds passwords in plain text. False, with Error set, when
// the root cannot be made or its path does not fit the code page; then nothing is made.
bool PrepareDataRoot(const std::string& Folder, std::string& Error);

}  // namespace korvadin
