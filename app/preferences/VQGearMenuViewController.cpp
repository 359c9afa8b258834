#include "app/preferences/VQGearMenuViewController.h"

#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "app/core/VQUtilities.h"
#include "app/library/VQDataStore.h"
#include "app/preferences/PreferencesLogging.h"
#include "app/preferences/VQShortcutHelper.h"
#include "platform/config/ServiceSettings.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/button/VQKORVACheckboxButton.h"
#include "ui/windows/SheetAttachment.h"

#include "ui_VQGearMenuView.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr const char* kHotKeyCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr const char* kPlaceholderTitle = "Shortcut";
constexpr const char* kChooseFileText = "Choose a file:";
constexpr int kShortcutListRows = 12;
constexpr const char* kSupportEmailKey = "support/email";
constexpr const char* kReviewURLKey = "support/reviewURL";

void chooseFileWithPanel(QWidget* sheetParent, std::function<void(const QUrl&)> done) {
  auto* panel = new QFileDialog(sheetParent);
  // Our own panel, so that it hangs from the window like every other sheet.
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setNameFilter(QObject::tr("PNG images (*.png)"));
  SheetAttachment::open(panel, sheetParent, [panel, done](int result) {
    const QList<QUrl> chosen = panel->selectedUrls();
    done(result == QDialog::Accepted && chosen.size() == 1 ? chosen.first() : QUrl());
  });
}

}  // namespace

VQGearMenuViewController::VQGearMenuViewController(QWidget* parent)
    : m_ui(std::make_unique<Ui::VQGearMenuView>()), m_fileChooser(chooseFileWithPanel) {
  auto* view = new VQGearMenuView(parent);
  m_ui->setupUi(view);
  m_view = view;
  setupGearMenu();
}

VQGearMenuViewController::~VQGearMenuViewController() {
  // The view belongs to its parent when it has one; otherwise to this controller.
  if (m_view && m_view->parent() == nullptr) {
    delete m_view.data();
  }
}

QWidget* VQGearMenuViewController::view() { return m_view; }

void VQGearMenuViewController::setSheetWindow(QWidget* window) { m_sheetWindow = window; }

void VQGearMenuViewController::setWatermarkFileChooser(FileChooser chooser) {
  m_fileChooser = std::move(chooser);
}

QWidget* VQGearMenuViewController::sheetWindow() const {
  return m_sheetWindow ? m_sheetWindow.data() : m_view->window();
}

VQKORVAButton* VQGearMenuViewController::clearCapturesButton() const { return m_ui->clearCapturesButton; }
VQKORVAButton* VQGearMenuViewController::rateUsButton() const { return m_ui->rateUsButton; }
VQKORVAButton* VQGearMenuViewController::contactUsButton() const { return m_ui->contactUsButton; }
VQKORVAButton* VQGearMenuViewController::quitButton() const { return m_ui->quitButton; }
QPushButton* VQGearMenuViewController::chooseWatermarkButton() const { return m_ui->chooseWatermarkButton; }
QLabel* VQGearMenuViewController::watermarkFileLabel() const { return m_ui->watermarkFileLabel; }
VQKORVACheckboxButton* VQGearMenuViewController::captureCursorCheckbox() const {
  return m_ui->captureCursorCheckbox;
}
QComboBox* VQGearMenuViewController::shortcutDropdown() const { return m_ui->shortcutDropdown; }

void VQGearMenuViewController::setupGearMenu() {
  const std::pair<VQKORVAButton*, const char*> buttons[] = {
      {m_ui->clearCapturesButton, "Clear Captures"},
      {m_ui->rateUsButton, "Rate Us in App Store!"},
      {m_ui->contactUsButton, "Contact Us"},
      {m_ui->quitButton, "Quit KORVA CAPTURE"},
  };
  for (const auto& [button, title] : buttons) {
    VQKORVAButtonStyler::stylePopoverMenuButton(button, QString::fromUtf8(title));
    button->setDelegate(this);
  }

  m_ui->captureCursorCheckbox->setChecked(VQUserSettings::getCurrentInstance().captureMouseCursor());
  connect(m_ui->captureCursorCheckbox, &QCheckBox::clicked, this, [this] { captureCursorCheckboxClicked(); });

  QComboBox* dropdown = m_ui->shortcutDropdown;
  // A scrolling list of kShortcutListRows rows rather than one as tall as the screen.
  dropdown->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  dropdown->setMaxVisibleItems(kShortcutListRows);
  for (QChar character : QString::fromLatin1(kHotKeyCharacters)) {
    dropdown->addItem(VQShortcutHelper::shortcutTitleForCharacter(character));
  }
  if (VQShortcutHelper::isShortcutSet()) {
    const int index = dropdown->findText(VQShortcutHelper::getShortcutString(), Qt::MatchFixedString);
    if (index >= 0) {
      dropdown->setCurrentIndex(index);
    }
  }
  // Only the user's choices count, not the selection made here or on a fall-back.
  connect(dropdown, &QComboBox::activated, this, [this] { shortcutDropdownChanged(); });

  connect(m_ui->chooseWatermarkButton, &QPushButton::clicked, this,
          [this] { chooseWatermarkButtonClicked(); });
  refreshWatermarkRow();
}

