#pragma once

#include <QString>

class VQKORVAButton;

// Gives a custom button the look of one role. Each role sets only the properties it names (the
// title colour always becomes white) and leaves the rest as they were; returns the same button.
struct VQKORVAButtonStyler {
  static VQKORVAButton* styleSaveButton(VQKORVAButton* button);
  static VQKORVAButton* styleEditButton(VQKORVAButton* button);
  static VQKORVAButton* styleDoneButton(VQKORVAButton* button);
  static VQKORVAButton* styleLoginMenuButton(VQKORVAButton* button);
  static VQKORVAButton* styleLoginButton(VQKORVAButton* button);
  static VQKORVAButton* stylePopoverMenuButton(VQKORVAButton* button, const QString& title);
  static VQKORVAButton* styleLoginWithFacebookButton(VQKORVAButton* button);
  static VQKORVAButton* styleLogoutButton(VQKORVAButton* button);
  static VQKORVAButton* styleURLCopyButton(VQKORVAButton* button);
  static VQKORVAButton* styleDeleteButton(VQKORVAButton* button);
  static VQKORVAButton* styleAddCaptionButton(VQKORVAButton* button);
  static VQKORVAButton* stylePlayPauseButton(VQKORVAButton* button);
  static VQKORVAButton* styleDeleteCaptionButton(VQKORVAButton* button);
  static VQKORVAButton* styleCancelButton(VQKORVAButton* button);
  static VQKORVAButton* styleUploadToKORVAButton(VQKORVAButton* button);
  static VQKORVAButton* styleCaptureLastButton(VQKORVAButton* button);
};
