#include "capture/window/VQCaptureSizeWindowController.h"

#include "app/core/VQUserSettings.h"
#include "capture/window/VQCaptureSizeWindow.h"
#include "capture/window/VQCaptureSizeWindowDelegate.h"
#include "ui/fields/PositiveIntegerNumberFormatter.h"
#include "ui/windows/SheetAttachment.h"
#include "ui/windows/VQSheetHostWindow.h"

#include "ui_VQCaptureSizeWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A size as the fields show it: its whole part, as the size label and the recent sizes' titles do.
QString wholeText(double value) { return QString::number(static_cast<qint64>(value)); }

// A field's value as a float: 0 when it holds no number (an empty field reads 0).
float floatValue(const QLineEdit* field) {
  bool ok = false;
  const float value = field->text().trimmed().toFloat(&ok);
  return ok ? value : 0.0f;
}

// A size kept in proportion, rounded to the nearest whole number: the fields hold whole numbers only.
QString proportionalText(float value) { return QString::number(qRound64(value)); }

}  // namespace

VQCaptureSizeWindowController::VQCaptureSizeWindowController(const QSizeF& initialCaptureSize,
                                                             QWidget* sheetParent)
    : m_initialCaptureSize(initialCaptureSize),
      m_window(new VQCaptureSizeWindow(sheetParent)),
      m_ui(std::make_unique<Ui::VQCaptureSizeWindow>()) {
  m_ui->setupUi(m_window);
  // Its alerts hang from it as sheets.
  new SheetAttachment(m_window);
  windowDidLoad();
}

VQCaptureSizeWindowController::~VQCaptureSizeWindowController() {
  if (m_window) {
    m_window->hide();
    m_window->deleteLater();
  }
}

QLineEdit* VQCaptureSizeWindowController::widthTextField() const { return m_ui->widthTextField; }
QLineEdit* VQCaptureSizeWindowController::heightTextField() const { return m_ui->heightTextField; }
QCheckBox* VQCaptureSizeWindowController::lockAspectRatioCheckBoxButton() const {
  return m_ui->lockAspectRatioCheckBoxButton;
}
QComboBox* VQCaptureSizeWindowController::presetsDropdown() const { return m_ui->presetsDropdown; }
QPushButton* VQCaptureSizeWindowController::okButton() const { return m_ui->okButton; }
QPushButton* VQCaptureSizeWindowController::cancelButton() const { return m_ui->cancelButton; }

