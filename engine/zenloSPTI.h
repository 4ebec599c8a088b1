// The built-in layer "ZenloASPI32": answers ASPI requests itself and carries SCSI commands to
// /dev/sr* drives over SG_IO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {
class PassThroughSysCalls;
}

namespace zenloSPTI {

// Finds the drives (once); the number of drives found, 0 when already enumerated.
int SPTIInit();
// Device nodes of drives that SPTIInit found but this user may not open (no permission).
std::vector<std::string> RefusedNodes();
// Closes every open drive handle and forgets the table.
void SPTIDone();

// The two ASPI entry points of the layer.
uint32_t GetASPI32SupportInfo();
uint32_t SendASPI32Command(void* Srb);

// Letter of the first drive at this address, 7Fh when none.
char DriveLetter(uint8_t HaId, uint8_t Target, uint8_t Lun);
// Device node of the drive at this address ("/dev/sr0"), empty when none.
std::string DeviceNode(uint8_t HaId, uint8_t Target, uint8_t Lun);

// While true (the initial value), a drive's handle is closed after every command.
void SetCloseAfterCommand(bool Value);
bool CloseAfterCommand();

// Routes the layer's system calls (nullptr: the real system). Forgets the current table first.
void SetSysCalls(os::PassThroughSysCalls* Calls);

}  // namespace zenloSPTI
