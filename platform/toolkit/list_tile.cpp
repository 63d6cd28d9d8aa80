/*
 * Lays out a tappable row: an optional leading widget, a column with the word-wrapped title and
 * subtitle centred vertically by stretches, and an optional trailing widget. The subtitle label
 * hides while empty, and that also selects the minimum height of 56 or 72. Text colours come from
 * the current theme and are reapplied when the enabled state changes. The pressed and hover layer
 * is painted only while isTappable() is true.
 */
#include "list_tile.h"

#include "fonts.h"
#include "icon.h"
#include "state_layer.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmorin::toolkit {

ListTile::ListTile(const QString &title, const QString &subtitle, QWidget *parent)
    : TapTarget(parent), m_row(new QHBoxLayout(this)), m_title(new QLabel(title, this)), m_subtitle(new QLabel(subtitle, this))
{
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title->setObjectName(QStringLiteral("listTileTitle"));
    m_subtitle->setObjectName(QStringLiteral("listTileSubtitle"));
    // Plain text, so titles are never interpreted as rich-text markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_title->setFont(Fonts::text(16));
    m_subtitle->setFont(Fonts::text(14));
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    m_row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    applyColors();
}

void ListTile::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString ListTile::title() const
{
    return m_title->text();
}

void ListTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

QString ListTile::subtitle() const
{
    return m_subtitle->text();
}

void ListTile::setLeading(QWidget *widget)
{
    // The previous widget is removed and deleted later; hiding it first keeps it from showing
    // until it is gone.
    if (m_leading) {
        m_row->removeWidget(m_leading);
        m_leading->hide();
        m_leading->deleteLater();
    }
    m_leading = widget;
    // Index 0 keeps the leading widget before the text column; a null widget just clears the slot.
    if (widget)
        m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void ListTile::setLeadingIcon(const QString &iconName, const QColor &color)
{
    setLeading(new Icon(iconName, 24, color));
}

void ListTile::setTrailing(QWidget *widget)
{
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = widget;
    // Appended after the text column, so it sits at the end of the row.
    if (widget)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

QSize ListTile::minimumSizeHint() const
{
    QSize size = TapTarget::minimumSizeHint();
    // At least 56 px for one line and 72 px with a subtitle. isHidden is used because isVisible is
    // false before the tile is first shown.
    size.setHeight(qMax(size.height(), m_subtitle->isHidden() ? 56 : 72));
    return size;
}

QSize ListTile::sizeHint() const
{
    QSize size = TapTarget::sizeHint();
    size.setHeight(qMax(size.height(), m_subtitle->isHidden() ? 56 : 72));
    return size;
}

void ListTile::paintEvent(QPaintEvent *)
{
    if (!isTappable())
        return;
    QPainter painter(this);
    QPainterPath path;
    path.addRect(QRectF(rect()));
    StateLayer::paint(&painter, path, rgba(Theme::current().colorScheme.onSurface), this, isPressed());
}

void ListTile::changeEvent(QEvent *event)
{
    // The base handler runs first; an enabled change then recolours the labels at full or 0.38
    // opacity.
    TapTarget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyColors();
}

void ListTile::applyColors()
{
    const auto &scheme = Theme::current().colorScheme;
    const qreal opacity = isEnabled() ? 1.0 : 0.38;
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, withOpacity(rgba(scheme.onSurface), opacity));
    m_title->setPalette(title);
    QPalette subtitle = m_subtitle->palette();
    subtitle.setColor(QPalette::WindowText, withOpacity(rgba(scheme.onSurfaceVariant), opacity));
    m_subtitle->setPalette(subtitle);
}

} // namespace velmorin::toolkit
