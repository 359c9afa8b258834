/*
 * Drives the upload button through its looks. Each show method sets the state, the progress, the
 * title, a pair of background colours and whether the link field and copy button are visible, then
 * asks for a repaint. While the state is in progress, painting draws a green bar over dark gray in
 * place of the base button. Presses, releases and double-clicks are accepted without reaching the
 * base class in any state but not started. The look counter lets the delayed restore after a
 * failure act only if no other look has been shown since. The button is its own copy button's
 * delegate: a click copies the link and shows a check for the status time.
 */
#include "upload/share/VQUploadButton.h"

#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQAutoSelectTextField.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {
// The seconds constant is 2.0, so this gives 2000 ms. Both the failure look and the copy button's
// check last this long.
constexpr int kStatusDisplayMs = static_cast<int>(VQUploadButton::kStatusDisplaySeconds * 1000);
// The field starts 10 px in from the left, ends 10 px short of the copy button and is 28 px tall,
// whatever the button's height.
constexpr qreal kLinkInset = 10.0;
constexpr qreal kLinkHeight = 28.0;
}  // namespace

// The children are made hidden and laid out against the current size. The first
// showUploadNotStarted then sets the opening look and moves the look counter from 0 to 1.
VQUploadButton::VQUploadButton(QWidget* parent) : VQKORVAButton(parent) {
  m_URLCopyButton = new VQKORVAButton(this);
  VQKORVAButtonStyler::styleURLCopyButton(m_URLCopyButton);
  m_URLCopyButton->setDelegate(this);
  m_URLCopyButton->hide();

  m_URLTextField = new VQAutoSelectTextField(this);
  m_URLTextField->hide();
  m_URLTextField->setFont(KORVAFonts::openSansRegularFontWithSize(13.0));
  m_URLTextField->setReadOnly(true);
  m_URLTextField->setFrame(false);
  m_URLTextField->setStyleSheet(
      QStringLiteral("QLineEdit { background: white; color: black; border: none; }"));
  m_URLTextField->setAutoFillBackground(true);

  layoutLink();
  showUploadNotStarted();
}

void VQUploadButton::layoutLink() {
  // The copy button is a square as tall as the button at its right edge; the field fills the rest,
  // centred vertically. The interface file gives the button its size after it is made, so the two
  // follow the button's size rather than being placed once.
  const QRectF bounds(rect());
  // Example: a 200×40 button gives a 40×40 copy button at x 160, and a field from x 10 that is 140
  // wide, 28 tall and starts at y 6.
  const qreal side = std::trunc(bounds.height());
  m_URLCopyButton->setGeometry(QRectF(bounds.right() - side, bounds.top(), side, bounds.height()).toRect());
  m_URLTextField->setGeometry(QRectF(bounds.left() + kLinkInset,
                                     bounds.top() + bounds.height() * 0.5 - kLinkHeight / 2,
                                     bounds.width() - side - 2 * kLinkInset, kLinkHeight)
                                  .toRect());
}

void VQUploadButton::resizeEvent(QResizeEvent* event) {
  VQKORVAButton::resizeEvent(event);
  layoutLink();
}

void VQUploadButton::setBackgrounds(const QColor& color, const QColor& hovered) {
  setBackgroundColor(color);
  setHoveredBackgroundColor(hovered);
}

void VQUploadButton::setLinkShown(bool shown) {
  m_URLTextField->setVisible(shown);
  m_URLCopyButton->setVisible(shown);
}

// The progress goes back to zero so that the next run's first value passes the check in
// showUploadInProgress.
void VQUploadButton::showUploadNotStarted() {
  ++m_shownLook;
  m_uploadState = VQUploadStateNotStarted;
  m_progress = 0.0f;
  setTitleText(QStringLiteral("UPLOAD"));
  setBackgrounds(KORVAColors::KORVADarkPurpleColor(), KORVAColors::KORVADarkPurpleHoveredColor());
  setLinkShown(false);
  update();
}

// Example: with 0.4 shown, 0.3 is ignored, while 0.4 or 0.6 repaint. Processing and completion set
// the progress to 1, so lower values are dropped until showUploadNotStarted resets it.
void VQUploadButton::showUploadInProgress(float progress) {
  if (m_progress > progress) {
    return;
  }
  ++m_shownLook;
  m_uploadState = VQUploadStateInProgress;
  m_progress = progress;
  setTitleText(QStringLiteral("UPLOADING..."));
  setBackgrounds(KORVAColors::KORVADarkGrayHoveredColor(), KORVAColors::KORVADarkGrayHoveredColor());
  setLinkShown(false);
  update();
}

