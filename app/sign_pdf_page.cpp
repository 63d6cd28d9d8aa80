/*
 * Builds the PDF signing screen and runs its two jobs. The constructor wires each control to a
 * member field and calls rebuild, which copies those fields back into the widgets; each handler
 * changes a field and rebuilds, and signal blockers keep that copying from firing the handlers
 * again. pickPdf counts the chosen file's pages and stores the pick, while apply exports the pad's
 * drawing as a PNG, hands it with the chosen page, spot and width to PdfTools::placeImage and
 * shares the new file. Both coroutines set busy around their awaits and reach the screen through a
 * QPointer checked after each await.
 */
#include "app/sign_pdf_page.h"

#include "app/pdf_tools.h"
#include "app/plain_error.h"
#include "platform/components/signature_pad/signature_controller.h"
#include "platform/components/signature_pad/signature_pad.h"
#include "platform/engine/binding.h"
#include "platform/packages/file_dialogs/file_dialogs.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/toolkit/choice_chip.h"
#include "platform/toolkit/dropdown.h"
#include "platform/toolkit/elevated_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/scroll_list.h"
#include "platform/toolkit/slider.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/text_button.h"
#include "platform/toolkit/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <array>
#include <cmath>
#include <exception>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the stamp's top-left corner goes, as fractions of the page's client width and height.
struct SignSpot
{
    // Shown on the spot's choice chip and returned by chosenSpotLabel.
    const char16_t *label;
    double fx;
    double fy;
};

// Indexed by m_spot and by the chip order built in the constructor; the default spot 0 puts the
// stamp's corner 55% across and 80% down the page.
constexpr std::array<SignSpot, 4> signSpots{{
    {u"Rodapé dir.", 0.55, 0.8},
    {u"Rodapé esq.", 0.06, 0.8},
    {u"Rodapé centro", 0.31, 0.82},
    {u"Centro", 0.31, 0.42},
}};

// Fixed pixel height of the drawing pad; its width follows the column.
constexpr int padHeight = 180;

// The pad's light grey ground with a thin grey border and rounded corners around it.
class PadFrame : public QWidget
{
public:
    // The one-pixel margin keeps the pad inside the border that paintEvent draws along the
    // widget's edge.
    explicit PadFrame(QWidget *pad, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(pad);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so the one-pixel pen falls on whole pixels and the border is not
        // clipped at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, QColor::fromRgba(0xFFF5F5F5));
        painter.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), 1));
        painter.drawPath(shape);
    }
};

} // namespace

