/*
 * Holds the process's one active SCSI access layer and forwards requests to it through two
 * function pointers. LoadASPILayer fills the state from the built-in layer or from a library, and
 * the unload, reload and close calls empty it through Forget. The lock covers the retained events
 * only, so the layer must not be changed while another thread sends a request.
 */
#include "zenloASPI.h"

#include <mutex>
#include <vector>

#include "os/program_files.h"
#include "os/shared_library.h"
#include "zenloSPTI.h"

namespace zenloASPI {
namespace {

struct LayerState {
  bool Initialized = false;
  bool BuiltIn = false;
  bool PreferBuiltIn = false;
  std::string Name;
  os::SharedLibrary Library;
  GetASPI32SupportInfoFn SupportInfo = nullptr;
  SendASPI32CommandFn SendCommand = nullptr;
  // Filled by whichever thread's request timed out; the recording thread and the UI may at once.
  std::mutex PendingLock;
  std::vector<os::CompletionEvent> PendingEvents;

  void UseBuiltIn() {
    Initialized = true;
    BuiltIn = true;
    Name = kBuiltInLayerName;
    SupportInfo = &zenloSPTI::GetASPI32SupportInfo;
    SendCommand = &zenloSPTI::SendASPI32Command;
  }
  // Leaves PreferBuiltIn alone, because ReloadASPILayer reads it afterwards.
  void Forget() {
    Initialized = false;
    BuiltIn = false;
    Name.clear();
    SupportInfo = nullptr;
    SendCommand = nullptr;
    // The two pointers may lead into this library, so they are cleared before it is unloaded.
    Library.Reset();
    std::lock_guard<std::mutex> hold(PendingLock);
    PendingEvents.clear();
  }
};

LayerState& State() {
  static LayerState state;
  return state;
}

os::SharedLibrary OpenFirstLibrary(const std::string& libraryPath) {
  std::vector<std::string> candidates = {libraryPath};
  for (std::string& path : os::ProgramFileCandidates(
           os::ProgramFolder(), os::ProgramFileKind::PrivateLibrary, kLibraryFileName))
    candidates.push_back(std::move(path));
  // Without a slash in it, the name goes through the dynamic loader's search, as the last resort.
  candidates.push_back(kLibraryFileName);
  for (const std::string& path : candidates) {
    if (path.empty()) continue;
    try {
      if (os::SharedLibrary lib = os::SharedLibrary::Open(path)) return lib;
    } catch (...) {
      // A library whose start-up throws counts as not loadable.
    }
  }
  return {};
}

void UseLibrary(LayerState& s, os::SharedLibrary lib) {
  auto support = reinterpret_cast<GetASPI32SupportInfoFn>(lib.Symbol("GetASPI32SupportInfo"));
  auto send = reinterpret_cast<SendASPI32CommandFn>(lib.Symbol("SendASPI32Command"));
  // An incomplete library is unloaded again, so no layer is left without its entry points.
  if (!support) throw EAssertionFailed("Assertion failure (zenloASPI, line 477)");
  if (!send) throw EAssertionFailed("Assertion failure (zenloASPI, line 478)");
  // The move hands over the same handle, so the addresses looked up above stay valid.
  s.Library = std::move(lib);
  s.Initialized = true;
  s.BuiltIn = false;
  s.Name = kLibraryLayerName;
  s.SupportInfo = support;
  s.SendCommand = send;
}

}  // namespace

bool LoadASPILayer(bool PreferBuiltIn, const std::string& LibraryPath) {
  LayerState& s = State();
  if (PreferBuiltIn && zenloSPTI::SPTIInit() > 0) s.UseBuiltIn();
  // A layer that is already active is kept, and no library is searched for.
  if (!s.Initialized)
    if (os::SharedLibrary lib = OpenFirstLibrary(LibraryPath)) UseLibrary(s, std::move(lib));
  // The fallback when the built-in layer was not preferred and no library could be opened.
  if (!s.Initialized && zenloSPTI::SPTIInit() > 0) s.UseBuiltIn();
  if (s.Initialized) s.SupportInfo();
  s.PreferBuiltIn = PreferBuiltIn;
  return s.Initialized;
}

bool UnloadASPILibrary() {
  LayerState& s = State();
  // The built-in layer has no library handle, so it is left active and the answer is false.
  if (!s.Initialized || !s.Library) return false;
  s.Forget();
  return true;
}

bool ReloadASPILayer() {
  LayerState& s = State();
  if (s.BuiltIn) {
    // Forget clears BuiltIn, so the branch is chosen before it runs; the pointers into the
    // built-in layer are gone when SPTIDone is called.
    s.Forget();
    zenloSPTI::SPTIDone();
  } else {
    // Its result does not matter: with no layer active there is nothing to free, and the load
    // below still runs.
    UnloadASPILibrary();
  }
  return LoadASPILayer(s.PreferBuiltIn, std::string());
}

void CloseASPILayer() {
  State().Forget();
  zenloSPTI::SPTIDone();
}

void RetainUntilUnload(os::CompletionEvent Event) {
  LayerState& s = State();
  // Several threads may time out at once, and Forget empties the same list under this lock.
  std::lock_guard<std::mutex> hold(s.PendingLock);
  s.PendingEvents.push_back(std::move(Event));
}

bool ASPIInitialized() {
  return State().Initialized;
}
const std::string& LayerName() {
  return State().Name;
}
bool BuiltInLayerActive() {
  return State().Initialized && State().BuiltIn;
}

uint32_t GetASPI32SupportInfo() {
  const LayerState& s = State();
  // The status goes into the second byte, which leaves the adapter count in the lowest byte at 0.
  return s.Initialized ? s.SupportInfo() : uint32_t{SS_NO_ADAPTERS} << 8;
}

uint32_t SendASPI32Command(void* Srb) {
  const LayerState& s = State();
  return s.Initialized ? s.SendCommand(Srb) : uint32_t{SS_NO_ASPI};
}

}  // namespace zenloASPI
