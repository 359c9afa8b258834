#include "capture/library/VQGIFCollectionWindowController.h"

#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "capture/library/DeleteClickGuard.h"
#include "capture/library/VQCapturedGIFsCollectionViewCell.h"
#include "capture/library/VQEditorWindowControlling.h"
#include "capture/library/VQGIFCollectionBackgroundView.h"
#include "capture/library/VQHorizontalCollectionView.h"
#include "platform/notify/NotificationCenter.h"

#include "ui_VQGIFCollectionWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {
VQGIFCollectionWindowController::OpenEditorHook& defaultOpenEditorHook() {
  static VQGIFCollectionWindowController::OpenEditorHook hook;
  return hook;
}
}  // namespace

void VQGIFCollectionWindowController::setDefaultOpenEditorHook(OpenEditorHook hook) {
  defaultOpenEditorHook() = std::move(hook);
}

VQGIFCollectionWindowController::VQGIFCollectionWindowController(QWidget* captureWindow)
    : m_captureWindow(captureWindow),
      m_openEditorHook(defaultOpenEditorHook()),
      m_deleteClickGuard(std::make_shared<DeleteClickGuard>()) {
  // The strip's window from its interface file; a frameless tool window that belongs to the capture window.
  auto* window = new VQGIFCollectionBackgroundView(captureWindow);
  Ui::VQGIFCollectionWindow ui;
  ui.setupUi(window);
  // It stays above other windows with the capture window, which keeps its level in step.
  window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setObjectName(QStringLiteral("VQGIFCollectionWindow"));
  window->setWindowTitle(QStringLiteral("Recordings"));
  m_window = window;
  m_collectionView = ui.collectionView;

  // initCollectionView
  m_collectionView->layout().setCellSize(QSize(kStripHeight, kStripHeight));
  m_collectionView->setDataSource(
      [this] { return numberOfItems(); },
      [this](VQCapturedGIFsCollectionViewCell* cell, int item) { configureCell(cell, item); });
  m_collectionView->setDidSelectItem([this](int item) { collectionViewDidSelectItem(item); });
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      this, QString::fromLatin1(VQDataStore::kUpdateNotification),
      [this](const auto&) { dataStoreDidUpdate(); });

  if (captureWindow != nullptr) {
    captureWindow->installEventFilter(this);
  }
  // Quitting closes the open editor the way every other close does.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &VQGIFCollectionWindowController::closeEditor);
  alignWithCaptureWindow();
  reloadCollectionViewData();
}

VQGIFCollectionWindowController::~VQGIFCollectionWindowController() {
  platform::notify::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_editorWindowController) {
    m_editorWindowController->setDelegate(nullptr);
  }
  // The window belongs to the capture window when there is one.
  if (m_window && m_window->parent() == nullptr) {
    delete m_window.data();
  }
}

QWidget* VQGIFCollectionWindowController::window() { return m_window; }

VQHorizontalCollectionView* VQGIFCollectionWindowController::collectionView() const {
  return m_collectionView;
}

void VQGIFCollectionWindowController::setOpenEditorHook(OpenEditorHook hook) {
  m_openEditorHook = std::move(hook);
}

void VQGIFCollectionWindowController::alignWithCaptureWindow() {
  if (!m_captureWindow || !m_window) {
    return;
  }
  const QRect capture = m_captureWindow->frameGeometry();
  m_window->setGeometry(capture.left(), capture.bottom() + 1, capture.width(), kStripHeight);
}

bool VQGIFCollectionWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_captureWindow && m_window) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        alignWithCaptureWindow();
        break;
      case QEvent::Show:
        alignWithCaptureWindow();
        m_window->show();
        break;
      case QEvent::Hide:
        m_window->hide();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

int VQGIFCollectionWindowController::numberOfItems() const { return static_cast<int>(m_recordings.size()); }

VQCapturedGIFsCollectionViewCell* VQGIFCollectionWindowController::cellForItem(int item) const {
  return m_collectionView->cellForItem(item);
}

void VQGIFCollectionWindowController::reloadCollectionViewData() {
  // Newest first: the library keeps the oldest first.
  m_recordings = VQDataStore::getCurrentInstance().allRecordings();
  std::reverse(m_recordings.begin(), m_recordings.end());
  m_collectionView->reloadData();
  if (m_window) {
    m_window->update();
  }
}

void VQGIFCollectionWindowController::configureCell(VQCapturedGIFsCollectionViewCell* cell, int item) {
  const std::shared_ptr<VQRecording> recording =
      item >= 0 && item < numberOfItems() ? m_recordings[static_cast<size_t>(item)] : nullptr;
  cell->setRecording(recording);
  cell->setDeleteClickGuard(m_deleteClickGuard);
  const std::shared_ptr<VQRecording> open =
      m_editorWindowController ? m_editorWindowController->recording() : nullptr;
  cell->setIsHighlighted(recording && open && open->guid() == recording->guid());
}

void VQGIFCollectionWindowController::dataStoreDidUpdate() {
  reloadCollectionViewData();
  if (!m_editorWindowController) {
    return;
  }
  const std::shared_ptr<VQRecording> open = m_editorWindowController->recording();
  const auto all = VQDataStore::getCurrentInstance().allRecordings();
  if (std::find(all.begin(), all.end(), open) == all.end()) {
    // Its recording left the library.
    closeEditor();
  }
}

void VQGIFCollectionWindowController::collectionViewDidSelectItem(int item) {
  if (item < 0 || item >= numberOfItems()) {
    return;
  }
  // The recording shown at that place, even if the library changed since the last reload.
  const std::shared_ptr<VQRecording> recording = m_recordings[static_cast<size_t>(item)];
  if (!recording || !recording->isReady()) {
    return;  // still being written
  }
  if (m_editorWindowController && m_editorWindowController->recording() == recording) {
    QWidget* editorWindow = m_editorWindowController->window();
    editorWindow->show();
    editorWindow->raise();
    editorWindow->activateWindow();
    return;
  }
  std::optional<QPoint> topLeft;
  if (m_editorWindowController) {
    topLeft = m_editorWindowController->window()->frameGeometry().topLeft();
    closeEditor();
  }
  if (!m_openEditorHook) {
    return;
  }
  m_editorWindowController = m_openEditorHook(recording);
  if (!m_editorWindowController) {
    return;
  }
  m_editorWindowController->setDelegate(this);
  if (topLeft) {
    // Same top-left corner, the new window's own size.
    m_editorWindowController->window()->move(*topLeft);
  }
  m_editorWindowController->showWindow();
  reloadCollectionViewData();
}

void VQGIFCollectionWindowController::editorWindowControllerWillClose(VQEditorWindowControlling* editor) {
  if (editor == nullptr || editor != m_editorWindowController.get()) {
    return;  // not the open one
  }
  forgetEditor();
  reloadCollectionViewData();
}

void VQGIFCollectionWindowController::closeEditor() {
  if (m_editorWindowController) {
    m_editorWindowController->close();  // told back through editorWindowControllerWillClose
    forgetEditor();                     // when its closing did not already
  }
}

void VQGIFCollectionWindowController::forgetEditor() {
  if (!m_editorWindowController) {
    return;
  }
  m_editorWindowController->setDelegate(nullptr);
  // The editor may be inside its own close call: it is released once that has returned, or with the
  // strip when no event loop runs any more (after quitting).
  m_closedEditors.push_back(std::move(m_editorWindowController));
  QTimer::singleShot(0, this, [this] { m_closedEditors.clear(); });
}

#include "moc_VQGIFCollectionWindowController.cpp"
