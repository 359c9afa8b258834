#pragma once

#include "platform/capture/ScreenStream.h"

#include <QColor>

#include <atomic>
#include <thread>

namespace korva::test {

// A display showing one colour, without an X server: once started it pushes a frame of the crop's size
// from a thread of its own about sixty times a second, as a real display's stream does.
class SolidScreenStream final : public platform::capture::ScreenStream {
 public:
  explicit SolidScreenStream(QColor colour) : m_colour(colour) {}
  ~SolidScreenStream() override { stop(); }

  platform::Result<void> start(const platform::capture::StreamSettings& settings,
                               platform::capture::FrameHandler handler) override;
  void stop() override;
  uint64_t missedFrameCount() const override { return 0; }

 private:
  const QColor m_colour;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace korva::test
