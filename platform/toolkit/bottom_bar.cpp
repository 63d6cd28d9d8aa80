/*
 * Builds the bar as one horizontal layout that starts with a stretch, so the buttons added later
 * share the width with equal gaps. The height is fixed at preferredHeight, and paintEvent fills
 * the whole rectangle with the background colour set in the constructor.
 */
#include "bottom_bar.h"

#include "icon_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmorin::toolkit {

BottomBar::BottomBar(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_background(QColor::fromRgba(0xFFEEEEEE))
{
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(preferredHeight);
}

IconButton *BottomBar::addIconButton(const QString &iconName)
{
    auto *button = new IconButton(iconName, {}, this);
    button->setObjectName(iconName);
    // Every button is followed by a stretch as large as the one before the first.
    m_layout->addWidget(button, 0, Qt::AlignVCenter);
    m_layout->addStretch(1);
    m_buttons.append(button);
    return button;
}

QSize BottomBar::sizeHint() const
{
    // The width comes from the layout's own hint; the height ignores it and stays at the fixed bar
    // height.
    return {QWidget::sizeHint().width(), preferredHeight};
}

void BottomBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

} // namespace velmorin::toolkit
