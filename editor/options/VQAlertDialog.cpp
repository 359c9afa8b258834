/*
 * Builds a warning alert from a message, an informative text and button titles. The buttons sit
 * left to right in the order given. A click ends the dialog with 1000 plus that button's index.
 * Escape, or any other reject, ends it with the last button's code, or with Rejected when there
 * are no buttons.
 */
#include "editor/options/VQAlertDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

VQAlertDialog::VQAlertDialog(const QString& message, const QString& informativeText,
                             const QStringList& buttonTitles, QWidget* parent)
    : QDialog(parent) {
  auto* icon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop);

  m_message = new QLabel(message, this);
  QFont bold = m_message->font();
  bold.setBold(true);
  m_message->setFont(bold);
  m_message->setWordWrap(true);
  m_informative = new QLabel(informativeText, this);
  m_informative->setWordWrap(true);

  // The row is laid out here, not by a button box, which would order the buttons by role for the desktop.
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (int i = 0; i < buttonTitles.size(); ++i) {
    auto* button = new QPushButton(buttonTitles[i], this);
    // Auto-default is off so that focusing a button never makes it the default; Enter stays on the
    // first button.
    button->setAutoDefault(false);
    // The index is captured by value, so each button ends the dialog with its own code; the third
    // button ends it with 1002.
    connect(button, &QPushButton::clicked, this, [this, i] { done(kFirstButtonReturn + i); });
    row->addWidget(button);
    m_buttons.append(button);
  }
  if (!m_buttons.isEmpty()) {
    m_buttons.first()->setDefault(true);
  }

  auto* texts = new QVBoxLayout;
  texts->addWidget(m_message);
  texts->addWidget(m_informative);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(row);
  // Sets a floor on the width of the word-wrapped informative label, which the layout sizes the
  // dialog from.
  m_informative->setMinimumWidth(360);
}

QString VQAlertDialog::text() const { return m_message->text(); }

QString VQAlertDialog::informativeText() const { return m_informative->text(); }

void VQAlertDialog::reject() {
  // With the titles "Save", "Don't Save", "Cancel", Escape returns 1002, the same as clicking
  // Cancel.
  done(m_buttons.isEmpty() ? QDialog::Rejected : kFirstButtonReturn + static_cast<int>(m_buttons.size()) - 1);
}

#include "moc_VQAlertDialog.cpp"
