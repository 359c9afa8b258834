#include "captions/style/VQCaptionStyleWindowController.h"

#include "captions/model/CaptionAnimationType.h"
#include "captions/model/CaptionSize.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/windows/ScreenPlacement.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kFontNameKey = "fontName";
constexpr const char* kSizeKey = "size";
constexpr const char* kAnimationTypeKey = "animationType";

// Layout of the panel, in device-independent pixels.
constexpr int kWindowWidth = 220;
constexpr int kWindowHeight = 222;
constexpr int kMargin = 15;
constexpr int kContentWidth = kWindowWidth - 2 * kMargin;
constexpr int kListHeight = 30;

QList<VQPopoverListItemPtr> fontItems() {
  return {VQPopoverListItem::make(
              QStringLiteral("Default"), {},
              {{kFontNameKey, QString::fromLatin1(VQCaptionStyleWindowController::kDefaultFontName)}}),
          VQPopoverListItem::make(
              QStringLiteral("Italicized"), {},
              {{kFontNameKey, QString::fromLatin1(VQCaptionStyleWindowController::kItalicFontName)}})};
}

// Smallest first, so an item's index is 4 minus its size value.
QList<VQPopoverListItemPtr> sizeItems() {
  const std::pair<const char*, CaptionSize> sizes[] = {{"XS", CaptionSizeXS},
                                                       {"SM", CaptionSizeSM},
                                                       {"MD", CaptionSizeMD},
                                                       {"LG", CaptionSizeLG},
                                                       {"XL", CaptionSizeXL}};
  QList<VQPopoverListItemPtr> items;
  for (const auto& [text, size] : sizes) {
    items.push_back(
        VQPopoverListItem::make(QString::fromLatin1(text), {}, {{kSizeKey, static_cast<qint64>(size)}}));
  }
  return items;
}

QList<VQPopoverListItemPtr> animationItems() {
  const std::pair<const char*, CaptionAnimationType> types[] = {{"None", CaptionAnimationTypeNone},
                                                                {"Fade", CaptionAnimationTypeFade},
                                                                {"Scale", CaptionAnimationTypeScale},
                                                                {"Move", CaptionAnimationTypeMove},
                                                                {"Drop", CaptionAnimationTypeDrop}};
  QList<VQPopoverListItemPtr> items;
  for (const auto& [text, type] : types) {
    items.push_back(VQPopoverListItem::make(QString::fromLatin1(text), {},
                                            {{kAnimationTypeKey, static_cast<qint64>(type)}}));
  }
  return items;
}

// `now` is `before` with one stretch of it replaced by new text. The new text is cut to the room the
// rest leaves under `maximum`, so nothing that was there before is lost. Gives the text and the end
// of what was kept of the new text.
std::pair<QString, qsizetype> withNewTextCutToRoom(const QString& before, const QString& now,
                                                   qsizetype maximum) {
  const qsizetype shorter = std::min(before.size(), now.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before.at(prefix) == now.at(prefix)) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         before.at(before.size() - 1 - suffix) == now.at(now.size() - 1 - suffix))
    ++suffix;
  // The stretch starts and ends between code points.
  if (prefix > 0 && now.at(prefix - 1).isHighSurrogate()) --prefix;
  if (suffix > 0 && now.at(now.size() - suffix).isLowSurrogate()) --suffix;
  const QString added = now.mid(prefix, now.size() - prefix - suffix);
  const QString kept = VQTimedCaption::limitedText(added, std::max<qsizetype>(maximum - prefix - suffix, 0));
  return {now.left(prefix) + kept + now.right(suffix), prefix + kept.size()};
}

}  // namespace

VQCaptionTextView::VQCaptionTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("captionTextView"));
  setFont(KORVAFonts::interfaceRegularFontWithSize(14));
  setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: %1; color: white; border: none; border-radius: 2px; }")
          .arg(KORVAColors::KORVADarkGrayColor().name()));
}

void VQCaptionTextView::mousePressEvent(QMouseEvent* event) {
  const bool placeholder = toPlainText() == QLatin1String(kPlaceholderText);
  if (placeholder) {
    // The placeholder may be selected already; a press inside a selection would only get ready to
    // drag it and drop the selection on release.
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
  }
  QPlainTextEdit::mousePressEvent(event);
  if (placeholder) {
    selectAll();
  }
}

qsizetype VQCaptionTextView::roomLeft() const {
  const qsizetype kept = toPlainText().size() - textCursor().selectedText().size();
  return std::max<qsizetype>(VQTimedCaption::kMaximumTextLength - kept, 0);
}

