#pragma once

// The "Format:" choice under the save panel: one GIF, one MPEG-4 video, or a batch of four files in
// a new folder. The choice sets the extension the panel enforces (none for a batch: the name names a
// folder).

#include "app/core/VQUserSettings.h"  // VQSaveFormat

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFileDialog;
class QLabel;

class VQSavePanelFileTypeView : public QWidget {
  Q_OBJECT

 public:
  VQSavePanelFileTypeView(QFileDialog* savePanel, qint64 selectedSaveFormat, QWidget* parent = nullptr);
  explicit VQSavePanelFileTypeView(QWidget* parent = nullptr);

  qint64 selectedSaveFormat() const;
  // The extension the chosen format enforces ("gif", "mp4", or empty for a batch folder).
  static QString extensionForFormat(qint64 format);
  // `path` with the format's extension added when it does not already end with it.
  static QString pathWithEnforcedExtension(const QString& path, qint64 format);

  QLabel* label() const { return m_label; }
  QComboBox* popupButton() const { return m_popupButton; }

 private:
  void build();
  void popupButtonChanged();

  QLabel* m_label = nullptr;
  QComboBox* m_popupButton = nullptr;
  QPointer<QFileDialog> m_savePanel;
};
