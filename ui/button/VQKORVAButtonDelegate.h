#pragma once

class VQKORVAButton;

// Receives the completed clicks of a VQKORVAButton (press and release inside the button).
class VQKORVAButtonDelegate {
 public:
  virtual ~VQKORVAButtonDelegate() = default;
  virtual void KORVAButtonClicked(VQKORVAButton* button) = 0;
};
