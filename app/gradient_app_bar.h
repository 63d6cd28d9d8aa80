#pragma once

#include "platform/toolkit/app_bar_base.h"

#include <QList>
#include <QPointer>

class QLabel;

namespace velmorin::app {

// The top bar of the home, account, settings and support screens: the brand's gradient from
// top-left to bottom-right under a transparent bar, the emoji before the title, 56 high. The emoji and
// the title take the theme's top-bar foreground as it is when the bar paints.
class GradientAppBar : public toolkit::AppBarBase
{
    Q_OBJECT
public:
    explicit GradientAppBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

protected:
    void paintBackground(QPainter &painter, const QRect &rect) override;
    void foregroundChanged(const QColor &foreground) override;

private:
    void styleTitle(const QColor &foreground);

    QPointer<QLabel> m_emoji;
    QPointer<QLabel> m_title;
};

} // namespace velmorin::app
