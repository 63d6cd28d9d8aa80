/*
 * Runs the OCR screen: the user picks a camera photo, a gallery image or a PDF, and the recognised
 * text fills a read-only box that can be copied. The three source buttons start fromImage or
 * fromPdf as detached coroutines. Both set m_busy and a status text, await recognition through
 * recognizeFile, then store the text or an "Erro: " message and call rebuild. rebuild derives the
 * copy action, the disabled buttons, the spinner and the box's text and colour from that state.
 * The shared recognizer is closed when the page stops being shown and again on destruction, and
 * CenteredWrapLayout wraps the source buttons into centred rows.
 */
#include "app/ocr_page.h"

#include "app/plain_error.h"
#include "platform/components/text_recognizer/text_recognizer.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "platform/toolkit/card.h"
#include "platform/toolkit/circular_progress.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/theme.h"
#include "platform/toolkit/top_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <optional>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for picker and file dialog failures, which are only logged.
Q_LOGGING_CATEGORY(lcOcrPage, "velmorin.app.ocr")

class LatinRecognizer final : public OcrRecognizer
{
public:
    // Both calls forward to the TextRecognizer this object owns, built with the name Latin.
    QCoro::Task<QString> processImage(QString path) override { return m_recognizer.processImage(std::move(path)); }
    void close() override { m_recognizer.close(); }

private:
    components::TextRecognizer m_recognizer{u"Latin"_s};
};

// Lays its items out in rows, left to right at their preferred sizes, starting a new row when the
// next item would not fit, and centres every row.
class CenteredWrapLayout : public QLayout
{
public:
    CenteredWrapLayout(int horizontalGap, int verticalGap, QWidget *parent = nullptr)
        : QLayout(parent)
        , m_horizontalGap(horizontalGap)
        , m_verticalGap(verticalGap)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~CenteredWrapLayout() override
    {
        // Deletes the items the layout owns; takeAt returns null past the end, which ends the
        // loop.
        while (QLayoutItem *item = CenteredWrapLayout::takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    // QList::value gives null for an out-of-range index, as QLayout::itemAt must.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Out-of-range indexes return null and leave the list unchanged.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    // Asks for no extra space in either direction; the height follows the width instead.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arrangement without placing anything, so the height matches what setGeometry
    // produces for that width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

    // Everything on one row.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The gap is added only between items, not before the first.
            width += (width > 0 ? m_horizontalGap : 0) + hint.width();
            height = qMax(height, hint.height());
        }
        const QMargins margins = contentsMargins();
        return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
    }

    // One item per row.
    QSize minimumSize() const override
    {
        // The widest and tallest single item, since at narrow widths each item gets its own row.
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        const QMargins margins = contentsMargins();
        return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }

private:
    // Places the items in rect (when apply is set) and returns the height they take.
    int arrange(const QRect &rect, bool apply) const
    {
        const QMargins margins = contentsMargins();
        const QRect area = rect.marginsRemoved(margins);
        int y = area.y();
        qsizetype first = 0;
        while (first < m_items.size()) {
            int rowWidth = 0;
            int rowHeight = 0;
            qsizetype end = first;
            // Greedy filling: an item always joins an empty row even when it is wider than the
            // area, so no row ends empty and the loop always advances. For example, with width
            // 300, gap 12 and items of width 120: 120, then 252, then 384 > 300, so the third item
            // starts a new row.
            while (end < m_items.size()) {
                const QSize hint = m_items.at(end)->sizeHint();
                const int width = rowWidth + (end > first ? m_horizontalGap : 0) + hint.width();
                if (end > first && width > area.width())
                    break;
                rowWidth = width;
                rowHeight = qMax(rowHeight, hint.height());
                ++end;
            }
            if (apply) {
                // A row is centred by half the spare width; a row wider than the area starts at
                // the left edge.
                int x = area.x() + qMax(0, (area.width() - rowWidth) / 2);
                for (qsizetype i = first; i < end; ++i) {
                    const QSize hint = m_items.at(i)->sizeHint();
                    // An item wider than the area is narrowed to fit, and each item is centred
                    // vertically within its row's height.
                    const int width = qMin(hint.width(), area.width());
                    m_items.at(i)->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), QSize(width, hint.height())));
                    x += width + m_horizontalGap;
                }
            }
            y += rowHeight;
            first = end;
            if (first < m_items.size())
                y += m_verticalGap;
        }
        // Total height of all rows and gaps plus the top and bottom margins; with no items, only
        // the margins.
        return y - area.y() + margins.top() + margins.bottom();
    }

    QList<QLayoutItem *> m_items;
    int m_horizontalGap;
    int m_verticalGap;
};

} // namespace

std::shared_ptr<OcrRecognizer> OcrRecognizer::latin()
{
    return std::make_shared<LatinRecognizer>();
}

