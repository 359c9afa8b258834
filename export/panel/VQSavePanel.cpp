#include "export/panel/VQSavePanel.h"

#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/folders/Folders.h"
#include "ui/windows/SheetAttachment.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

VQSavePanel::VQSavePanel(qint64 selectedSaveFormat, QWidget* parent) : QFileDialog(parent) {
  setObjectName(QStringLiteral("savePanel"));
  setOption(QFileDialog::DontUseNativeDialog);
  // Asked here, about the name as it will be written.
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDirectory(initialDirectory());
  // The format choice stands in for the dialog's own list of types.
  for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
    if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name))) {
      widget->hide();
    }
  }
  m_sheets = new SheetAttachment(this);
  m_accessory = new VQSavePanelFileTypeView(this, selectedSaveFormat, this);
  m_accessory->setObjectName(QStringLiteral("savePanelFileTypeView"));
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(m_accessory, grid->rowCount(), 0, 1, -1, Qt::AlignLeft);
  }
  // The dialog retitles its button "Open" on a folder's name; a batch saves into that folder.
  if (auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    connect(nameField, &QLineEdit::textChanged, this, &VQSavePanel::keepSaveTitleForBatch);
  }
  connect(m_accessory->popupButton(), &QComboBox::currentIndexChanged, this,
          &VQSavePanel::keepSaveTitleForBatch);
}

void VQSavePanel::keepSaveTitleForBatch() {
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* save = buttons != nullptr ? buttons->button(QDialogButtonBox::Save) : nullptr;
  if (save == nullptr) {
    save = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
  }
  if (save != nullptr && m_accessory->selectedSaveFormat() == VQSaveFormatBatch) {
    save->setText(tr("&Save"));
  }
}

QString VQSavePanel::initialDirectory() {
  const QString last =
      platform::defaults::UserDefaults::standard().stringForKey(QString::fromLatin1(kDirectoryKey));
  if (!last.isEmpty() && QFileInfo(last).isDir()) {
    return last;
  }
  return platform::folders::picturesPath();
}

void VQSavePanel::accept() {
  if (m_replaceQuestion) {
    return;
  }
  auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QString name = nameField != nullptr ? nameField->text().trimmed() : QString();
  if (name.isEmpty()) {
    return;
  }
  if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/"))) {
    name = QDir::homePath() + name.mid(1);
  }
  // The name as typed, in the folder shown (the dialog's own reading would add the extension to a
  // folder's name).
  const QString typed = QDir::cleanPath(directory().absoluteFilePath(name));
  const qint64 format = m_accessory->selectedSaveFormat();
  if (format == VQSaveFormatBatch) {
    // The name names the batch's folder; one that exists already is used as it is, but files of the
    // batch's names in it are only replaced once the user agrees.
    QStringList existing;
    if (QFileInfo(typed).isDir()) {
      const QDir folder(typed);
      for (const QString& file : m_batchFileNames) {
        if (QFileInfo::exists(folder.filePath(file)) || QFileInfo(folder.filePath(file)).isSymLink()) {
          existing.append(file);
        }
      }
    }
    if (!existing.isEmpty()) {
      askToReplace(typed, existing);
      return;
    }
    acceptDestination(typed);
    return;
  }
  const QString path = VQSavePanelFileTypeView::pathWithEnforcedExtension(typed, format);
  if (QFileInfo(typed).isDir() || QFileInfo(path).isDir()) {
    // A folder's name: the panel goes into it, as it does for any folder.
    setDirectory(QFileInfo(typed).isDir() ? typed : path);
    if (nameField != nullptr) {
      nameField->clear();
    }
    return;
  }
  if (QFileInfo::exists(path)) {
    askToReplace(path);
    return;
  }
  acceptDestination(path);
}

void VQSavePanel::askToReplace(const QString& path, const QStringList& batchFiles) {
  const QFileInfo file(path);
  auto* question = new QMessageBox(this);
  question->setObjectName(QStringLiteral("replaceQuestion"));
  question->setIcon(QMessageBox::Warning);
  question->setText(tr("“%1” already exists. Do you want to replace it?").arg(file.fileName()));
  if (batchFiles.isEmpty()) {
    question->setInformativeText(tr("A file with the same name already exists in “%1”. Replacing it will "
                                    "overwrite its current contents.")
                                     .arg(file.absoluteDir().dirName()));
  } else {
    QStringList quoted;
    for (const QString& name : batchFiles) {
      quoted.append(tr("“%1”").arg(name));
    }
    question->setInformativeText(tr("A folder with the same name already exists in “%1” and holds files this "
                                    "save writes (%2). Replacing them will overwrite their current contents.")
                                     .arg(file.absoluteDir().dirName(), quoted.join(QStringLiteral(", "))));
  }
  QPushButton* replace = question->addButton(tr("Replace"), QMessageBox::AcceptRole);
  question->addButton(QMessageBox::Cancel);
  question->setDefaultButton(QMessageBox::Cancel);
  m_replaceQuestion = question;
  // A sheet of the panel's, like every other question of the program's.
  m_sheets->begin(question, [this, question, replace, path](int) {
    m_replaceQuestion = nullptr;
    if (question->clickedButton() == replace) {
      acceptDestination(path);
    }
  });
}

void VQSavePanel::acceptDestination(const QString& path) {
  m_destinationPath = path;
  QDialog::accept();
}

void VQSavePanel::rememberSaveTo(const QString& path) {
  if (path.isEmpty()) {
    return;
  }
  auto& defaults = platform::defaults::UserDefaults::standard();
  defaults.setString(QString::fromLatin1(kDirectoryKey), QFileInfo(path).absolutePath());
  defaults.synchronize();
}

#include "moc_VQSavePanel.cpp"
