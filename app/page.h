// TPage: what every wizard page shares: its internal title, by which the frame knows it, and
// the white header band with title, subtitle and step label.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class TForm1;

// Sets Label's font to Font, made smaller when the text would not fit the label's width (a
// desktop font wider than the fixed layout was drawn for).
void FitLabelFont(QLabel* Label, QFont Font);

class TPage : public QWidget {
  Q_OBJECT

 public:
  // Every page is 500 x 352 pixels, above the frame's button strip.
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 352;
  static constexpr int kHeaderHeight = 48;

  TPage(TForm1& Frame, const QString& Title, const QString& Subtitle, const QString& Step);

  // The internal title the user never sees ("Choose Task", "Info", ...).
  virtual QString PageTitle() const = 0;
  // Runs on the first loop turn after the page became the current page, so that the user
  // sees the page before it does its drive work.
  virtual void PageShown() {}
  // Runs when the frame leaves the page (Next, Start), before the page is scheduled for
  // deletion: what the page hands on must be in place before the next page starts.
  virtual void PageLeft() {}

 protected:
  TForm1& Frame;
  QLabel* Label1;  // title, bold
  QLabel* Label2;  // subtitle
  QLabel* Label3;  // step, grey bold; hidden when empty
  QWidget* Body;   // everything below the header band
};
