// The walk over a menu bar that finds items without a mnemonic or sharing one
// with another item of their menu, in whatever language the window speaks.
#pragma once

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <map>

namespace zentrik::test {

// The mnemonic letter of a caption ("&&" is a plain ampersand), or none.
inline QList<QChar> Mnemonics(const QString& text) {
  QList<QChar> found;
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    found << text[i + 1].toLower();
  }
  return found;
}

// Each problem of a menu: an item without a mnemonic or with one its menu
// already has.
inline void CheckMenu(const QString& name, const QList<QAction*>& items, QStringList& problems) {
  std::map<QChar, QString> seen;
  for (QAction* item : items) {
    if (item->isSeparator() || !item->isVisible()) continue;
    const QString text = item->text();
    // A placeholder such as "(No recent files)" is never chosen.
    if (!item->isEnabled() && text.startsWith('(')) continue;
    const QList<QChar> letters = Mnemonics(text);
    if (letters.size() != 1) {
      problems << name + ": \"" + text + "\" has " + QString::number(letters.size()) + " mnemonics";
      continue;
    }
    const auto [at, added] = seen.emplace(letters.front(), text);
    if (!added)
      problems << name + ": \"" + text + "\" and \"" + at->second + "\" share " + letters.front();
    if (item->menu()) CheckMenu(name + " > " + text, item->menu()->actions(), problems);
  }
}

}  // namespace zentrik::test
