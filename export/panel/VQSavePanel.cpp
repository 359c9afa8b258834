#include "export/panel/VQSavePanel.h"

#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/folders/Folders.h"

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
    // The name names the batch's folder; one that exists already is used as it is.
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

void VQSavePanel::askToReplace(const QString& path) {
  const QFileInfo file(path);
  auto* question = new QMessageBox(this);
  question->setObjectName(QStringLiteral("replaceQuestion"));
  question->setIcon(QMessageBox::Warning);
  question->setText(tr("“%1” already exists. Do you want to replace it?").arg(file.fileName()));
  question->setInformativeText(tr("A file with the same name already exists in “%1”. Replacing it will "
                                  "overwrite its current contents.")
                                   .arg(file.absoluteDir().dirName()));
  QPushButton* replace = question->addButton(tr("Replace"), QMessageBox::AcceptRole);
  question->addButton(QMessageBox::Cancel);
  question->setDefaultButton(QMessageBox::Cancel);
  question->setWindowModality(Qt::WindowModal);
  question->setAttribute(Qt::WA_DeleteOnClose);
  m_replaceQuestion = question;
  connect(question, &QMessageBox::finished, this, [this, question, replace, path] {
    m_replaceQuestion = nullptr;
    if (question->clickedButton() == replace) {
      acceptDestination(path);
    }
  });
  question->open();
}

void VQSavePanel::acceptDestination(const QString& path) {
  m_destinationPath = path;
  // The next panel opens where this save goes (beside a batch's folder, not in it).
  auto& defaults = platform::defaults::UserDefaults::standard();
  defaults.setString(QString::fromLatin1(kDirectoryKey), QFileInfo(path).absolutePath());
  defaults.synchronize();
  QDialog::accept();
}

#include "moc_VQSavePanel.cpp"
