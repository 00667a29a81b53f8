// The window in German: the catalogue carried in the program is found for a
// German locale, the menus speak German with a mnemonic each, unique in its
// menu, the status bar writes its numbers the German way and the batch's
// report is composed in German, plural forms and all.
#include <QCoreApplication>
#include <QMenuBar>
#include <QtTest>

#include "app/batch_mode.h"
#include "app/status_line.h"
#include "app/translations.h"
#include "app_fixture.h"
#include "menu_walk.h"

using namespace zentrik;
using zentrik::test::AppFixture;

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(InstallTranslations(*QCoreApplication::instance(),
                                QLocale(QLocale::German, QLocale::Germany)));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }

  // English needs no catalogue: the C locale finds none.
  void englishLoadsNoCatalogue() {
    QCoreApplication* app = QCoreApplication::instance();
    QVERIFY(!InstallTranslations(*app, QLocale::c()));
  }

  void menusSpeakGermanWithUniqueMnemonics() {
    for (bool expert : {false, true}) {
      AppFixture app;
      app.OpenPicture(48, 32);
      if (expert) app.Item("ExpertMode")->trigger();
      emit app.form->windowMenu()->aboutToShow();
      QStringList titles;
      for (QAction* item : app.form->menuBar()->actions()) titles << item->text();
      QCOMPARE(titles, QStringList({"&Datei", "&Bearbeiten", "&Optionen", "&Ansicht", "&Fenster",
                                    "&Hilfe"}));
      QCOMPARE(app.Item("FileOpenItem")->text(), QString("Ö&ffnen"));
      QCOMPARE(app.Item("FileOpenItem")->statusTip(), QString("Eine vorhandene Datei öffnen"));
      QStringList problems;
      test::CheckMenu("menu bar", app.form->menuBar()->actions(), problems);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
  }

  // Byte counts and figures of the status bar follow the locale; a caption's
  // own "Bytes" word stays.
  void statusNumbersFollowTheLocale() {
    QCOMPARE(GroupedNumber(1234567), QString("1.234.567"));
    QCOMPARE(LocaleFigure(12.5, 2), QString("12,50"));
    QCOMPARE(GroupedCaption("a.jpg 70% 1822100 Bytes"), QString("a.jpg 70% 1.822.100 Bytes"));
    QCOMPARE(SavedNote("out/a.jpg", 369122), QString("out/a.jpg gespeichert, 369.122 Bytes"));
    QCOMPARE(ZoomText(0.125), QString("12,5 %"));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(GroupedNumber(1234567), QString("1,234,567"));
    QCOMPARE(ZoomText(0.125), QString("12.5 %"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }

  // The summary's parts each come from the catalogue: the count's plural form,
  // the folder's case when none was named, the failed files and how many more.
  void batchSummarySpeaksGerman() {
    const std::vector<BatchNote> one = {{"/in/a.bmp", "x"}};
    const std::vector<BatchNote> five = {
        {"/in/1.bmp", "x"}, {"/in/2.bmp", "x"}, {"/in/3.bmp", "x"}, {"/in/4.bmp", "x"},
        {"/in/5.bmp", "x"}};
    QCOMPARE(BatchSummaryText(9, "out/", one),
             std::string("9 Dateien in out/ gespeichert, 1 fehlgeschlagen: a.bmp"));
    QCOMPARE(BatchSummaryText(1, "", {}), std::string("1 Datei in dem aktuellen Ordner gespeichert"));
    QCOMPARE(BatchSummaryText(0, "out/", five),
             std::string("Nichts gespeichert, 5 fehlgeschlagen: 1.bmp, 2.bmp, 3.bmp und 2 weitere"));
  }
};

ZENTRIK_APP_TEST_MAIN(TranslationTest)
#include "translation_test.moc"
