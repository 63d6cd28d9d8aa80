#pragma once

#include "toolkit_export.h"

#include <QScrollArea>

class QVBoxLayout;

namespace velmorin::toolkit {

// A vertically scrolling list of widgets, one under the other at full width, with a margin around them
// (16 on every side by default). The content scrolls as a whole; it never scrolls sideways.
class VELMORIN_TOOLKIT_EXPORT ScrollList : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollList(QWidget *parent = nullptr);

    // The list owns added widgets.
    void addWidget(QWidget *widget, Qt::Alignment alignment = {});
    void addSpacing(int size);
    void insertWidget(int index, QWidget *widget, Qt::Alignment alignment = {});
    // Deletes every item.
    void clear();
    int count() const;

    void setMargin(int margin);
    void setMargins(const QMargins &margins);
    // Between items; 0 by default.
    void setSpacing(int spacing);

    QWidget *contentWidget() const { return m_content; }
    QVBoxLayout *contentLayout() const { return m_layout; }

private:
    QWidget *m_content;
    QVBoxLayout *m_layout;
};

} // namespace velmorin::toolkit
