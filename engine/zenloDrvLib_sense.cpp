/*
 * Turns the status and sense bytes of a failed command into the text kept in ErrorMessage.
 * CheckConditionMessage asks StatusMessage for a text first and looks into the sense data only
 * when the answer is the general check condition. AppendSenseMessage then stores the sense bytes
 * in SenseData and adds the detailed code in brackets. StatusMessage also sets TargetBusy and
 * ReservationConflict, and ExecuteCommand calls it directly for a time-out.
 */
#include <algorithm>
#include <string>

#include "zenloConst.h"
#include "zenloDrvLib.h"

using namespace zenloConst;

namespace {

const char* TargetStatusText(uint8_t targStat, bool& busy) {
  switch (targStat) {
    // A good target status shares the check condition text, so CheckConditionMessage still
    // consults the sense data for it.
    case 0x00:
    case 0x02:
      return kCheckCondition;
    case 0x08:
      busy = true;
      return kTargetBusy;
    case 0x18:
      return kTargetReservationConflict;
    case 0x28:
      return kTargetQueueFull;
    default:
      return kUnknown;
  }
}

const char* HostStatusText(uint8_t haStat) {
  switch (haStat) {
    case 0x09:
      return kCommandTimeout;
    case 0x0B:
      return kSrbTimeout;
    case 0x0D:
      return kMessageReject;
    case 0x0E:
      return kBusReset;
    case 0x0F:
      return kParityError;
    case 0x10:
      return kRequestSenseFailed;
    case 0x11:
      return kSelectionTimeout;
    case 0x12:
      return kDataOverrun;
    case 0x13:
      return kUnexpectedBusFree;
    default:
      return kUnknown;
  }
}

std::string SenseKeyText(uint8_t byte2) {
  const uint8_t key = byte2 & 0x0F;
  // The three flag bits count only when the key is 0: 0x80 gives the filemark text, while 0x25 has
  // key 5 and its 0x20 bit is ignored.
  if (key == 0) {
    if (byte2 & 0x80) return kFilemark;
    if (byte2 & 0x40) return kEndOfMedia;
    if (byte2 & 0x20) return kIllegalLength;
  }
  const char* text = kSenseKeyTexts[key];
  return text ? text : kCheckCondition;
}

// The table text, or the two codes in decimal ("82,0") for a pair it does not list.
std::string AscText(uint8_t asc, uint8_t ascq) {
  const auto key = [](const TAscText& t) { return (t.Asc << 8) | t.Ascq; };
  const int wanted = (asc << 8) | ascq;
  // The binary search needs kAscTexts sorted by ASC, then ASCQ; 04h/08h is looked up as 0x0408. An
  // unlisted pair lands on the next larger entry, hence the equality test below.
  const auto it = std::lower_bound(std::begin(kAscTexts), std::end(kAscTexts), wanted,
                                   [&](const TAscText& t, int k) { return key(t) < k; });
  if (it != std::end(kAscTexts) && key(*it) == wanted) return it->Text;
  return std::to_string(asc) + "," + std::to_string(ascq);
}

}  // namespace

std::string TSCSIDevice::StatusMessage(uint8_t SrbStatus, uint8_t HaStat, uint8_t TargStat) {
  TargetBusy = false;
  ReservationConflict = SrbStatus == SS_ERR && HaStat == 0 && TargStat == 0x18;
  switch (SrbStatus) {
    case SS_PENDING:
    case SS_COMP:
      return {};
    case SS_ABORTED:
    case SS_ABORT_FAIL:
      return kOperationAborted;
    case SS_ERR:
      // A host error outranks the target status, which is read only when HaStat is 0.
      return HaStat == 0 ? TargetStatusText(TargStat, TargetBusy) : HostStatusText(HaStat);
    case SS_INVALID_CMD:
      return kInvalidRequest;
    case SS_INVALID_HA:
      return kInvalidHostAdapter;
    case SS_NO_DEVICE:
      return kNoDevice;
    case SS_INVALID_SRB:
      return kInvalidSrb;
    case SS_BUFFER_ALIGN:
      return kBufferAlignment;
    case SS_ASPI_IS_BUSY:
      return kAspiIsBusy;
    case SS_BUFFER_TO_BIG:
      return kBufferTooBig;
    default:
      return kUnknown;
  }
}

std::string TSCSIDevice::CheckConditionMessage(const SRB_ExecSCSICmd& Srb) {
  std::string text = StatusMessage(Srb.SRB_Status, Srb.SRB_HaStat, Srb.SRB_TargStat);
  if (text == kCheckCondition) {
    const uint8_t code = Srb.SenseArea[0];
    // No sense data leaves the text empty; ExecuteCommand then fills in the general message.
    if (code == 0)
      text.clear();
    else if ((code & 0x7E) == 0x70)
      text = SenseKeyText(Srb.SenseArea[2]);
    else
      text = kUnknown;
  }
  // Must precede AppendSenseMessage, which adds to this text.
  ErrorMessage = text;
  AppendSenseMessage(Srb);
  return ErrorMessage;
}

void TSCSIDevice::AppendSenseMessage(const SRB_ExecSCSICmd& Srb) {
  std::copy(std::begin(Srb.SenseArea), std::end(Srb.SenseArea), SenseData.begin());
  // Byte 7 is the additional sense length; at 0 the drive sent no bytes 12 and 13 to decode.
  if (Srb.SenseArea[7] != 0)
    ErrorMessage += " (" + AscText(Srb.SenseArea[12], Srb.SenseArea[13]) + ")";
}
