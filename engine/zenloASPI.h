// Choice and loading of the SCSI access layer: the ASPI library or the built-in layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "os/completion_event.h"
#include "zenloSRB.h"

namespace zenloASPI {

// A library that lacks one of the two entry points.
class EAssertionFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Built-in layer first when PreferBuiltIn and it sees a drive; else the library from
// LibraryPath (when not empty), libwnaspi32.so in the program's folder or in the installed
// private library folder next to it (os/program_files.h), then the dynamic loader's search
// (never the working directory); else the built-in layer. Result: ASPIInitialized().
// Throws EAssertionFailed for an incomplete library (nothing stays loaded).
bool LoadASPILayer(bool PreferBuiltIn, const std::string& LibraryPath);
// Drops the current layer and loads again with the remembered preference and no path.
bool ReloadASPILayer();
// Frees a loaded library; false when none was loaded.
bool UnloadASPILibrary();
// Drops whichever layer is active (the unit does this at program end).
void CloseASPILayer();

// Keeps the event of a request that timed out (and may still be signalled) open until the
// layer is dropped, so that a late signal can never land on a reused descriptor.
void RetainUntilUnload(os::CompletionEvent Event);

bool ASPIInitialized();
// "WNASPI32.DLL", "ZenloASPI32", or empty when no layer is active.
const std::string& LayerName();
bool BuiltInLayerActive();

// The active layer's entry points; without a layer SendASPI32Command leaves the request
// untouched and answers SS_NO_ASPI.
uint32_t GetASPI32SupportInfo();
uint32_t SendASPI32Command(void* Srb);

inline constexpr const char* kLibraryLayerName = "WNASPI32.DLL";
inline constexpr const char* kBuiltInLayerName = "ZenloASPI32";
inline constexpr const char* kLibraryFileName = "libwnaspi32.so";

}  // namespace zenloASPI
