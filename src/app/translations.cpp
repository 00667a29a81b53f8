#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zentrik {

bool InstallTranslations(QCoreApplication& app, const QLocale& locale) {
  // Qt's texts first (the buttons of its dialogs); the window's own are asked
  // first, being installed last.
  auto* qt = new QTranslator(&app);
  if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  auto* own = new QTranslator(&app);
  if (own->load(locale, "zentrik", "_", ":/translations")) {
    QCoreApplication::installTranslator(own);
    return true;
  }
  delete own;
  return false;
}

}  // namespace zentrik
