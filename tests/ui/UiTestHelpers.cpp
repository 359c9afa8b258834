#include "tests/ui/UiTestHelpers.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTest>
#include <QWindow>

#include <ostream>

#ifndef KORVA_REVIEW_DIR
#define KORVA_REVIEW_DIR "review"
#endif

namespace korva::test::ui {

QImage render(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

void saveForReview(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(KORVA_REVIEW_DIR);
  QDir().mkpath(dir);
  render(widget).save(dir + "/" + name + ".png");
}

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor blend(const QColor& under, const QColor& over, double alpha) {
  const auto mix = [alpha](int u, int o) {
    return static_cast<int>(std::lround(u * (1.0 - alpha) + o * alpha));
  };
  return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                mix(under.blue(), over.blue()));
}

void hover(QWidget* widget, QPoint at) {
  if (at == QPoint(-1, -1)) {
    at = widget->rect().center();
  }
  QWidget* window = widget->window();
  QTest::mouseMove(window, widget->mapTo(window, at));
  // On a real display the pointer's events come back from the server a little later.
  korva::test::waitUntil([widget] { return widget->underMouse(); }, std::chrono::seconds(5));
}

void unhover(QWidget* widget) {
  QWidget* window = widget->window();
  // A point of the window outside the widget (the windows in these tests have a margin).
  QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));
  korva::test::waitUntil([widget] { return !widget->underMouse(); }, std::chrono::seconds(5));
}

namespace {
QPoint inWindow(QWidget* widget, QPoint at) { return widget->mapTo(widget->window(), at); }
}  // namespace

void pressAt(QWidget* widget, QPoint at) {
  QTest::mousePress(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, at));
}

void releaseAt(QWidget* widget, QPoint at) {
  QTest::mouseRelease(widget->window()->windowHandle(), Qt::LeftButton, {}, inWindow(widget, at));
}

void clickAt(QWidget* widget, QPoint at) {
  pressAt(widget, at);
  releaseAt(widget, at);
}

}  // namespace korva::test::ui

void PrintTo(const QColor& color, std::ostream* os) {
  *os << "rgba(" << color.red() << "," << color.green() << "," << color.blue() << "," << color.alpha() << ")";
}
