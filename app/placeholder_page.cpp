/*
 * Builds a screen holding only a top bar with the given title and a centred, word-wrapped notice
 * saying the tool is not available in this version.
 */
#include "placeholder_page.h"

#include "platform/toolkit/top_bar.h"

#include <QLabel>

namespace velmorin::app {

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    setTopBar(new toolkit::TopBar(title));
    auto *label = new QLabel(QStringLiteral("Esta ferramenta ainda não está disponível nesta versão."));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setBody(label);
}

} // namespace velmorin::app
