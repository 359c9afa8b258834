#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace korva::test::ui {

// The widget drawn with its children, as the user would see it.
QImage render(QWidget* widget);

// Writes the rendering to <build>/tests/ui/review/<name>.png for review by eye.
void saveForReview(QWidget* widget, const QString& name);

// Whether two colours agree within `tolerance` per 8-bit component.
bool near(const QColor& a, const QColor& b, int tolerance = 3);

// Colour `over` at `alpha` laid over `under`.
QColor blend(const QColor& under, const QColor& over, double alpha);

// Moves the pointer onto / off a shown widget and waits until the widget has had its enter / leave
// event; fails (use with ASSERT_TRUE) when the event never comes. The move goes to the widget's
// window as the window system delivers it, so Qt's own enter and leave bookkeeping decides which
// widget the pointer left, wherever an earlier test or a newly shown window left the pointer.
[[nodiscard]] ::testing::AssertionResult hover(QWidget* widget, QPoint at = QPoint(-1, -1));
[[nodiscard]] ::testing::AssertionResult unhover(QWidget* widget);

// Mouse events sent to the widget's window at the widget's point, so Qt routes them to whatever
// child lies there (as a real pointer would), not straight to `widget`.
void pressAt(QWidget* widget, QPoint at);
void releaseAt(QWidget* widget, QPoint at);
void clickAt(QWidget* widget, QPoint at);

}  // namespace korva::test::ui

// Lets gtest print colours in failure messages.
void PrintTo(const QColor& color, std::ostream* os);
