#pragma once

class QWidget;

// Keeps a top-level window above normal windows or lets it go back among them, in place: the window
// is neither hidden nor made again (QWidget::setWindowFlags would do both).
void setStaysOnTop(QWidget* window, bool onTop);