SignPdfPage::SignPdfPage(QWidget *parent)
    : toolkit::Page(parent)
    , m_controller(new components::SignatureController(this))
{
    setObjectName(u"SignPdfPage"_s);
    // Black strokes three units wide, exported on a transparent ground so the stamp carries only
    // the strokes and the page shows between them.
    m_controller->setPenColor(Qt::black);
    m_controller->setStrokeWidth(3.0);
    m_controller->setExportBackgroundColor(Qt::transparent);
    m_controller->setDrawingEnabled(true);

    setTopBar(new toolkit::TopBar(u"Assinar PDF"_s));

    auto *list = new toolkit::ScrollList;
    list->setObjectName(u"signColumn"_s);
    list->setSpacing(12);

    m_pickButton = new toolkit::ElevatedButton(u"Selecionar PDF"_s, u"folder_open"_s);
    m_pickButton->setObjectName(u"pickPdfButton"_s);
    // A click slot cannot await, so the coroutine is handed to engine::Binding::detach together
    // with a description of the job.
    connect(m_pickButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(pickPdf(), "pick the PDF to sign"); });
    list->addWidget(m_pickButton);

    m_pickedSection = new QWidget;
    m_pickedSection->setObjectName(u"pickedSection"_s);
    auto *column = new QVBoxLayout(m_pickedSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_header = new QLabel;
    m_header->setObjectName(u"header"_s);
    m_header->setFont(toolkit::Fonts::text(14, 700));
    m_header->setWordWrap(true);
    column->addWidget(m_header);

    m_pageRow = new QWidget;
    m_pageRow->setObjectName(u"pageRow"_s);
    auto *pageRowLayout = new QHBoxLayout(m_pageRow);
    pageRowLayout->setContentsMargins(0, 0, 0, 0);
    pageRowLayout->addWidget(new QLabel(u"Página: "_s));
    m_pageList = new toolkit::Dropdown;
    m_pageList->setObjectName(u"pageList"_s);
    connect(m_pageList, &toolkit::Dropdown::valueChanged, this, [this](const QVariant &value) {
        // An entry without a value falls back to page 1; the entries carry the page numbers 1 to
        // m_pageCount that fillPageList puts in.
        m_chosenPage = value.isValid() ? value.toLongLong() : 1;
        rebuild();
    });
    pageRowLayout->addWidget(m_pageList);
    pageRowLayout->addStretch();
    column->addWidget(m_pageRow);

    column->addWidget(new QLabel(u"Desenhe sua assinatura:"_s));

    m_pad = new components::SignaturePad(m_controller);
    m_pad->setObjectName(u"signaturePad"_s);
    m_pad->setFixedHeight(padHeight);
    m_pad->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(new PadFrame(m_pad));

    auto *clear = new toolkit::TextButton(u"Limpar"_s, u"refresh"_s);
    clear->setObjectName(u"clearButton"_s);
    connect(clear, &QAbstractButton::clicked, this, [this] { m_controller->clear(); });
    column->addWidget(clear, 0, Qt::AlignRight);

    column->addWidget(new QLabel(u"Posição:"_s));
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    // The loop index becomes the spot index, so chip i and signSpots[i] always match.
    for (int i = 0; i < int(signSpots.size()); ++i) {
        auto *chip = new toolkit::ChoiceChip(QString::fromUtf16(signSpots[i].label));
        chip->setObjectName(u"spotChip"_s);
        // A tap always selects: there is no state without a spot.
        connect(chip, &toolkit::ChoiceChip::selectionRequested, this, [this, i](bool) {
            m_spot = i;
            rebuild();
        });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch();
    column->addWidget(chips);

    m_sizeLine = new QLabel;
    m_sizeLine->setObjectName(u"sizeLine"_s);
    column->addWidget(m_sizeLine);
    // The width is a fraction of the page width between 0.2 and 0.6; the start value 0.38 is shown
    // as 38%.
    m_slider = new toolkit::Slider(0.2, 0.6);
    m_slider->setObjectName(u"widthSlider"_s);
    m_slider->setValue(m_widthFraction);
    connect(m_slider, &toolkit::Slider::valueChanged, this, [this](double value) {
        m_widthFraction = value;
        rebuild();
    });
    column->addWidget(m_slider);

    m_applyButton = new toolkit::ElevatedButton(u"Assinar e compartilhar"_s);
    m_applyButton->setObjectName(u"applyButton"_s);
    connect(m_applyButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(apply(), "sign the PDF"); });
    column->addWidget(m_applyButton);

    list->addWidget(m_pickedSection);
    setBody(list);
    // Hides the picked section until a PDF is chosen.
    rebuild();
}

SignPdfPage::~SignPdfPage() = default;

QString SignPdfPage::chosenSpotLabel() const
{
    return QString::fromUtf16(signSpots[m_spot].label);
}

void SignPdfPage::fillPageList()
{
    // Refills only when the count changed; m_listedPages starts at -1, so the first call always
    // fills. Blocking signals keeps clear and addEntry from reporting a value change that would
    // reset m_chosenPage and rebuild again.
    if (m_listedPages != m_pageCount) {
        const QSignalBlocker blocker(m_pageList);
        m_pageList->clear();
        for (qint64 page = 1; page <= m_pageCount; ++page)
            m_pageList->addEntry(QString::number(page), page);
        m_listedPages = m_pageCount;
    }
    // Selects the stored page without echoing it back through valueChanged, for example after a
    // new pick has reset m_chosenPage to 1.
    if (m_pageList->currentValue() != QVariant(m_chosenPage)) {
        const QSignalBlocker blocker(m_pageList);
        m_pageList->setCurrentValue(m_chosenPage);
    }
}

