/*
 * Draws one snack bar: a word-wrapping plain-text label inside a rounded inverseSurface box with a
 * faint shadow. The label's colour is re-read from the current theme at construction, on each show
 * and on each setText(). heightForWidth() lets the host size the box to the wrapped text.
 */
#include "snack_bar.h"

#include "fonts.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace velmorin::toolkit {

SnackBar::SnackBar(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setFont(Fonts::text(14));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    applyTheme();
    setAttribute(Qt::WA_TranslucentBackground);
}

void SnackBar::applyTheme()
{
    const QString sheet = QStringLiteral("color: %1; background: transparent;")
                              .arg(rgba(Theme::current().colorScheme.inverseOnSurface).name(QColor::HexArgb));
    // Comparing first avoids reapplying an unchanged style sheet on every show and every text
    // change.
    if (m_label->styleSheet() != sheet)
        m_label->setStyleSheet(sheet);
}

void SnackBar::showEvent(QShowEvent *event)
{
    applyTheme();
    QWidget::showEvent(event);
}

void SnackBar::setText(const QString &text)
{
    applyTheme();
    m_label->setText(text);
    setAccessibleName(text);
    updateGeometry();
}

QString SnackBar::text() const
{
    return m_label->text();
}

int SnackBar::heightForWidth(int width) const
{
    // 32 and 28 are the layout's horizontal and vertical margins. Example: a label 40 high gives
    // 68; a single line never goes below 48.
    return qMax(48, m_label->heightForWidth(width - 32) + 28);
}

QSize SnackBar::sizeHint() const
{
    return {344, 48};
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    const auto &scheme = Theme::current().colorScheme;
    // A copy one pixel lower, at 15% opacity, forms the shadow. The translucent background leaves
    // everything outside the rounded box unpainted.
    painter.fillPath(path.translated(0, 1), withOpacity(rgba(scheme.shadow), 0.15));
    painter.fillPath(path, rgba(scheme.inverseSurface));
}

} // namespace velmorin::toolkit
