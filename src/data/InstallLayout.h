#pragma once
// Where an installed Quelbo keeps its own files, found from the folder of the running program, so
// that an unpacked package works wherever it lies. From the build tree these folders do not exist.

#include <filesystem>

namespace quelbo {

// Folder of the running executable; empty when the system does not say.
std::filesystem::path RunningProgramDir();

// The advisor pictures ("zorvik1.gif" ..), beside the running program's installed data.
std::filesystem::path InstalledDataDir();
// Programs Quelbo starts itself ("Pelnix.exe").
std::filesystem::path InstalledProgramsDir();
// Where Quelbo looks for the programs it starts after the working folder and the search path:
// the installed folder, else (a program run from its build tree, where they are built beside it)
// the running program's own folder; empty when the system does not say.
std::filesystem::path StartedProgramsDir();

// Where a new demo database takes its advisor pictures from: the installed ones, else the source
// tree's (a program run from its build tree); empty when neither holds them.
std::filesystem::path DemoPictureDir();

}  // namespace quelbo
