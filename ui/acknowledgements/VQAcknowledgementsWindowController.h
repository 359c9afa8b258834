#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QTextBrowser;
class QWidget;

// The window that shows the acknowledgements text shipped with the program (Markdown converted to
// HTML). The page is built once, when the window is first made; later openings show the same one.
class VQAcknowledgementsWindowController : public QObject {
  Q_OBJECT

 public:
  explicit VQAcknowledgementsWindowController(QWidget* parent = nullptr);
  ~VQAcknowledgementsWindowController() override;

  // Shows the window, making it on first use, and brings it to the front.
  void showWindow();

  QWidget* window() const { return m_window; }
  QTextBrowser* webView() const { return m_webView; }

  // The Markdown file's text as HTML; empty when the file cannot be read or converted.
  static std::optional<QString> htmlFromMarkdownFile(const QString& path);
  static QString markdownResourcePath();

 private:
  void windowDidLoad();

  QPointer<QWidget> m_parent;
  QPointer<QWidget> m_window;
  QTextBrowser* m_webView = nullptr;
};
