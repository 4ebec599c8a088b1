#include "burn_options.h"

#include "global.h"
#include "main.h"

TForm4::TForm4(TForm1& Frame)
    : TPage(Frame, "Настройки записи", "Укажите желаемые параметры записи.",
            TaskType == 4 ? "Шаг 1 из 2" : "Шаг 2 из 3") {
  static constexpr int32_t kTopic[] = {12, 22, 2, 42, 51, 2};
  Frame.HelpContextId = kTopic[TaskType < 6 ? TaskType : 2];
  Frame.SetStartEnabled(true);
}

bool TForm4::CheckBurn() {
  return true;
}
