#pragma once

// An alert with the caution icon, a message, an informative text and buttons that stand in the order
// given, left to right, whatever order the desktop gives dialog buttons. It ends with 1000 for the
// first button, 1001 for the second and so on; Escape chooses the last button. The first button is
// the default.

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;

class VQAlertDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFirstButtonReturn = 1000;

  VQAlertDialog(const QString& message, const QString& informativeText, const QStringList& buttonTitles,
                QWidget* parent = nullptr);

  QString text() const;
  QString informativeText() const;
  // Left to right.
  const QList<QPushButton*>& buttons() const { return m_buttons; }

  void reject() override;

 private:
  QLabel* m_message = nullptr;
  QLabel* m_informative = nullptr;
  QList<QPushButton*> m_buttons;
};
