// File sizes as the statistics show them, and the save panel: its format choice, the names it accepts
// and the folder it opens in.
#include "editor/options/ByteCountFormat.h"
#include "export/panel/VQSavePanel.h"
#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/defaults/UserDefaults.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Each expected text traces a rounding step. Under 1000 the count stays in bytes, with "byte" for
// exactly one. KB shows whole numbers: 999499 is 999.499 KB and stays "999 KB", while 999500
// rounds up to 1000 KB and so moves to "1 MB". MB keeps one decimal (1234567 gives "1.2 MB") and
// GB keeps two (2345678901 gives "2.35 GB"). A zero fraction is dropped, so 2000000 gives "2 MB".
TEST(ByteCountFormat, DecimalUnitsWithTheirPrecision) {
  // The C locale fixes "." as the decimal point. Without it, a default locale set elsewhere in the
  // same process could turn "1.2 MB" into "1,2 MB".
  QLocale::setDefault(QLocale::c());
  const std::pair<qint64, const char*> cases[] = {
      {1, "1 byte"},           {999, "999 bytes"},      {1000, "1 KB"},         {34567, "35 KB"},
      {999499, "999 KB"},      {999500, "1 MB"},        {1234567, "1.2 MB"},    {2000000, "2 MB"},
      {999949999, "999.9 MB"}, {2345678901, "2.35 GB"}, {50000000000, "50 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(formattedFileByteCount(bytes), QString::fromLatin1(text)) << bytes;
  }
}

// Constructing the view from a stored value picks a row, a format and the dialog's default suffix.
// A later change of row must update the suffix too, not only the first choice.
TEST(SavePanelFileTypeView, ChoiceSetsThePanelsExtension) {
  // Each case pairs a stored value with the row, format and suffix expected from it.
  struct Case {
    qint64 stored;
    int row;
    qint64 format;
    const char* suffix;
  };
  // Anything but the video or the batch opens on GIF.
  const Case cases[] = {{0, 0, VQSaveFormatGIF, "gif"},
                        {1, 1, VQSaveFormatMP4, "mp4"},
                        {2, 2, VQSaveFormatBatch, ""},
                        {9, 0, VQSaveFormatGIF, "gif"}};
  for (const Case& c : cases) {
    // A fresh dialog per case, so a suffix set by an earlier case cannot make a later one pass.
    QFileDialog panel;
    VQSavePanelFileTypeView view(&panel, c.stored);
    EXPECT_EQ(view.popupButton()->currentIndex(), c.row) << c.stored;
    EXPECT_EQ(view.selectedSaveFormat(), c.format) << c.stored;
    EXPECT_EQ(panel.defaultSuffix(), QString::fromLatin1(c.suffix)) << c.stored;
  }
  QFileDialog panel;
  VQSavePanelFileTypeView view(&panel, VQSaveFormatGIF);
  // Changing the row after construction must reach the dialog, so the view has to follow the combo
  // box rather than read it once.
  view.popupButton()->setCurrentIndex(1);
  EXPECT_EQ(panel.defaultSuffix(), QStringLiteral("mp4"));
  // The standard frame, wider only where the font needs it.
  EXPECT_GE(view.sizeHint().width(), 200);
  // The width has only a lower bound because the font may widen it; the height is exact.
  EXPECT_EQ(view.sizeHint().height(), 32);
}

// The format's extension is appended unless the path already ends with it, compared without regard
// to case ("clip.GIF" stays). Another extension is kept and the new one added after it
// ("clip.gif.mp4"). A batch path comes back unchanged.
TEST(SavePanelFileTypeView, EnforcedExtension) {
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip", VQSaveFormatGIF), "/a/clip.gif");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip.GIF", VQSaveFormatGIF),
            "/a/clip.GIF");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip.gif", VQSaveFormatMP4),
            "/a/clip.gif.mp4");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/Clip", VQSaveFormatBatch), "/a/Clip");
}

