#pragma once

// The save panel: Qt's own file dialog (not the desktop's), so that the "Format:" choice can sit under
// it. The choice is the panel's only list of types: it sets the extension and the files shown. Before
// the panel accepts, the name is taken as the save will write it, with the format's extension, and the
// user is asked about that file when it exists; a batch takes its name as a folder, and an existing
// folder of that name is used as it is. The panel opens in the folder saved to last (the user's
// pictures folder the first time).

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

class VQSavePanelFileTypeView;

class VQSavePanel : public QFileDialog {
  Q_OBJECT

 public:
  // The user-defaults key of the folder saved to last.
  static constexpr const char* kDirectoryKey = "VQSavePanelDirectory";

  VQSavePanel(qint64 selectedSaveFormat, QWidget* parent = nullptr);

  VQSavePanelFileTypeView* accessory() const { return m_accessory; }
  // Once accepted: the path the save writes (the folder of a batch).
  QString destinationPath() const { return m_destinationPath; }
  // The question about replacing an existing file while it is shown, else null.
  QMessageBox* replaceQuestion() const { return m_replaceQuestion; }

  // The folder a new panel opens in.
  static QString initialDirectory();

  void accept() override;

 private:
  void keepSaveTitleForBatch();
  void askToReplace(const QString& path);
  void acceptDestination(const QString& path);

  VQSavePanelFileTypeView* m_accessory = nullptr;
  QString m_destinationPath;
  QPointer<QMessageBox> m_replaceQuestion;
};
