#include "export/panel/VQSavePanelFileTypeView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

namespace {
constexpr int kWidth = 200;
constexpr int kHeight = 32;
constexpr double kLabelWidth = 50.0;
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
  setFixedSize(kWidth, kHeight);
  m_label = new QLabel(QStringLiteral("Format: "), this);
  m_label->setGeometry(0, static_cast<int>(kHeight * 0.5 - 7.0), static_cast<int>(kLabelWidth), 15);
  m_popupButton = new QComboBox(this);
  m_popupButton->setObjectName(QStringLiteral("saveFormatPopup"));
  m_popupButton->addItems({QStringLiteral("GIF (*.gif)"), QStringLiteral("Video (*.mp4)"),
                           QStringLiteral("Batch (*.mp4, *.gif, *.jpg)")});
  m_popupButton->setGeometry(static_cast<int>(kLabelWidth), 0, kWidth - static_cast<int>(kLabelWidth),
                             kHeight);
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