void VQCaptionTextView::keyPressEvent(QKeyEvent* event) {
  // What the key would type: a line break, or its text unless that is a control character (the keys
  // that move, select, delete or copy), which keeps working in a full box.
  qsizetype typed = 0;
  if (event->matches(QKeySequence::InsertParagraphSeparator) ||
      event->matches(QKeySequence::InsertLineSeparator)) {
    typed = 1;
  } else if (const QString text = event->text();
             !text.isEmpty() && (text.at(0) == u'\t' || text.at(0).category() != QChar::Other_Control)) {
    typed = text.size();
  }
  if (typed > roomLeft()) {
    // Refused whole, as a full box takes nothing more; the text already there stays as it is.
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void VQCaptionTextView::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  insertPlainText(VQTimedCaption::limitedText(source->text(), roomLeft()));
}

VQCaptionStyleWindow::VQCaptionStyleWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("captionStyleWindow"));
  setWindowTitle(QStringLiteral("Caption Style"));
  QPalette colors = palette();
  colors.setColor(QPalette::Window, Qt::black);
  setPalette(colors);
  setAutoFillBackground(true);
  setFixedSize(kWindowWidth, kWindowHeight);
  // Shown beside the editor without taking the keyboard from it; a click into the text box does.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::ClickFocus);
}

VQCaptionStyleWindowController::VQCaptionStyleWindowController(QObject* parent)
    : QObject(parent), m_keyboardHandOver(new VQKeyboardHandOver(this)) {}

VQCaptionStyleWindowController::~VQCaptionStyleWindowController() {
  m_keyboardHandOver->end();
  if (m_window) {
    // The lists' open popovers are their own windows; closing the lists first keeps them from outliving us.
    for (VQPopoverListView* list : {m_sizePopover, m_fontPopover, m_animationPopover}) {
      list->setDelegate(nullptr);
      list->closePopover();
    }
    m_colorPicker->setDelegate(nullptr);
    delete m_window.data();
  }
}

VQCaptionStyleWindow* VQCaptionStyleWindowController::window() {
  if (!m_window) {
    m_window = new VQCaptionStyleWindow;
    m_textField = new VQCaptionTextView(m_window);
    m_textField->setGeometry(kMargin, kMargin, kContentWidth, 70);
    m_colorPicker = new VQColorPickerView(m_window);
    m_colorPicker->setObjectName(QStringLiteral("colorPicker"));
    const QSize pickerSize = m_colorPicker->sizeHint();
    m_colorPicker->setGeometry(kMargin + (kContentWidth - pickerSize.width()) / 2, 100, pickerSize.width(),
                               pickerSize.height());
    m_fontPopover = new VQPopoverListView(m_window);
    m_fontPopover->setObjectName(QStringLiteral("fontPopover"));
    m_fontPopover->setGeometry(kMargin, 140, kContentWidth, kListHeight);
    const int halfWidth = (kContentWidth - 10) / 2;
    m_sizePopover = new VQPopoverListView(m_window);
    m_sizePopover->setObjectName(QStringLiteral("sizePopover"));
    m_sizePopover->setGeometry(kMargin, 180, halfWidth, kListHeight);
    m_animationPopover = new VQPopoverListView(m_window);
    m_animationPopover->setObjectName(QStringLiteral("animationPopover"));
    m_animationPopover->setGeometry(kWindowWidth - kMargin - halfWidth, 180, halfWidth, kListHeight);
    windowDidLoad();
    emit windowLoaded(m_window);
  }
  return m_window;
}

void VQCaptionStyleWindowController::windowDidLoad() {
  connect(m_textField, &QPlainTextEdit::textChanged, this, &VQCaptionStyleWindowController::textDidChange);
  m_colorPicker->setDelegate(this);
  m_fontPopover->setDelegate(this);
  m_fontPopover->setShowCaret(true);
  m_fontPopover->setItems(fontItems());
  m_fontPopover->setSelectedItemIndex(0);
  m_sizePopover->setDelegate(this);
  m_sizePopover->setShowCaret(false);
  m_sizePopover->setItems(sizeItems());
  m_sizePopover->setSelectedItemIndex(0);
  m_animationPopover->setDelegate(this);
  m_animationPopover->setItems(animationItems());
  reloadFields();
}

bool VQCaptionStyleWindowController::isWindowVisible() const { return m_window && m_window->isVisible(); }

void VQCaptionStyleWindowController::showWindow() { window()->show(); }

void VQCaptionStyleWindowController::makeKeyWindow() {
  VQCaptionStyleWindow* panel = window();
  panel->show();
  panel->raise();
  panel->activateWindow();
  m_textField->setFocus(Qt::OtherFocusReason);
  // The caption's whole text is typed over, the placeholder of a new caption or a caption picked again.
  m_textField->selectAll();
  // The window manager makes the panel active a little later; what is typed meanwhile reaches the
  // window just clicked and goes on to the text box from there.
  m_keyboardHandOver->begin(m_textField);
}

