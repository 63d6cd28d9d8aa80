/*
 * Draws a keyboard focus outline as a separate widget beside the component it marks. attach only
 * installs a FocusRingWatcher. On the first keyboard FocusIn, the watcher removes itself, builds
 * the FocusRing from the stored shape callback and deletes itself later. The ring then filters the
 * component's events to show, hide and re-place itself. Its outline is the shape grown by offset
 * plus thickness, minus the shape grown by offset.
 */
#include "focus_ring.h"

#include "theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QtMath>

namespace velmorin::toolkit {

// Watches a component until its first keyboard focus, then makes its ring.
class FocusRingWatcher : public QObject
{
public:
    FocusRingWatcher(QWidget *component, FocusRing::Shape shape) : QObject(component), m_shape(std::move(shape))
    {
        component->installEventFilter(this);
    }

    FocusRing::Shape takeShape() { return std::move(m_shape); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusRing::Shape m_shape;
};

namespace {

// Dynamic property on the component that holds its ring, read back by of().
const char ringProperty[] = "velmorinFocusRing";

bool fromKeyboard(const QWidget *component, Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    case Qt::ActiveWindowFocusReason:
    case Qt::OtherFocusReason:
    case Qt::NoFocusReason:
        break;
    }
    // For reasons that say nothing about the input device, this falls back to whether the window's
    // last focus change came from the keyboard.
    return component->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QPainterPath grown(const QPainterPath &shape, qreal by)
{
    if (by <= 0)
        return shape;
    QPainterPathStroker stroker;
    // A stroke 2 × by wide reaches by past the edge on each side, so uniting it with the shape
    // inflates the shape by by: 5 px for the outer path and 2 px for the inner one.
    stroker.setWidth(2 * by);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(shape).united(shape).simplified();
}

} // namespace

bool FocusRingWatcher::eventFilter(QObject *watched, QEvent *event)
{
    auto *component = static_cast<QWidget *>(watched);
    // A component without a parent widget cannot host a sibling ring, so the watcher keeps waiting
    // for a later focus.
    if (event->type() == QEvent::FocusIn && component->parentWidget()
        && fromKeyboard(component, static_cast<QFocusEvent *>(event)->reason())) {
        component->removeEventFilter(this);
        new FocusRing(component, takeShape());
        deleteLater();
    }
    return false;
}

FocusRing::FocusRing(QWidget *component, Shape shape)
    : QWidget(component->parentWidget()), m_component(component), m_shape(std::move(shape))
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    component->setProperty(ringProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    component->installEventFilter(this);
    // The ring is not a child of the component, so it has to be deleted explicitly when the
    // component is destroyed.
    connect(component, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
    // Made on a keyboard focus: show at once.
    if (component->hasFocus() && component->isVisible()) {
        place();
        show();
    }
}

void FocusRing::attach(QWidget *component, Shape shape)
{
    new FocusRingWatcher(component, std::move(shape));
}

FocusRing *FocusRing::of(const QWidget *component)
{
    return component ? qobject_cast<FocusRing *>(component->property(ringProperty).value<QObject *>()) : nullptr;
}

void FocusRing::refresh(const QWidget *component)
{
    if (FocusRing *ring = of(component); ring && ring->isVisible()) {
        ring->place();
        ring->update();
    }
}

QPainterPath FocusRing::outline() const
{
    if (!m_component || !m_shape)
        return {};
    const QPainterPath shape = m_shape();
    return grown(shape, offset + thickness).subtracted(grown(shape, offset));
}

void FocusRing::place()
{
    if (!m_component)
        return;
    // The component may have been reparented; the ring follows it, and stays hidden while the new
    // parent is null.
    if (parentWidget() != m_component->parentWidget()) {
        setParent(m_component->parentWidget());
        if (!parentWidget())
            return;
        if (m_component->hasFocus())
            show();
    }
    // Margin around the component's geometry: ceil(2 + 3) + 1 = 6 px on each side, room for the
    // outline plus a pixel for antialiasing.
    const int reach = qCeil(offset + thickness) + 1;
    setGeometry(m_component->geometry().adjusted(-reach, -reach, reach, reach));
    raise();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_component)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (fromKeyboard(m_component, static_cast<QFocusEvent *>(event)->reason()) && m_component->isVisible()) {
            place();
            if (parentWidget())
                show();
            update();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        // A parent change while focused re-places even a hidden ring, because place() shows it on
        // the new parent.
        if (isVisible() || (event->type() == QEvent::ParentChange && m_component->hasFocus())) {
            place();
            update();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_component)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is in component coordinates; translating by the component's offset inside the
    // ring (6, 6 with the margin above) maps it onto this widget.
    painter.translate(m_component->pos() - pos());
    painter.fillPath(outline(), rgba(Theme::current().colorScheme.secondary));
}

bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace velmorin::toolkit
