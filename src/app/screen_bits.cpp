/*
 * Reads the primary screen's depth through Qt and normalises it, unless the environment overrides
 * it.
 */
#include "app/screen_bits.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>

namespace zentrik {

int EffectiveScreenBits(int reported_depth) {
  if (reported_depth == 32) return 24;
  return reported_depth > 0 ? reported_depth : 0;
}

int MeasureScreenBits() {
  bool ok = false;
  const int forced = qEnvironmentVariableIntValue("ZENTRIK_SCREEN_BITS", &ok);
  // The override is returned unconverted: 32 stays 32 here, not 24.
  if (ok) return forced;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? EffectiveScreenBits(screen->depth()) : 0;
}

}  // namespace zentrik
