/*
 * Builds the support screen once, in the constructor, as one scroll list under a gradient bar: a
 * contact card with the support e-mail, one card holding an expandable tile per entry of the faqs
 * table, one card per entry of partners(), and a closing invitation line. The anonymous helpers
 * make the pieces each section repeats: plain-text labels, rounded cards and the trailing open
 * icon. A tap on the e-mail or a partner tile starts the static coroutine open() and hands its
 * task to engine::Binding::detach, so the handler returns at once. open() first asks whether the
 * desktop can open the URL, and opens it only if it can.
 */
#include "app/support_page.h"

#include "app/brand.h"
#include "app/gradient_app_bar.h"
#include "platform/engine/binding.h"
#include "platform/packages/url_opening/url_opening.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/expansion_tile.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/scroll_list.h"

#include <velmorin/settings.h>

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// Read through QColor::fromRgba, so the value is taken as ARGB, alpha included.
constexpr QRgb purple = 0xFF7048E8;

// A question with its answer.
struct Faq
{
    // These are raw UTF-8 literals rather than QString so that the faqs table can be constexpr;
    // the constructor converts each with QString::fromUtf8 when it builds the tile.
    const char *question;
    const char *answer;
};

// A partner: its name, web address and emoji.
struct Partner
{
    QString name;
    // This is both the tile's subtitle and the link passed to open(); a value the desktop cannot
    // open makes the tap do nothing.
    QString web;
    QString emoji;
};

// One tile per entry, in this order, all inside a single card.
constexpr std::array faqs{
    Faq{"Meus arquivos são enviados para um servidor?",
        "As ferramentas básicas processam o PDF no próprio aparelho. Recursos de IA usam nosso servidor de forma "
        "segura apenas para gerar o resultado."},
};

// A function rather than a constexpr table, because QString members and the runtime conversion of
// settings::website rule out constexpr; the constructor calls it once.
QList<Partner> partners()
{
    return {Partner{u"Brenlo"_s, QString::fromUtf8(settings::website), u"\U0001F3ED"_s}};
}

