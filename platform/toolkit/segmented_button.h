#pragma once

#include "toolkit_export.h"

#include <QList>
#include <QVariant>
#include <QWidget>

namespace velmorin::toolkit {

// A Material segmented button with single selection: a 40-high outlined pill divided into segments of
// equal width, each a label with an optional icon; exactly one segment is selected once any is (filled
// with secondaryContainer, its icon replaced by a check mark). Choosing the selected segment again
// changes nothing.
class VELMORIN_TOOLKIT_EXPORT SegmentedButton : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedButton(QWidget *parent = nullptr);

    // Returns the new segment's index. The first segment added becomes the selected one.
    int addSegment(const QString &label, const QString &iconName = {}, const QVariant &value = {});
    int count() const { return static_cast<int>(m_segments.size()); }
    QString segmentLabel(int index) const;

    int selectedIndex() const { return m_selected; }
    QVariant selectedValue() const;
    void setSelectedIndex(int index);
    bool setSelectedValue(const QVariant &value);

    // Where a segment lies, for layout and tests.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The selected segment changed (by a tap or by the program).
    void selectionChanged(int index, const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Segment
    {
        QString label;
        QString iconName;
        QVariant value;
    };

    int segmentAt(const QPoint &pos) const;

    QList<Segment> m_segments;
    int m_selected = -1;
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace velmorin::toolkit
