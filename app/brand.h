#pragma once

#include "platform/toolkit/app_bar_base.h"
#include "platform/toolkit/theme.h"

#include <QList>

namespace velmorin::app {

// The brand: the theme every screen inherits.
class Brand
{
public:
    Brand() = delete;

    static constexpr QRgb seed = 0xFFE83E8C;
    static constexpr QRgb screenBackground = 0xFFFDF7FB;
    static constexpr QRgb gradientStart = 0xFFFF5FA2;
    static constexpr QRgb gradientEnd = 0xFF7048E8;

    // A new light Material 3 theme from the seed, with the screen background and flat, fully
    // transparent top bars with white text and the title at the start.
    static toolkit::Theme theme();
};

// The top bar of the home, account, settings and support screens: the brand's gradient from
// top-left to bottom-right under a transparent bar, the emoji before the title, 56 high.
class GradientAppBar : public toolkit::AppBarBase
{
    Q_OBJECT
public:
    explicit GradientAppBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

protected:
    void paintBackground(QPainter &painter, const QRect &rect) override;
};

} // namespace velmorin::app
