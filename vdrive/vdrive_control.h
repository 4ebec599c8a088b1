/* Control API of the emulated writer, exported by libwnaspi32.so next to the two ASPI entry
 * points. Tests and the orvenna-vdrive tool use it; the engine never does. Drives are numbered
 * from 0 and appear to ASPI as host adapter 0, target = drive number, LUN 0.
 * Every function returns 0 on success and a negative value on failure (bad drive number,
 * unknown kind, unreadable file, state folder not usable). */
#ifndef ORVENNA_VDRIVE_CONTROL_H
#define ORVENNA_VDRIVE_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* State folder; NULL or "" returns to $ORVENNA_VDRIVE_STATE, else
 * $XDG_STATE_HOME/orvenna/vdrive. Takes effect for the next command. */
int vdrive_set_state_dir(const char* dir);
int vdrive_drive_count(void);

/* 0 instant, 1 real time, 0.1 ten times faster; kept with the drive's state. Accepted: 0, or
 * 0.000001 to 100 (a hundred times slower than a real drive); anything else fails. */
int vdrive_set_time_scale(int drive, double scale);

/* What a WRITE that does not fit into the drive buffer gets: "stall" (held until the buffer
 * has room, as most drives do; the default) or "busy" (2/04/08 at once); kept with the drive's
 * state. */
int vdrive_set_buffer_full_style(int drive, const char* style);

/* kind: "cd-r", "cd-rw", "dvd-r", "dvd-rw-ro", "dvd-rw-seq", "dvd+r", "dvd+rw", "dvd-ram". */
int vdrive_insert_blank(int drive, const char* kind);
/* An ISO file as a pressed CD-ROM or DVD-ROM, chosen by size. */
int vdrive_insert_pressed(int drive, const char* image_path);
int vdrive_eject(int drive);

/* INQUIRY identity (vendor 8, product 16, revision 4 characters; padded with blanks). */
int vdrive_set_identity(int drive, const char* vendor, const char* product, const char* revision);

/* model: "writer" (the default) or "rom", a drive that reads every medium and writes none (it
 * refuses the write commands and page 05h, and its page 2Ah has no write bits or speeds). */
int vdrive_set_model(int drive, const char* model);
/* quirk: "refuse" (opcode answered 5/20/00, invalid command), "no-default-caps" (MODE SENSE of
 * page 2Ah default values refused with 5/24/00) or "legacy-toc" (READ TOC takes its format from
 * the top bits of byte 9 and ignores byte 2, as old ATAPI drives did); opcode is used by
 * "refuse" only. "clear" drops every one of these quirks. Kept with the drive's state. */
int vdrive_set_quirk(int drive, const char* quirk, unsigned opcode);

/* Fault injection. */
int vdrive_fault_busy(int drive, int commands);
int vdrive_fault_medium_error(int drive, uint32_t lba);
/* READ (10) of lba answers 3/11/00 (unrecovered read error) with the LBA in INFORMATION; writes
 * there succeed. */
int vdrive_fault_read_error(int drive, uint32_t lba);
/* A WRITE that covers lba reports success but stores the sector with every byte inverted. */
int vdrive_fault_corrupt_sector(int drive, uint32_t lba);
/* A command that moves more than bytes (0: no limit; else at least 65536) is refused before it
 * reaches the drive, as Linux refuses an SG_IO transfer longer than the device's queue takes:
 * through ASPI with SS_ERR, host and target status 0 and no sense; through the preload library with
 * EINVAL. The host adapter inquiry reports the smallest limit of the drives in HA_Unique bytes 4-7.
 */
int vdrive_fault_max_transfer(int drive, uint32_t bytes);
int vdrive_fault_open_tray(int drive);
int vdrive_fault_not_ready(int drive, double seconds);
/* Clears every fault, an armed or holding one included. */
int vdrive_fault_clear(int drive);
/* Arms one fault for the count-th command (count >= 1) of opcode from now on; it strikes that
 * command first: "busy" (value commands answered BUSY), "medium-error" (at the command's first
 * block; READ and WRITE (10) and (12) only), "open-tray", "not-ready" (value seconds) or "hold"
 * (the drive answers nothing, that command included, until vdrive_fault_release or
 * vdrive_fault_clear, at most ten minutes). Arming again replaces the armed fault. */
int vdrive_fault_arm(int drive, unsigned opcode, int count, const char* fault, double value);
/* 0: nothing armed or held; 1: a fault armed, its command not come yet; 2: the drive held. */
int vdrive_fault_state(int drive);
/* A held drive answers again (the held command goes on as if it had just come). */
int vdrive_fault_release(int drive);

/* Runs one CDB on a drive directly, as a pass-through driver would. direction: 0 none,
 * 1 data in (drive to host), 2 data out. Returns the SCSI status (0 good, 2 check condition)
 * and fills up to sense_len bytes of fixed-format sense data on check condition; *transferred
 * gets the bytes moved. -2: the transfer is longer than the drive's max-transfer (nothing was
 * run); any other negative result means the drive does not exist. */
int vdrive_execute(int drive, const uint8_t* cdb, size_t cdb_len, int direction, uint8_t* data,
                   uint32_t data_len, uint8_t* sense, size_t sense_len, uint32_t* transferred);

#ifdef __cplusplus
}
#endif

#endif
