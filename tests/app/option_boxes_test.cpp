// The option boxes and their couplings to each other, to the colour mode of the
// master and to the Much More level controls.
#include <QCheckBox>
#include <QToolButton>

#include "app_fixture.h"
#include "regions/level_grids.h"

using namespace zentrik;
using namespace zentrik::test;

// Sets the option boxes by click or from code and checks what follows: the state of the other box,
// the availability of Much More, the selected level and the master builds the fixture records. The
// table test prepares a state, clears the fixture's records, makes one click and compares. The
// other tests cover boxes set without a picture, the opening of a colour picture and the level
// grid across mode changes.
class OptionBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void CouplingsWithAPictureLoaded() {
    struct Case {
      const char* name;
      bool gray_before, extra_before;
      bool much_more_selected;
      const char* clicked;
      bool gray_after, extra_after;
      bool max_enabled;
      ExtraLevel level_after;
      // Colour modes of the builds the click causes, in order. Empty means no build, and then the
      // caption must stay as it was too.
      std::vector<ColorModeValue> builds;
    };
    using M = ColorModeValue;
    using L = ExtraLevel;
    // Much More is available only while Extra Color is checked. In the second row the click on
    // Grayscale unchecks Extra Color, so Much More is disabled and the level falls from
    // CompressMax to CompressEvenMore. Two boxes have changed, yet there is a single build, for
    // Grayscale.
    const std::vector<Case> cases = {
        {"check Extra Color while Grayscale is checked",
         true,
         false,
         false,
         "ExtraColorBox",
         false,
         true,
         true,
         L::CompressMore,
         {M::ExtraColor}},
        {"check Grayscale with Much More selected",
         false,
         true,
         true,
         "GrayscaleBox",
         true,
         false,
         false,
         L::CompressEvenMore,
         {M::Grayscale}},
        {"uncheck Extra Color with Much More selected",
         false,
         true,
         true,
         "ExtraColorBox",
         false,
         false,
         false,
         L::CompressEvenMore,
         {M::Standard}},
        {"uncheck the only checked box",
         true,
         false,
         false,
         "GrayscaleBox",
         false,
         false,
         false,
         L::CompressMore,
         {M::Standard}},
        {"Progressive runs nothing",
         false,
         false,
         false,
         "ProgressiveBox",
         false,
         false,
         false,
         L::CompressMore,
         {}},
    };
    for (const Case& c : cases) {
      AppFixture app;
      MainWindow& form = *app.form;
      // The boxes are set before the picture opens, as the user left them.
      Child<QAction>(form, "ExpertMode")->trigger();
      // Opening a colour picture unchecks Grayscale, so a gray_before set ahead of this call would
      // be lost.
      app.OpenPicture(32, 24);
      Child<QCheckBox>(form, "GrayscaleBox")->setChecked(c.gray_before);
      Child<QCheckBox>(form, "ExtraColorBox")->setChecked(c.extra_before);
      // Comes after Extra Color is set, since a click on a disabled button does nothing.
      if (c.much_more_selected) Child<QToolButton>(form, "AdvCompressMaxSBtn")->click();
      QVERIFY2(!c.much_more_selected || form.regions().SelectedLevel == ExtraLevel::CompressMax,
               c.name);
      // The preparation can cause builds of its own, so the records are cleared just before the
      // click under test.
      app.builds = 0;
      app.build_modes.clear();
      app.passes = 0;
      const std::string caption = app.compressed()->Caption();

      Child<QCheckBox>(form, c.clicked)->click();
      QVERIFY2(Child<QCheckBox>(form, "GrayscaleBox")->isChecked() == c.gray_after, c.name);
      QVERIFY2(Child<QCheckBox>(form, "ExtraColorBox")->isChecked() == c.extra_after, c.name);
      QVERIFY2(Child<QToolButton>(form, "AdvCompressMaxSBtn")->isEnabled() == c.max_enabled,
               c.name);
      QVERIFY2(Child<QAction>(form, "CompressMuchMore1")->isEnabled() == c.max_enabled, c.name);
      QVERIFY2(form.regions().SelectedLevel == c.level_after, c.name);
      // After the fall back from Much More the button and the menu item must show the new level,
      // not just SelectedLevel.
      if (c.level_after == ExtraLevel::CompressEvenMore) {
        QVERIFY2(Child<QToolButton>(form, "AdvCompressEvenMoreSBtn")->isChecked(), c.name);
        QVERIFY2(!Child<QToolButton>(form, "AdvCompressMaxSBtn")->isChecked(), c.name);
        QVERIFY2(Child<QAction>(form, "CompressEvenMore1")->isChecked(), c.name);
      }
      QVERIFY2(app.build_modes == c.builds, c.name);
      // A change of colour mode builds the master without running a counted compression pass.
      QVERIFY2(app.passes == 0, c.name);
      if (c.builds.empty()) QVERIFY2(app.compressed()->Caption() == caption, c.name);
    }
  }

  void BoxesSetFromCodeRunTheirHandlersButBuildNothingWithoutAPicture() {
    AppFixture app;
    MainWindow& form = *app.form;
    Child<QCheckBox>(form, "ExtraColorBox")->setChecked(true);
    QVERIFY(!Child<QCheckBox>(form, "GrayscaleBox")->isChecked());
    // The import sets Grayscale from the file: Extra Color goes, nothing is built.
    form.setGrayscaleChecked(true);
    QVERIFY(Child<QCheckBox>(form, "GrayscaleBox")->isChecked());
    QVERIFY(!Child<QCheckBox>(form, "ExtraColorBox")->isChecked());
    QVERIFY(!Child<QAction>(form, "CompressMuchMore1")->isEnabled());
    QCOMPARE(app.builds, 0);
  }

  void OpeningAColourPictureUnchecksGrayscale() {
    AppFixture app;
    Child<QCheckBox>(*app.form, "GrayscaleBox")->setChecked(true);
    app.OpenPicture(16, 16);
    QVERIFY(!Child<QCheckBox>(*app.form, "GrayscaleBox")->isChecked());
    QCOMPARE(app.picture().ColorMode, ColorModeValue::Standard);
  }

  void ModeChangeKeepsTheGrid() {
    AppFixture app;
    app.OpenPicture(32, 24);
    // The whole grid gets the level, so the cell read at the end stands for no special place.
    FillLevelGrid(app.picture().Levels, ExtraLevel::CompressMax);
    Child<QCheckBox>(*app.form, "ExtraColorBox")->click();
    Child<QCheckBox>(*app.form, "ExtraColorBox")->click();
    // One build for checking and one for unchecking. The cell keeps CompressMax although the
    // second click disables Much More: the fall back concerns the selected level, not levels
    // already in the grid.
    QCOMPARE(app.builds, 2);
    QCOMPARE(app.Cell(3, 2), int(ExtraLevel::CompressMax));
  }
};

ZENTRIK_APP_TEST_MAIN(OptionBoxesTest)
#include "option_boxes_test.moc"
