#include "capture/library/VQCapturedGIFsCollectionViewCell.h"

#include "ui/button/PointerWatch.h"

#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "capture/library/DeleteClickGuard.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/palette/KORVAColors.h"
#include "ui/views/VQAspectFillImageView.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPalette>

namespace {

constexpr const char* kLoadingImage = ":/images/loading-animated.gif";
constexpr int kHighlightedBorderWidth = 5;
constexpr int kBorderWidth = 1;

// The picture's border, drawn over the picture and letting the pointer through.
class CellBorderView : public QWidget {
 public:
  explicit CellBorderView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  void setBorder(int width, const QColor& color) {
    m_width = width;
    m_color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect bounds = rect();
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), m_width), m_color);
    painter.fillRect(QRect(bounds.left(), bounds.bottom() - m_width + 1, bounds.width(), m_width), m_color);
    painter.fillRect(QRect(bounds.left(), bounds.top(), m_width, bounds.height()), m_color);
    painter.fillRect(QRect(bounds.right() - m_width + 1, bounds.top(), m_width, bounds.height()), m_color);
  }

 private:
  int m_width = kBorderWidth;
  QColor m_color = Qt::black;
};

}  // namespace

VQCapturedGIFsCollectionViewCell::VQCapturedGIFsCollectionViewCell(QWidget* parent) : QWidget(parent) {
  m_borderView = new CellBorderView(this);
  m_borderView->setObjectName(QStringLiteral("border"));
  m_deleteButton = new VQKORVAButton(this);
  m_deleteButton->setGeometry(width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, kDeleteButtonHeight);
  m_deleteButton->setDelegate(this);
  VQKORVAButtonStyler::styleDeleteButton(m_deleteButton);
  m_deleteButton->installEventFilter(this);
  m_deleteButton->hide();
  // The button goes with the pointer, also when a new window or a grab took the pointer away.
  PointerWatch::watch(this, [button = m_deleteButton] { button->hide(); });
  drawBorder();
}

VQCapturedGIFsCollectionViewCell::~VQCapturedGIFsCollectionViewCell() = default;

void VQCapturedGIFsCollectionViewCell::setIsHighlighted(bool highlighted) {
  m_isHighlighted = highlighted;
  drawBorder();
}

void VQCapturedGIFsCollectionViewCell::setRecording(const std::shared_ptr<VQRecording>& recording) {
  m_recording = recording;
  delete m_thumbnailView;
  m_thumbnailView = nullptr;
  m_showsLoadingImage = false;
  if (!recording) {
    return;
  }
  const QImage thumbnail = recording->thumbnail();
  if (!thumbnail.isNull()) {
    auto* view = new VQAspectFillImageView(this);
    view->setImage(thumbnail);
    m_thumbnailView = view;
  } else if (recording->isReady()) {
    // Written, but its first frame cannot be read: a ready cell without a picture.
    auto* view = new QLabel(this);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    view->setPalette(palette);
    m_thumbnailView = view;
  } else {
    // Still being written: the loading animation on black.
    auto* view = new QLabel(this);
    view->setAlignment(Qt::AlignCenter);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    view->setPalette(palette);
    auto* movie = new QMovie(QString::fromLatin1(kLoadingImage), QByteArray(), view);
    view->setMovie(movie);
    movie->start();
    m_thumbnailView = view;
    m_showsLoadingImage = true;
  }
  m_thumbnailView->setObjectName(QStringLiteral("thumbnailView"));
  // Below the border and the delete button.
  m_thumbnailView->lower();
  m_thumbnailView->show();
  adjustSize();
}

void VQCapturedGIFsCollectionViewCell::adjustSize() {
  // A 5-point margin left, top and bottom, flush right: neighbouring cells stand 5 points apart.
  const QRect picture(kMargin, kMargin, width() - kMargin, height() - 2 * kMargin);
  if (m_thumbnailView != nullptr) {
    m_thumbnailView->setGeometry(picture);
  }
  m_borderView->setGeometry(picture);
  m_borderView->raise();
  m_deleteButton->setGeometry(width() - m_deleteButton->width(), kMargin, m_deleteButton->width(),
                              m_deleteButton->height());
  m_deleteButton->raise();
}

void VQCapturedGIFsCollectionViewCell::drawBorder() {
  auto* border = static_cast<CellBorderView*>(m_borderView);
  if (m_isHighlighted) {
    border->setBorder(kHighlightedBorderWidth, KORVAColors::KORVAGreenColor());
  } else {
    border->setBorder(kBorderWidth, Qt::black);
  }
  update();
}

void VQCapturedGIFsCollectionViewCell::updateTrackingAreas() {
  // A cell reused or moved under a resting pointer shows the right state at once.
  const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
  m_deleteButton->setVisible(inside && m_recording != nullptr);
}

void VQCapturedGIFsCollectionViewCell::setDeleteClickGuard(std::shared_ptr<DeleteClickGuard> guard) {
  m_deleteClickGuard = std::move(guard);
}

bool VQCapturedGIFsCollectionViewCell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_deleteButton) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:  // the second press of a double-click; the button takes it as a press
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          m_deletePressedAt = static_cast<QMouseEvent*>(event)->timestamp();
        }
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          m_deleteReleasedAt = static_cast<QMouseEvent*>(event)->timestamp();
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void VQCapturedGIFsCollectionViewCell::KORVAButtonClicked(VQKORVAButton* button) {
  if (button != m_deleteButton || !m_recording) {
    return;
  }
  if (m_deleteClickGuard && !m_deleteClickGuard->admit(m_deletePressedAt, m_deleteReleasedAt)) {
    return;  // the second click of a double-click whose first deleted
  }
  // At once and without asking; the library's notification reloads the strip.
  const std::shared_ptr<VQRecording> recording = m_recording;
  VQDataStore::getCurrentInstance().removeRecording(recording);
}

void VQCapturedGIFsCollectionViewCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  adjustSize();
}

void VQCapturedGIFsCollectionViewCell::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_deleteButton->setVisible(m_recording != nullptr);
}

void VQCapturedGIFsCollectionViewCell::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_deleteButton->hide();
}

#include "moc_VQCapturedGIFsCollectionViewCell.cpp"
