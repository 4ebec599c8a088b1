#include "erase_options.h"

#include "main.h"

TForm7::TForm7(TForm1& Frame)
    : TPage(Frame, "Настройки очистки", "Укажите желаемые параметры очистки.", "Шаг 1 из 2") {
  Frame.HelpContextId = 31;
  Frame.SetStartEnabled(true);
}

bool TForm7::CheckErase() {
  return true;
}
