#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

// Lets a window carry one sheet at a time: a window-modal dialog without the window manager's frame,
// hanging from the top centre of the window (kept on screen) and following it as it moves. It lives
// as a child of the window it serves.
class SheetAttachment : public QObject {
  Q_OBJECT

 public:
  explicit SheetAttachment(QWidget* window);

  // Shows `sheet` (which becomes a child of the window and is deleted once it has finished) and
  // calls `completion` with its result when it ends. Refused (false, the sheet deleted) while another
  // sheet is attached.
  bool begin(QDialog* sheet, std::function<void(int result)> completion = {});
  // The sheet attached now, or null.
  QDialog* attachedSheet() const { return m_attachedSheet; }

  // The attachment of `window`, or null when it carries no sheets.
  static SheetAttachment* of(QWidget* window);
  // Begins `sheet` on `window` when that carries sheets; otherwise opens it window-modal there and
  // deletes it once it has finished.
  static bool open(QDialog* sheet, QWidget* window, std::function<void(int result)> completion = {});

 signals:
  void willBeginSheet();
  void didEndSheet();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeSheet();

  QWidget* m_window;
  QPointer<QDialog> m_attachedSheet;
};
