/*
 * Wraps a borderless scroll area that scrolls only vertically around a content widget. The
 * content's QVBoxLayout always ends in one stretch item. Every add, insert, count and clear treats
 * that stretch as a fixed last item, so items stay at the top of a short list. As a result,
 * count() is the layout's item count minus one, and spacings count as items.
 */
#include "scroll_list.h"

#include <QVBoxLayout>

namespace velmorin::toolkit {

ScrollList::ScrollList(QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a resizable widget the content follows the viewport's width, so items span it.
    setWidgetResizable(true);
    m_content->setObjectName(QStringLiteral("scrollListContent"));
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_content);
}

void ScrollList::addWidget(QWidget *widget, Qt::Alignment alignment)
{
    // Items go before the closing stretch, which keeps them at the top of a short list.
    m_layout->insertWidget(m_layout->count() - 1, widget, 0, alignment);
}

void ScrollList::addSpacing(int size)
{
    m_layout->insertSpacing(m_layout->count() - 1, size);
}

void ScrollList::insertWidget(int index, QWidget *widget, Qt::Alignment alignment)
{
    // Clamped to count(), so an index past the end lands just before the closing stretch, never
    // after it.
    m_layout->insertWidget(qBound(0, index, count()), widget, 0, alignment);
}

void ScrollList::clear()
{
    // Stops when only the stretch is left. Each widget is hidden at once, so nothing stays visible
    // until its deferred deletion.
    while (m_layout->count() > 1) {
        QLayoutItem *item = m_layout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

int ScrollList::count() const
{
    return m_layout->count() - 1;
}

void ScrollList::setMargin(int margin)
{
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

void ScrollList::setMargins(const QMargins &margins)
{
    m_layout->setContentsMargins(margins);
}

void ScrollList::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

} // namespace velmorin::toolkit
