#pragma once

#include <QCheckBox>

// A check box whose title the kit restyles once, when it is made: white OpenSans 14, centred,
// two points below the usual baseline, without a border. A box made from an interface file is
// styled when it is first polished, after the file gave it its title; a title changed later in
// code keeps the usual look.
class VQKORVACheckboxButton : public QCheckBox {
  Q_OBJECT

 public:
  explicit VQKORVACheckboxButton(QWidget* parent = nullptr);
  explicit VQKORVACheckboxButton(const QString& title, QWidget* parent = nullptr);

  void refreshStyles();
  // Whether the current title is drawn in the kit's look.
  bool isStyledTitle() const;

  static constexpr qreal kBaselineOffset = 2.0;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_styledTitle;
  bool m_styled = false;
  bool m_pending = true;
};
