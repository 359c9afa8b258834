#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Keys typed while a window waits to take the keyboard.
//
// A window asked to become the active one gets the keyboard only once the window manager has done
// it, a little later; until then the display sends what is typed to the window that had the
// keyboard, the one just clicked. A hand-over, begun right after the request, sends every key press
// and release, shortcut check and input method text that reaches the program's other windows to
// the target widget instead, one by one in the order typed.
//
// It ends as soon as the target's window is the focus window (from then on the display sends the
// keys there itself, so none arrives twice), and also when that window hides, when the keyboard
// goes to a third window, or when a mouse button is pressed outside the target's window (the user
// turned to something else). Keys then go where they always go. While a popup list is open, keys
// are left to it.
class VQKeyboardHandOver : public QObject {
  Q_OBJECT

 public:
  explicit VQKeyboardHandOver(QObject* parent = nullptr);
  ~VQKeyboardHandOver() override;

  // Starts handing the keys over to `target`, unless its window has the keyboard already.
  void begin(QWidget* target);
  void end();
  bool isHandingOver() const { return !m_target.isNull(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWindow* targetWindow() const;
  void focusWindowChanged(QWindow* now);
  bool forward(QObject* receiver, QEvent* event);

  QPointer<QWidget> m_target;
  // The window that had the keyboard when the hand-over began (none when no window had it).
  QPointer<QWindow> m_source;
  QMetaObject::Connection m_focusConnection;
};
