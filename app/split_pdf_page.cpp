/*
 * Builds the PDF splitting screen and runs its two jobs against PdfTools. Mode and busy live in
 * fields that rebuild copies into the widgets, while the page numbers are read straight from the
 * fields' text. pickPdf stores the chosen file and its page count and fills the end field with
 * that count. run copies the inputs, parses them with parseNumber, calls either extractRange or
 * splitEvery and shares the resulting files. Both coroutines mark the screen busy around their
 * awaits and touch it afterwards only through a QPointer, checked together with isStillShown after
 * each await.
 */
#include "app/split_pdf_page.h"

#include "app/pdf_tools.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/segmented_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// Value of one hexadecimal digit in either case, so 'b' and 'B' both give 11; anything else gives
// -1, which parseNumber treats as no number.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Each number field starts at "1" and offers the numeric keyboard.
toolkit::TextField *numberField(const QString &label, const QString &objectName)
{
    auto *field = new toolkit::TextField(label);
    field->setObjectName(objectName);
    field->setKeyboardType(toolkit::TextField::KeyboardType::Number);
    field->setText(u"1"_s);
    return field;
}

} // namespace

std::optional<qint64> SplitPdfPage::parseNumber(const QString &text)
{
    const QString number = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    // At most one sign is taken; "+-5" fails at the second sign in the digit loop.
    if (at < number.size() && (number.at(at) == u'+' || number.at(at) == u'-')) {
        negative = number.at(at) == u'-';
        ++at;
    }
    // A blank text or a lone sign is no number.
    if (at >= number.size())
        return std::nullopt;

    // The hex branch needs at least one digit after the prefix, so "0x" alone falls to the decimal
    // loop and fails at 'x'.
    if (number.size() - at > 2 && number.at(at) == u'0' && (number.at(at + 1) == u'x' || number.at(at + 1) == u'X')) {
        at += 2;
        // More than 16 digits cannot fit in 64 bits. Exactly 16 can set the top bit, so
        // "0xFFFFFFFFFFFFFFFF" gives -1.
        if (number.size() - at > 16)
            return std::nullopt;
        quint64 pattern = 0;
        for (; at < number.size(); ++at) {
            const int digit = hexDigit(number.at(at));
            if (digit < 0)
                return std::nullopt;
            pattern = pattern << 4 | static_cast<quint64>(digit);
        }
        // The sign negates the 64-bit pattern, wrapping around as the pattern itself does.
        if (negative)
            pattern = 0 - pattern;
        // Example: "-0x10" becomes 0 - 16, read back as -16; "-0x8000000000000000" stays the most
        // negative number.
        return static_cast<qint64>(pattern);
    }

    // The magnitude may reach 2^63 for the most negative number.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; at < number.size(); ++at) {
        const QChar c = number.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        // Checked before multiplying: magnitude*10+digit exceeds limit exactly when magnitude >
        // (limit-digit)/10. With 922337203685477580 already read, a final 8 passes only for a
        // negative number, whose limit ends in 808 instead of 807.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic lets 2^63 come out as the most negative qint64 without
    // signed overflow.
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

SplitPdfPage::SplitPdfPage(QWidget *parent)
    : toolkit::Page(parent)
{
    setObjectName(u"SplitPdfPage"_s);
    setTopBar(new toolkit::TopBar(u"Dividir PDF"_s));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_pickButton = new toolkit::ElevatedButton(u"Selecionar PDF"_s, u"folder_open"_s);
    m_pickButton->setObjectName(u"pickButton"_s);
    connect(m_pickButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(pickPdf(), "pick the PDF to split"); });
    column->addWidget(m_pickButton);

    m_pickedArea = new QWidget;
    m_pickedArea->setObjectName(u"pickedArea"_s);
    auto *picked = new QVBoxLayout(m_pickedArea);
    picked->setContentsMargins(0, 0, 0, 0);
    picked->setSpacing(12);

    m_header = new QLabel;
    m_header->setObjectName(u"header"_s);
    m_header->setFont(toolkit::Fonts::text(16, 700));
    m_header->setWordWrap(true);
    picked->addWidget(m_header);

    m_modeSelector = new toolkit::SegmentedButton;
    m_modeSelector->setObjectName(u"modeSelector"_s);
    // Each segment carries its SplitMode as an int, which the selectionChanged handler turns back
    // into the mode.
    m_modeSelector->addSegment(u"Intervalo"_s, u"content_cut"_s, QVariant(static_cast<int>(SplitMode::range)));
    m_modeSelector->addSegment(u"A cada N"_s, u"dynamic_feed"_s, QVariant(static_cast<int>(SplitMode::every)));
    connect(m_modeSelector, &toolkit::SegmentedButton::selectionChanged, this,
            [this](int, const QVariant &value) { setMode(static_cast<SplitMode>(value.toInt())); });
    picked->addWidget(m_modeSelector);

    m_rangeRow = new QWidget;
    auto *range = new QHBoxLayout(m_rangeRow);
    range->setContentsMargins(0, 0, 0, 0);
    range->setSpacing(12);
    // Both fields start at "1"; pickPdf later sets the end field to the page count.
    m_fromField = numberField(u"Da página"_s, u"fromField"_s);
    m_toField = numberField(u"Até a página"_s, u"toField"_s);
    range->addWidget(m_fromField, 1);
    range->addWidget(m_toField, 1);
    picked->addWidget(m_rangeRow);

    m_everyArea = new QWidget;
    auto *every = new QVBoxLayout(m_everyArea);
    every->setContentsMargins(0, 0, 0, 0);
    every->setSpacing(4);
    m_everyField = numberField(u"Páginas por arquivo"_s, u"everyField"_s);
    every->addWidget(m_everyField);
    auto *example = new QLabel(u"Ex.: 1 = um PDF por página"_s);
    example->setObjectName(u"everyExample"_s);
    every->addWidget(example);
    picked->addWidget(m_everyArea);

    m_runButton = new toolkit::ElevatedButton(u"Dividir e compartilhar"_s);
    m_runButton->setObjectName(u"runButton"_s);
    connect(m_runButton, &QAbstractButton::clicked, this, [this] { engine::Binding::detach(run(), "split a PDF"); });
    picked->addWidget(m_runButton);

    column->addWidget(m_pickedArea);
    column->addStretch(1);

    setBody(body);
    // Until a PDF is chosen, the picked area is hidden and range mode is selected.
    rebuild();
}