void VQUploadButton::showUploadProcessing() {
  ++m_shownLook;
  // The state is still in progress, so paintEvent draws the bar full and presses are swallowed.
  m_uploadState = VQUploadStateInProgress;
  m_progress = 1.0f;
  setTitleText(QStringLiteral("PROCESSING..."));
  setBackgrounds(KORVAColors::KORVAGreenColor(), KORVAColors::KORVAGreenColor());
  setLinkShown(false);
  update();
}

// The link field and copy button are left as they were.
void VQUploadButton::showUploadCompleted() {
  ++m_shownLook;
  m_uploadState = VQUploadStateCompleted;
  m_progress = 1.0f;
  setTitleText(QStringLiteral("DONE"));
  setBackgrounds(KORVAColors::KORVAGreenColor(), KORVAColors::KORVAGreenColor());
  update();
}

// This builds on the completed look. The cursor at 0 keeps the start of a long link in view, and
// the white background matches the field.
void VQUploadButton::showUploadCompletedWithURL(const QUrl& url) {
  showUploadCompleted();
  m_URLTextField->setText(url.toString(QUrl::FullyEncoded));
  m_URLTextField->setCursorPosition(0);
  titleLabel()->hide();
  setLinkShown(true);
  setBackgrounds(Qt::white, Qt::white);
  update();
}

// This starts from the not-started look, so the button is clickable and the progress is zero, and
// then recolours it. The counter value after that call marks this failure look.
void VQUploadButton::showUploadError() {
  showUploadNotStarted();
  setTitleText(QStringLiteral("UPLOAD FAILED"));
  setBackgrounds(KORVAColors::KORVARedColor(), KORVAColors::KORVARedColor());
  update();
  // The failure look goes after its time unless something else shows by then: a new attempt's bar
  // must not turn back into a clickable "UPLOAD" while that attempt runs.
  QPointer<VQUploadButton> self(this);
  const quint64 failureLook = m_shownLook;
  QTimer::singleShot(kStatusDisplayMs, [self, failureLook] {
    if (self && self->m_shownLook == failureLook) {
      self->showUploadNotStarted();
    }
  });
}

// Selecting the whole text shows what was copied.
void VQUploadButton::copyURLToPasteboard() {
  m_URLTextField->selectAll();
  QGuiApplication::clipboard()->setText(m_URLTextField->text(), QClipboard::Clipboard);
}

void VQUploadButton::KORVAButtonClicked(VQKORVAButton*) {
  copyURLToPasteboard();
  m_URLCopyButton->setIcon(VQKORVAButtonIconCheck);
  m_URLCopyButton->setTitleText(QString());
  // Each click schedules its own restore; none is cancelled.
  QPointer<VQKORVAButton> copy(m_URLCopyButton);
  QTimer::singleShot(kStatusDisplayMs, [copy] {
    if (copy) {
      copy->setTitleText(QStringLiteral("COPY"));
      copy->setIcon(VQKORVAButtonIconNone);
    }
  });
}

// Example: a progress of 0.25 on a 200 px wide button fills the left 50 px green and the other 150
// px dark gray.
void VQUploadButton::paintEvent(QPaintEvent* event) {
  if (m_uploadState != VQUploadStateInProgress) {
    VQKORVAButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRectF r(rect());
  const qreal filled = r.width() * static_cast<qreal>(m_progress);
  painter.fillRect(QRectF(r.left(), r.top(), filled, r.height()), KORVAColors::KORVAGreenColor());
  painter.fillRect(QRectF(r.left() + filled, r.top(), r.width() - filled, r.height()),
                   KORVAColors::KORVADarkGrayColor());
}

// In every other state the event is accepted here, so the base class never sees a press and never
// reports a click.
void VQUploadButton::mousePressEvent(QMouseEvent* event) {
  if (m_uploadState == VQUploadStateNotStarted) {
    VQKORVAButton::mousePressEvent(event);
  } else {
    event->accept();
  }
}

void VQUploadButton::mouseReleaseEvent(QMouseEvent* event) {
  if (m_uploadState == VQUploadStateNotStarted) {
    VQKORVAButton::mouseReleaseEvent(event);
  } else {
    event->accept();
  }
}

void VQUploadButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_uploadState == VQUploadStateNotStarted) {
    VQKORVAButton::mouseDoubleClickEvent(event);
  } else {
    event->accept();
  }
}

#include "moc_VQUploadButton.cpp"
