/*
 * Turns the engine's verdict on the disc into a yes or no for the wizard and tells the user the
 * reason for a no. AcceptDisc rules out a drive held elsewhere, has the disc checked for the
 * current TaskType, and maps the verdict through one switch. EraseFirst is shared state: a Yes to
 * the erase question sets it and later calls rely on it.
 */
#include "disc_check.h"

#include <QCoreApplication>

#include "drive_claim.h"
#include "global.h"

namespace {

// The constant false lets a caller show the message and return the refusal in one statement.
bool Refuse(const QString& Text) {
  Dialogs().MessageBox(Text, QCoreApplication::translate("DiscCheck", "Запись невозможна"),
                       TMsgIcon::Warning, TMsgButtons::Ok);
  return false;
}

bool AskErase() {
  if (Dialogs().MessageBox(QCoreApplication::translate(
                               "DiscCheck",
                               "Запись возможна лишь после предварительной очистки носителя.\r"
                               "Запланировать предварительную очистку?"),
                           QCoreApplication::translate("DiscCheck", "Подтверждение очистки"),
                           TMsgIcon::Question, TMsgButtons::YesNo) != TMsgAnswer::Yes)
    return false;
  EraseFirst = true;
  return true;
}

}  // namespace

bool AcceptDisc(TZenloCDBurner& Burner, int64_t Sectors, TZenloCDBurner::TDiscCheck* Seen) {
  // Another program's claim makes the drive refuse what the checks ask: say that instead.
  if (DriveInUseElsewhere(Burner)) return Refuse(DriveInUseText());
  using Verdict = TZenloCDBurner::TDiscVerdict;
  using Task = TZenloCDBurner::TDiscTask;
  // Every TaskType other than 1 and 4 is checked as a new disc.
  const Task task = TaskType == 1   ? Task::Continue
                    : TaskType == 4 ? Task::RecordImage
                                    : Task::NewDisc;
  // A call with -1 reaches the engine as 0 sectors; mediaOnly below keeps the difference.
  const TZenloCDBurner::TDiscCheck disc = Burner.CheckDisc(task, std::max<int64_t>(Sectors, 0));
  if (Seen) *Seen = disc;
  const TMediaTraits& traits = MediaTraits(disc.Media);
  const auto ejectAnd = [&](const QString& text) {
    Burner.LoadEject(true);
    return Refuse(text);
  };
  const QString name =
      disc.Media < MediaTypeNames.size() ? QString::fromLatin1(MediaTypeNames[disc.Media]) : "";
  const QString notWritable =
      QCoreApplication::translate("DiscCheck", "Запись на носитель %1 не возможна").arg(name);
  // A disc swapped for one that cannot be erased: the plan to erase is dropped with it.
  if (EraseFirst && !traits.Rewritable) EraseFirst = false;
  const bool mediaOnly = Sectors < 0;
  // Erasing helps only if the whole project fits the disc's capacity: with Capacity 350000, 300000
  // sectors pass and 400000 do not. Continue is left out, since erasing would destroy the sessions
  // it adds to.
  const bool fitsErased = traits.Rewritable && task != Task::Continue && Sectors <= disc.Capacity;
  switch (disc.Verdict) {
    case Verdict::Fits:
      return true;
    case Verdict::NoDisc:
      return ejectAnd(QCoreApplication::translate(
          "DiscCheck", "Носитель отсутствует или имеет неизвестный тип"));
    case Verdict::Closed:
      if (task == Task::Continue)
        return ejectAnd(QCoreApplication::translate(
            "DiscCheck", "Диск финализирован, его продолжение невозможно."));
      // A closed rewritable disc goes on to the erase case below.
      if (!traits.Rewritable) return ejectAnd(notWritable);
      [[fallthrough]];
    case Verdict::NeedsErasing:
      if (mediaOnly) return true;
      // Leaves the switch for the size message at the end, without ejecting the disc.
      if (!fitsErased) break;
      // A plan to erase that already stands is not asked about again.
      return EraseFirst || AskErase();
    case Verdict::TooSmall:
      if (mediaOnly) return true;
      break;
    case Verdict::ReadOnly:
    case Verdict::NotBlank:
    case Verdict::NoTestWrite:
      return ejectAnd(notWritable);
  }
  return Refuse(QCoreApplication::translate(
      "DiscCheck", "Размер проекта превышает объем свободного места на диске"));
}
