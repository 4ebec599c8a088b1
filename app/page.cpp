/*
 * Builds what the wizard pages have in common: a fixed-size white page, a header band with its
 * texts, a sunken line below it, and an empty Body for the derived page to fill.
 */
#include "page.h"

#include <QFontMetrics>
#include <QFrame>

void FitLabelFont(QLabel* Label, QFont Font) {
  const int room = Label->contentsRect().width();
  // Needs the label's text and geometry set beforehand, as both are measured here. A 9 point font
  // is tried at 9, 8.5, 8 and so on; at 6 points the loop ends even if the text is still too wide.
  while (Font.pointSizeF() > 6 && QFontMetrics(Font).horizontalAdvance(Label->text()) > room)
    Font.setPointSizeF(Font.pointSizeF() - 0.5);
  Label->setFont(Font);
}

TPage::TPage(TForm1& Frame_, const QString& Title, const QString& Subtitle, const QString& Step)
    : QWidget(nullptr), Frame(Frame_) {
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* band = new QWidget(this);
  band->setGeometry(0, 0, kWidth, kHeaderHeight);
  Label1 = new QLabel(Title, band);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setGeometry(16, 6, 380, 18);
  Label2 = new QLabel(Subtitle, band);
  Label2->setGeometry(28, 25, kWidth - 36, 18);
  Label3 = new QLabel(Step, band);
  Label3->setFont(bold);
  Label3->setStyleSheet("color: grey;");
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3->setGeometry(kWidth - 116, 6, 100, 18);
  Label3->setVisible(!Step.isEmpty());
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setLineWidth(1);
  line->setGeometry(0, kHeaderHeight - 2, kWidth, 2);

  Body = new QWidget(this);
  Body->setGeometry(0, kHeaderHeight, kWidth, kHeight - kHeaderHeight);
}
