#pragma once

#include "captions/style/VQColorPickerView.h"
#include "captions/style/VQKeyboardHandOver.h"
#include "ui/popover/VQPopoverListView.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class VQTimedCaption;

// The style panel's text box. A click into the placeholder a new caption carries selects all of it,
// so typing replaces it; a click into any other text only places the cursor. It never holds more than
// a caption keeps: a keystroke with no room left is refused, a paste is cut to the room left.
class VQCaptionTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr const char* kPlaceholderText = "Enter caption...";
  explicit VQCaptionTextView(QWidget* parent = nullptr);

  // Code units the box can still take in place of its selection.
  qsizetype roomLeft() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Pasted or dropped text is cut to the room a caption has left, so a huge paste is never laid out.
  void insertFromMimeData(const QMimeData* source) override;
};

// The panel's window: a black, frameless tool window that stays above normal windows (level 26, the
// capture window's level) and can take keyboard focus for the text box.
class VQCaptionStyleWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWindowLevel = 26;
  explicit VQCaptionStyleWindow(QWidget* parent = nullptr);
  int level() const { return kWindowLevel; }
};

class VQCaptionStyleWindowDelegate {
 public:
  virtual ~VQCaptionStyleWindowDelegate() = default;
  // Sent after every change the panel made to `caption` (each keystroke, each list choice, each
  // swatch); `window` is the panel's window.
  virtual void captionStyleWindow(QWidget* window, const std::shared_ptr<VQTimedCaption>& caption) = 0;
};

// The caption style panel: a small floating window in which the user edits one caption's text, colour,
// font, size class and animation. It changes the shared caption object in place (no copy) and tells
// its delegate, and emits didEditCaption(), after each change so the owner redraws its list and preview.
//
// Use (from the Captions tab):
//   auto* style = new VQCaptionStyleWindowController(this);
//   style->setDelegate(this);                 // or connect didEditCaption
//   style->setCaption(activeCaption);         // reloads the fields; null: fields stay, edits do nothing
//   style->showWindow();                      // makes the window on first use and shows it
//   style->placeBesideWindow(editorWindow);   // beside the editor, bottom edges level, on screen
//   style->close();                           // when the tab hides or the editor closes
// The controller owns its window (a top-level widget, deleted with the controller).
class VQCaptionStyleWindowController : public QObject,
                                       private VQPopoverListViewDelegate,
                                       private VQColorPickerViewDelegate {
  Q_OBJECT

 public:
  // Texts and values of the three lists, in their order.
  static constexpr const char* kDefaultFontName = "NexaBlack";
  static constexpr const char* kItalicFontName = "OpenSans-BoldItalic";

  explicit VQCaptionStyleWindowController(QObject* parent = nullptr);
  ~VQCaptionStyleWindowController() override;

  // The panel's window, made (with its fields set up) on the first call. Never null.
  VQCaptionStyleWindow* window();
  bool isWindowLoaded() const { return !m_window.isNull(); }
  // True while the window exists and is shown.
  bool isWindowVisible() const;

  // Shows the window (making it first if needed) without taking focus from the editor.
  void showWindow();
  // Shows it and makes it the active window with the whole text selected, so typing goes to the text
  // box and replaces the text. What is typed before the window manager has made it active reaches
  // the text box as well.
  void makeKeyWindow();
  // Whether keys that reach the program's other windows go to the text box, until the panel is active.
  bool isTakingKeyboard() const { return m_keyboardHandOver->isHandingOver(); }
  // Hides the window; it keeps its fields and may be shown again.
  void close();
  // Moves the window to stand at `parent`'s right edge with both bottom edges level (frame to frame),
  // at its left edge where the screen has no room on the right, and always inside the screen.
  void placeBesideWindow(const QWidget* parent);

  // The caption being edited, or null. Setting it reloads the fields.
  std::shared_ptr<VQTimedCaption> caption() const { return m_caption; }
  void setCaption(std::shared_ptr<VQTimedCaption> caption);

  VQCaptionStyleWindowDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptionStyleWindowDelegate* delegate) { m_delegate = delegate; }

  // Shows the caption's values; nothing while the window is not made or no caption is set.
  void reloadFields();

  // The panel's controls (null until the window is made).
  VQCaptionTextView* textField() const { return m_textField; }
  VQColorPickerView* colorPicker() const { return m_colorPicker; }
  VQPopoverListView* sizePopover() const { return m_sizePopover; }
  VQPopoverListView* fontPopover() const { return m_fontPopover; }
  VQPopoverListView* animationPopover() const { return m_animationPopover; }

 signals:
  // Emitted after every change the panel made to the caption, right after the delegate is told.
  void didEditCaption(const std::shared_ptr<VQTimedCaption>& caption);
  // The panel's window was made (on the first use of window()), before it is first shown.
  void windowLoaded(QWidget* window);

 private:
  void windowDidLoad();
  void textDidChange();
  void selectPlaceholder();
  void popoverListView(VQPopoverListView* view, const VQPopoverListItemPtr& item, qint64 index) override;
  void colorPickerView(VQColorPickerView* picker, const QColor& color) override;
  void tellDelegate();

  VQCaptionTextView* m_textField = nullptr;
  VQColorPickerView* m_colorPicker = nullptr;
  VQPopoverListView* m_sizePopover = nullptr;
  VQPopoverListView* m_fontPopover = nullptr;
  VQPopoverListView* m_animationPopover = nullptr;
  VQCaptionStyleWindowDelegate* m_delegate = nullptr;
  std::shared_ptr<VQTimedCaption> m_caption;
  QPointer<VQCaptionStyleWindow> m_window;
  VQKeyboardHandOver* m_keyboardHandOver = nullptr;
  bool m_reloading = false;
};
