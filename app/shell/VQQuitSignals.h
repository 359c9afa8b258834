#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP become ordinary quit requests on the main thread (through the quit
// guard), so settings are saved and temporary files removed as for any other quit. The handler only
// writes a byte to a pipe; the main thread reads it. One per process.
class VQQuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit VQQuitSignals(std::function<void()> quit, QObject* parent = nullptr);
  ~VQQuitSignals() override;

 private:
  std::function<void()> m_quit;
  QSocketNotifier* m_notifier = nullptr;
};
