// TForm6: the information page of task 5: what the selected drive can do and what disc is in
// it, with the texts of the disc's last volume.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <array>
#include <optional>
#include <thread>

#include "page.h"
#include "pump.h"
#include "zenloDrvLib.h"

class TForm6 : public TPage {
  Q_OBJECT

 public:
  explicit TForm6(TForm1& Frame);
  ~TForm6() override;
  QString PageTitle() const override { return "Info"; }
  void PageShown() override;

  // What the page reads from the drive; read on a worker so that the window keeps answering
  // while a drive spins up or does not answer.
  struct TReading {
    uint8_t MediaType = 0;
    uint16_t MaxWriteSpeed = 0;  // KB/s
    int32_t DiscStatus = -1;
    uint32_t Capacity = 0;  // sectors
    uint32_t Used = 0;
    bool HaveVolume = false;
    TVolumeDescriptors Volume;
  };
  // The drive's reading: load the disc, then media, speed, status, sizes and the volume.
  static TReading ReadDrive(TSCSIDevice& Drive);

  // Whether the page has not yet shown what it read (the values show "???" meanwhile).
  bool Reading() const { return !Shown; }

  // The six values: media, speed, status, size, used, free.
  std::array<QLabel*, 6> Values{};
  // The six text fields: label, preparer, publisher, copyright, creation date, application.
  std::array<QLineEdit*, 6> Fields{};
  QLabel* DriveName;
  // The 17 marks: eight read rows, eight write rows, buffer underrun protection.
  std::array<QLabel*, 17> Marks{};
  // The capability bit behind each mark, in the order of Marks.
  static const std::array<uint32_t, 17> kMarkFlags;

 private:
  void BuildLeftHalf();
  void BuildRightHalf();
  void ShowReading(const TReading& Reading);

  bool Shown = false;
  std::optional<TBusyScope> Busy;
  std::jthread Worker;
};
