#include "ui/views/ViewPointer.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

namespace {

// Uses the real pointer of a private X display.
TEST(ViewPointer, MouseIsInsideViewFollowsThePointer) {
  QWidget window;
  window.setGeometry(100, 100, 300, 200);
  auto* child = new QWidget(&window);
  child->setGeometry(50, 40, 100, 60);
  window.show();
  ASSERT_TRUE(
      korva::test::waitUntil([&] { return window.isVisible() && child->mapToGlobal(QPoint()).x() > 0; }));

  struct Case {
    QPoint local;  // in the child's coordinates
    bool inside;
  } cases[] = {{{10, 10}, true},   {{0, 0}, true},    {{99, 59}, true},
               {{100, 30}, false}, {{-5, 30}, false}, {{50, 70}, false}};
  for (const Case& c : cases) {
    const QPoint global = child->mapToGlobal(c.local);
    QCursor::setPos(global);
    ASSERT_TRUE(korva::test::waitUntil([&] { return QCursor::pos() == global; }));
    EXPECT_EQ(ViewPointer::mouseIsInsideView(child), c.inside) << c.local.x() << "," << c.local.y();
  }
  EXPECT_FALSE(ViewPointer::mouseIsInsideView(nullptr));
}

}  // namespace
