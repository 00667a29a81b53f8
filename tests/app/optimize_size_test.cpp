// Options > Optimise for Size: toggling it runs the pass again at once, the
// Compressed caption shows the new size, and the choice survives a restart.
#include <QFile>
#include <QMdiSubWindow>

#include "app_fixture.h"

namespace zentrik::test {

// Triggers the OptimizeSize menu item in an AppFixture window and compares the picture's flag, the
// bytes in WorkStream and the title of the compressed view. One test toggles the item first
// without and then with a picture. The other toggles it, rebuilds the main window and reads the
// settings file after each restart.
class OptimizeSizeTest : public QObject {
  Q_OBJECT

  static QString Caption(AppFixture& app) { return app.compressed()->frame()->windowTitle(); }
  // The caption's byte count is the size of the pass's file.
  static bool ShowsOutputSize(AppFixture& app) {
    // The space before the number makes the whole number count: a size of 234 does not match a
    // title ending in "1234 Bytes".
    return Caption(app).endsWith(QString(" %1 Bytes").arg(app.picture().WorkStream->Size()));
  }

 private slots:
  void TogglingRunsThePassAndChangesTheCaption() {
    AppFixture app;
    QAction* item = Child<QAction>(*app.form, "OptimizeSize");
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());
    // Without a picture the choice is only remembered.
    item->trigger();
    QVERIFY(app.picture().OptimizeSize);
    QCOMPARE(app.passes, 0);
    item->trigger();
    QVERIFY(!app.picture().OptimizeSize);

    app.OpenPicture(96, 64);
    const QString plain = Caption(app);
    // A copy, because the stream holds other bytes after the next pass.
    const std::vector<std::uint8_t> plain_bytes = app.picture().WorkStream->Bytes();
    QVERIFY2(ShowsOutputSize(app), qPrintable(plain));

    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(app.picture().OptimizeSize);
    // One in total, so neither the toggles without a picture nor the opening left anything in the
    // counter.
    QCOMPARE(app.passes, 1);
    QVERIFY2(ShowsOutputSize(app), qPrintable(Caption(app)));
    QVERIFY2(app.picture().WorkStream->Size() < static_cast<std::int64_t>(plain_bytes.size()),
             qPrintable(Caption(app) + " against " + plain));
    QVERIFY(Caption(app) != plain);

    item->trigger();
    QVERIFY(!app.picture().OptimizeSize);
    QCOMPARE(app.passes, 2);
    QCOMPARE(Caption(app), plain);
    // Switching back gives the same file byte for byte, so the option leaves nothing behind in the
    // picture's state.
    QVERIFY(app.picture().WorkStream->Bytes() == plain_bytes);
    QVERIFY(app.dialogs.boxes.empty());
  }

  void TheChoiceIsKeptInTheSettingsFile() {
    AppFixture app;
    const QString file = app.config.filePath("Telvane/Zentrik.reg");
    // The old window is closed and destroyed before the new one is made. Pointers to its actions
    // dangle afterwards, which is why the item is looked up again after each restart.
    auto restart = [&] {
      app.form->close();
      app.form.reset();
      app.form = std::make_unique<MainWindow>(app.dialogs);
      app.form->show();
    };
    // A file that cannot be opened reads as empty, so the check on its content fails.
    auto stored = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Child<QAction>(*app.form, "OptimizeSize")->trigger();
    restart();
    QVERIFY2(stored().contains("\"OptimizeSize\"=dword:00000001\n"), stored().constData());
    QVERIFY(Child<QAction>(*app.form, "OptimizeSize")->isChecked());
    QVERIFY(app.picture().OptimizeSize);

    // Starts from a stored 1, so this round shows that switching off overwrites it with 0.
    Child<QAction>(*app.form, "OptimizeSize")->trigger();
    restart();
    QVERIFY2(stored().contains("\"OptimizeSize\"=dword:00000000\n"), stored().constData());
    QVERIFY(!Child<QAction>(*app.form, "OptimizeSize")->isChecked());
    QVERIFY(!app.picture().OptimizeSize);
  }
};

}  // namespace zentrik::test

ZENTRIK_APP_TEST_MAIN(zentrik::test::OptimizeSizeTest)
#include "optimize_size_test.moc"
