/*
 * Implements a navigator page as a scaffold: a vertical layout of top bar, body with stretch, and
 * bottom bar, plus a floating button placed by hand over the body. Each slot setter deletes the
 * widget it replaces later. Stack actions are forwarded to the linked navigator, and the link, set
 * by the navigator through setNavigator(), drives isStillShown() and stillShownChanged().
 */
#include "page.h"

#include "navigator.h"
#include "theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmorin::toolkit {

Page::Page(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

Page::~Page()
{
    // A page deleted while still on a stack (by its owner rather than by the navigator) leaves it.
    if (m_navigator)
        m_navigator->pageDestroyed(this);
}

Navigator *Page::navigator() const
{
    return m_navigator.data();
}

bool Page::isStillShown() const
{
    // The link alone is not enough: the page must also still be on that navigator's stack.
    return m_navigator && m_navigator->contains(this);
}

bool Page::pop(const QVariant &result)
{
    // Goes through remove(), so the page leaves the stack wherever it lies, and not when it is the
    // only page.
    return m_navigator && m_navigator->remove(this, result);
}

QFuture<QVariant> Page::push(Page *page)
{
    if (!m_navigator) {
        qWarning("velmorin::toolkit::Page::push on a page that is no longer shown");
        // The pushed page is deleted, so the call takes ownership whether or not a navigator
        // exists.
        page->deleteLater();
        return QtFuture::makeReadyFuture(QVariant());
    }
    return m_navigator->push(page);
}

QFuture<QVariant> Page::replaceWith(Page *page, const QVariant &result)
{
    if (!m_navigator) {
        qWarning("velmorin::toolkit::Page::replaceWith on a page that is no longer shown");
        page->deleteLater();
        return QtFuture::makeReadyFuture(QVariant());
    }
    return m_navigator->replace(this, page, result);
}

void Page::rebuild()
{
}

void Page::setTopBar(QWidget *bar)
{
    if (m_topBar == bar)
        return;
    if (m_topBar) {
        // A removed widget is hidden at once and deleted later, so that it leaves the screen even
        // before the deletion runs.
        m_layout->removeWidget(m_topBar);
        m_topBar->hide();
        m_topBar->deleteLater();
    }
    m_topBar = bar;
    if (bar)
        m_layout->insertWidget(0, bar);
}

void Page::setBody(QWidget *body)
{
    if (m_body == body)
        return;
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        // Placed after the top bar when there is one; the stretch of 1 gives the body the height
        // the bars leave.
        m_layout->insertWidget(m_topBar ? 1 : 0, body, 1);
        // The filter follows the body's resizes and moves to keep the floating button on its
        // corner.
        body->installEventFilter(this);
        placeFloatingButton();
    }
}

void Page::setBottomBar(QWidget *bar)
{
    if (m_bottomBar == bar)
        return;
    if (m_bottomBar) {
        m_layout->removeWidget(m_bottomBar);
        m_bottomBar->hide();
        m_bottomBar->deleteLater();
    }
    m_bottomBar = bar;
    // Appended last, so it always sits below the body.
    if (bar)
        m_layout->addWidget(bar);
}

void Page::setFloatingActionButton(QWidget *button)
{
    if (m_floatingButton == button)
        return;
    if (m_floatingButton) {
        m_floatingButton->hide();
        m_floatingButton->deleteLater();
    }
    m_floatingButton = button;
    if (button) {
        // The button is a plain child, outside the layout, so it floats over the body rather than
        // taking space.
        button->setParent(this);
        button->installEventFilter(this);
        placeFloatingButton();
        button->show();
    }
}

void Page::placeFloatingButton()
{
    if (!m_floatingButton)
        return;
    constexpr int margin = 16;
    const QRect area = m_body ? m_body->geometry() : rect();
    const QSize size = m_floatingButton->sizeHint();
    // QRect's right() and bottom() are inclusive, hence the + 1. Example: a body at y 56, 400 by
    // 600, and a 56 by 56 button give x = 400 - 16 - 56 = 328 and y = 656 - 16 - 56 = 584.
    m_floatingButton->setGeometry(area.right() + 1 - margin - size.width(), area.bottom() + 1 - margin - size.height(),
                                  size.width(), size.height());
    // Raising keeps it above the body, which would otherwise cover it.
    m_floatingButton->raise();
}

bool Page::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFloatingButton();
    else if (watched == m_floatingButton && event->type() == QEvent::Show)
        m_floatingButton->raise();
    return QWidget::eventFilter(watched, event);
}

void Page::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().scaffoldColor());
}

void Page::setNavigator(Navigator *navigator)
{
    // stillShownChanged is emitted only on an actual change of navigator.
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    emit stillShownChanged(navigator != nullptr);
}

} // namespace velmorin::toolkit
