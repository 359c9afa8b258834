#pragma once

#include "capture/window/VQCaptureState.h"

// The capture state's name, for the event logs the capture tests compare.
inline const char* captureStateName(VQCaptureState state) {
  switch (state) {
    case VQCaptureStateStopping:
      return "Stopping";
    case VQCaptureStateIdle:
      return "Idle";
    case VQCaptureStateStarting:
      return "Starting";
    case VQCaptureStateCapturing:
      return "Capturing";
  }
  return "";
}
