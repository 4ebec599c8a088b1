// Command handlers by topic; each returns the sense of its refusal or sense::kNone.
#pragma once

#include <optional>

#include "core/drive.h"

namespace vdrive {

using Handler = Sense (*)(Ctx&);

// Why a medium command cannot run now (tray, medium, readiness, long operation).
std::optional<Sense> NotReady(const DriveState& s, double now);

// cmd_device.cpp
Sense TestUnitReady(Ctx&);
Sense RezeroUnit(Ctx&);
Sense RequestSense(Ctx&);
Sense Inquiry(Ctx&);
Sense StartStopUnit(Ctx&);
Sense PreventAllow(Ctx&);
// cmd_read.cpp
Sense ReadFormatCapacities(Ctx&);
Sense ReadCapacity(Ctx&);
Sense Read10(Ctx&);
// cmd_structure.cpp
Sense ReadToc(Ctx&);
Sense ReadDiscInformation(Ctx&);
Sense ReadTrackInformation(Ctx&);
// cmd_config.cpp
Sense GetConfiguration(Ctx&);
Sense ModeSense10(Ctx&);
Sense ModeSelect10(Ctx&);
// cmd_write.cpp
Sense Write10(Ctx&);
Sense SynchronizeCache(Ctx&);
Sense ReadBufferCapacity(Ctx&);
Sense SetCdSpeed(Ctx&);
Sense SetStreaming(Ctx&);
Sense SendOpcInformation(Ctx&);
// cmd_session.cpp
Sense ReserveTrack(Ctx&);
Sense CloseTrackSession(Ctx&);
Sense SendDvdStructure(Ctx&);
// Page 05h asks for another session after this one (DVD+R always has room for one).
bool NextSessionAllowed(const DriveState& s);
// cmd_status.cpp
Sense GetEventStatusNotification(Ctx&);
Sense GetPerformance(Ctx&);
Sense ReadDvdStructure(Ctx&);
// cmd_cue.cpp
Sense SendCueSheet(Ctx&);
// cmd_erase.cpp
Sense Blank(Ctx&);
Sense FormatUnit(Ctx&);

}  // namespace vdrive
