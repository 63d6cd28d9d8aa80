/*
 * The account screen, built anew on each rebuild. rebuild reads the current user from AuthService
 * and installs a gradient top bar with settings and sign-out, then a scrolling body with the
 * greeting and two tool tiles. Every screen opened from here goes through pushScreen, which starts
 * a detached coroutine that waits for the pop and then rebuilds. The constructor subscribes to
 * user changes, and the destructor drops that connection. The asynchronous actions hold the page
 * in a QPointer and check isStillShown after each await, because the page may be gone or no longer
 * shown by then.
 */
#include "app/account_page.h"

#include "app/ai_page.h"
#include "app/brand.h"
#include "app/gradient_app_bar.h"
#include "app/pdf_editor_page.h"
#include "app/settings_page.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/tile_button.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

// pushScreen logs each opened page under this category, by the page's object name.
Q_LOGGING_CATEGORY(lcAccountNavigation, "velmorin.app.navigation")

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// A one-line label that cuts its text with an ellipsis when it is wider than the label; text() is
// what shows.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        // Ignored lets the layout give the label less width than its full text needs; a Preferred
        // policy would widen it to the whole text and nothing would ever be cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Plain text, so a name containing markup-like characters shows as written.
        setTextFormat(Qt::PlainText);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Elides after the base handler, so the cut uses the new contentsRect width.
        elide();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // A new font changes glyph widths, so the cut point is measured again.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide()
    {
        // One line high even when the text is empty.
        setMinimumHeight(fontMetrics().height());
        // The cut is always taken from m_full, so widening the label brings back text. For
        // example, a name 180 px wide in a 100 px label shows as the prefix that fits, followed by
        // an ellipsis; qMax keeps a not-yet-laid-out negative width at 0.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, contentsRect().width())));
    }

    // The whole text; text() holds only the elided form.
    QString m_full;
};

// A tool tile of the account screen: a white card with rounded corners of radius 16 and a light-pink
// border, the icon at 32 in the brand pink above the label in semi-bold; the whole card is the tap
// target, its feedback clipped to the rounded corners.
class MiniTool : public toolkit::TileButton
{
public:
    MiniTool(const QString &iconName, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr)
        : toolkit::TileButton(QColor::fromRgba(Brand::seed), QColor::fromRgba(0xFFFFD6E6), parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(u"miniTool"_s);
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // Ignored: both tiles of a row get the same width, whatever their labels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        layout->setAlignment(Qt::AlignCenter);
        auto *icon = new toolkit::Icon(iconName, 32, QColor::fromRgba(Brand::seed));
        icon->setObjectName(u"miniToolIcon"_s);
        // Clicks on the icon and the label pass through to the button underneath, so the whole
        // card is the tap target.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(label);
        text->setFont(toolkit::Fonts::text(14, 600));
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setStyleSheet(u"background: transparent;"_s);
        layout->addWidget(text);
        // Fixed to the layout's natural height: 16 + icon 32 + 8 + label height + 16.
        setFixedHeight(layout->sizeHint().height());
        connect(this, &QAbstractButton::clicked, this, [this] {
            // An empty std::function is skipped, because calling it would throw.
            if (m_onTap)
                m_onTap();
        });
    }

private:
    std::function<void()> m_onTap;
};

// Waits for a page pushed from the account screen to be popped, then rebuilds the account screen if
// it is still shown.
QCoro::Task<> rebuildWhenPopped(QPointer<AccountPage> self, QFuture<QVariant> popped)
{
    // Completes when the pushed page is popped; the QPointer is null by then if the account page
    // was destroyed.
    co_await popped;
    if (self && self->isStillShown())
        self->rebuild();
}

} // namespace

AccountPage::AccountPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"AccountPage"_s);
    // The greeting follows the signed-in user also while another page covers this one (a sign-in
    // that took the settings screen's place, say).
    QPointer<AccountPage> self(this);
    // Kept in m_authSubscription so the destructor can disconnect it. The lambda captures a
    // QPointer and rebuilds only while the page is still shown.
    m_authSubscription = QObject::connect(AuthService::userChanges(), &AuthUserChanges::changed, this, [self] {
        if (self && self->isStillShown())
            self->rebuild();
    });
    // The first build; later builds come from user changes and pops.
    rebuild();
}

