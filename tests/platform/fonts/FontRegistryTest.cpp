#include "platform/fonts/FontRegistry.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <thread>
#include <vector>

namespace {

// Draws text white on black and returns how many pixels it lit.
int litPixels(const QFont& font, const QString& text, QImage* out = nullptr) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
  }
  int lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      lit += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
    }
  }
  if (out != nullptr) {
    *out = image;
  }
  return lit;
}

// The glyphs the font's shaper produces for the text (ligatures collapse words into one).
QList<quint32> shapedGlyphs(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<quint32> glyphs;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    // Drawn by the font itself, not by a fallback font that happens to know the character.
    EXPECT_EQ(run.rawFont().familyName(), font.family());
    glyphs += run.glyphIndexes();
  }
  return glyphs;
}

TEST(FontRegistry, EveryNameResolvesToItsOwnFace) {
  ASSERT_TRUE(platform::fonts::registerApplicationFonts());
  EXPECT_TRUE(platform::fonts::registerApplicationFonts());  // idempotent

  struct Case {
    const char* name;
    const char* family;
    int minWeight;
    int maxWeight;
    bool italic;
  };
  const Case cases[] = {
      {"NexaBlack", "League Spartan", 800, 1000, false},
      {"NexaRegular", "League Spartan", 300, 450, false},
      {"OpenSans", "Open Sans", 350, 450, false},
      {"OpenSans-Bold", "Open Sans", 650, 750, false},
      {"OpenSans-BoldItalic", "Open Sans", 650, 750, true},
      {"InterFace-Regular", "Inter", 350, 450, false},
      {"InterFace-Bold", "Inter", 650, 750, false},
      {"InterFace-XBold", "Inter", 780, 850, false},
      {"SS Standard", "SS Standard", 0, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto font = platform::fonts::fontNamed(QString::fromLatin1(c.name), 14.0);
    ASSERT_TRUE(font.has_value());
    const QFontInfo info(*font);
    EXPECT_TRUE(info.family().startsWith(QString::fromLatin1(c.family))) << info.family().toStdString();
    EXPECT_GE(info.weight(), c.minWeight);
    EXPECT_LE(info.weight(), c.maxWeight);
    EXPECT_EQ(info.italic(), c.italic);
    EXPECT_EQ(info.pixelSize(), 14);
  }
  EXPECT_EQ(platform::fonts::fontNames().size(), 9);
}

TEST(FontRegistry, UnknownNamesAndBadSizesGiveNothing) {
  EXPECT_FALSE(platform::fonts::fontNamed("Helvetica", 12.0).has_value());
  EXPECT_FALSE(platform::fonts::fontNamed("", 12.0).has_value());
  EXPECT_FALSE(platform::fonts::fontNamed("OpenSans", 0.0).has_value());
  EXPECT_FALSE(platform::fonts::fontNamed("OpenSans", -3.0).has_value());
  EXPECT_FALSE(platform::fonts::fontNamed("OpenSans", std::numeric_limits<double>::quiet_NaN()).has_value());
  // Names are exact: no look-alike matching.
  EXPECT_FALSE(platform::fonts::fontNamed("opensans", 12.0).has_value());
  EXPECT_EQ(platform::fonts::fontNamed("OpenSans", 36.4)->pixelSize(), 36);
}

TEST(FontRegistry, IconFontShapesWordsAndCodePointsIntoSingleGlyphs) {
  const QFont font = *platform::fonts::fontNamed("SS Standard", 40.0);
  const QStringList strings = {QString(QChar(0xEB01)),
                               QString(QChar(0x270E)),
                               QString::fromUcs4(U"\U0001F4DD"),
                               QString(QChar(0x2713)),
                               QString::fromUcs4(U"\U0001F517"),
                               QString::fromUcs4(U"\U0001F464"),
                               QString(QChar(0xE202)),
                               QString(QChar(0xF501)),
                               QString(QChar(0xF500)),
                               QString(QChar(0xEE00)),
                               QString(QChar(0x2421)),
                               QString(QChar(0xE100)),
                               "+",
                               "pause",
                               "play",
                               "dropdown"};
  QList<QImage> drawn;
  for (const QString& s : strings) {
    SCOPED_TRACE(s.toStdString());
    const QList<quint32> glyphs = shapedGlyphs(font, s);
    ASSERT_EQ(glyphs.size(), 1);
    EXPECT_NE(glyphs.first(), 0u);  // not the missing-glyph box
    QImage image;
    EXPECT_GT(litPixels(font, s, &image), 40);
    drawn << image;
  }
  // Distinct icons draw differently (the play triangle is not the pause bars nor the caret).
  EXPECT_NE(drawn[13], drawn[14]);
  EXPECT_NE(drawn[14], drawn[15]);
  // Plain letters outside the ligature words draw nothing.
  EXPECT_EQ(litPixels(font, "pla"), 0);
}

TEST(FontRegistry, UsableFromWorkerThreadsWithoutDisplay) {
  std::vector<int> lit(4, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &lit] {
      const auto font = platform::fonts::fontNamed(i % 2 ? "NexaBlack" : "OpenSans-BoldItalic", 30.0);
      if (font) {
        lit[static_cast<std::size_t>(i)] = litPixels(*font, "Ag");
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (int v : lit) {
    EXPECT_GT(v, 50);
  }
}

}  // namespace
