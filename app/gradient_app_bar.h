#pragma once

#include "platform/toolkit/app_bar_base.h"

#include <QList>

namespace velmorin::app {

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
