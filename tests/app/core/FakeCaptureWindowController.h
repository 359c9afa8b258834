/*
 * Records each VQCaptureWindowControlling call the code under test makes by appending its name to
 * a shared log, so a test holding the same log can check the order of calls. The public busy and
 * miniaturized fields set what isBusy and isMiniaturized report, and miniaturize and deminiaturize
 * update miniaturized.
 */
#pragma once

#include "app/core/VQCaptureWindowControlling.h"

#include <QString>
#include <QStringList>

#include <memory>

// Stands in for the capture window's controller: records what the master controller asks of it.
class FakeCaptureWindowController : public VQCaptureWindowControlling {
 public:
  explicit FakeCaptureWindowController(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}

  bool isBusy() const override { return busy; }
  void toggleCapture() override { *m_log << "toggleCapture"; }
  void openGearMenu() override { *m_log << "openGearMenu"; }
  void showWindow() override { *m_log << "showWindow"; }
  void miniaturize() override {
    miniaturized = true;
    *m_log << "miniaturize";
  }
  void deminiaturize() override {
    miniaturized = false;
    *m_log << "deminiaturize";
  }
  bool isMiniaturized() const override { return miniaturized; }

  bool busy = false;
  bool miniaturized = false;

 private:
  std::shared_ptr<QStringList> m_log;
};
