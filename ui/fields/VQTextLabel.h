#pragma once

#include <QLabel>

#include <functional>

// A label that lets clicks through to whatever lies behind it, unless it has an action: then each
// press sends the action once and goes no further.
class VQTextLabel : public QLabel {
  Q_OBJECT

 public:
  explicit VQTextLabel(QWidget* parent = nullptr);
  explicit VQTextLabel(const QString& text, QWidget* parent = nullptr);

  using Action = std::function<void()>;
  // An empty action makes the label click-through again.
  void setAction(Action action);
  bool hasAction() const { return static_cast<bool>(m_action); }

  // The label's text colour.
  void setTextColor(const QColor& color);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Action m_action;
};
