/*
 * Lays out tiles in a fixed-column grid through a QLayout subclass that GridView owns and
 * configures through plain fields. Each setter clamps columns or ratio, stores the value and
 * invalidates the layout so the geometry is recomputed. The layout reports height for width, so a
 * parent sizes it to hold all its rows. Hidden (empty) items take no cell, so later tiles close up
 * behind them.
 */
#include "grid_view.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <cmath>

namespace velmorin::toolkit {

// The layout behind GridView: tiles row by row, each tile (width − gaps) ÷ columns wide and that width
// ÷ ratio high.
class AspectGridLayout : public QLayout
{
public:
    explicit AspectGridLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns its items; deleting a widget item does not delete the widget, which stays a
    // child of GridView.
    ~AspectGridLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    int columns = 2;
    qreal ratio = 1.0;
    int mainSpacing = 0;
    int crossSpacing = 0;

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        if (index < 0 || index >= m_items.size())
            return nullptr;
        return m_items.takeAt(index);
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int rows = rowCount();
        if (rows == 0)
            return m.top() + m.bottom();
        const qreal tileHeight = tileWidth(width - m.left() - m.right()) / ratio;
        // Example: 5 tiles in 2 columns make 3 rows. At width 330 with both spacings 10, tiles are
        // (330 − 10) ÷ 2 = 160 wide and, at ratio 1, 160 high, so 3 × 160 + 2 × 10 = 500.
        return m.top() + m.bottom() + static_cast<int>(std::ceil(rows * tileHeight + (rows - 1) * mainSpacing));
    }

    QSize sizeHint() const override
    {
        const int width = columns * 160 + (columns - 1) * crossSpacing;
        return {width, heightForWidth(width)};
    }

    QSize minimumSize() const override
    {
        const int width = columns * 48 + (columns - 1) * crossSpacing;
        return {width, heightForWidth(width)};
    }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        const QRect area = rect.marginsRemoved(contentsMargins());
        const qreal width = tileWidth(area.width());
        const qreal height = width / ratio;
        int visibleIndex = 0;
        for (QLayoutItem *item : std::as_const(m_items)) {
            if (item->isEmpty())
                continue;
            // Positions count only visible items, so with 3 columns the fifth visible tile (index
            // 4) lands in row 1, column 1.
            const int row = visibleIndex / columns;
            const int column = visibleIndex % columns;
            ++visibleIndex;
            const qreal x = area.left() + column * (width + crossSpacing);
            const qreal y = area.top() + row * (height + mainSpacing);
            // Round the edges, not the sizes, so the gaps stay exact and no pixel is lost.
            const int left = qRound(x);
            const int top = qRound(y);
            // Example: 3 columns in 340 px with 10 spacing give 106.67-wide tiles. The first spans
            // 0 to 107 and the second starts at round(116.67) = 117, so the gap stays exactly 10.
            item->setGeometry(QRect(left, top, qRound(x + width) - left, qRound(y + height) - top));
        }
    }

private:
    qreal tileWidth(int available) const
    {
        // Clamped at zero, so a width narrower than the gaps gives empty tiles rather than
        // negative ones.
        return qMax<qreal>(0.0, (available - (columns - 1) * crossSpacing) / static_cast<qreal>(columns));
    }

    int rowCount() const
    {
        int visible = 0;
        for (QLayoutItem *item : m_items) {
            if (!item->isEmpty())
                ++visible;
        }
        // Rounds up: 5 visible tiles in 2 columns make 3 rows.
        return (visible + columns - 1) / columns;
    }

    QList<QLayoutItem *> m_items;
};

GridView::GridView(int columns, QWidget *parent) : QWidget(parent), m_layout(new AspectGridLayout(this))
{
    // At least one column, so the divisions by columns stay defined.
    m_layout->columns = qMax(1, columns);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height for width lets the parent layout ask heightForWidth, so the grid grows to fit every
    // row.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GridView::addWidget(QWidget *tile)
{
    m_layout->addWidget(tile);
}

int GridView::count() const
{
    return m_layout->count();
}

QWidget *GridView::widgetAt(int index) const
{
    QLayoutItem *item = m_layout->itemAt(index);
    return item ? item->widget() : nullptr;
}

void GridView::clear()
{
    // Each tile is hidden at once because deleteLater frees it only when control returns to the
    // event loop.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *tile = item->widget()) {
            tile->hide();
            tile->deleteLater();
        }
        delete item;
    }
}

int GridView::columns() const
{
    return m_layout->columns;
}

void GridView::setColumns(int columns)
{
    m_layout->columns = qMax(1, columns);
    m_layout->invalidate();
}

qreal GridView::childAspectRatio() const
{
    return m_layout->ratio;
}

void GridView::setChildAspectRatio(qreal ratio)
{
    // A zero or negative ratio falls back to 1, so tile height never divides by zero.
    m_layout->ratio = ratio > 0 ? ratio : 1.0;
    m_layout->invalidate();
}

int GridView::mainAxisSpacing() const
{
    return m_layout->mainSpacing;
}

void GridView::setMainAxisSpacing(int spacing)
{
    m_layout->mainSpacing = spacing;
    m_layout->invalidate();
}

int GridView::crossAxisSpacing() const
{
    return m_layout->crossSpacing;
}

void GridView::setCrossAxisSpacing(int spacing)
{
    m_layout->crossSpacing = spacing;
    m_layout->invalidate();
}

} // namespace velmorin::toolkit