void VQCaptionStyleWindowController::selectPlaceholder() {
  // A new caption's placeholder is typed over, as after a click into it.
  if (m_textField->toPlainText() == QLatin1String(VQCaptionTextView::kPlaceholderText)) {
    m_textField->selectAll();
  }
}

void VQCaptionStyleWindowController::close() {
  if (!m_window) {
    return;
  }
  for (VQPopoverListView* list : {m_sizePopover, m_fontPopover, m_animationPopover}) {
    list->closePopover();
  }
  m_window->hide();
}

void VQCaptionStyleWindowController::placeBesideWindow(const QWidget* parent) {
  if (parent == nullptr) {
    return;
  }
  VQCaptionStyleWindow* panel = window();
  const QRect frame = parent->frameGeometry();
  const QSize own = panel->frameGeometry().size();
  // Beside the editor's right edge, or its left edge where the screen ends on the right; moved up
  // or in where it would still leave the screen.
  const int top = frame.bottom() + 1 - own.height();
  const QRect right(QPoint(frame.right() + 1, top), own);
  const QRect left(QPoint(frame.left() - own.width(), top), own);
  const QRect place =
      ScreenPlacement::bestInside({right, left}, ScreenPlacement::availableAreaAround(frame, parent));
  // move() places the frame's top-left corner for a top-level widget.
  panel->move(place.topLeft());
}

void VQCaptionStyleWindowController::setCaption(std::shared_ptr<VQTimedCaption> caption) {
  m_caption = std::move(caption);
  reloadFields();
}

void VQCaptionStyleWindowController::reloadFields() {
  if (!m_window || !m_caption) {
    return;
  }
  m_reloading = true;
  const QString text = m_caption->text();
  if (m_textField->toPlainText() != text) {
    m_textField->setPlainText(text);
    selectPlaceholder();
  }
  m_reloading = false;
  m_colorPicker->setSelectedColor(m_caption->color());
  m_fontPopover->setSelectedItemIndex(m_caption->fontName() == QLatin1String(kDefaultFontName) ? 0 : 1);
  const qint64 size = m_caption->size();
  m_sizePopover->setSelectedItemIndex(isValidCaptionSize(size) ? CaptionSizeXS - size : 0);
  const auto animation = m_caption->animation();
  const qint64 type = animation ? animation->type() : CaptionAnimationTypeNone;
  m_animationPopover->setSelectedItemIndex(
      type >= CaptionAnimationTypeFade && type <= CaptionAnimationTypeDrop ? type : 0);
}

void VQCaptionStyleWindowController::textDidChange() {
  if (m_reloading || !m_caption) {
    return;
  }
  const QString typed = m_textField->toPlainText();
  if (typed.size() > VQTimedCaption::kMaximumTextLength) {
    // Past the caption's length, put in some way the box does not cut to the room left (an input
    // method's text, say): what was put in is cut to the room, and the text that was there stays.
    const QString before = m_caption->text();
    const auto [kept, cursor] = withNewTextCutToRoom(before, typed, VQTimedCaption::kMaximumTextLength);
    m_reloading = true;
    m_textField->setPlainText(kept);
    m_reloading = false;
    QTextCursor at = m_textField->textCursor();
    at.setPosition(static_cast<int>(cursor));
    m_textField->setTextCursor(at);
    if (kept == before) return;
    m_caption->setText(kept);
  } else {
    m_caption->setText(typed);
  }
  tellDelegate();
}

void VQCaptionStyleWindowController::popoverListView(VQPopoverListView* view,
                                                     const VQPopoverListItemPtr& item, qint64) {
  if (!m_caption || !item) {
    return;
  }
  const QVariantMap info = item->userInfo();
  if (view == m_fontPopover) {
    m_caption->setFontName(info.value(QLatin1String(kFontNameKey)).toString());
  } else if (view == m_sizePopover) {
    m_caption->setSize(info.value(QLatin1String(kSizeKey)).toLongLong());
  } else if (view == m_animationPopover) {
    // A new object, so the duration is the new kind's default.
    m_caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(
        info.value(QLatin1String(kAnimationTypeKey)).toLongLong()));
  } else {
    return;
  }
  tellDelegate();
}

void VQCaptionStyleWindowController::colorPickerView(VQColorPickerView* picker, const QColor&) {
  if (!m_caption) {
    return;
  }
  m_caption->setColor(picker->selectedColor().value_or(QColor(Qt::white)));
  tellDelegate();
}

void VQCaptionStyleWindowController::tellDelegate() {
  if (m_delegate != nullptr) {
    m_delegate->captionStyleWindow(m_window, m_caption);
  }
  emit didEditCaption(m_caption);
}

#include "moc_VQCaptionStyleWindowController.cpp"
