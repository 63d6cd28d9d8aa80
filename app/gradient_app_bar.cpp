/*
 * Builds the gradient top bar. An emoji-and-title row becomes the bar's title widget, and its
 * colour is set from the foreground at construction and again whenever the base class reports a
 * new foreground. The background is painted as the brand gradient, and the base bar's own paint is
 * drawn over it.
 */
#include "gradient_app_bar.h"

#include "app/brand.h"
#include "platform/toolkit/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmorin::app {

GradientAppBar::GradientAppBar(const QString &title, const QList<QWidget *> &actions, QWidget *parent)
    : toolkit::AppBarBase(parent)
{
    // A row only as wide as its content: the emoji at 20, a gap of 6, the title in weight 800.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *emoji = new QLabel(QStringLiteral("\U0001FAE7"));
    // Both labels are held in QPointers, so styleTitle skips a label that was already destroyed.
    m_emoji = emoji;
    emoji->setObjectName(QStringLiteral("gradientAppBarEmoji"));
    QFont emojiFont = emoji->font();
    emojiFont.setPixelSize(20);
    emoji->setFont(emojiFont);
    auto *text = new QLabel(title);
    m_title = text;
    text->setObjectName(QStringLiteral("gradientAppBarTitle"));
    QFont titleFont = text->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::ExtraBold);
    text->setFont(titleFont);
    // The row is styled once from the current foreground here; later changes arrive through
    // foregroundChanged.
    styleTitle(foregroundColor());
    layout->addWidget(emoji);
    layout->addWidget(text);
    row->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setTitleWidget(row);
    setActions(actions);
}

void GradientAppBar::foregroundChanged(const QColor &foreground)
{
    styleTitle(foreground);
}

void GradientAppBar::styleTitle(const QColor &foreground)
{
    // HexArgb keeps the alpha, for example "#ffffffff" for opaque white, and the transparent
    // background lets the gradient show behind the labels.
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(foreground.name(QColor::HexArgb));
    for (QLabel *label : {m_emoji.data(), m_title.data()}) {
        if (label)
            label->setStyleSheet(sheet);
    }
}

void GradientAppBar::paintBackground(QPainter &painter, const QRect &rect)
{
    toolkit::paintDiagonalGradient(painter, rect, QColor::fromRgba(Brand::gradientStart),
                                   QColor::fromRgba(Brand::gradientEnd));
    // Then the theme's own bar (transparent), so the gradient shows through.
    toolkit::AppBarBase::paintBackground(painter, rect);
}

} // namespace velmorin::app