void VQCaptureSizeWindowController::windowDidLoad() {
  auto* formatter = new PositiveIntegerNumberFormatter(m_window);
  m_ui->widthTextField->setValidator(formatter);
  m_ui->heightTextField->setValidator(formatter);
  m_ui->widthTextField->setText(wholeText(m_initialCaptureSize.width()));
  m_ui->heightTextField->setText(wholeText(m_initialCaptureSize.height()));

  m_ui->presetsDropdown->addItem(QStringLiteral("Recently Used"));
  for (const QSizeF& size : VQUserSettings::getCurrentInstance().captureSizePresets()) {
    m_ui->presetsDropdown->addItem(QStringLiteral("%1 x %2 pixels")
                                       .arg(static_cast<qint64>(size.width()))
                                       .arg(static_cast<qint64>(size.height())));
  }

  connect(m_ui->okButton, &QPushButton::clicked, this, [this] { okButtonClicked(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
  connect(m_ui->lockAspectRatioCheckBoxButton, &QCheckBox::clicked, this,
          [this] { lockAspectRatioCheckboxChanged(); });
  connect(m_ui->presetsDropdown, &QComboBox::activated, this, [this](int index) { presetChanged(index); });
  // Only the user's edits (not the values set here) keep the proportions.
  connect(m_ui->widthTextField, &QLineEdit::textEdited, this, [this] { widthTextDidChange(); });
  connect(m_ui->heightTextField, &QLineEdit::textEdited, this, [this] { heightTextDidChange(); });
  // Escape and closing the window count as Cancel.
  connect(m_window, &QDialog::rejected, this, [this] { cancelButtonClicked(); });
}

void VQCaptureSizeWindowController::showSheet() {
  if (!m_window) {
    return;
  }
  // On a window that carries sheets it hangs from that window like every other sheet.
  if (auto* host = qobject_cast<VQSheetHostWindow*>(m_window->parentWidget())) {
    host->beginSheet(m_window);
  } else {
    m_window->open();
  }
}

QSizeF VQCaptureSizeWindowController::fieldsSize() const {
  return QSizeF(floatValue(m_ui->widthTextField), floatValue(m_ui->heightTextField));
}

void VQCaptureSizeWindowController::showAlert(const QString& message, const QString& informativeText) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, m_window);
  alert->setInformativeText(informativeText);
  m_alert = alert;
  SheetAttachment::open(alert, m_window);
}

bool VQCaptureSizeWindowController::validateCaptureSize() {
  const float width = floatValue(m_ui->widthTextField);
  const float height = floatValue(m_ui->heightTextField);
  if (width > kMaxWidth || height > kMaxHeight) {
    showAlert(QStringLiteral("Capture Size Too Big"), QStringLiteral("Maximum size is 2560 x 1600 pixels."));
    return false;
  }
  if (width < kMinWidth || height < kMinHeight) {
    showAlert(QStringLiteral("Capture Size Too Small"), QStringLiteral("Minimum size is 80 x 50 pixels."));
    return false;
  }
  return true;
}

void VQCaptureSizeWindowController::rememberCaptureSize() {
  const QSizeF size = fieldsSize();
  auto& settings = VQUserSettings::getCurrentInstance();
  QList<QSizeF> presets = settings.captureSizePresets();
  const qsizetype existing = presets.indexOf(size);
  if (existing >= 0) {
    presets.removeAt(existing);
  }
  presets.prepend(size);
  if (presets.size() > kMaxRememberedSizes) {
    presets.resize(kMaxRememberedSizes);
  }
  settings.setCaptureSizePresets(presets);
}

void VQCaptureSizeWindowController::endSheet() {
  if (m_window) {
    // Ended by us, not by the user: no rejected() back into cancelButtonClicked().
    m_window->blockSignals(true);
    m_window->done(QDialog::Accepted);
    m_window->blockSignals(false);
  }
}

void VQCaptureSizeWindowController::okButtonClicked() {
  if (!validateCaptureSize()) {
    return;
  }
  const QSizeF size = fieldsSize();
  rememberCaptureSize();
  endSheet();
  if (m_delegate != nullptr) {
    m_delegate->captureSizeWindowDidSetSize(this, size);
  }
}

void VQCaptureSizeWindowController::cancelButtonClicked() { endSheet(); }

void VQCaptureSizeWindowController::lockAspectRatioCheckboxChanged() {
  if (!m_ui->lockAspectRatioCheckBoxButton->isChecked() || m_initialCaptureSize.width() <= 0.0) {
    return;
  }
  const auto ratio = static_cast<float>(m_initialCaptureSize.height() / m_initialCaptureSize.width());
  m_ui->heightTextField->setText(proportionalText(floatValue(m_ui->widthTextField) * ratio));
}

void VQCaptureSizeWindowController::widthTextDidChange() {
  if (!m_ui->lockAspectRatioCheckBoxButton->isChecked() || m_initialCaptureSize.width() <= 0.0) {
    return;
  }
  const auto ratio = static_cast<float>(m_initialCaptureSize.height() / m_initialCaptureSize.width());
  m_ui->heightTextField->setText(proportionalText(floatValue(m_ui->widthTextField) * ratio));
}

void VQCaptureSizeWindowController::heightTextDidChange() {
  if (!m_ui->lockAspectRatioCheckBoxButton->isChecked() || m_initialCaptureSize.height() <= 0.0) {
    return;
  }
  const auto ratio = static_cast<float>(m_initialCaptureSize.width() / m_initialCaptureSize.height());
  m_ui->widthTextField->setText(proportionalText(floatValue(m_ui->heightTextField) * ratio));
}

void VQCaptureSizeWindowController::presetChanged(int index) {
  if (index < 1) {
    return;
  }
  const QList<QSizeF> presets = VQUserSettings::getCurrentInstance().captureSizePresets();
  if (index - 1 >= presets.size()) {
    return;
  }
  const QSizeF size = presets.at(index - 1);
  m_ui->widthTextField->setText(wholeText(size.width()));
  m_ui->heightTextField->setText(wholeText(size.height()));
}

#include "moc_VQCaptureSizeWindowController.cpp"
