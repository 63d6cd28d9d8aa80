#pragma once

#include "tap_target.h"

namespace velmorin::toolkit {

// A Material choice chip: a 32-high rounded label; a selected chip is filled with secondaryContainer
// and shows a check mark. The chip does not change its own state: a tap emits selectionRequested with
// the opposite of the current state and the owner decides (a group of chips with one selection keeps
// the tapped one selected).
class VELMORIN_TOOLKIT_EXPORT ChoiceChip : public TapTarget
{
    Q_OBJECT
public:
    explicit ChoiceChip(const QString &label, bool selected = false, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionRequested(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;
    QPainterPath focusShape() const override;

private:
    QString m_label;
    bool m_selected;
};

} // namespace velmorin::toolkit
