#pragma once

// The editor of one recording: a frameless window with the title bar, the looping preview, the
// "Options" and "Captions" tabs and the chosen tab's content. It owns the recording's one player and
// both tab controllers, rises to the capture window's level while a capture runs (and, in front of
// the capture window, while it shows a sheet or the caption style window), dims its content while a
// sheet is attached, keeps the caption style window at its right edge, and tells its delegate (the
// library strip) when it closes. Main thread only.

#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "capture/library/VQEditorWindowControlling.h"
#include "ui/titlebar/VQTitleBarDelegates.h"
#include "ui/views/VQDimmedGlassView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QFrame;
class QPushButton;
class VQEditorCaptionsViewController;
class VQEditorOptionsViewController;
class VQEditorWindow;
class VQLoopingAVPlayer;
class VQPlayerView;
class VQKORVALoginButton;
class VQRecording;
class VQTitleBarViewController;

class VQEditorWindowController : public QObject,
                                 public VQEditorWindowControlling,
                                 private VQTitleBarViewDelegate {
  Q_OBJECT

 public:
  explicit VQEditorWindowController(std::shared_ptr<VQRecording> recording, QObject* parent = nullptr);
  ~VQEditorWindowController() override;

  std::shared_ptr<VQRecording> recording() const override { return m_recording; }
  // The window, loaded on first use (the Options tab shows, the preview plays).
  QWidget* window() override;
  VQEditorWindow* editorWindow();
  void showWindow() override;
  // Closes what the tabs opened (save panel, upload sheet, caption style window), pauses the player,
  // closes the window and tells the delegate. Closing the window by any other means (window manager,
  // menu) comes here too. Only the first call acts.
  void close() override;
  bool isClosed() const { return m_closed; }
  void setDelegate(VQEditorWindowControllerDelegate* delegate) override { m_delegate = delegate; }
  VQEditorWindowControllerDelegate* delegate() const { return m_delegate; }

  VQLoopingAVPlayer* player() const { return m_player.get(); }
  VQCaptionsEditorPlayerView* playerView() const { return m_playerView; }
  VQTitleBarViewController* titleBarViewController() const { return m_titleBarViewController; }
  VQEditorOptionsViewController* optionsViewController() const { return m_optionsViewController; }
  VQEditorCaptionsViewController* captionsViewController() const { return m_captionsViewController; }
  QWidget* titleBarViewContainer() const { return m_titleBarViewContainer; }
  QWidget* tabsBarView() const { return m_tabsBarView; }
  QWidget* tabContentView() const { return m_tabContentView; }
  QPushButton* optionsTabButton() const { return m_optionsTabButton; }
  QPushButton* captionsTabButton() const { return m_captionsTabButton; }
  // The account control in the tabs bar; it runs on its own.
  VQKORVALoginButton* loginButton() const { return m_loginButton; }
  // The glass over the content while a sheet is attached, else null.
  VQDimmedGlassView* overlayView() const { return m_overlayView; }

  void showOptionsView();
  void showCaptionsView();
  bool optionsViewIsShowing() const;
  bool captionsViewIsShowing() const;

  void setTopWindowLevel();
  void resetWindowLevel();

 private:
  void windowDidLoad();
  void showTab(QWidget* tabView, QFrame* shownUnderline, QFrame* hiddenUnderline);
  void keyDown(int key);
  void windowWillClose();
  void deactivateView();
  void activateView();
  void alignChildWindows();
  void titleBarViewCloseButtonClicked(QWidget* titleBarView) override;

  std::shared_ptr<VQRecording> m_recording;
  std::unique_ptr<VQLoopingAVPlayer> m_player;
  VQEditorWindowControllerDelegate* m_delegate = nullptr;
  QPointer<VQEditorWindow> m_window;
  VQTitleBarViewController* m_titleBarViewController = nullptr;
  VQEditorOptionsViewController* m_optionsViewController = nullptr;
  VQEditorCaptionsViewController* m_captionsViewController = nullptr;
  QWidget* m_titleBarViewContainer = nullptr;
  VQCaptionsEditorPlayerView* m_playerView = nullptr;
  QWidget* m_tabsBarView = nullptr;
  QWidget* m_tabContentView = nullptr;
  QPushButton* m_optionsTabButton = nullptr;
  QPushButton* m_captionsTabButton = nullptr;
  VQKORVALoginButton* m_loginButton = nullptr;
  QFrame* m_optionsTabUnderline = nullptr;
  QFrame* m_captionsTabUnderline = nullptr;
  QPointer<VQDimmedGlassView> m_overlayView;
  bool m_closed = false;
  bool m_windowIsClosing = false;
};
