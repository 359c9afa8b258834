#include "ui/button/VQKORVAButtonStyler.h"

#include "ui/button/VQKORVAButton.h"
#include "ui/palette/KORVAColors.h"

namespace {
using C = KORVAColors;

// A role with a bold title and both fills, the common shape of most rows.
VQKORVAButton* boldRole(VQKORVAButton* b, const QString& title, const QColor& fill, const QColor& hovered) {
  b->setTitleText(title);
  b->setTitleFontBold(true);
  b->setBackgroundColor(fill);
  b->setHoveredBackgroundColor(hovered);
  b->setTitleColor(Qt::white);
  return b;
}

QColor grey(int v) { return QColor::fromRgbF(v / 255.0f, v / 255.0f, v / 255.0f, 1.0f); }
}  // namespace

VQKORVAButton* VQKORVAButtonStyler::styleSaveButton(VQKORVAButton* b) {
  return boldRole(b, "SAVE AS...", C::KORVADarkGrayColor(), C::KORVADarkGrayHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::styleEditButton(VQKORVAButton* b) {
  boldRole(b, "EDIT GIF", C::KORVADarkGrayColor(), C::KORVADarkGrayHoveredColor());
  b->setIcon(VQKORVAButtonIconEdit);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleDoneButton(VQKORVAButton* b) {
  return boldRole(b, "DONE", C::KORVABlueColor(), C::KORVABlueHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::styleLoginMenuButton(VQKORVAButton* b) {
  boldRole(b, "Log In", Qt::black, Qt::black);
  b->setIcon(VQKORVAButtonIconUser);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleLoginButton(VQKORVAButton* b) {
  return boldRole(b, "LOG IN", C::KORVAPurpleColor(), C::KORVAPurpleHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::stylePopoverMenuButton(VQKORVAButton* b, const QString& title) {
  // The alignment goes first so the title is laid out left-aligned.
  b->setAlignment(Qt::AlignLeft);
  boldRole(b, title, C::KORVADarkGrayColor(), C::KORVADarkGrayHoveredColor());
  b->setInnerShadowOnClick(false);
  // A menu row stays lit while the pointer rests on it, clicked or not.
  b->setHoverEndsWithClick(false);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleLoginWithFacebookButton(VQKORVAButton* b) {
  return boldRole(b, "LOG IN WITH FACEBOOK", C::facebookBlueColor(), C::facebookBlueHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::styleLogoutButton(VQKORVAButton* b) {
  return boldRole(b, "LOG OUT", C::KORVAPurpleColor(), C::KORVAPurpleHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::styleURLCopyButton(VQKORVAButton* b) {
  boldRole(b, "COPY", C::KORVAGreenColor(), C::KORVAGreenHoveredColor());
  b->setTitleFontSize(10.0f);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleDeleteButton(VQKORVAButton* b) {
  b->setTitleText(QString());
  b->setBackgroundColor(C::KORVARedColor());
  b->setIcon(VQKORVAButtonIconDelete);
  b->setTitleColor(Qt::white);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleAddCaptionButton(VQKORVAButton* b) {
  boldRole(b, "ADD CAPTION", C::KORVADarkGrayColor(), C::KORVADarkGrayHoveredColor());
  b->setIcon(VQKORVAButtonIconAdd);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::stylePlayPauseButton(VQKORVAButton* b) {
  boldRole(b, "PAUSE", C::KORVADarkPurpleColor(), C::KORVADarkPurpleHoveredColor());
  b->setIcon(VQKORVAButtonIconPause);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleDeleteCaptionButton(VQKORVAButton* b) {
  b->setBackgroundColor(C::KORVADarkGrayColor());
  b->setHoveredBackgroundColor(C::KORVADarkGrayHoveredColor());
  b->setIcon(VQKORVAButtonIconDelete);
  b->setTitleColor(Qt::white);
  return b;
}

VQKORVAButton* VQKORVAButtonStyler::styleCancelButton(VQKORVAButton* b) {
  return boldRole(b, "CANCEL", grey(54), grey(47));
}

VQKORVAButton* VQKORVAButtonStyler::styleUploadToKORVAButton(VQKORVAButton* b) {
  return boldRole(b, "UPLOAD TO KORVA", C::KORVADarkPurpleColor(), C::KORVADarkPurpleHoveredColor());
}

VQKORVAButton* VQKORVAButtonStyler::styleCaptureLastButton(VQKORVAButton* b) {
  b->setTitleFontBold(true);
  b->setTitleColor(Qt::white);
  return b;
}
