#pragma once

#include "platform/media/encode/EncodedSample.h"

class VQH264Encoder;

// Receives the encoder's output on the encoder's own thread.
class VQH264EncoderDelegate {
 public:
  virtual ~VQH264EncoderDelegate() = default;
  virtual void encoderDidOutputSampleBuffer(VQH264Encoder* encoder,
                                            const platform::media::EncodedSample& sample) = 0;
};
