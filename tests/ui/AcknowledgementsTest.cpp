#include "tests/support/TestSupport.h"
#include "ui/acknowledgements/VQAcknowledgementsWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

int visibleAcknowledgementWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    n += (w->isVisible() && w->findChild<QTextBrowser*>() != nullptr) ? 1 : 0;
  }
  return n;
}

TEST(VQAcknowledgementsWindowController, ShowsTheRenderedTextInOneWindow) {
  VQAcknowledgementsWindowController controller;
  controller.showWindow();
  controller.showWindow();
  EXPECT_EQ(visibleAcknowledgementWindows(), 1);
  QWidget* first = controller.window();
  controller.window()->close();
  controller.showWindow();
  EXPECT_EQ(controller.window(), first);
  EXPECT_EQ(visibleAcknowledgementWindows(), 1);

  const QString html = controller.webView()->toHtml();
  const QString text = controller.webView()->toPlainText();
  EXPECT_TRUE(text.contains("Acknowledgements"));
  EXPECT_TRUE(text.contains("SIL Open Font License"));
  EXPECT_FALSE(text.contains("## "));  // converted, not shown raw
  controller.window()->grab().save(QString(KORVA_REVIEW_DIR) + "/acknowledgements.png");
}

TEST(VQAcknowledgementsWindowController, ConvertsHeadingsListsAndLinks) {
  const QString path = korva::test::scratchDir() + "/sample.markdown";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "# Title\n\n## Part\n\n- one\n- two\n\n[site](https://example.org/) and [rel](notes.html)\n\n"
      "<script>alert(1)</script>\n");
  file.close();
  const auto html = VQAcknowledgementsWindowController::htmlFromMarkdownFile(path);
  ASSERT_TRUE(html.has_value());
  EXPECT_TRUE(html->contains("<h1>Title</h1>"));
  EXPECT_TRUE(html->contains("<h2>Part</h2>"));
  EXPECT_TRUE(html->contains("<li>one</li>"));
  EXPECT_TRUE(html->contains("<a href=\"https://example.org/\">site</a>"));
  EXPECT_FALSE(html->contains("<script>"));

  EXPECT_FALSE(VQAcknowledgementsWindowController::htmlFromMarkdownFile(path + ".missing").has_value());
}

}  // namespace