void SplitPdfPage::setMode(SplitMode mode)
{
    m_mode = mode;
    rebuild();
}

void SplitPdfPage::rebuild()
{
    m_pickButton->setEnabled(!m_busy);
    m_pickedArea->setVisible(m_pickedPath.has_value());
    // With nothing picked the header keeps its last text, but its area is hidden then.
    if (m_fileName)
        m_header->setText(*m_fileName + u" — "_s + QString::number(m_pageCount) + u" página(s)"_s);
    m_modeSelector->setSelectedValue(QVariant(static_cast<int>(m_mode)));
    m_rangeRow->setVisible(m_mode == SplitMode::range);
    m_everyArea->setVisible(m_mode == SplitMode::every);
    m_runButton->setEnabled(!m_busy);
    m_runButton->setBusy(m_busy);
}

QCoro::Task<> SplitPdfPage::pickPdf()
{
    QPointer<SplitPdfPage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
    auto dialog = packages::FileDialogs::openFiles(std::move(types), false);
    const QStringList chosen = co_await std::move(dialog);
    // A cancelled dialog leaves the screen as it was, without turning busy on.
    if (!self || !self->isStillShown() || chosen.isEmpty())
        co_return;
    const QString path = chosen.first();
    self->m_busy = true;
    self->rebuild();

    // A std::exception's what() text is kept for the snack bar and shown once the screen is known
    // to still be shown; the earlier pick then stays.
    bool failed = false;
    QString failure;
    try {
        auto counting = PdfTools::pageCount(path);
        const qint64 count = co_await std::move(counting);
        // If the screen went away during the count, the pick is dropped.
        if (!self || !self->isStillShown())
            co_return;
        static const QRegularExpression separators(u"[\\\\/]"_s);
        self->m_pickedPath = path;
        self->m_fileName = path.split(separators).last();
        self->m_pageCount = count;
        // Sets the end field to the last page, so the default range 1..count spans the whole
        // document.
        self->m_toField->setText(QString::number(count));
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failed)
        toolkit::showSnackBar(self, u"Erro ao abrir PDF: "_s + failure);
    self->m_busy = false;
    self->rebuild();
}

QCoro::Task<> SplitPdfPage::run()
{
    // Without a pick there is nothing to split, and busy stays off.
    if (!m_pickedPath)
        co_return;
    QPointer<SplitPdfPage> self(this);
    m_busy = true;
    rebuild();

    // The inputs as they are now; edits made during the run count for the next one.
    const QString path = *m_pickedPath;
    const SplitMode mode = m_mode;
    const qint64 pageCount = m_pageCount;
    const QString fromText = m_fromField->text();
    const QString toText = m_toField->text();
    const QString everyText = m_everyField->text();

    bool failed = false;
    QString failure;
    try {
        QStringList files;
        QString text;
        if (mode == SplitMode::range) {
            // A field that is no number falls back: the start to 1, the end to the page count, so
            // "abc" and "" on a 10-page file give pages 1 to 10. The values are passed on without
            // further checks here.
            const qint64 from = parseNumber(fromText).value_or(1);
            const qint64 to = parseNumber(toText).value_or(pageCount);
            auto extracting = PdfTools::extractRange(path, from, to);
            const QString result = co_await std::move(extracting);
            if (!self || !self->isStillShown())
                co_return;
            files.append(result);
            // The share text names the range as parsed, not as typed.
            text = u"Páginas "_s + QString::number(from) + u" a "_s + QString::number(to) + u" — VelmorinPDF"_s;
        } else {
            // An every field that is no number means one page per file.
            const qint64 pagesPerFile = parseNumber(everyText).value_or(1);
            auto splitting = PdfTools::splitEvery(path, pagesPerFile);
            files = co_await std::move(splitting);
            if (!self || !self->isStillShown())
                co_return;
            // The share text counts the files that splitEvery returned.
            text = QString::number(files.size()) + u" arquivos divididos — VelmorinPDF"_s;
        }
        auto share = packages::Sharing::shareFiles(std::move(files), std::move(text));
        co_await std::move(share);
        if (!self || !self->isStillShown())
            co_return;
        toolkit::showSnackBar(self, u"Divisão concluída!"_s);
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failed)
        toolkit::showSnackBar(self, u"Erro ao dividir: "_s + failure);
    // Reached after success and failure alike, so the buttons are enabled again either way.
    self->m_busy = false;
    self->rebuild();
}

} // namespace velmorin::app
