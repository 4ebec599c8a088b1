#include "process.h"

#include "global.h"
#include "main.h"

TForm5::TForm5(TForm1& Frame)
    : TPage(Frame, "Выполнение задания", "Дождитесь окончания выполнения всех операций.",
            TaskType == 2 || TaskType == 4 ? "Шаг 2 из 2" : "Шаг 3 из 3") {
  static constexpr int32_t kTopic[] = {13, 23, 32, 43, 52, 2};
  Frame.HelpContextId = kTopic[TaskType < 6 ? TaskType : 5];
  Frame.SetStartEnabled(false);
  Frame.ShowStopButton(true);
}

void TForm5::EraseDone() {
  Finish(!EraseError);
}

void TForm5::BurnDone() {
  Finish(WriteError.isEmpty());
}

void TForm5::Finalizing() {}

void TForm5::Finish(bool Success) {
  if (Finished) return;
  Finished = true;
  Frame.SetStartEnabled(true);
  Frame.ShowDoneButton();
}
