#pragma once

#include "toolkit_export.h"

#include <QWidget>

namespace velmorin::toolkit {

class AspectGridLayout;

// A grid of tiles in a fixed number of columns (2 by default), every tile as wide as a column and
// with a fixed width-to-height ratio, with spacing between columns and between rows. It takes the
// full height of its rows (height for width) and does not scroll: put it in a ScrollList to scroll.
class VELMORIN_TOOLKIT_EXPORT GridView : public QWidget
{
    Q_OBJECT
public:
    explicit GridView(int columns = 2, QWidget *parent = nullptr);

    void addWidget(QWidget *tile);
    int count() const;
    QWidget *widgetAt(int index) const;
    // Deletes every tile.
    void clear();

    int columns() const;
    void setColumns(int columns);
    // Width ÷ height of every tile (1 by default).
    qreal childAspectRatio() const;
    void setChildAspectRatio(qreal ratio);
    // Between rows.
    int mainAxisSpacing() const;
    void setMainAxisSpacing(int spacing);
    // Between columns.
    int crossAxisSpacing() const;
    void setCrossAxisSpacing(int spacing);

private:
    AspectGridLayout *m_layout;
};

} // namespace velmorin::toolkit
