#pragma once

#include "capture/library/VQEditorWindowControllerDelegate.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class DeleteClickGuard;
class QWidget;
class VQCapturedGIFsCollectionViewCell;
class VQEditorWindowControlling;
class VQHorizontalCollectionView;
class VQRecording;

// The library strip: a window kept under the capture window, as wide as it, that shows every
// recording as a square cell, newest first. A finished recording opens the editor (one at a time);
// the open one has a green border. Reloads whenever the library changes. Main thread only.
class VQGIFCollectionWindowController : public QObject, public VQEditorWindowControllerDelegate {
  Q_OBJECT
 public:
  // Makes the editor for a ready recording; the strip shows it and becomes its delegate.
  using OpenEditorHook =
      std::function<std::unique_ptr<VQEditorWindowControlling>(std::shared_ptr<VQRecording>)>;

  explicit VQGIFCollectionWindowController(QWidget* captureWindow);
  ~VQGIFCollectionWindowController() override;

  // The strip's window (a tool window of the capture window).
  QWidget* window();
  // Places the strip directly under the capture window, as wide as it. The strip also follows the
  // capture window's moves and resizes by itself.
  void alignWithCaptureWindow();

  // Set by whoever builds the editor. Without it, choosing a recording opens nothing.
  void setOpenEditorHook(OpenEditorHook hook);
  // The hook every strip made afterwards starts with (the program sets it once at start-up).
  static void setDefaultOpenEditorHook(OpenEditorHook hook);
  VQEditorWindowControlling* editorWindowController() const { return m_editorWindowController.get(); }

  void reloadCollectionViewData();
  // Opens (or brings up) the editor for the item shown at that position (0 = leftmost).
  void collectionViewDidSelectItem(int item);
  // Every close of the open editor ends here, whatever closed it (its title bar, the window manager, the
  // menu, another clip chosen, its clip removed, quitting): the strip forgets it and drops its border.
  void editorWindowControllerWillClose(VQEditorWindowControlling* editor) override;

  // For the capture window and tests.
  VQHorizontalCollectionView* collectionView() const;
  int numberOfItems() const;
  // The cell shown for an item now, or null when the item is not shown.
  VQCapturedGIFsCollectionViewCell* cellForItem(int item) const;

  // The strip's height.
  static constexpr int kStripHeight = 80;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void dataStoreDidUpdate();
  void configureCell(VQCapturedGIFsCollectionViewCell* cell, int item);
  // Closes the open editor, if any.
  void closeEditor();
  void forgetEditor();

  QPointer<QWidget> m_captureWindow;
  // The recordings as shown, newest first (item i is m_recordings[i]).
  std::vector<std::shared_ptr<VQRecording>> m_recordings;
  QPointer<QWidget> m_window;
  VQHorizontalCollectionView* m_collectionView = nullptr;
  std::unique_ptr<VQEditorWindowControlling> m_editorWindowController;
  // Closed editors, released once their close call has returned.
  std::vector<std::unique_ptr<VQEditorWindowControlling>> m_closedEditors;
  OpenEditorHook m_openEditorHook;
  // Shared with the cells, which may outlive the controller with the capture window.
  std::shared_ptr<DeleteClickGuard> m_deleteClickGuard;
};