// A new widget on each call, because a widget has only one parent and each tile needs its own
// icon.
QWidget *openInNewIcon()
{
    auto *icon = new toolkit::Icon(u"open_in_new"_s, 18);
    // Mouse events pass to the tile underneath, so a press on the icon still reaches the tile's
    // tap handling.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// A card with rounded corners of 16 around its content.
toolkit::Card *roundedCard(QWidget *content)
{
    auto *card = new toolkit::Card;
    card->setRadius(16);
    card->setContent(content);
    return card;
}

// Every text line on the page starts here; callers then adjust the font, palette or margins, as
// sectionTitle and the FAQ answers do.
QLabel *textLine(const QString &text, const QColor &color, int weight, Qt::Alignment alignment)
{
    auto *label = new QLabel(text);
    // Plain text, so a character such as < in a question or a name is shown as written instead of
    // being parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setFont(toolkit::Fonts::text(14, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

SupportPage::SupportPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"SupportPage"_s);
    setTopBar(new GradientAppBar(u"Suporte"_s));

    auto *list = new toolkit::ScrollList;
    list->setObjectName(u"supportList"_s);

    list->addWidget(sectionTitle(u"Fale com a gente"_s));
    // The address is converted once and captured by value, so the tap lambda owns its own copy.
    const QString email = QString::fromUtf8(settings::supportEmail);
    auto *emailEntry = new toolkit::ListTile(u"E-mail"_s, email);
    emailEntry->setObjectName(u"emailEntry"_s);
    emailEntry->setLeadingIcon(u"email"_s, QColor::fromRgba(Brand::seed));
    emailEntry->setTrailing(openInNewIcon());
    // The lambda does not wait on the task; detach takes it over, together with a description of
    // the action.
    emailEntry->onTap([email] { engine::Binding::detach(open(u"mailto:"_s + email), "open the support e-mail"); });
    list->addWidget(roundedCard(emailEntry));

    list->addWidget(sectionTitle(u"Perguntas frequentes"_s));
    auto *questions = new QWidget;
    auto *questionsLayout = new QVBoxLayout(questions);
    // Zero margins and spacing keep the question tiles edge to edge inside one shared rounded
    // card.
    questionsLayout->setContentsMargins(0, 0, 0, 0);
    questionsLayout->setSpacing(0);
    for (const Faq &faq : faqs) {
        auto *entry = new toolkit::ExpansionTile(QString::fromUtf8(faq.question));
        entry->setObjectName(u"faqEntry"_s);
        entry->header()->titleLabel()->setFont(toolkit::Fonts::text(16, 600));
        // The colour is left invalid here because the whole palette is replaced just below.
        QLabel *answer = textLine(QString::fromUtf8(faq.answer), QColor(), QFont::Normal, Qt::AlignLeading);
        answer->setObjectName(u"faqAnswer"_s);
        // The answer takes the header subtitle's palette, so it follows the subtitle colours of
        // the current theme.
        answer->setPalette(entry->header()->subtitleLabel()->palette());
        // Sides and bottom of 16 inside the expanded tile, with no top margin, so the answer
        // follows the header directly.
        answer->setContentsMargins(16, 0, 16, 16);
        entry->addChild(answer);
        questionsLayout->addWidget(entry);
    }
    list->addWidget(roundedCard(questions));

    list->addWidget(sectionTitle(u"Clientes, empresas e parceiros"_s));
    // QColor(0, 0, 0, 138) is black at alpha 138 out of 255, which draws a translucent dark text.
    QLabel *intro = textLine(u"Marcas e parceiros que confiam no VelmorinPDF."_s, QColor(0, 0, 0, 138), QFont::Normal,
                             Qt::AlignLeading);
    intro->setObjectName(u"partnersIntro"_s);
    intro->setContentsMargins(0, 0, 0, 8);
    list->addWidget(intro);
    for (const Partner &partner : partners()) {
        auto *entry = new toolkit::ListTile(partner.name, partner.web);
        entry->setObjectName(u"partnerEntry"_s);
        entry->titleLabel()->setFont(toolkit::Fonts::text(16, 600));
        auto *emoji = new QLabel(partner.emoji);
        emoji->setObjectName(u"partnerEmoji"_s);
        emoji->setFont(toolkit::Fonts::text(26));
        // As with the open icon, presses on the emoji go through to the tile.
        emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
        entry->setLeading(emoji);
        entry->setTrailing(openInNewIcon());
        // The loop iterates a temporary list that ends with the loop, so the lambda, which
        // outlives it, needs its own copy of the address.
        const QString web = partner.web;
        entry->onTap([web] { engine::Binding::detach(open(web), "open a partner's site"); });
        list->addWidget(roundedCard(entry));
    }

    // Text only: no tap target, no link.
    QLabel *invite = textLine(u"Quer ser um parceiro? Fale com o suporte."_s, QColor::fromRgba(purple), QFont::DemiBold,
                              Qt::AlignHCenter);
    invite->setObjectName(u"partnerInvite"_s);
    invite->setContentsMargins(0, 16, 0, 0);
    list->addWidget(invite);

    // The list becomes the body only after every section has been added.
    setBody(list);
}

QLabel *SupportPage::sectionTitle(const QString &text)
{
    // textLine sets size 14; the font is then replaced with size 16 at the same weight. Wrapping
    // is turned off so a heading stays on one line, and the margins give 16 above and 8 below.
    QLabel *title = textLine(text, QColor::fromRgba(purple), QFont::ExtraBold, Qt::AlignLeading);
    title->setObjectName(u"sectionTitle"_s);
    title->setFont(toolkit::Fonts::text(16, QFont::ExtraBold));
    title->setWordWrap(false);
    title->setContentsMargins(0, 16, 0, 8);
    return title;
}

// The link is taken by value so that the coroutine keeps its own copy across the suspensions.
// Callers pass temporaries such as the result of "mailto:" + email.
QCoro::Task<> SupportPage::open(QString link)
{
    const QUrl url(link);
    // No message in any outcome: a link the desktop cannot open leaves the screen as it is.
    auto asked = packages::UrlOpening::canOpenUrl(url);
    const bool canOpen = co_await std::move(asked);
    if (!canOpen)
        co_return;
    // This is reached only when canOpenUrl answered true; the result of openUrl is awaited but not
    // inspected.
    auto opened = packages::UrlOpening::openUrl(url);
    co_await std::move(opened);
}

} // namespace velmorin::app