void SignPdfPage::rebuild()
{
    m_pickButton->setEnabled(!m_busy);
    m_applyButton->setEnabled(!m_busy);
    m_applyButton->setBusy(m_busy);

    m_pickedSection->setVisible(m_pickedPath.has_value());
    // Without a pick, the rest of the state is neither shown nor refreshed.
    if (!m_pickedPath)
        return;
    m_header->setText(m_fileName.value_or(QString()) + u" — "_s + QString::number(m_pageCount) + u" página(s)"_s);
    // A one-page PDF needs no page choice; m_chosenPage stays 1 then.
    m_pageRow->setVisible(m_pageCount >= 2);
    if (m_pageCount >= 2)
        fillPageList();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(i == m_spot);
    // Example: a width fraction of 0.38 gives lround(38.0) = 38 and reads "Tamanho: 38% da
    // largura".
    m_sizeLine->setText(u"Tamanho: "_s + QString::number(std::lround(m_widthFraction * 100)) + u"% da largura"_s);
    // Writes back only when slider and field differ, and does so blocked, so a slider move does
    // not loop through valueChanged into rebuild.
    if (m_slider->value() != m_widthFraction) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(m_widthFraction);
    }
}

void SignPdfPage::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

QCoro::Task<> SignPdfPage::pickPdf()
{
    // The screen may be deleted while the dialog or the count is pending; self then turns null,
    // and every later access goes through it.
    QPointer<SignPdfPage> self(this);
    QList<packages::FileTypeFilter> types;
    types.append(packages::FileTypeFilter{u"PDF"_s, QStringList{u"pdf"_s}});
    auto picking = packages::FileDialogs::openFiles(std::move(types), false);
    const QStringList files = co_await std::move(picking);
    // A chosen file without a path counts as cancelled.
    if (!self || !self->isStillShown() || files.isEmpty() || files.first().isEmpty())
        co_return;
    const QString path = files.first();
    // Busy disables both buttons while the pages are counted.
    self->setBusy(true);

    // The failure is kept and reported only after the screen is known to still be shown.
    std::exception_ptr failure;
    qint64 count = 0;
    try {
        auto counting = PdfTools::pageCount(path);
        count = co_await std::move(counting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failure) {
        toolkit::showSnackBar(self, u"Erro ao abrir PDF: "_s + errorText(failure, u"erro desconhecido"_s));
    } else {
        static const QRegularExpression separators(u"[\\\\/]"_s);
        // A new pick replaces path, name and count together and starts again at page 1, so a page
        // beyond the new count is never kept; drawing, spot and width stay. On failure the earlier
        // pick stays as it was.
        self->m_pickedPath = path;
        self->m_fileName = path.split(separators).last();
        self->m_pageCount = count;
        self->m_chosenPage = 1;
    }
    // Also rebuilds, which shows either the new pick or the unchanged old one.
    self->setBusy(false);
}

QCoro::Task<> SignPdfPage::apply()
{
    // Checked before busy is set, so an empty pad only shows the hint.
    if (m_controller->isEmpty()) {
        toolkit::showSnackBar(this, u"Desenhe sua assinatura primeiro"_s);
        co_return;
    }
    QPointer<SignPdfPage> self(this);
    setBusy(true);

    std::exception_ptr failure;
    try {
        // The export works on the drawing as it is now; clearing the pad meanwhile does not touch it.
        auto exporting = m_controller->exportPng();
        const QByteArray png = co_await exporting;
        if (!self)
            co_return;
        // An empty export is raised as a PlainError so it reaches the same catch and reads "Erro
        // ao assinar: Não foi possível gerar a assinatura".
        if (png.isEmpty())
            throw PlainError(u"Não foi possível gerar a assinatura"_s);
        // Page, spot and width as they are once the export has finished.
        const SignSpot &spot = signSpots[self->m_spot];
        // The chosen page is 1-based and placeImage gets it 0-based, so page 3 becomes index 2;
        // the spot's fractions and the width fraction pass unchanged.
        auto placing = PdfTools::placeImage(self->m_pickedPath.value_or(QString()), self->m_chosenPage - 1, png,
                                            spot.fx, spot.fy, self->m_widthFraction);
        const QString signedPath = co_await std::move(placing);
        if (!self || !self->isStillShown())
            co_return;
        // The signed file, not the source, goes to the share sheet, which is awaited before the
        // success message.
        auto sharing = packages::Sharing::shareFiles(QStringList{signedPath}, u"PDF assinado pelo VelmorinPDF"_s);
        co_await std::move(sharing);
        if (!self || !self->isStillShown())
            co_return;
        toolkit::showSnackBar(self, u"PDF assinado!"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown())
        co_return;
    if (failure)
        toolkit::showSnackBar(self, u"Erro ao assinar: "_s + errorText(failure, u"erro desconhecido"_s));
    // Reached on success and on failure alike, so the buttons come back either way.
    self->setBusy(false);
}

} // namespace velmorin::app
