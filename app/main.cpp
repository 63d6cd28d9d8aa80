/*
 * Starts the app and builds its home screen. main sets the image allocation limit, initialises the
 * engine binding and awaits the cloud app set-up, then takes a start PDF from the arguments
 * through startPdfFrom and hands the root built by VelmorinPDF::build to the binding. HomePage
 * rebuilds its top bar and tool grid from the current sign-in state at three points: on
 * construction, when the auth service reports a change, and when a page it pushed is popped. The
 * last two happen only while it is still shown. Every page goes through open, which logs the
 * navigation and detaches a coroutine that waits for the pop; the reader tile first awaits a file
 * dialog in openReader.
 */
#include "app/main.h"

#include "app/account_page.h"
#include "app/auth_service.h"
#include "app/brand.h"
#include "app/compress_pdf_page.h"
#include "app/convert_images_page.h"
#include "app/gradient_app_bar.h"
#include "app/login_page.h"
#include "app/merge_pdfs_page.h"
#include "app/ocr_page.h"
#include "app/pdf_reader_page.h"
#include "app/placeholder_page.h"
#include "app/sign_pdf_page.h"
#include "app/split_pdf_page.h"
#include "app/support_page.h"
#include "platform/engine/binding.h"
#include "platform/engine/image_decoding.h"
#include "platform/packages/app_core/app_core.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/focus_ring.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/grid_view.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/tile_button.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

#include <qcoro/qcorofuture.h>

// Category for the home screen's navigation log, written by HomePage::open with the pushed page's
// object name.
Q_LOGGING_CATEGORY(lcNavigation, "velmorin.app.navigation")

namespace velmorin::app {

namespace {

// One tool tile: label, icon and action.
struct Tool
{
    // Shown on the card, and also used as its button text and accessible name.
    QString label;
    // Icon name passed to toolkit::Icon at size 40 in the brand seed colour.
    QString icon;
    // May be empty; the card then ignores clicks.
    std::function<void()> action;
};

// A white card with rounded corners and a pink border, the icon above the label; the whole tile is
// the tap target.
class ToolCard : public toolkit::TileButton
{
public:
    // The icon and label are children laid out in a centred column, so a press anywhere on the
    // card must reach the button itself.
    explicit ToolCard(Tool tool, QWidget *parent = nullptr)
        : toolkit::TileButton(QColor::fromRgba(Brand::seed), QColor::fromRgba(0xFFFFD6E6), parent)
        , m_tool(std::move(tool))
    {
        setObjectName(QStringLiteral("toolCard"));
        setText(m_tool.label);
        setAccessibleName(m_tool.label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        layout->setSpacing(10);
        auto *icon = new toolkit::Icon(m_tool.icon, 40, QColor::fromRgba(Brand::seed));
        // Transparent for mouse events, so a press on the icon goes to the card underneath.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *label = new QLabel(m_tool.label);
        label->setFont(toolkit::Fonts::text(14, 600));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        layout->addWidget(label);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The action is called only when set, so a Tool without one gives a tile that does
            // nothing.
            if (m_tool.action)
                m_tool.action();
        });
        // The ring is given a callback returning tileShape() rather than a fixed shape.
        toolkit::FocusRing::attach(this, [this] { return tileShape(); });
    }

    const QString &iconName() const { return m_tool.icon; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter opens the tool as Space does.
        if (toolkit::isEnterKey(event) && !event->isAutoRepeat()) {
            event->accept();
            click();
            return;
        }
        toolkit::TileButton::keyPressEvent(event);
    }

private:
    // The card keeps its own copy of the tool, so the action's captures stay with the card.
    Tool m_tool;
};

// Waits for a page pushed from the home screen to be popped, then rebuilds the home screen if it
// is still shown. (No QFuture::then with a context: Qt 6.4 misbehaves when the context goes first.)
QCoro::Task<> rebuildWhenPopped(QPointer<HomePage> self, QFuture<QVariant> popped)
{
    // Resumes once the future from push finishes; self is a QPointer, so a home screen destroyed
    // in the meantime is skipped.
    co_await popped;
    if (self && self->isStillShown())
        self->rebuild();
}

} // namespace

