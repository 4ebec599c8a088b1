#include <QComboBox>

#include "global.h"
#include "pump.h"

void FillWriteSpeeds(TSCSIDevice& Drive, QComboBox& List,
                     const std::function<QString(uint16_t KBps, double Unit)>& Caption) {
  const uint8_t media = Drive.GetMediaType();
  const bool cd = media < 4;
  const double unit = cd ? 176.4 : 1385;
  const int32_t step = cd ? 177 : 700;
  const uint16_t max = Drive.GetMaxWriteSpeed();
  // Signed: the speed is 16-bit unsigned and would never step below 0.
  for (int32_t v = max; v > 0; v -= step) {
    PumpEvents();
    Drive.SetWriteSpeed(static_cast<uint16_t>(v));
    const uint16_t s = Drive.GetCurrentWriteSpeed();
    const QString caption = Caption(s, unit);
    // The first probed speed of a caption is the one the item sets.
    if (List.findText(caption) < 0) List.addItem(caption, s);
  }
  Drive.SetWriteSpeed(max);
  List.setCurrentIndex(List.count() > 0 ? 0 : -1);
}
