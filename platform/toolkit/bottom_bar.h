#pragma once

#include "toolkit_export.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace velmorin::toolkit {

class IconButton;

// A page's bottom bar: a light grey strip of icon buttons without tooltips, spread evenly across its
// width (equal space before, between and after them). The buttons' icon colour is the theme's until
// a screen sets its own on a button (IconButton::setColor).
class VELMORIN_TOOLKIT_EXPORT BottomBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int preferredHeight = 64;

    explicit BottomBar(QWidget *parent = nullptr);

    // Appends an icon button; the bar owns it.
    IconButton *addIconButton(const QString &iconName);
    QList<IconButton *> buttons() const { return m_buttons; }

    QColor backgroundColor() const { return m_background; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    QList<IconButton *> m_buttons;
    QColor m_background;
};

} // namespace velmorin::toolkit
