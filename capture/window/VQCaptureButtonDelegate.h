#pragma once

class VQCaptureButton;

// Told of completed clicks (press and release inside) of the record button.
class VQCaptureButtonDelegate {
 public:
  virtual ~VQCaptureButtonDelegate() = default;
  virtual void captureButtonClicked(VQCaptureButton* button) = 0;
};
