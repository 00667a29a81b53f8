// Where the help contents page is looked for: beside the program (the build
// folder) first, then in the installed share/zentrik/help below the prefix.
#include <QtTest>

#include "app/help_viewer.h"

using namespace zentrik;

// Builds a throw-away prefix with none, one or both of the two index.html files in it, all empty,
// and checks which path HelpViewer::ContentsPath names for the prefix's bin folder. Qt Test pairs
// the two slots by the _data suffix and runs the second once per row, with the row's flags and
// expected path.
class HelpLookupTest : public QObject {
  Q_OBJECT

 private slots:
  void contentsPage_data() {
    QTest::addColumn<bool>("beside");     // <prefix>/bin/help/index.html exists
    QTest::addColumn<bool>("installed");  // <prefix>/share/zentrik/help/index.html exists
    QTest::addColumn<QString>("expected");
    QTest::newRow("build folder") << true << false << "bin/help/index.html";
    QTest::newRow("installed") << false << true << "share/zentrik/help/index.html";
    QTest::newRow("both: the build folder wins") << true << true << "bin/help/index.html";
    QTest::newRow("neither: named beside the program") << false << false << "bin/help/index.html";
  }

  void contentsPage() {
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QDir root(prefix.path());
    QVERIFY(root.mkpath("bin"));
    for (const auto& [wanted, page] :
         {std::pair{beside, QString("bin/help/index.html")},
          std::pair{installed, QString("share/zentrik/help/index.html")}}) {
      if (!wanted) continue;
      // QFile::open creates a file but not its missing parent folders, so bin/help or
      // share/zentrik/help is made first.
      QVERIFY(root.mkpath(QFileInfo(page).path()));
      QFile file(root.filePath(page));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(HelpViewer::ContentsPath(root.filePath("bin")), root.filePath(expected));
  }
};

QTEST_GUILESS_MAIN(HelpLookupTest)
#include "help_lookup_test.moc"
