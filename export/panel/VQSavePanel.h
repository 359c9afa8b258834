#pragma once

// The save panel: Qt's own file dialog (not the desktop's), so that the "Format:" choice can sit under
// it. The choice is the panel's only list of types: it sets the extension and the files shown. Before
// the panel accepts, the name is taken as the save will write it, with the format's extension, and the
// user is asked about that file when it exists; a batch takes its name as a folder, and an existing
// folder of that name is used as it is, once the user has agreed to replace the files of the batch's
// names it holds. The question hangs from the panel as a sheet. The panel opens in the folder a save
// last went to (the user's pictures folder the first time); the save flow names it once the save
// succeeded.

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

class SheetAttachment;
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
  // The names of the files a batch writes into its folder.
  void setBatchFileNames(const QStringList& names) { m_batchFileNames = names; }

  // The folder a new panel opens in.
  static QString initialDirectory();
  // A save to `path` succeeded: the next panel opens where it went (beside a batch's folder, not in it).
  static void rememberSaveTo(const QString& path);

  void accept() override;

 private:
  void keepSaveTitleForBatch();
  // Asks about the file at `path`, or about those of `batchFiles` in the folder at `path`.
  void askToReplace(const QString& path, const QStringList& batchFiles = {});
  void acceptDestination(const QString& path);

  VQSavePanelFileTypeView* m_accessory = nullptr;
  SheetAttachment* m_sheets = nullptr;
  QStringList m_batchFileNames;
  QString m_destinationPath;
  QPointer<QMessageBox> m_replaceQuestion;
};
