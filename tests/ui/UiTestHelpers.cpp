#include "tests/ui/UiTestHelpers.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTest>
#include <QWindow>

#include <functional>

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

namespace {

QString describe(const QWidget* widget) {
  const QString name = widget->objectName();
  return QString::fromLatin1(widget->metaObject()->className()) + (name.isEmpty() ? QString() : " " + name);
}

// Sends a pointer move to the window at its point `at`, as the window system would report it, and
// waits until `arrived` holds.
::testing::AssertionResult movePointer(QWidget* window, QPoint at, const std::function<bool()>& arrived) {
  if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
    return ::testing::AssertionFailure() << "the window is not shown on the screen";
  }
  QTest::mouseMove(window->windowHandle(), at);
  if (korva::test::waitUntil(arrived)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure();
}

}  // namespace

::testing::AssertionResult hover(QWidget* widget, QPoint at) {
  if (at == QPoint(-1, -1)) {
    at = widget->rect().center();
  }
  QWidget* window = widget->window();
  const QPoint inWindow = widget->mapTo(window, at);
  auto result = movePointer(window, inWindow, [widget] { return widget->underMouse(); });
  if (!result) {
    result << " (" << describe(widget).toStdString() << " had no enter event for the pointer at " << at.x()
           << "," << at.y() << ")";
  }
  return result;
}

::testing::AssertionResult unhover(QWidget* widget) {
  QWidget* window = widget->window();
  // A point of the window outside the widget (the windows in these tests have a margin).
  const QPoint corner(window->width() - 1, window->height() - 1);
  if (widget->rect().contains(widget->mapFrom(window, corner))) {
    return ::testing::AssertionFailure() << describe(widget).toStdString() << " fills its window's corner";
  }
  auto result = movePointer(window, corner, [widget] { return !widget->underMouse(); });
  if (!result) {
    result << " (" << describe(widget).toStdString() << " had no leave event when the pointer left it)";
  }
  return result;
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
