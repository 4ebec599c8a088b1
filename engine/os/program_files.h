// Where the programs find the files they ship with: beside the program in the build tree, and
// in the private library and data folders of the installed layout, relative to the program's
// folder, so an installed copy works under any prefix and without LD_LIBRARY_PATH.
#pragma once

#include <string>
#include <vector>

namespace os {

enum class ProgramFileKind {
  PrivateLibrary,  // libraries that are loaded or preloaded by path, not linked
  Data,            // help, translations
};

// Folder of the running program (from /proc/self/exe, so links are resolved), without the
// trailing "/"; empty when it cannot be read.
std::string ProgramFolder();

// The places to look for Name, best first, for a program in ProgramFolder (empty: none).
std::vector<std::string> ProgramFileCandidates(const std::string& ProgramFolder,
                                               ProgramFileKind Kind, const std::string& Name);
// The first candidate that is a regular file, else empty.
std::string FindProgramFile(const std::string& ProgramFolder, ProgramFileKind Kind,
                            const std::string& Name);

}  // namespace os
