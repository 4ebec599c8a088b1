// SG_IO carried out by the emulated drive core, for a FakePassThrough's Execute: fake drive i
// is emulated drive i modulo their number.
#pragma once

#include <scsi/sg.h>

#include <cerrno>
#include <cstddef>

#include "vdrive_control.h"

inline int EmulatedSgIo(size_t index, sg_io_hdr_t& io) {
  const int direction = io.dxfer_direction == SG_DXFER_FROM_DEV ? 1
                        : io.dxfer_direction == SG_DXFER_TO_DEV ? 2
                                                                : 0;
  uint32_t moved = 0;
  const int status =
      vdrive_execute(static_cast<int>(index) % vdrive_drive_count(), io.cmdp, io.cmd_len, direction,
                     static_cast<uint8_t*>(io.dxferp), io.dxfer_len, io.sbp, io.mx_sb_len, &moved);
  if (status < 0) {
    errno = ENXIO;
    return -1;
  }
  io.status = static_cast<uint8_t>(status);
  io.masked_status = static_cast<uint8_t>(status >> 1);
  io.resid = static_cast<int>(io.dxfer_len - moved);
  io.sb_len_wr = status == 2 ? io.mx_sb_len : 0;
  io.info = status == 0 ? SG_INFO_OK : SG_INFO_CHECK;
  return 0;
}
