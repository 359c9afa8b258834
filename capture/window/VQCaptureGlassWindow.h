#pragma once

#include <QWidget>

class VQCaptureGlassView;

// The borderless window of the dimming glass: see-through, kept above ordinary windows but under
// the capture window (level 25), never focused, and every click passes through it.
class VQCaptureGlassWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kGlassWindowLevel = 25;

  explicit VQCaptureGlassWindow(QWidget* parent = nullptr);

  int level() const { return kGlassWindowLevel; }
  VQCaptureGlassView* glassView() const { return m_glassView; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  VQCaptureGlassView* m_glassView = nullptr;
};