// Uses the Latin recognizer; the other constructor accepts any OcrRecognizer.
OcrPage::OcrPage(QWidget *parent)
    : OcrPage(OcrRecognizer::latin(), parent)
{
}

OcrPage::OcrPage(std::shared_ptr<OcrRecognizer> recognizer, QWidget *parent)
    : toolkit::Page(parent)
    , m_recognizer(std::move(recognizer))
    , m_picker(this)
{
    setObjectName(u"OcrPage"_s);
    setTopBar(new toolkit::TopBar(u"OCR — Extrair texto"_s));
    // Leaving the navigator closes the recognizer at once, without waiting for destruction; the
    // destructor calls close again.
    connect(this, &toolkit::Page::stillShownChanged, this, [this](bool stillShown) {
        if (!stillShown)
            closeRecognizer();
    });

    const toolkit::Theme &theme = toolkit::Theme::current();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *sources = new QWidget;
    sources->setObjectName(u"sourceButtons"_s);
    auto *wrap = new CenteredWrapLayout(12, 12, sources);
    struct Source
    {
        const char *name;
        QString label;
        QString icon;
        std::function<void()> action;
    };
    // Each entry holds the object name, label, icon and action; the action detaches a coroutine so
    // the click returns at once.
    const QList<Source> buttons = {
        {"cameraButton", u"Câmera"_s, u"photo_camera"_s,
         [this] { engine::Binding::detach(fromImage(components::ImageSource::Camera), "recognise a camera photo"); }},
        {"galleryButton", u"Galeria"_s, u"photo_library"_s,
         [this] { engine::Binding::detach(fromImage(components::ImageSource::Gallery), "recognise a gallery image"); }},
        {"pdfButton", u"PDF"_s, u"picture_as_pdf"_s,
         [this] { engine::Binding::detach(fromPdf(), "recognise the pages of a PDF"); }},
    };
    for (const Source &source : buttons) {
        auto *button = new toolkit::ElevatedButton(source.label, source.icon);
        button->setObjectName(QLatin1String(source.name));
        connect(button, &QAbstractButton::clicked, this, source.action);
        wrap->addWidget(button);
        m_sourceButtons.append(button);
    }
    column->addWidget(sources);

    m_progress = new toolkit::CircularProgress;
    m_progress->setObjectName(u"progress"_s);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_status = new QLabel;
    m_status->setObjectName(u"statusText"_s);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(toolkit::Fonts::text(14));
    column->addWidget(m_status);

    auto *box = new toolkit::Card;
    box->setObjectName(u"resultBox"_s);
    box->setElevation(0);
    box->setMargin(0);
    box->setRadius(12);
    box->setBackgroundColor(Qt::white);
    box->setBorder(toolkit::rgba(theme.colorScheme.outlineVariant), 1);
    box->setPadding(1);
    // A plain text view lays out only what it shows, so a long document's text appears at once.
    m_result = new QPlainTextEdit;
    m_result->setObjectName(u"resultText"_s);
    m_result->setReadOnly(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_result->setFrameShape(QFrame::NoFrame);
    m_result->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_result->setFont(toolkit::Fonts::text(15));
    m_result->document()->setDocumentMargin(12);
    m_result->setStyleSheet(u"QPlainTextEdit { background: transparent; border: none; }"_s);
    box->setContent(m_result);
    column->addWidget(box, 1);

    setBody(body);
    rebuild();
}

OcrPage::~OcrPage()
{
    closeRecognizer();
}

QString OcrPage::placeholderText()
{
    return u"O texto reconhecido aparecerá aqui."_s;
}

void OcrPage::rebuild()
{
    // The copy action appears only with a result and no work in progress. It is created on the
    // change to shown and removed on the change back, so repeated rebuilds keep the same button.
    const bool copyShown = !m_resultText.isEmpty() && !m_busy;
    auto *bar = qobject_cast<toolkit::TopBar *>(topBar());
    if (copyShown && !m_copyButton) {
        auto *copy = new toolkit::IconButton(u"content_copy"_s, u"Copiar"_s);
        copy->setObjectName(u"copyButton"_s);
        connect(copy, &QAbstractButton::clicked, this, &OcrPage::copyResult);
        m_copyButton = copy;
        bar->setActions({copy});
    } else if (!copyShown && m_copyButton) {
        bar->setActions({});
        m_copyButton = nullptr;
    }

    for (toolkit::Button *button : std::as_const(m_sourceButtons))
        button->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    m_status->setVisible(m_busy);
    m_status->setText(m_statusText);

    const toolkit::Theme &theme = toolkit::Theme::current();
    const bool empty = m_resultText.isEmpty();
    // An empty result shows the placeholder in the variant colour; a real result uses onSurface.
    const QString shown = empty ? placeholderText() : m_resultText;
    // The text is set only when it differs, so rebuilds that change nothing else do not reload the
    // document.
    if (m_result->toPlainText() != shown)
        m_result->setPlainText(shown);
    QPalette palette = m_result->palette();
    palette.setColor(QPalette::Text, toolkit::rgba(empty ? theme.colorScheme.onSurfaceVariant : theme.colorScheme.onSurface));
    m_result->setPalette(palette);
}

RecognizeFile OcrPage::recognizeFile() const
{
    // Captures the shared pointer rather than the page, so a recognition in progress keeps the
    // recognizer alive even if the page is destroyed.
    return [recognizer = m_recognizer](QString path) { return recognizer->processImage(std::move(path)); };
}

void OcrPage::copyResult()
{
    // Exactly what the box shows as result, "Erro: " results included.
    QGuiApplication::clipboard()->setText(m_resultText);
    toolkit::showSnackBar(this, u"Texto copiado"_s);
}

void OcrPage::closeRecognizer()
{
    // Safe to call more than once here, since both the shown-state handler and the destructor call
    // it.
    if (m_recognizer)
        m_recognizer->close();
}

QCoro::Task<> OcrPage::fromImage(components::ImageSource source)
{
    QPointer<OcrPage> self(this);
    std::optional<QString> picked;
    try {
        auto picking = m_picker.pickImage(source);
        // A picker failure counts as a cancel: it is only logged, and picked stays empty.
        picked = co_await std::move(picking);
    } catch (const std::exception &error) {
        // The picker has told the user itself (a camera that is missing says so in its dialog).
        qCWarning(lcOcrPage) << "image picker failed:" << error.what();
        picked.reset();
    }
    // A camera photo lives until its recognition has ended, whatever the outcome; when the screen
    // itself is gone, its picker has already removed the photo folder.
    const auto discardPhoto = qScopeGuard([self, source, photo = picked.value_or(QString())] {
        // The guard holds its own copy of the path; gallery picks are never discarded.
        if (self && source == components::ImageSource::Camera)
            self->m_picker.discardPhoto(photo);
    });
    if (!self || !self->isStillShown() || !picked)
        co_return;

    // Clearing the result before the work starts also hides the copy action.
    self->m_busy = true;
    self->m_statusText = u"Lendo imagem..."_s;
    self->m_resultText.clear();
    self->rebuild();

    std::exception_ptr failure;
    try {
        auto recognizing = recognizeImageFile(*picked, self->recognizeFile());
        const QString text = co_await std::move(recognizing);
        // If the page is gone or hidden, the text is dropped; the photo guard still runs on
        // return.
        if (!self || !self->isStillShown())
            co_return;
        self->m_resultText = text;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    // errorText supplies the message, or the fallback falha desconhecida when the exception
    // carries none.
    if (failure)
        self->m_resultText = u"Erro: "_s + errorText(failure, u"falha desconhecida"_s);
    self->m_busy = false;
    self->rebuild();
}

QCoro::Task<> OcrPage::fromPdf()
{
    QPointer<OcrPage> self(this);
    QString path;
    try {
        QList<packages::FileTypeFilter> types;
        types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
        // false allows one file only, and only the first path of the result is used.
        auto dialog = packages::FileDialogs::openFiles(std::move(types), false);
        const QStringList chosen = co_await std::move(dialog);
        if (!chosen.isEmpty())
            path = chosen.first();
    } catch (const std::exception &error) {
        qCWarning(lcOcrPage) << "file dialog failed:" << error.what();
        path.clear();
    }
    if (!self || !self->isStillShown() || path.isEmpty())
        co_return;

    self->m_busy = true;
    self->m_statusText = u"Abrindo PDF..."_s;
    self->m_resultText.clear();
    self->rebuild();

    OcrPdfObserver observer;
    // Both callbacks capture a QPointer, so they stay valid after the page is destroyed.
    observer.stopRequested = [self] { return !self || !self->isStillShown(); };
    observer.pageStarted = [self](int page, int pageCount) {
        if (!self || !self->isStillShown())
            return;
        // For example, page 3 of 10 shows "Reconhecendo página 3 de 10...".
        self->m_statusText = u"Reconhecendo página %1 de %2..."_s.arg(page).arg(pageCount);
        self->rebuild();
    };

    // result may stay empty without a failure; the box then keeps the cleared text and shows the
    // placeholder.
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        // The pipeline closes the page in work and the document in every outcome, and stops before
        // the next page once the screen has left the navigator.
        auto recognizing = recognizePdf(packages::PdfRenderer(engine::Binding::messenger()), path,
                                        self->recognizeFile(), std::move(observer));
        result = co_await std::move(recognizing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failure)
        self->m_resultText = u"Erro: "_s + errorText(failure, u"falha desconhecida"_s);
    else if (result)
        self->m_resultText = *result;
    // Busy is cleared only when the page is still shown; otherwise the early returns leave it set.
    self->m_busy = false;
    self->rebuild();
}

} // namespace velmorin::app