void VQGearMenuViewController::refreshWatermarkRow() {
  const VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  QLabel* label = m_ui->watermarkFileLabel;
  if (settings.watermarkIsSet()) {
    // A long name ends in "…" at a whole letter; the whole name shows as the label's tooltip.
    const QString name = settings.watermarkFileName();
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, label->width()));
    label->setToolTip(name);
    m_ui->chooseWatermarkButton->setText(tr("Remove"));
  } else {
    label->setText(QString::fromLatin1(kChooseFileText));
    label->setToolTip(QString());
    m_ui->chooseWatermarkButton->setText(tr("Browse"));
  }
}

QUrl VQGearMenuViewController::contactURL() {
  const QString address = platform::config::ServiceSettings::shared().string(kSupportEmailKey).trimmed();
  if (address.isEmpty() || address.contains(QLatin1Char('?')) || address.contains(QLatin1Char('/'))) {
    return {};
  }
  const QString subject =
      QStringLiteral("%1 (Version %2, Linux %3)")
          .arg(QStringLiteral("Feedback for KORVA Capture"), VQMasterAppController::getAppVersion(),
               VQMasterAppController::getOSVersion());
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  url.setQuery(QStringLiteral("Subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
               QUrl::StrictMode);
  return url;
}

void VQGearMenuViewController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_ui->rateUsButton) {
    const QUrl review = platform::config::ServiceSettings::shared().url(kReviewURLKey);
    if (review.isEmpty()) {
      qCWarning(lcPreferences) << "no review address is set (" << kReviewURLKey << ")";
      return;
    }
    VQUtilities::openBrowserWithURL(review);
  } else if (button == m_ui->contactUsButton) {
    const QUrl mail = contactURL();
    if (mail.isEmpty()) {
      qCWarning(lcPreferences) << "no support e-mail address is set (" << kSupportEmailKey << ")";
      return;
    }
    if (!QDesktopServices::openUrl(mail)) {
      qCWarning(lcPreferences) << "no mail program could be opened for" << mail.path();
      showNoMailProgramAlert(mail.path());
    }
  } else if (button == m_ui->quitButton) {
    VQMasterAppController::getCurrentInstance().requestQuitFromUser();
  } else if (button == m_ui->clearCapturesButton) {
    showClearAlert();
  }
}

void VQGearMenuViewController::showClearAlert() {
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Clear Captures?"), tr("Clear Captures?"),
                                QMessageBox::NoButton, sheetWindow());
  alert->setObjectName(QStringLiteral("clearCapturesAlert"));
  alert->setInformativeText(tr("Are you sure you want to delete all your captures?"));
  QPushButton* yes = alert->addButton(tr("Yes"), QMessageBox::AcceptRole);
  alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
  alert->setDefaultButton(yes);
  SheetAttachment::open(alert, sheetWindow(), [alert, yes](int) {
    if (alert->clickedButton() == yes) {
      VQDataStore::getCurrentInstance().removeAllRecordings();
    }
  });
}

void VQGearMenuViewController::showNoMailProgramAlert(const QString& address) {
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("No Mail Program"),
                                tr("No mail program could be opened."), QMessageBox::Ok, sheetWindow());
  alert->setObjectName(QStringLiteral("noMailProgramAlert"));
  alert->setInformativeText(tr("You can write to us at %1 from any mail program or web mail.").arg(address));
  // The address can be selected and copied.
  if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  SheetAttachment::open(alert, sheetWindow());
}

void VQGearMenuViewController::captureCursorCheckboxClicked() {
  // One option in the interface drives both settings.
  const bool on = m_ui->captureCursorCheckbox->isChecked();
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  settings.setCaptureMouseCursor(on);
  settings.setCaptureMouseClicks(on);
}

void VQGearMenuViewController::chooseWatermarkButtonClicked() {
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  if (settings.watermarkIsSet()) {
    settings.unsetWatermark();
    refreshWatermarkRow();
    return;
  }
  QPointer<VQGearMenuViewController> self(this);
  m_fileChooser(sheetWindow(), [self](const QUrl& file) {
    if (!self || !file.isLocalFile()) {
      return;  // cancelled, or the menu is gone
    }
    VQUserSettings::getCurrentInstance().setWatermark(file);
    self->refreshWatermarkRow();
  });
}

void VQGearMenuViewController::shortcutDropdownChanged() {
  QComboBox* dropdown = m_ui->shortcutDropdown;
  const QString title = dropdown->currentText().toLower();
  if (title.compare(QString::fromLatin1(kPlaceholderTitle), Qt::CaseInsensitive) == 0) {
    VQShortcutHelper::setShortcut(std::nullopt);
    return;
  }
  // The key is the title's last character, after the modifier names.
  const QString prefix = VQShortcutHelper::shortcutTitleForCharacter(QLatin1Char('a')).chopped(1).toLower();
  bool stored = false;
  if (title.size() == prefix.size() + 1 && title.startsWith(prefix)) {
    const quint32 keyCode = VQShortcutHelper::charToKeyCode(title.back());
    if (keyCode != 0) {
      stored = VQShortcutHelper::setShortcut(
          VQShortcutHelper::Shortcut{keyCode, VQShortcutHelper::Shortcut::kCommandModifier});
    }
  }
  if (!stored) {
    dropdown->setCurrentIndex(0);
    VQShortcutHelper::setShortcut(std::nullopt);
  }
}

#include "moc_VQGearMenuViewController.cpp"