AccountPage::~AccountPage()
{
    QObject::disconnect(m_authSubscription);
}

QString AccountPage::greetingName(const std::optional<AuthUser> &user)
{
    if (user && user->displayName)
        return *user->displayName;
    if (user && user->email)
        return *user->email;
    return u"usuário"_s;
}

// Creates every widget again from the current user. Nothing from the previous build is reused, so
// the greeting can never show a stale user.
void AccountPage::rebuild()
{
    const std::optional<AuthUser> user = AuthService::currentUser();

    auto *settings = new toolkit::IconButton(u"settings"_s, u"Configurações"_s);
    settings->setObjectName(u"settingsButton"_s);
    settings->setColor(Qt::white);
    // Opened through pushScreen so the account screen is rebuilt when settings is closed.
    connect(settings, &QAbstractButton::clicked, this, [this] { pushScreen(new SettingsPage); });
    auto *signOutButton = new toolkit::TextButton(u"Sair"_s, u"logout"_s);
    signOutButton->setObjectName(u"signOutButton"_s);
    signOutButton->setGlyphSize(18);
    signOutButton->setForegroundColor(Qt::white);
    connect(signOutButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(signOut(), "sign out from the account screen"); });
    setTopBar(new GradientAppBar(u"Minha Conta"_s, {settings, signOutButton}));

    auto *list = new toolkit::ScrollList;
    list->setMargin(16);

    auto *hello = new QLabel(u"Olá,"_s);
    hello->setObjectName(u"greetingHello"_s);
    hello->setStyleSheet(u"color: #FF9E9E9E; background: transparent;"_s);
    list->addWidget(hello);
    auto *name = new ElidedLabel(greetingName(user));
    name->setObjectName(u"greetingName"_s);
    name->setFont(toolkit::Fonts::text(16, 700));
    name->setStyleSheet(u"background: transparent;"_s);
    list->addWidget(name);
    list->addSpacing(16);

    auto *row = new QWidget;
    row->setObjectName(u"toolRow"_s);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    // Both tiles get stretch 1 and an Ignored width, so they split the row evenly. In a 300 px row
    // with 12 spacing, each is 144 px.
    rowLayout->addWidget(new MiniTool(u"edit"_s, u"Editar PDF"_s,
                                      [this] { engine::Binding::detach(editPdf(), "pick the PDF to edit"); }),
                         1);
    rowLayout->addWidget(new MiniTool(u"smart_toy"_s, u"Assistente IA"_s, [this] { openAssistant(); }), 1);
    list->addWidget(row);

    setBody(list);
}

void AccountPage::pushScreen(toolkit::Page *page)
{
    qCInfo(lcAccountNavigation).noquote() << "open" << page->objectName();
    QFuture<QVariant> popped = push(page);
    // Passes a QPointer so the rebuild is skipped if the page is destroyed while the pushed page
    // is open.
    engine::Binding::detach(rebuildWhenPopped(QPointer<AccountPage>(this), std::move(popped)),
                            "rebuild the account screen");
}

QCoro::Task<> AccountPage::editPdf()
{
    QPointer<AccountPage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
    auto pick = packages::FileDialogs::openFiles(std::move(types), false);
    const QStringList files = co_await std::move(pick);
    // A cancelled dialog yields an empty list and nothing opens; neither does a page that is gone
    // or no longer shown.
    if (!self || !self->isStillShown() || files.isEmpty())
        co_return;
    // Only the first chosen file is opened.
    self->openEditor(files.first());
}

void AccountPage::openEditor(const QString &path)
{
    pushScreen(new PdfEditorPage(path));
}

void AccountPage::openAssistant()
{
    pushScreen(new AiPage);
}

QCoro::Task<> AccountPage::signOut()
{
    QPointer<AccountPage> self(this);
    // If the sign-out throws, the coroutine leaves here before pop, so the screen stays.
    co_await AuthService::signOut();
    if (self && self->isStillShown())
        self->pop();
}

} // namespace velmorin::app
