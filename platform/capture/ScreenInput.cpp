#include "platform/capture/ScreenInput.h"

namespace platform::capture {

ScreenInput::ScreenInput(uint32_t displayId) : m_displayId(displayId) {}

QRect ScreenInput::cropRect() const {
  std::lock_guard lock(m_mutex);
  return m_cropRect;
}
void ScreenInput::setCropRect(const QRect& rect) {
  std::lock_guard lock(m_mutex);
  m_cropRect = rect;
}
media::MediaTime ScreenInput::minFrameDuration() const {
  std::lock_guard lock(m_mutex);
  return m_minFrameDuration;
}
void ScreenInput::setMinFrameDuration(media::MediaTime duration) {
  std::lock_guard lock(m_mutex);
  m_minFrameDuration = duration;
}
double ScreenInput::scaleFactor() const {
  std::lock_guard lock(m_mutex);
  return m_scaleFactor;
}
void ScreenInput::setScaleFactor(double factor) {
  std::lock_guard lock(m_mutex);
  m_scaleFactor = factor;
}
bool ScreenInput::capturesCursor() const {
  std::lock_guard lock(m_mutex);
  return m_capturesCursor;
}
void ScreenInput::setCapturesCursor(bool captures) {
  std::lock_guard lock(m_mutex);
  m_capturesCursor = captures;
}
bool ScreenInput::capturesMouseClicks() const {
  std::lock_guard lock(m_mutex);
  return m_capturesMouseClicks;
}
void ScreenInput::setCapturesMouseClicks(bool captures) {
  std::lock_guard lock(m_mutex);
  m_capturesMouseClicks = captures;
}

}  // namespace platform::capture
