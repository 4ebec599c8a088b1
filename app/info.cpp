#include "info.h"

#include "main.h"

TForm6::TForm6(TForm1& Frame)
    : TPage(Frame, "Информация о диске/приводе",
            "Здесь представлена подробная информация о диске и приводе.", "Шаг 1 из 2") {
  Frame.HelpContextId = 61;
  Frame.SetStartEnabled(true);
}
