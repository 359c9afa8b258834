// The capture-size dialog: limits, the list of recent sizes, the locked proportions and the presets.
#include "app/core/VQUserSettings.h"
#include "capture/window/VQCaptureSizeWindowController.h"
#include "capture/window/VQCaptureSizeWindowDelegate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

struct SizeReceiver : VQCaptureSizeWindowDelegate {
  QList<QSizeF> sizes;
  void captureSizeWindowDidSetSize(VQCaptureSizeWindowController*, const QSizeF& size) override {
    sizes.append(size);
  }
};

class CaptureSizeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    VQUserSettings::getCurrentInstance().setCaptureSizePresets({});
    parent.resize(700, 500);
    parent.show();
  }

  std::unique_ptr<VQCaptureSizeWindowController> open(const QSizeF& initial) {
    auto controller = std::make_unique<VQCaptureSizeWindowController>(initial, &parent);
    controller->setDelegate(&receiver);
    controller->showSheet();
    return controller;
  }

  // Types the size into the fields as a user would and presses OK.
  static void submit(VQCaptureSizeWindowController& controller, const QString& width, const QString& height) {
    controller.widthTextField()->clear();
    QTest::keyClicks(controller.widthTextField(), width);
    controller.heightTextField()->clear();
    QTest::keyClicks(controller.heightTextField(), height);
    QTest::mouseClick(controller.okButton(), Qt::LeftButton);
  }

  QWidget parent;
  SizeReceiver receiver;
};

TEST_F(CaptureSizeDialog, OpensWithTheCurrentSizeAndTheRecentSizes) {
  VQUserSettings::getCurrentInstance().setCaptureSizePresets({QSizeF(640, 320), QSizeF(1280.7, 720.2)});
  auto dialog = open(QSizeF(640, 320));
  EXPECT_EQ(dialog->widthTextField()->text(), "640");
  EXPECT_EQ(dialog->heightTextField()->text(), "320");
  ASSERT_EQ(dialog->presetsDropdown()->count(), 3);
  EXPECT_EQ(dialog->presetsDropdown()->itemText(0), "Recently Used");
  EXPECT_EQ(dialog->presetsDropdown()->itemText(1), "640 x 320 pixels");
  EXPECT_EQ(dialog->presetsDropdown()->itemText(2), "1280 x 720 pixels");
  EXPECT_TRUE(dialog->window()->isModalPanel());
  EXPECT_EQ(dialog->window()->windowModality(), Qt::WindowModal);
}

TEST_F(CaptureSizeDialog, ChecksTheLimitsInclusivelyAndTheTooBigAlertWins) {
  struct Case {
    QString width, height;
    QString alert;  // empty: accepted
  };
  const QString big = "Capture Size Too Big";
  const QString small = "Capture Size Too Small";
  for (const Case& c :
       {Case{"2560", "1600", ""}, Case{"2561", "1600", big}, Case{"2560", "1601", big}, Case{"80", "50", ""},
        Case{"79", "50", small}, Case{"80", "49", small}, Case{"", "300", small}, Case{"2600", "40", big}}) {
    receiver.sizes.clear();
    auto dialog = open(QSizeF(640, 320));
    submit(*dialog, c.width, c.height);
    const std::string label = (c.width + " x " + c.height).toStdString();
    if (c.alert.isEmpty()) {
      EXPECT_EQ(dialog->alert(), nullptr) << label;
      EXPECT_FALSE(dialog->window()->isVisible()) << label;
      ASSERT_EQ(receiver.sizes.size(), 1) << label;
      EXPECT_EQ(receiver.sizes.first(), QSizeF(c.width.toDouble(), c.height.toDouble())) << label;
    } else {
      ASSERT_NE(dialog->alert(), nullptr) << label;
      EXPECT_EQ(dialog->alert()->text(), c.alert) << label;
      EXPECT_EQ(dialog->alert()->informativeText(),
                c.alert == big ? "Maximum size is 2560 x 1600 pixels." : "Minimum size is 80 x 50 pixels.")
          << label;
      EXPECT_EQ(dialog->alert()->icon(), QMessageBox::Warning);
      // The dialog stays open with the values as typed; nothing is reported or remembered.
      EXPECT_TRUE(dialog->window()->isVisible()) << label;
      EXPECT_EQ(dialog->widthTextField()->text(), c.width) << label;
      EXPECT_TRUE(receiver.sizes.isEmpty()) << label;
    }
  }
  EXPECT_EQ(VQUserSettings::getCurrentInstance().captureSizePresets(),
            (QList<QSizeF>{{80, 50}, {2560, 1600}}));
}

