#pragma once

#include <cstdint>

// Where the capture window is in a capture. Only Idle starts one; only Capturing accepts a stop.
enum VQCaptureState : std::int32_t {
  VQCaptureStateStopping = 0,   // stop requested; the engine is stopping and writing the recording
  VQCaptureStateIdle = 1,       // no capture
  VQCaptureStateStarting = 2,   // start requested; the engine has not reported that it runs yet
  VQCaptureStateCapturing = 3,  // recording
};
