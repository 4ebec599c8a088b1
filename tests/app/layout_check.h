// Whether a page's visible labels and progress bars are laid out so that nothing is cut: each
// label as tall as its lines and as wide as its text, inside its parent, no two overlapping.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>

namespace apptest {

// The faults found, one a line; empty when everything fits.
inline QString LayoutFaults(const QWidget& Page) {
  QStringList faults;
  struct TPlaced {
    const QWidget* Widget;
    QRect Rect;  // in Page's coordinates
  };
  std::vector<TPlaced> placed;
  auto name = [](const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    return label ? "\"" + label->text() + "\"" : QString(w->metaObject()->className());
  };
  for (const QWidget* w : Page.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&Page) ||
        !(qobject_cast<const QLabel*>(w) || qobject_cast<const QProgressBar*>(w)))
      continue;
    if (!w->parentWidget()->rect().contains(w->geometry()))
      faults << name(w) + " outside its parent";
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
      const QStringList lines = label->text().split('\n');
      const QRect room = label->contentsRect();
      int widest = 0;
      for (const QString& line : lines)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
      if (!label->wordWrap() && widest > room.width())
        faults << name(w) + QString(" needs %1 px, has %2").arg(widest).arg(room.width());
      if (label->fontMetrics().height() * lines.size() > room.height())
        faults << name(w) + QString(" is %1 px high").arg(room.height());
    }
    if (w->height() <= 0 || w->width() <= 0) faults << name(w) + " has no room";
    placed.push_back({w, QRect(w->mapTo(&Page, QPoint(0, 0)), w->size())});
  }
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j)
      if (placed[i].Rect.intersects(placed[j].Rect))
        faults << name(placed[i].Widget) + " overlaps " + name(placed[j].Widget);
  return faults.join('\n');
}

}  // namespace apptest
