// orvenna: the desktop wizard. One copy per user; a second start raises the first window.
#include <QApplication>

#include "orvenna_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return RunOrvenna(app);
}