namespace {

// mkpath also makes missing parents and succeeds when the folder already exists, so tests may
// reuse a name.
QString makeFolder(const QString& name) {
  const QString path = korva::test::scratchDir() + "/" + name;
  QDir().mkpath(path);
  return path;
}

// The QFile closes when it goes out of scope, so the bytes are on disk when this returns. The
// assertion only leaves this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Types the name into the panel's name field and presses its Save button.
void pressSave(VQSavePanel& panel, const QString& name) {
  // The helper relies on the panel being a widget dialog whose children carry these object names.
  panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
  QPushButton* save =
      panel.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
  ASSERT_NE(save, nullptr);
  // Callers wrap this in ASSERT_NO_FATAL_FAILURE, so a missing Save button stops the test instead
  // of clicking a null pointer.
  QTest::mouseClick(save, Qt::LeftButton);
}

}  // namespace

// The existence check uses the name after the extension is enforced, not the name as typed.
// "only.raw" with GIF becomes "only.raw.gif", which is absent, so there is no question although
// "only.raw" exists. "clip.gif" with MP4 becomes "clip.gif.mp4" and is not asked about either.
TEST(SavePanel, AsksAboutTheFileAsItWillBeWrittenWithItsExtension) {
  const QString folder = makeFolder("names");
  // Files already there; "only.raw" and "clip.gif" stand only under the name as typed.
  for (const char* name :
       {"clip.gif", "my.clip.gif", "clip.mp4.gif", "clip.mp4", "my.clip.mp4", "only.raw"}) {
    writeFile(folder + "/" + name, "8 bytes!");
  }
  struct Case {
    const char* typed;
    qint64 format;
    const char* written;
    bool asked;
  };
  const Case cases[] = {
      {"clip", VQSaveFormatGIF, "clip.gif", true},
      {"my.clip", VQSaveFormatGIF, "my.clip.gif", true},
      {"clip.mp4", VQSaveFormatGIF, "clip.mp4.gif", true},
      {"clip.gif", VQSaveFormatGIF, "clip.gif", true},
      {"new.clip", VQSaveFormatGIF, "new.clip.gif", false},
      {"only.raw", VQSaveFormatGIF, "only.raw.gif", false},
      {"clip", VQSaveFormatMP4, "clip.mp4", true},
      {"my.clip", VQSaveFormatMP4, "my.clip.mp4", true},
      {"clip.gif", VQSaveFormatMP4, "clip.gif.mp4", false},
      {"new", VQSaveFormatMP4, "new.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " as format " << c.format);
    // Each asked case runs twice, declining and then replacing. Unasked cases break after one
    // pass, since there is no question to answer.
    for (const bool replace : {false, true}) {
      VQSavePanel panel(c.format);
      panel.setDirectory(folder);
      // open() does not block, unlike exec(), so the test can keep typing and clicking in the
      // shown panel.
      panel.open();
      ASSERT_NO_FATAL_FAILURE(pressSave(panel, QString::fromLatin1(c.typed)));
      QMessageBox* question = panel.replaceQuestion();
      EXPECT_EQ(question != nullptr, c.asked);
      if (question != nullptr) {
        // The question quotes the name that will be written, in curly quotes.
        EXPECT_TRUE(question->text().contains(QString::fromUtf8("“%1”").arg(QString::fromLatin1(c.written))))
            << question->text().toStdString();
        EXPECT_TRUE(panel.isVisible()) << "accepted before the answer";
        for (QAbstractButton* button : question->buttons()) {
          if (question->buttonRole(button) == (replace ? QMessageBox::AcceptRole : QMessageBox::RejectRole)) {
            QTest::mouseClick(button, Qt::LeftButton);
          }
        }
        // The question closes through the event loop, so the test waits for it rather than
        // checking at once.
        ASSERT_TRUE(korva::test::waitUntil([&] { return panel.replaceQuestion() == nullptr; }));
      }
      // Declining leaves the panel open with no destination; replacing or no question accepts it.
      const bool accepted = !c.asked || replace;
      EXPECT_EQ(panel.result() == QDialog::Accepted, accepted);
      EXPECT_EQ(panel.isVisible(), !accepted);
      EXPECT_EQ(panel.destinationPath(), accepted ? folder + "/" + c.written : QString());
      // The panel only names the file: nothing there changed.
      EXPECT_EQ(QFileInfo(folder + "/" + c.written).size(), c.asked ? 8 : 0);
      if (!c.asked) {
        break;
      }
    }
  }
}

// A batch takes the typed name as the folder it writes into. It asks only when the folder already
// holds one of its own file names, or a folder in that place. "Existing" holds only a 640x360
// still, which is not in the batch's list, so there is no question. Other formats open a folder of
// that name instead of accepting it.
TEST(SavePanel, ABatchTakesItsNameAsAFolderAndAFolderNameOtherwiseOpensIt) {
  const QString folder = makeFolder("folders");
  QDir(folder).mkdir("Existing");
  // A folder named like a GIF, so "clip" meets it only after ".gif" is appended.
  QDir(folder).mkdir("clip.gif");
  // Folders holding a file of the batch's names (or a folder in a file's place).
  const QStringList batch = {"Still JPG (8x6).jpg", "Video MP4 (8x6).mp4", "Small GIF (400x300).gif",
                             "Large GIF (8x6).gif"};
  QDir(folder).mkpath("Earlier");
  writeFile(folder + "/Earlier/Still JPG (8x6).jpg", "8 bytes!");
  writeFile(folder + "/Earlier/notes.txt", "8 bytes!");
  QDir(folder).mkpath("Blocked/Large GIF (8x6).gif");
  writeFile(folder + "/Existing/Still JPG (640x360).jpg", "8 bytes!");  // another size's batch
  struct Case {
    const char* typed;
    qint64 format;
    const char* accepted;  // null: the panel went into the folder instead, or asked
    const char* shownFolder;
    // The default lets the cases without a question leave this field out.
    const char* asked = nullptr;  // the file of the batch's the question names
  };
  const Case cases[] = {
      {"Existing", VQSaveFormatBatch, "Existing", nullptr},  // used as it is
      {"New", VQSaveFormatBatch, "New", nullptr},
      {"Earlier", VQSaveFormatBatch, nullptr, nullptr, "Still JPG (8x6).jpg"},
      {"Blocked", VQSaveFormatBatch, nullptr, nullptr, "Large GIF (8x6).gif"},
      {"Existing", VQSaveFormatGIF, nullptr, "Existing"},
      {"clip", VQSaveFormatGIF, nullptr, "clip.gif"},  // the name as written is a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " as format " << c.format);
    VQSavePanel panel(c.format);
    panel.setBatchFileNames(batch);
    panel.setDirectory(folder);
    panel.open();
    ASSERT_NO_FATAL_FAILURE(pressSave(panel, QString::fromLatin1(c.typed)));
    if (c.asked != nullptr) {
      QMessageBox* question = panel.replaceQuestion();
      ASSERT_NE(question, nullptr) << "the batch would have replaced files without asking";
      // The question names the typed folder; its informative text names the clashing batch file.
      EXPECT_EQ(question->text(), QString::fromUtf8("“%1” already exists. Do you want to replace it?")
                                      .arg(QString::fromLatin1(c.typed)));
      EXPECT_TRUE(question->informativeText().contains(QString::fromLatin1(c.asked)))
          << question->informativeText().toStdString();
      EXPECT_TRUE(panel.isVisible()) << "accepted before the answer";
      for (QAbstractButton* button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole) {
          QTest::mouseClick(button, Qt::LeftButton);
        }
      }
      ASSERT_TRUE(korva::test::waitUntil([&] { return panel.replaceQuestion() == nullptr; }));
      // Replacing keeps the folder: the batch writes into it.
      EXPECT_EQ(panel.result(), QDialog::Accepted);
      // For a batch the destination is the folder itself.
      EXPECT_EQ(panel.destinationPath(), folder + "/" + c.typed);
      continue;
    }
    EXPECT_EQ(panel.replaceQuestion(), nullptr);
    if (c.accepted != nullptr) {
      EXPECT_EQ(panel.result(), QDialog::Accepted);
      EXPECT_EQ(panel.destinationPath(), folder + "/" + c.accepted);
    } else {
      EXPECT_TRUE(panel.isVisible());
      // Typing a folder's name moves the panel into that folder and leaves it open.
      EXPECT_EQ(panel.directory().absolutePath(), folder + "/" + c.shownFolder);
    }
  }
  // Accepting "New" only names the folder; creating it is left to the save.
  EXPECT_FALSE(QFileInfo::exists(folder + "/New")) << "the panel made the folder";
}

