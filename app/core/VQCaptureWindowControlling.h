#pragma once

// What the master controller needs of the capture window's controller. The capture window controller
// implements it; the master controller owns it for the life of the process.
class VQCaptureWindowControlling {
 public:
  virtual ~VQCaptureWindowControlling() = default;

  // Capturing (any state but idle) or a recording still being written: quitting is refused.
  virtual bool isBusy() const = 0;
  // In any capture state but idle (an open editor rises above other windows meanwhile).
  virtual bool isCapturing() const { return false; }
  // Starts a capture when idle, stops it while capturing.
  virtual void toggleCapture() = 0;
  // Shows the preferences popover at the gear button unless it is already shown.
  virtual void openGearMenu() = 0;
  // Loads (first time) and shows the capture window.
  virtual void showWindow() = 0;
  virtual void miniaturize() = 0;
  virtual void deminiaturize() = 0;
  virtual bool isMiniaturized() const = 0;
};
