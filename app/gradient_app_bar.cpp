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
    emoji->setObjectName(QStringLiteral("gradientAppBarEmoji"));
    QFont emojiFont = emoji->font();
    emojiFont.setPixelSize(20);
    emoji->setFont(emojiFont);
    auto *text = new QLabel(title);
    text->setObjectName(QStringLiteral("gradientAppBarTitle"));
    QFont titleFont = text->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::ExtraBold);
    text->setFont(titleFont);
    const QString color = foregroundColor().name(QColor::HexArgb);
    emoji->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    layout->addWidget(emoji);
    layout->addWidget(text);
    row->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setTitleWidget(row);
    setActions(actions);
}

void GradientAppBar::paintBackground(QPainter &painter, const QRect &rect)
{
    toolkit::paintDiagonalGradient(painter, rect, QColor::fromRgba(Brand::gradientStart),
                                   QColor::fromRgba(Brand::gradientEnd));
    // Then the theme's own bar (transparent), so the gradient shows through.
    toolkit::AppBarBase::paintBackground(painter, rect);
}

} // namespace velmorin::app
