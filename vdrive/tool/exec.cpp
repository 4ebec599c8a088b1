/*
 * Starts a command in place of this process, with the environment that makes the preload library
 * present a drive at a path. Checks come first, then the variables are set, then the process image
 * is replaced. Since a successful exec does not return, any returned string describes a failure.
 */
#include "tool/exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/store.h"
#include "os/program_files.h"

namespace vdrive {

namespace {

constexpr const char* kPreloadName = "liborvenna-vdrive-preload.so";

}  // namespace

std::string ExecWithDrive(int drive, const std::string& node, const std::string& stateDir,
                          const std::vector<std::string>& command) {
  namespace fs = std::filesystem;
  if (command.empty()) return "no command";
  if (node.empty() || node[0] != '/') return "the node must be an absolute path: " + node;
  const std::string folder = os::ProgramFolder();
  if (folder.empty()) return "cannot find this program's folder";
  const std::string library =
      os::FindProgramFile(folder, os::ProgramFileKind::PrivateLibrary, kPreloadName);
  if (library.empty())
    return std::string(kPreloadName) + " is missing beside " + folder +
           " and in its installed library folder";
  std::error_code ec;
  // The program and its children find the same folder whatever their working folder.
  fs::path state = fs::absolute(stateDir.empty() ? DefaultStateDir() : stateDir, ec);
  if (ec) return "bad state folder: " + ec.message();

  std::string preload = library;
  // Libraries already listed in LD_PRELOAD are kept after this one, so its definitions are found
  // before theirs.
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  // Number and node are joined by a colon, so drive 0 at /dev/sr0 becomes "0:/dev/sr0".
  std::string device = std::to_string(drive) + ":" + node;
  if (setenv("LD_PRELOAD", preload.c_str(), 1) != 0 ||
      setenv("ORVENNA_VDRIVE_STATE", state.c_str(), 1) != 0 ||
      setenv("ORVENNA_VDRIVE_DEVICE", device.c_str(), 1) != 0)
    return std::string("cannot set the environment: ") + std::strerror(errno);

  std::vector<char*> argv;
  // execvp wants mutable pointers and a null at the end. They point into command's strings, which
  // outlive the call.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  return "cannot run " + command[0] + ": " + std::strerror(errno);
}

}  // namespace vdrive
