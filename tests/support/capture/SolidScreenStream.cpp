#include "tests/support/capture/SolidScreenStream.h"

#include <QImage>

#include <chrono>

namespace korva::test {

platform::Result<void> SolidScreenStream::start(const platform::capture::StreamSettings& settings,
                                                platform::capture::FrameHandler handler) {
  stop();
  m_running = true;
  m_thread = std::thread([this, settings, handler = std::move(handler)] {
    QImage frame(settings.crop.size(), QImage::Format_RGB32);
    frame.fill(m_colour);
    const platform::media::ImageView view{frame.constBits(), static_cast<int>(frame.bytesPerLine()),
                                          frame.width(), frame.height(),
                                          platform::media::PixelFormat::Bgra32};
    while (m_running) {
      handler(view, platform::capture::captureClockNow());
      std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the display's own pace
    }
  });
  return {};
}

void SolidScreenStream::stop() {
  m_running = false;
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

}  // namespace korva::test
