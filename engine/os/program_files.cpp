/*
 * Finds the folder of the running program through /proc and builds from it the paths at which a
 * shipped file may lie, the one beside the program first. The lookup returns the first that is a
 * regular file.
 */
#include "program_files.h"

#include <unistd.h>

#include <filesystem>

namespace os {

std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // A path that fills the whole buffer may have been cut, so it is refused like an error.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> ProgramFileCandidates(const std::string& ProgramFolder,
                                               ProgramFileKind Kind, const std::string& Name) {
  if (ProgramFolder.empty()) return {};
  // From the build's install layout (engine/CMakeLists.txt), relative to the programs' folder.
  const char* installed = Kind == ProgramFileKind::PrivateLibrary
                              ? ORVENNA_PRIVATE_LIBDIR_FROM_BINDIR
                              : ORVENNA_DATADIR_FROM_BINDIR;
  const std::filesystem::path folder(ProgramFolder);
  // lexically_normal folds ".." in the text alone, without looking at the disk.
  return {(folder / Name).string(), (folder / installed / Name).lexically_normal().string()};
}

std::string FindProgramFile(const std::string& ProgramFolder, ProgramFileKind Kind,
                            const std::string& Name) {
  for (const std::string& path : ProgramFileCandidates(ProgramFolder, Kind, Name)) {
    // With an error code the test gives false for a path it cannot examine, instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

}  // namespace os
