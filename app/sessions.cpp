#include "sessions.h"

#include "main.h"

TForm8::TForm8(TForm1& Frame)
    : TPage(Frame, "Содержимое диска", "Тут отображены все сессии, найденные на диске.",
            "Шаг 2 из 2") {
  ExtractionLabel = new QLabel("Извлечение...", Body);
  ExtractionLabel->setStyleSheet("color: navy;");
  ExtractionLabel->setAlignment(Qt::AlignCenter);
  ExtractionLabel->setGeometry(316, Body->height() - 40, 184, 20);
  ExtractionLabel->hide();
  Frame.HelpContextId = 62;
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
}
