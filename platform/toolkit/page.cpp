#include "page.h"

#include "navigator.h"
#include "theme.h"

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
    return m_navigator && m_navigator->contains(this);
}

bool Page::pop(const QVariant &result)
{
    return m_navigator && m_navigator->remove(this, result);
}

QFuture<QVariant> Page::push(Page *page)
{
    if (!m_navigator) {
        qWarning("velmorin::toolkit::Page::push on a page that is no longer shown");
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
    if (body)
        m_layout->addWidget(body, 1);
}

void Page::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().scaffoldColor());
}

void Page::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    emit stillShownChanged(navigator != nullptr);
}

} // namespace velmorin::toolkit
