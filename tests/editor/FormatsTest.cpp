// File sizes as the statistics show them, and the save panel's format choice.
#include "editor/options/ByteCountFormat.h"
#include "export/panel/VQSavePanelFileTypeView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLocale>

TEST(ByteCountFormat, DecimalUnitsWithTheirPrecision) {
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

TEST(SavePanelFileTypeView, ChoiceSetsThePanelsExtension) {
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
    QFileDialog panel;
    VQSavePanelFileTypeView view(&panel, c.stored);
    EXPECT_EQ(view.popupButton()->currentIndex(), c.row) << c.stored;
    EXPECT_EQ(view.selectedSaveFormat(), c.format) << c.stored;
    EXPECT_EQ(panel.defaultSuffix(), QString::fromLatin1(c.suffix)) << c.stored;
  }
  QFileDialog panel;
  VQSavePanelFileTypeView view(&panel, VQSaveFormatGIF);
  view.popupButton()->setCurrentIndex(1);
  EXPECT_EQ(panel.defaultSuffix(), QStringLiteral("mp4"));
  EXPECT_EQ(view.size(), QSize(200, 32));
}

TEST(SavePanelFileTypeView, EnforcedExtension) {
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip", VQSaveFormatGIF), "/a/clip.gif");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip.GIF", VQSaveFormatGIF),
            "/a/clip.GIF");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/clip.gif", VQSaveFormatMP4),
            "/a/clip.gif.mp4");
  EXPECT_EQ(VQSavePanelFileTypeView::pathWithEnforcedExtension("/a/Clip", VQSaveFormatBatch), "/a/Clip");
}
