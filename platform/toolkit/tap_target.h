#pragma once

#include "toolkit_export.h"

#include <QPainterPath>
#include <QWidget>

namespace velmorin::toolkit {

// A widget that can be tapped as a whole (cards, list tiles, chips): emits clicked() when the left
// button is pressed and released inside it or Space/Enter is pressed while it has the focus. Only
// when tappable; a widget that is not shows no pointer cursor and takes no focus.
class VELMORIN_TOOLKIT_EXPORT TapTarget : public QWidget
{
    Q_OBJECT
public:
    explicit TapTarget(QWidget *parent = nullptr);

    bool isTappable() const { return m_tappable; }
    void setTappable(bool tappable);
    bool isPressed() const { return m_pressed; }
    // The tappable shape in the widget's coordinates, which the focus indicator follows; the whole
    // rectangle unless a subclass draws another.
    virtual QPainterPath focusShape() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_tappable = false;
    bool m_pressed = false;
};

} // namespace velmorin::toolkit
