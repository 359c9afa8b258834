#include "export/panel/VQSavePanelFileTypeView.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {
// The accessory's standard frame: the label's column, and the height the list takes.
constexpr int kWidth = 200;
constexpr int kHeight = 32;
constexpr int kLabelWidth = 50;

// Opens its list wide enough for its widest entry as the style draws the list: a list drawn as a menu
// sets its text after a check column and wider margins than the box's, so a list only as wide as the
// box can cut an entry the box shows whole.
class FormatPopupButton : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    QAbstractItemView* list = view();
    list->setMinimumWidth(widestEntryWidth() + 2 * list->frameWidth());
    QComboBox::showPopup();
  }

 private:
  int widestEntryWidth() const {
    QStyleOptionComboBox box;
    initStyleOption(&box);
    if (!style()->styleHint(QStyle::SH_ComboBox_Popup, &box, this)) {
      return view()->sizeHintForColumn(0);
    }
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
      // As a menu sizes its entries: the text's size, grown by the style's margins and columns.
      QStyleOptionMenuItem entry;
      entry.initFrom(view());
      entry.font = font();
      entry.fontMetrics = fontMetrics();
      entry.text = itemText(row);
      entry.menuItemType = QStyleOptionMenuItem::Normal;
      entry.checkType = QStyleOptionMenuItem::NonExclusive;
      entry.maxIconWidth = iconSize().width() + 4;
      const QSize text = fontMetrics().size(Qt::TextShowMnemonic, entry.text);
      widest = std::max(widest, style()->sizeFromContents(QStyle::CT_MenuItem, &entry, text, this).width());
    }
    return widest;
  }
};

}  // namespace

VQSavePanelFileTypeView::VQSavePanelFileTypeView(QFileDialog* savePanel, qint64 selectedSaveFormat,
                                                 QWidget* parent)
    : QWidget(parent), m_savePanel(savePanel) {
  build();
  const int row = selectedSaveFormat == VQSaveFormatMP4 ? 1 : selectedSaveFormat == VQSaveFormatBatch ? 2 : 0;
  m_popupButton->setCurrentIndex(row);
  popupButtonChanged();
}

VQSavePanelFileTypeView::VQSavePanelFileTypeView(QWidget* parent) : QWidget(parent) { build(); }

void VQSavePanelFileTypeView::build() {
  // The standard frame at least, wider where the panel's font needs it: every entry shows whole.
  setMinimumSize(kWidth, kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_label = new QLabel(QStringLiteral("Format: "), this);
  m_label->setMinimumWidth(kLabelWidth);
  row->addWidget(m_label, 0, Qt::AlignVCenter);
  m_popupButton = new FormatPopupButton(this);
  m_popupButton->setObjectName(QStringLiteral("saveFormatPopup"));
  m_popupButton->addItems({QStringLiteral("GIF (*.gif)"), QStringLiteral("Video (*.mp4)"),
                           QStringLiteral("Batch (*.mp4, *.gif, *.jpg)")});
  m_popupButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_popupButton->setMinimumSize(kWidth - kLabelWidth, kHeight);
  row->addWidget(m_popupButton);
  row->addStretch();
  connect(m_popupButton, &QComboBox::currentIndexChanged, this, &VQSavePanelFileTypeView::popupButtonChanged);
}

qint64 VQSavePanelFileTypeView::selectedSaveFormat() const {
  switch (m_popupButton->currentIndex()) {
    case 0:
      return VQSaveFormatGIF;
    case 1:
      return VQSaveFormatMP4;
    default:
      return VQSaveFormatBatch;
  }
}

QString VQSavePanelFileTypeView::extensionForFormat(qint64 format) {
  if (format == VQSaveFormatGIF) {
    return QStringLiteral("gif");
  }
  if (format == VQSaveFormatMP4) {
    return QStringLiteral("mp4");
  }
  return QString();
}

QString VQSavePanelFileTypeView::pathWithEnforcedExtension(const QString& path, qint64 format) {
  const QString extension = extensionForFormat(format);
  if (extension.isEmpty() || QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0) {
    return path;
  }
  return path + QLatin1Char('.') + extension;
}

void VQSavePanelFileTypeView::popupButtonChanged() {
  if (!m_savePanel) {
    return;
  }
  const qint64 format = selectedSaveFormat();
  const QString extension = extensionForFormat(format);
  m_savePanel->setDefaultSuffix(extension);
  m_savePanel->setNameFilter(extension.isEmpty()
                                 ? QStringLiteral("Folder (*)")
                                 : QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
}

#include "moc_VQSavePanelFileTypeView.cpp"
