// Opening pictures: every reader is found from the file's content under any
// filter, All Pictures is the first filter and the default, old stored filters
// map to the current list, `zentrik FILE...` opens its files, and the Options
// items Keep Colour Profile and Keep Metadata follow into the output and the
// settings; a picture with a profile is shown colour-managed.
#include <QColorSpace>
#include <QFile>
#include <QUrl>
#include <array>
#include <cstdint>

#include "app/command_line.h"
#include "app/file_commands.h"
#include "app/settings_store.h"
#include "app_fixture.h"
#include "byte_builder.h"
#include "icc_fixtures.h"

using namespace zentrik;
using zentrik::test::AppFixture;
using zentrik::test::Child;

namespace {

QString SourceCaption(AppFixture& app) {
  return app.source() ? QString::fromStdString(app.source()->Caption()) : QString();
}

// A JPEG whose colours are given in Display P3, its profile embedded.
QString WriteWideGamutJpeg(const QString& path) {
  QImage image = test::TestPicture(48, 32);
  image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  image.save(path, "JPG", 95);
  return path;
}

bool ShownAsStored(PictureWindow& view) {
  const QImage& shown = view.shownImage();
  const Bitmap& bitmap = view.ViewBitmap();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const auto rgb = bitmap.PixelRgb(x, y);
      if (shown.pixel(x, y) != qRgb(rgb[0], rgb[1], rgb[2])) return false;
    }
  return true;
}

}  // namespace

class OpenFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void allPicturesIsTheFirstFilterAndTheDefault() {
    AppFixture app;
    QVERIFY(OpenDialogFilters().first().startsWith("All Pictures ("));
    // Every name zentrik-cli -r takes for a picture.
    for (const char* pattern : {"*.bmp", "*.jpg", "*.jpeg", "*.jpe", "*.tif", "*.tiff", "*.tga",
                                "*.png", "*.webp", "*.heic", "*.heif", "*.avif", "*.ppm", "*.pgm",
                                "*.pbm", "*.pnm"})
      QVERIFY2(OpenDialogFilters().first().contains(pattern), pattern);
    QCOMPARE(OpenDialogFilters().at(kAllFilesFilter - 1), QString("All files (*.*) (*)"));
    // One entry per format read, named for it, and every name of All Pictures
    // under one of them.
    const QStringList formats = {"Bitmap files", "JPEG files", "TIFF files", "Targa files",
                                 "PNG files",    "WebP files", "HEIC and AVIF files", "PNM files"};
    QCOMPARE(OpenDialogFilters().size(), formats.size() + 2);
    QString patterns;
    for (int i = 0; i < formats.size(); ++i) {
      const QString filter = OpenDialogFilters().at(i + 1);
      QVERIFY2(filter.startsWith(formats[i] + " ("), qPrintable(filter));
      patterns += filter.mid(filter.lastIndexOf('(')) + " ";
    }
    const QString all = OpenDialogFilters().first();
    for (const QString& pattern : all.mid(all.indexOf('(') + 1).chopped(1).split(' '))
      QVERIFY2(patterns.contains(pattern + ' ') || patterns.contains(pattern + ')'),
               qPrintable(pattern));
    QCOMPARE(app.form->fileDialogs().FilterIndex, kAllPicturesFilter);
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QCOMPARE(app.dialogs.open_requests.back().filter_index, kAllPicturesFilter);
  }

  // The filter only narrows the dialog's list: a JPEG chosen under the Bitmap
  // filter (or a BMP under the JPEG one) opens as what it is.
  void theReaderFollowsTheContentUnderAnyFilter() {
    AppFixture app;
    const QString jpeg = app.dir.filePath("photo.jpg");
    const QString bmp = app.dir.filePath("scan.jpg");
    test::TestPicture(40, 24).save(jpeg, "JPG", 90);
    test::TestPicture(24, 16).save(bmp, "BMP");
    const struct {
      QString path;
      int filter;
      int width;
    } cases[] = {{jpeg, 2, 40}, {bmp, 3, 24}, {jpeg, kAllFilesFilter, 40}};
    for (const auto& c : cases) {
      app.dialogs.open_answers.push_back(OpenAnswer{{c.path}, c.filter});
      Child<QAction>(*app.form, "FileOpenItem")->trigger();
      QVERIFY2(app.dialogs.boxes.empty(), qPrintable(app.dialogs.boxes.empty() ? QString() : app.dialogs.boxes.back().text));
      QVERIFY(app.picture().PictureLoaded);
      QCOMPARE(app.picture().PictureWidth, c.width);
      QCOMPARE(app.form->fileDialogs().FilterIndex, c.filter);
    }
  }

  // A "Filter" stored before All Pictures came first counts in the old list:
  // BMP (the old default) becomes All Pictures, the rest keep their format.
  void oldStoredFiltersMapToTheCurrentList() {
    const struct {
      int stored;
      int list;  // the stored FilterList, 0 for none
      int index;
    } cases[] = {{1, 0, 1},  {2, 0, 3}, {3, 0, 4},  {4, 0, 5},   {5, 0, 10}, {2, 2, 2},
                 {5, 2, 5},  {6, 2, 10}, {6, 3, 6}, {10, 3, 10}, {12, 3, 12}};
    for (const auto& c : cases) {
      QTemporaryDir config;
      qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
      {
        SettingsStore store(SettingsStore::DefaultPath());
        if (c.list != 0) store.WriteInteger("FilterList", c.list);
        SettingsValues values;
        values.FilterIndex = c.stored;
        QVERIFY(StoreSettings(store, values));
      }
      test::ScriptedDialogs dialogs;
      MainWindow window(dialogs);
      window.show();
      QCOMPARE(window.fileDialogs().FilterIndex, c.index);
      window.close();
      SettingsStore again(SettingsStore::DefaultPath());
      again.Open();
      QCOMPARE(again.ReadInteger("Filter"), c.index);
      QCOMPARE(again.ReadInteger("FilterList"), 3);
    }
  }

  void commandLineNamesTheFiles() {
    const QString here = QDir::currentPath();
    QCOMPARE(CommandLineFiles({"zentrik"}), QStringList());
    QCOMPARE(CommandLineFiles({"zentrik", "/p/a.jpg", "-x", "b.bmp"}),
             QStringList({"/p/a.jpg", here + "/b.bmp"}));
    QCOMPARE(CommandLineFiles({"zentrik", "--", "-odd.jpg", QUrl::fromLocalFile("/p/c d.tif").toString()}),
             QStringList({here + "/-odd.jpg", "/p/c d.tif"}));
  }

  // --help and --version end the program before any window; the toolkit's own
  // options and files after "--" never read as them.
  void earlyRequests_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    const auto add = [](const char* name, QStringList arguments, EarlyRequest request) {
      arguments.prepend("zentrik");
      QTest::newRow(name) << arguments << static_cast<int>(request);
    };
    add("nothing", {}, EarlyRequest::Window);
    add("files", {"a.jpg", "b.bmp"}, EarlyRequest::Window);
    add("--help", {"--help"}, EarlyRequest::Help);
    add("-h", {"-h"}, EarlyRequest::Help);
    add("-?", {"-?"}, EarlyRequest::Help);
    add("help after a file", {"a.jpg", "--help"}, EarlyRequest::Help);
    add("--version", {"--version"}, EarlyRequest::Version);
    add("-v", {"-v"}, EarlyRequest::Version);
    add("help before version", {"--help", "--version"}, EarlyRequest::Help);
    add("a file named --help", {"--", "--help"}, EarlyRequest::Window);
    add("unknown option", {"--frobnicate", "a.jpg"}, EarlyRequest::Window);
    // One word after one dash, never a run of letters with an h or a v in it.
    add("-stylesheet", {"-stylesheet", "s.qss"}, EarlyRequest::Window);
    add("-reverse", {"-reverse"}, EarlyRequest::Window);
    add("-platform", {"-platform", "offscreen"}, EarlyRequest::Window);
  }
  void earlyRequests() {
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QCOMPARE(static_cast<int>(EarlyRequestOf(arguments)), request);
  }

  void usageAndVersionText() {
    QVERIFY(UsageText().startsWith("Usage: zentrik [OPTION] [FILE...]\n"));
    QVERIFY(UsageText().contains("--version"));
    QCOMPARE(VersionText(), QString("zentrik 0.1.0\n"));
  }

  void missingDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("missing");
    const QStringList plain = {"HOME=/home/u", "PATH=/usr/bin"};
    QTest::newRow("none") << QStringList{"zentrik"} << plain << true;
    QTest::newRow("empty DISPLAY")
        << QStringList{"zentrik"} << (plain + QStringList{"DISPLAY="}) << true;
    QTest::newRow("DISPLAY") << QStringList{"zentrik"} << (plain + QStringList{"DISPLAY=:0"})
                             << false;
    QTest::newRow("Wayland") << QStringList{"zentrik"}
                             << (plain + QStringList{"WAYLAND_DISPLAY=wayland-0"}) << false;
    QTest::newRow("platform variable")
        << QStringList{"zentrik"} << (plain + QStringList{"QT_QPA_PLATFORM=offscreen"}) << false;
    QTest::newRow("-platform") << QStringList{"zentrik", "-platform", "offscreen"} << plain
                               << false;
    QTest::newRow("a file named -platform")
        << QStringList{"zentrik", "--", "-platform"} << plain << true;
  }
  void missingDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, missing);
    const QString reason = MissingDisplayReason(arguments, environment);
    QCOMPARE(!reason.isEmpty(), missing);
    if (missing)
      QVERIFY2(reason.startsWith("zentrik: no display: set DISPLAY"), qPrintable(reason));
  }

  void commandLineFilesOpenAsTheDialogsSelection() {
    test::TestPicture(40, 24).save(dir_.filePath("one.jpg"), "JPG", 90);
    test::TestPicture(24, 16).save(dir_.filePath("two.bmp"), "BMP");
    {
      QTemporaryDir config;
      qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
      test::ScriptedDialogs dialogs;
      MainWindow window(dialogs);
      StartWindow(window, {"zentrik", dir_.filePath("one.jpg")});
      QVERIFY(window.isVisible());
      QVERIFY(window.picture().PictureLoaded);
      QCOMPARE(window.picture().PictureWidth, 40);
      QVERIFY(!window.batchActive());
      QVERIFY(dialogs.open_requests.empty());
    }
    {
      QTemporaryDir config;
      qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
      test::ScriptedDialogs dialogs;
      MainWindow window(dialogs);
      StartWindow(window, {"zentrik", dir_.filePath("one.jpg"), dir_.filePath("two.bmp")});
      QVERIFY(window.picture().PictureLoaded);
      QVERIFY(window.batchActive());
      // As with the dialog's selection: the batch starts with the last file.
      QCOMPARE(QString::fromStdString(window.fileDialogs().OpenFileName), dir_.filePath("two.bmp"));
      QCOMPARE(window.batch().BatchRemaining, 1);
    }
    {
      QTemporaryDir config;
      qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
      test::ScriptedDialogs dialogs;
      MainWindow window(dialogs);
      StartWindow(window, {"zentrik", dir_.filePath("missing.jpg")});
      QVERIFY(!window.picture().PictureLoaded);
      QCOMPARE(dialogs.boxes.size(), std::size_t{1});
    }
  }

  void keepColourProfileFollowsIntoTheOutputAndItsCaption() {
    AppFixture app;
    QAction* keep = Child<QAction>(*app.form, "KeepColourProfile");
    QVERIFY(keep->isChecked());
    QVERIFY(!Child<QAction>(*app.form, "KeepMetadata")->isChecked());
    const QString path = WriteWideGamutJpeg(app.dir.filePath("p3.jpg"));
    app.dialogs.open_answers.push_back(OpenAnswer{{path}, 1});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QVERIFY(app.picture().PictureLoaded);
    const std::size_t profile = app.picture().SourceProfile.size();
    QVERIFY(profile > 0);
    const std::int64_t with_profile = app.picture().WorkStream->Size();
    QVERIFY(QString::fromStdString(app.compressed()->Caption()).contains(QString::number(with_profile)));

    keep->trigger();
    const std::int64_t without = app.picture().WorkStream->Size();
    QCOMPARE(with_profile - without, static_cast<std::int64_t>(profile + 2 + 2 + 14));
    QVERIFY(QString::fromStdString(app.compressed()->Caption()).contains(QString::number(without)));

    // Stored when the window closes, read when it opens.
    app.form->close();
    test::ScriptedDialogs dialogs;
    MainWindow again(dialogs);
    again.show();
    QVERIFY(!Child<QAction>(again, "KeepColourProfile")->isChecked());
    Child<QAction>(again, "KeepMetadata")->trigger();
    again.close();
    MainWindow third(dialogs);
    third.show();
    QVERIFY(Child<QAction>(third, "KeepMetadata")->isChecked());
  }

  // The views convert a profiled picture to sRGB for the screen only; the
  // bitmaps stay the decode's, and a picture without profile is shown as stored.
  void profiledPicturesAreShownColourManaged() {
    AppFixture app;
    app.OpenPicture(48, 32, "plain.jpg");
    QVERIFY(ShownAsStored(*app.source()));
    QVERIFY(ShownAsStored(*app.compressed()));
    const std::vector<std::uint8_t> plain_pixels = app.source()->ViewBitmap().Pixels();

    const QString path = WriteWideGamutJpeg(app.dir.filePath("p3.jpg"));
    app.dialogs.open_answers.push_back(OpenAnswer{{path}, 1});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QVERIFY(app.picture().PictureLoaded);
    QVERIFY(!ShownAsStored(*app.source()));
    QVERIFY(!ShownAsStored(*app.compressed()));
    // The stored pixels are the plain decode's: the same picture, the same encoder.
    QCOMPARE(app.source()->ViewBitmap().Pixels(), plain_pixels);
  }

  // The compressed view shows the output as a colour-managed viewer shows the
  // saved file: through the profile it carries, as stored when it carries none.
  void theCompressedViewShowsWhatTheSavedFileCarries() {
    AppFixture app;
    const QString path = WriteWideGamutJpeg(app.dir.filePath("p3.jpg"));
    app.dialogs.open_answers.push_back(OpenAnswer{{path}, 1});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QVERIFY(app.picture().PictureLoaded);
    QVERIFY(!ShownAsStored(*app.compressed()));
    Child<QAction>(*app.form, "KeepColourProfile")->trigger();
    QVERIFY(ShownAsStored(*app.compressed()));
    QVERIFY(!ShownAsStored(*app.source()));
    Child<QAction>(*app.form, "KeepColourProfile")->trigger();
    QVERIFY(!ShownAsStored(*app.compressed()));

    // A gray picture with a linear gray profile: the source view shows it through
    // that profile, the colour output through the RGB profile made from it, and
    // the two agree.
    std::vector<std::uint8_t> values(40 * 24, 100);
    const QString gray = app.dir.filePath("linear.png");
    QFile file(gray);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const std::vector<std::uint8_t> png = test::WithChunkAfterHeader(
        test::SimplePng(40, 24, values, true), "iCCP", test::IccpChunkData(test::GrayProfile(1.0)));
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size()));
    file.close();
    app.dialogs.open_answers.push_back(OpenAnswer{{gray}, 1});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QVERIFY(app.picture().PictureLoaded);
    QVERIFY(!ShownAsStored(*app.source()));
    QVERIFY(!ShownAsStored(*app.compressed()));
    const QImage source = app.source()->shownImage();
    const QImage compressed = app.compressed()->shownImage();
    // Linear 100 is sRGB 170 or so; the compressed pixels stay within a level or two of 100.
    QVERIFY(qGreen(source.pixel(20, 12)) > 160);
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        const QRgb a = source.pixel(x, y), b = compressed.pixel(x, y);
        QVERIFY(std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
                std::abs(qBlue(a) - qBlue(b)) <= 4);
      }
  }

  // Open reads a TIFF as every other picture: from the file it loaded.
  void aTiffOpensThroughOpen() {
    AppFixture app;
    // A 3 x 2 8-bit gray picture in one strip, written by hand.
    const std::uint8_t samples[] = {0, 100, 200, 50, 150, 250};
    test::ByteBuilder b;
    b.Raw({0x49, 0x49}).Le16(42).Le32(8).Le16(9);  // "II"
    const std::uint32_t entries[][3] = {{256, 4, 3}, {257, 4, 2}, {258, 3, 8},
                                        {259, 3, 1}, {262, 3, 1}, {273, 4, 8 + 2 + 9 * 12 + 4},
                                        {277, 3, 1}, {278, 4, 2}, {279, 4, 6}};
    for (const auto& e : entries) b.Le16(e[0]).Le16(e[1]).Le32(1).Le32(e[2]);
    b.Le32(0);
    for (const std::uint8_t v : samples) b.U8(v);
    const QString path = app.dir.filePath("gray.tif");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(b.Bytes().data()),
               static_cast<qint64>(b.Bytes().size()));
    file.close();

    app.dialogs.open_answers.push_back(OpenAnswer{{path}, 1});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    QVERIFY(app.dialogs.boxes.empty());
    QVERIFY(app.picture().PictureLoaded);
    QCOMPARE(app.picture().PictureWidth, 3);
    QCOMPARE(app.picture().PictureHeight, 2);
    const Bitmap& shown = app.source()->ViewBitmap();
    for (int i = 0; i < 6; ++i) {
      const std::uint8_t v = samples[i];
      QCOMPARE(shown.PixelRgb(i % 3, i / 3), (std::array<std::uint8_t, 3>{v, v, v}));
    }
    QVERIFY(SourceCaption(app).startsWith("gray.tif "));
  }

 private:
  QTemporaryDir dir_;
};

ZENTRIK_APP_TEST_MAIN(OpenFilesTest)
#include "open_files_test.moc"
