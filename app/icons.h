// The wizard's pictures: the desktop's icon theme first, our own SVG drawings otherwise.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// ThemeName from the desktop's theme, else ":/icons/<Fallback>.svg".
QIcon WizardIcon(const QString& ThemeName, const QString& Fallback);
// One of our own pictures (no theme equivalent), rendered at Width x Height.
QPixmap WizardPicture(const QString& Name, int Width, int Height);
