#pragma once

#include "toolkit_export.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace velmorin::toolkit {

class FocusRingWatcher;

// The Material 3 focus indicator: a 3 px outline in the theme's secondary colour, 2 px outside the
// component, following its shape. It shows while the component has the focus from the keyboard (Tab,
// Backtab, a shortcut, or any focus change in a window whose focus the keyboard moved last), never for
// a click. The ring is a widget of its own next to the component (on the same parent, raised above it),
// so it may reach beyond the component's rectangle; it takes no input. Made on the first keyboard focus.
class VELMORIN_TOOLKIT_EXPORT FocusRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal thickness = 3;
    static constexpr qreal offset = 2;

    // The component's shape in its own coordinates, read whenever the ring is placed or painted.
    using Shape = std::function<QPainterPath()>;

    // Gives component its focus indicator. The component keeps ownership of nothing: the ring lives
    // on the component's parent and goes with the component. Call once per component.
    static void attach(QWidget *component, Shape shape);
    // Places and repaints the ring of component again (its shape moved inside it); a no-op without one.
    static void refresh(const QWidget *component);
    // The ring of component, or null before its first keyboard focus (for tests).
    static FocusRing *of(const QWidget *component);

    QWidget *component() const { return m_component; }
    // The ring's outline in the component's coordinates.
    QPainterPath outline() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class FocusRingWatcher;
    FocusRing(QWidget *component, Shape shape);
    void place();

    QPointer<QWidget> m_component;
    Shape m_shape;
};

// Return or Enter (the keypad's): a focused button or tile is pressed by these as by Space.
VELMORIN_TOOLKIT_EXPORT bool isEnterKey(const QKeyEvent *event);

} // namespace velmorin::toolkit