TEST_F(CaptureSizeDialog, RemembersTenSizesMostRecentFirstWithoutDuplicates) {
  for (int i = 1; i <= 11; ++i) {
    auto dialog = open(QSizeF(640, 320));
    submit(*dialog, QString::number(100 + i), "100");
  }
  QList<QSizeF> presets = VQUserSettings::getCurrentInstance().captureSizePresets();
  ASSERT_EQ(presets.size(), 10);
  EXPECT_EQ(presets.first(), QSizeF(111, 100));
  EXPECT_EQ(presets.last(), QSizeF(102, 100));  // 101 x 100 was pushed out

  auto dialog = open(QSizeF(640, 320));
  submit(*dialog, "105", "100");
  presets = VQUserSettings::getCurrentInstance().captureSizePresets();
  ASSERT_EQ(presets.size(), 10);
  EXPECT_EQ(presets.first(), QSizeF(105, 100));
  EXPECT_EQ(presets.count(QSizeF(105, 100)), 1);

  // Cancel remembers and reports nothing.
  receiver.sizes.clear();
  auto cancelled = open(QSizeF(640, 320));
  QTest::keyClicks(cancelled->widthTextField(), "7");
  QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(cancelled->window()->isVisible());
  EXPECT_TRUE(receiver.sizes.isEmpty());
  EXPECT_EQ(VQUserSettings::getCurrentInstance().captureSizePresets(), presets);
}

TEST_F(CaptureSizeDialog, KeepsTheProportionsItOpenedWithWhileLocked) {
  auto dialog = open(QSizeF(640, 320));
  // Unlocked: the fields are independent.
  dialog->widthTextField()->clear();
  QTest::keyClicks(dialog->widthTextField(), "300");
  EXPECT_EQ(dialog->heightTextField()->text(), "320");

  dialog->lockAspectRatioCheckBoxButton()->click();
  ASSERT_TRUE(dialog->lockAspectRatioCheckBoxButton()->isChecked());
  EXPECT_EQ(dialog->heightTextField()->text(), "150");

  dialog->widthTextField()->clear();
  QTest::keyClicks(dialog->widthTextField(), "800");
  EXPECT_EQ(dialog->heightTextField()->text(), "400");
  dialog->heightTextField()->clear();
  QTest::keyClicks(dialog->heightTextField(), "100");
  EXPECT_EQ(dialog->widthTextField()->text(), "200");

  // Turning the lock off changes nothing.
  dialog->lockAspectRatioCheckBoxButton()->click();
  EXPECT_EQ(dialog->widthTextField()->text(), "200");
  EXPECT_EQ(dialog->heightTextField()->text(), "100");
}

TEST_F(CaptureSizeDialog, APresetFillsTheFieldsButIsAppliedOnlyByOk) {
  VQUserSettings::getCurrentInstance().setCaptureSizePresets({QSizeF(1024, 768), QSizeF(333, 222)});
  auto dialog = open(QSizeF(640, 320));
  dialog->presetChanged(2);
  EXPECT_EQ(dialog->widthTextField()->text(), "333");
  EXPECT_EQ(dialog->heightTextField()->text(), "222");
  dialog->presetChanged(0);  // "Recently Used" does nothing
  EXPECT_EQ(dialog->widthTextField()->text(), "333");
  EXPECT_TRUE(receiver.sizes.isEmpty());

  // An odd size is handed on as typed.
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  ASSERT_EQ(receiver.sizes.size(), 1);
  EXPECT_EQ(receiver.sizes.first(), QSizeF(333, 222));
  EXPECT_EQ(VQUserSettings::getCurrentInstance().captureSizePresets().first(), QSizeF(333, 222));
}

// Only whole numbers can be typed and shown: a fraction typed after the shown size is refused, a
// fractional size is shown by its whole part, and kept proportions are rounded to whole numbers.
TEST_F(CaptureSizeDialog, ShowsAndTakesWholeNumbersOnly) {
  VQUserSettings::getCurrentInstance().setCaptureSizePresets({QSizeF(1280.7, 720.2)});
  auto dialog = open(QSizeF(641.5, 361));
  EXPECT_EQ(dialog->widthTextField()->text(), "641");
  dialog->widthTextField()->setFocus();
  dialog->widthTextField()->end(false);
  QTest::keyClicks(dialog->widthTextField(), ".5");
  EXPECT_EQ(dialog->widthTextField()->text(), "6415");

  dialog->presetChanged(1);
  EXPECT_EQ(dialog->widthTextField()->text(), "1280");
  EXPECT_EQ(dialog->heightTextField()->text(), "720");

  dialog->lockAspectRatioCheckBoxButton()->click();  // 1280 x 361 / 641.5 = 720.37
  EXPECT_EQ(dialog->heightTextField()->text(), "720");
  dialog->widthTextField()->clear();
  QTest::keyClicks(dialog->widthTextField(), "999");  // 999 x 361 / 641.5 = 562.18
  EXPECT_EQ(dialog->heightTextField()->text(), "562");
  dialog->heightTextField()->clear();
  QTest::keyClicks(dialog->heightTextField(), "101");  // 101 x 641.5 / 361 = 179.48
  EXPECT_EQ(dialog->widthTextField()->text(), "179");

  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  ASSERT_EQ(receiver.sizes.size(), 1);
  EXPECT_EQ(receiver.sizes.first(), QSizeF(179, 101));
  EXPECT_EQ(VQUserSettings::getCurrentInstance().captureSizePresets().first(), QSizeF(179, 101));
}

}  // namespace
