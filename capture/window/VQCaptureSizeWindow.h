#pragma once

#include <QDialog>

// The capture-size dialog's window: a modal panel shown as a sheet on the capture window.
class VQCaptureSizeWindow : public QDialog {
  Q_OBJECT

 public:
  explicit VQCaptureSizeWindow(QWidget* parent = nullptr);

  bool isModalPanel() const { return true; }
};