// The panel's own type combo box and label stay hidden, even after the accessory's row changes.
// The accessory's choice sets the name filter, with "*" for a batch.
TEST(SavePanel, TheFormatChoiceIsItsOnlyListOfTypes) {
  VQSavePanel panel(VQSaveFormatMP4);
  panel.open();
  for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
    auto* widget = panel.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_FALSE(widget->isVisible()) << name;
  }
  ASSERT_NE(panel.accessory(), nullptr);
  EXPECT_TRUE(panel.accessory()->isVisible());
  // The files shown follow the choice.
  const std::pair<int, QString> rows[] = {{0, "*.gif"}, {1, "*.mp4"}, {2, "*"}};
  for (const auto& [row, pattern] : rows) {
    panel.accessory()->popupButton()->setCurrentIndex(row);
    EXPECT_TRUE(panel.selectedNameFilter().contains(pattern)) << panel.selectedNameFilter().toStdString();
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("fileTypeCombo"))->isVisible()) << row;
  }
}

TEST(SavePanel, OpensWhereTheLastSaveWentAndInPicturesAtFirst) {
  // With no remembered folder, the panel starts in ~/Pictures.
  platform::defaults::UserDefaults::standard().removeObjectForKey(
      QString::fromLatin1(VQSavePanel::kDirectoryKey));
  const QString pictures = QDir::homePath() + "/Pictures";
  QDir().mkpath(pictures);
  EXPECT_EQ(VQSavePanel(VQSaveFormatGIF).directory().absolutePath(), pictures);

  const QString folder = makeFolder("last");
  struct Case {
    qint64 format;
    const char* typed;
  };
  // A batch's folder lies in the folder it was saved to; the next panel opens there, not in it, once
  // the save succeeded (a panel that was only accepted there saved nothing yet).
  for (const Case& c : {Case{VQSaveFormatGIF, "clip"}, Case{VQSaveFormatBatch, "Batch"}}) {
    QString destination;
    {
      VQSavePanel panel(c.format);
      panel.setDirectory(folder);
      panel.open();
      ASSERT_NO_FATAL_FAILURE(pressSave(panel, QString::fromLatin1(c.typed)));
      ASSERT_EQ(panel.result(), QDialog::Accepted);
      destination = panel.destinationPath();
    }
    // Accepting alone remembers nothing; rememberSaveTo does. It stores the destination's parent,
    // so "Batch" leads back to the folder it lies in, not into it.
    EXPECT_EQ(VQSavePanel(VQSaveFormatGIF).directory().absolutePath(), pictures) << c.typed;
    VQSavePanel::rememberSaveTo(destination);
    EXPECT_EQ(VQSavePanel(VQSaveFormatGIF).directory().absolutePath(), folder) << c.typed;
    // Clearing the key lets the next case start from Pictures again.
    platform::defaults::UserDefaults::standard().removeObjectForKey(
        QString::fromLatin1(VQSavePanel::kDirectoryKey));
  }
  VQSavePanel::rememberSaveTo(folder + "/clip.gif");
  // A folder that has gone since: pictures again.
  QDir(folder).removeRecursively();
  // A remembered folder that no longer exists falls back to Pictures.
  EXPECT_EQ(VQSavePanel(VQSaveFormatGIF).directory().absolutePath(), pictures);
}