// Only the first argument is looked at, so a PDF later in the list gives none. For example,
// {"Doc.PDF", "x"} gives "Doc.PDF" unchanged, because only the comparison is lower-cased; {"-v",
// "a.pdf"} gives none.
std::optional<QString> startPdfFrom(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    const QString &first = arguments.first();
    if (first.toLower().endsWith(QStringLiteral(".pdf")))
        return first;
    return std::nullopt;
}

QCoro::Task<> main(QStringList arguments)
{
    engine::setImageAllocationLimit();
    engine::Binding::initialize();

    // Not guarded: a failure ends the start-up here, before any view exists.
    co_await packages::AppCore::initializeApp(packages::FirebaseOptions::fromBuildSettings());

    // The start PDF is picked only after the cloud app is ready; the home screen opens it itself
    // after its first frame.
    const std::optional<QString> startPdf = startPdfFrom(arguments);
    engine::Binding::startRootView(VelmorinPDF(startPdf).build());
}

toolkit::App *VelmorinPDF::build() const
{
    // An empty assets directory skips loading fonts from assets.
    const QString assets = engine::Binding::assetsDirectory();
    if (!assets.isEmpty())
        toolkit::Fonts::loadFromAssets(assets);
    // The theme first, so the home screen is built with it.
    auto *app = new toolkit::App;
    app->setTitle(QStringLiteral("VelmorinPDF"));
    app->setTheme(Brand::theme());
    app->setHome(new HomePage(m_startPdf));
    return app;
}

HomePage::HomePage(std::optional<QString> startPdf, QWidget *parent)
    : toolkit::Page(parent)
    , m_startPdf(std::move(startPdf))
{
    setObjectName(QStringLiteral("HomePage"));
    // The callbacks capture a QPointer rather than this, so one that fires after the page is gone
    // does nothing.
    QPointer<HomePage> self(this);
    // The connection uses this as its context, and is also kept so the destructor can disconnect
    // it explicitly.
    m_authSubscription = QObject::connect(AuthService::userChanges(), &AuthUserChanges::changed, this, [self] {
        if (self && self->isStillShown())
            self->rebuild();
    });
    if (m_startPdf) {
        const QString path = *m_startPdf;
        // The reader is pushed after the next frame, not here: the page is still being
        // constructed, before build has made it the app's home.
        engine::Binding::addAfterFrameCallback([self, path] {
            if (self)
                self->open(new PdfReaderPage(path));
        });
    }
    rebuild();
}

HomePage::~HomePage()
{
    QObject::disconnect(m_authSubscription);
}

