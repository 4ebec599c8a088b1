// TForm4, the burn options page: write speed, erasing and closing, read buffer, boot image and
// the texts of the volume descriptor, written straight into the burner and the wizard state.
#pragma once

#include "page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class TForm4 : public TPage {
  Q_OBJECT
 public:
  explicit TForm4(TForm1& Frame);
  QString PageTitle() const override { return "Burn Options"; }
  void PageShown() override;
  void PageLeft() override { FormDestroy(); }

  // The check of Next for the tasks that record a disc.
  bool CheckBurn();
  void DefaultSettings();
  // Takes the volume texts into the burner as the page is left (Next or Start).
  void FormDestroy();
  void CheckBox1Click();
  void CheckBox2Click();
  void TrackBar1Change();
  void CheckBox5Click();
  void ComboBox1Change();
  void VerifyBoxClick();

  QLabel *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11, *Label12;
  QComboBox* ComboBox1;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox5;
  QCheckBox* VerifyBox;  // the recording read back and compared
  QSlider* TrackBar1;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;

 private:
  void BuildControls();
  void FormCreate();
  // The steps of FormCreate that ask the drive: the speed list and the disc's erase state.
  void ReadDrive();
  // Task 1: the texts of the session being continued, which the new one carries on.
  void ReadContinuedVolume();
  // The sectors CheckBurn measures: the image file's (task 4) or the project laid out again
  // with this page's boot image; -1 after a refusal.
  int64_t SectorsToRecord();
};
