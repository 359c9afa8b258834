#include "platform/capture/NullScreenBackend.h"

namespace platform::capture {

NullScreenBackend::NullScreenBackend(QString reason) : m_reason(std::move(reason)) {}
QString NullScreenBackend::name() const { return QStringLiteral("null"); }
QString NullScreenBackend::unavailableReason() const { return m_reason; }
QList<Display> NullScreenBackend::displays() { return {}; }
std::unique_ptr<ScreenStream> NullScreenBackend::makeStream(uint32_t) { return nullptr; }

}  // namespace platform::capture
