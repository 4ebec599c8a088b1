// The wizard's answer to the engine's one disc check for the current task (new disc, continue,
// image): the same verdicts as the command line's, shown as the wizard's messages.
#pragma once

#include <cstdint>

#include "zenloCDBC.h"

// Whether the disc in the drive can take Sectors for TaskType (0, 1 or 4; -1: only whether the
// disc is one the task can use at all). Refusals are shown under "Запись невозможна", a disc
// that cannot be used is ejected first; where erasing the rewritable disc would make room the
// erase question is asked and Yes sets EraseFirst. Seen gets the engine's check.
bool AcceptDisc(TZenloCDBurner& Burner, int64_t Sectors,
                TZenloCDBurner::TDiscCheck* Seen = nullptr);
