/*
 * Shows a window with the program's acknowledgements text. The first showWindow call builds the
 * window from the generated form, sends link clicks through its own handler and calls
 * windowDidLoad. windowDidLoad fills the text browser with HTML that htmlFromMarkdownFile makes
 * from the bundled Markdown resource. Later calls only show, raise and activate that same window.
 * The window is a child of m_parent, so the destructor deletes it only when it has no Qt parent to
 * do so.
 */
#include "ui/acknowledgements/VQAcknowledgementsWindowController.h"

#include "ui_VQAcknowledgementsWindow.h"

#include <QDesktopServices>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <cmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// Printed to stderr only when the resource exists but cannot be read or converted.
constexpr const char* kLoadFailure = "Unable to load Acknowledgements.markdown file";

// The string cmark_markdown_to_html returns is malloc'd, so it must be released with free rather
// than delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
}  // namespace

VQAcknowledgementsWindowController::VQAcknowledgementsWindowController(QWidget* parent)
    : QObject(parent), m_parent(parent) {}

VQAcknowledgementsWindowController::~VQAcknowledgementsWindowController() {
  // m_window is a QPointer, so a window its parent has already destroyed reads as null and is not
  // deleted twice.
  if (m_window && m_window->parent() == nullptr) {
    delete m_window.data();
  }
}

QString VQAcknowledgementsWindowController::markdownResourcePath() {
  return QStringLiteral(":/text/Acknowledgements.markdown");
}

std::optional<QString> VQAcknowledgementsWindowController::htmlFromMarkdownFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  const QByteArray text = file.readAll();
  // Checked separately because an empty QByteArray from readAll cannot tell a failed read from an
  // empty file.
  if (file.error() != QFileDevice::NoError) {
    return std::nullopt;
  }
  // The default options leave raw HTML of the text out of the page.
  std::unique_ptr<char, FreeDeleter> html(
      cmark_markdown_to_html(text.constData(), static_cast<size_t>(text.size()), CMARK_OPT_DEFAULT));
  if (!html) {
    return std::nullopt;
  }
  // cmark emits UTF-8.
  return QString::fromUtf8(html.get());
}

void VQAcknowledgementsWindowController::showWindow() {
  // A QPointer, so if the window was destroyed, the next call builds a new one.
  if (!m_window) {
    m_window = new QWidget(m_parent, Qt::Window);
    Ui::VQAcknowledgementsWindow form;
    form.setupUi(m_window);
    // The form's text browser belongs to m_window; the controller keeps only a plain pointer to
    // it.
    m_webView = form.webView;
    // No base address: relative links in the text lead nowhere; absolute ones open in the browser.
    m_webView->setOpenLinks(false);
    connect(m_webView, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
      // Only absolute http and https links are opened; mailto, file and relative links are
      // ignored.
      if (!url.isRelative() && (url.scheme() == "https" || url.scheme() == "http")) {
        QDesktopServices::openUrl(url);
      }
    });
    // Must come after m_webView is set, because windowDidLoad writes into it.
    windowDidLoad();
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void VQAcknowledgementsWindowController::windowDidLoad() {
  const QString path = markdownResourcePath();
  // A missing resource leaves the browser empty and prints nothing; kLoadFailure is only for a
  // file that exists but fails.
  if (!QFile::exists(path)) {
    return;
  }
  const std::optional<QString> html = htmlFromMarkdownFile(path);
  if (!html) {
    std::fprintf(stderr, "%s\n", kLoadFailure);
    return;
  }
  m_webView->setHtml(*html);
}

#include "moc_VQAcknowledgementsWindowController.cpp"
