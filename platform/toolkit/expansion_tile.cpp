/*
 * Builds a collapsible section from a ListTile header with a chevron icon at its end and a hidden
 * child container, stacked in a zero-margin column. A tap on the header calls setExpanded with the
 * opposite state. That shows or hides the container, swaps the chevron glyph and emits
 * expansionChanged.
 */
#include "expansion_tile.h"

#include "icon.h"
#include "list_tile.h"

#include <QVBoxLayout>

namespace velmorin::toolkit {

ExpansionTile::ExpansionTile(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_header(new ListTile(title, subtitle)), m_chevron(new Icon(QStringLiteral("expand_more"))),
      m_children(new QWidget), m_childrenLayout(new QVBoxLayout(m_children))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header->setTrailing(m_chevron);
    m_header->onTap([this] { setExpanded(!m_expanded); });
    m_childrenLayout->setContentsMargins(0, 0, 0, 0);
    m_childrenLayout->setSpacing(0);
    m_children->hide();
    layout->addWidget(m_header);
    layout->addWidget(m_children);
}

void ExpansionTile::addChild(QWidget *child)
{
    m_childrenLayout->addWidget(child);
}

void ExpansionTile::setExpanded(bool expanded)
{
    // Returns early when nothing changes, so the chevron swap and the signal happen only on a real
    // toggle.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_children->setVisible(expanded);
    m_chevron->setName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    emit expansionChanged(expanded);
}

} // namespace velmorin::toolkit
