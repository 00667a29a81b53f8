// The window's language: its own catalogue (built from translations/*.ts and
// carried inside the program) and Qt's, for the user's locale.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace zentrik {

// Installs on app the window's translation for locale's languages (LANGUAGE,
// then LC_ALL, LC_MESSAGES, LANG) and Qt's own where the system has one. True
// when the window's own catalogue was found; English needs none.
bool InstallTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace zentrik