void HomePage::rebuild()
{
    // Sign-in state is read once per rebuild. It chooses between the Entrar button and the account
    // icon in the bar, and decides whether the extra Minha conta row appears above the grid.
    const bool signedIn = AuthService::currentUser().has_value();

    QList<QWidget *> actions;
    auto *support = new toolkit::IconButton(QStringLiteral("help_outline"), QStringLiteral("Suporte"));
    support->setObjectName(QStringLiteral("supportButton"));
    support->setColor(Qt::white);
    connect(support, &QAbstractButton::clicked, this, [this] { open(new SupportPage); });
    actions << support;
    if (!signedIn) {
        auto *login = new toolkit::TextButton(QStringLiteral("Entrar"));
        login->setObjectName(QStringLiteral("loginButton"));
        login->setForegroundColor(Qt::white);
        login->setFontWeight(700);
        connect(login, &QAbstractButton::clicked, this, [this] { open(new LoginPage); });
        actions << login;
    } else {
        auto *account = new toolkit::IconButton(QStringLiteral("account_circle"), QStringLiteral("Minha conta"));
        account->setObjectName(QStringLiteral("accountButton"));
        account->setColor(Qt::white);
        connect(account, &QAbstractButton::clicked, this, [this] { open(new AccountPage); });
        actions << account;
    }
    // Every rebuild creates a new bar and body and sets them, so no button state carries over
    // between rebuilds.
    auto *bar = new GradientAppBar(QStringLiteral("VelmorinPDF"), actions);
    bar->setAutomaticallyImplyLeading(false);
    setTopBar(bar);

    auto *list = new toolkit::ScrollList;
    list->setMargin(16);
    if (signedIn) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addStretch();
        auto *myAccount = new toolkit::TextButton(QStringLiteral("Minha conta"), QStringLiteral("workspace_premium"));
        myAccount->setObjectName(QStringLiteral("myAccountButton"));
        myAccount->setGlyphSize(18);
        myAccount->setForegroundColor(QColor::fromRgba(0xFF7048E8));
        connect(myAccount, &QAbstractButton::clicked, this, [this] { open(new AccountPage); });
        rowLayout->addWidget(myAccount);
        list->addWidget(row);
    }

    // The reader tile differs from the others: it must await a file dialog first, so it runs
    // openReader as a detached coroutine, while the rest push a new page at once.
    const QList<Tool> tools = {
        {QStringLiteral("Ler PDF"), QStringLiteral("menu_book"),
         [this] { engine::Binding::detach(openReader(), "open the reader"); }},
        {QStringLiteral("Juntar PDFs"), QStringLiteral("merge"),
         [this] { open(new MergePdfsPage); }},
        {QStringLiteral("Dividir PDF"), QStringLiteral("content_cut"),
         [this] { open(new SplitPdfPage); }},
        {QStringLiteral("Comprimir PDF"), QStringLiteral("compress"),
         [this] { open(new CompressPdfPage); }},
        {QStringLiteral("Converter Imagens"), QStringLiteral("image"),
         [this] { open(new ConvertImagesPage); }},
        {QStringLiteral("Assinar PDF"), QStringLiteral("draw"),
         [this] { open(new SignPdfPage); }},
        {QStringLiteral("OCR (texto)"), QStringLiteral("text_snippet"),
         [this] { open(new OcrPage); }},
    };
    // Two columns at aspect ratio 1.15 make each tile a little wider than tall; with seven tools,
    // the last row holds one tile.
    auto *grid = new toolkit::GridView(2);
    grid->setChildAspectRatio(1.15);
    grid->setMainAxisSpacing(14);
    grid->setCrossAxisSpacing(14);
    grid->setObjectName(QStringLiteral("toolGrid"));
    for (const Tool &tool : tools)
        grid->addWidget(new ToolCard(tool));
    list->addWidget(grid);
    setBody(list);
}

void HomePage::open(toolkit::Page *page)
{
    // page must not be null, since its object name is read before the push.
    qCInfo(lcNavigation).noquote() << "open" << page->objectName();
    QFuture<QVariant> popped = push(page);
    // The home screen is passed as a QPointer, so the wait survives this page being destroyed
    // while the pushed page is up.
    engine::Binding::detach(rebuildWhenPopped(QPointer<HomePage>(this), std::move(popped)), "rebuild the home screen");
}

QCoro::Task<> HomePage::openReader()
{
    QPointer<HomePage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{QStringLiteral("PDF"), QStringList{QStringLiteral("pdf")}});
    // false allows one file only; only the first path of the result is used.
    auto pick = packages::FileDialogs::openFiles(std::move(types), false);
    const QStringList files = co_await std::move(pick);
    // A cancelled dialog, an empty result, or a home screen that is gone or no longer shown opens
    // nothing.
    if (!self || !self->isStillShown() || files.isEmpty())
        co_return;
    self->open(new PdfReaderPage(files.first()));
}

} // namespace velmorin::app
