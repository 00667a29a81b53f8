// Stored window bounds against the screens of this start: bounds whose title bar
// shows on a screen stay as they are, others come back onto the nearest screen.
#include "app/window_bounds.h"

#include <QtTest>
#include <limits>

using namespace zentrik;

// KeepTitleBarOnScreen gets the screen areas as an argument, so these tests can describe screens
// that the machine running them does not have.
class WindowBoundsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before the test of the same name and runs that test once for each row.
  void keepTitleBarOnScreen_data() {
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("expected");

    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    // A primary screen with a panel along its top, and a second screen to its right.
    const QList<QRect> two{QRect(0, 30, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    // Sums such as left plus width leave the range of int with these values, so the row using them
    // shows that the result still comes out sensible.
    const int max = std::numeric_limits<std::int32_t>::max();
    const int min = std::numeric_limits<std::int32_t>::min();
    struct Row {
      const char* name;
      QList<QRect> areas;
      StoredBounds stored;
      QRect expected;
    };
    // The limit is 24 pixels of title bar: left 1256 leaves 1280 - 1256 = 24 columns and stays,
    // 1257 leaves 23 and moves to 1280 - 847 = 433. Likewise top 1000 stays and 1001 moves to 1024
    // - 635 = 389. Bounds too large for the screen are cut to it when they have to move, but keep
    // their size if the title bar shows. Sizes below 1 become 1.
    const Row rows[] = {
        {"on the screen", one, {216, 194, 847, 635}, QRect(216, 194, 847, 635)},
        {"lower part off the screen", one, {300, 1000, 847, 635}, QRect(300, 1000, 847, 635)},
        {"only the title bar's end on the screen",
         one,
         {1256, 194, 847, 635},
         QRect(1256, 194, 847, 635)},
        {"title bar one pixel short on the right",
         one,
         {1257, 194, 847, 635},
         QRect(433, 194, 847, 635)},
        {"title bar one pixel short at the bottom",
         one,
         {300, 1001, 847, 635},
         QRect(300, 389, 847, 635)},
        {"far to the right", one, {32767, 200, 847, 635}, QRect(433, 200, 847, 635)},
        {"monitor to the left gone", one, {-3000, 200, 847, 635}, QRect(0, 200, 847, 635)},
        {"monitor to the right gone", one, {2500, 100, 847, 635}, QRect(433, 100, 847, 635)},
        {"above the screen", one, {300, -2000, 847, 635}, QRect(300, 0, 847, 635)},
        {"below the screen", one, {300, 5000, 847, 635}, QRect(300, 389, 847, 635)},
        {"larger than the screen and off it",
         one,
         {5000, 5000, 3000, 2000},
         QRect(0, 0, 1280, 1024)},
        {"larger than the screen, title bar on it",
         one,
         {0, 0, 3000, 2000},
         QRect(0, 0, 3000, 2000)},
        {"no size", one, {100, 100, 0, -5}, QRect(100, 100, 1, 1)},
        {"extreme values", one, {max, min, max, min}, QRect(0, 0, 1280, 1)},
        {"title bar under the panel", two, {100, 10, 847, 635}, QRect(100, 30, 847, 635)},
        {"across both screens", two, {1500, 100, 847, 635}, QRect(1500, 100, 847, 635)},
        {"past the second screen", two, {5000, 100, 847, 635}, QRect(2353, 100, 847, 635)},
        {"left of the primary screen", two, {-900, 0, 847, 635}, QRect(0, 30, 847, 635)},
        {"no screens", {}, {max, 200, 847, 635}, QRect(32767, 200, 847, 635)},
    };
    // The stored bounds go in as four plain ints, so the table needs no column type unknown to Qt.
    for (const Row& row : rows)
      QTest::newRow(row.name) << row.areas << row.stored.left << row.stored.top << row.stored.width
                              << row.stored.height << row.expected;
  }

  void keepTitleBarOnScreen() {
    QFETCH(QList<QRect>, areas);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QRect, expected);
    // The order must be that of StoredBounds' members: all four are ints, so a swapped pair would
    // still compile.
    QCOMPARE(KeepTitleBarOnScreen({left, top, width, height}, areas), expected);
  }
};

// Rectangles are plain values, so no GUI application or display is needed.
QTEST_GUILESS_MAIN(WindowBoundsTest)
#include "window_bounds_test.moc"
