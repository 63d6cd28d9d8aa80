#include "app/pdf_editor_page.h"

#include "app/pdf_reader_page.h"
#include "app/pdf_tools.h"
#include "app/plain_error.h"
#include "platform/components/image_picker/image_picker.h"
#include "platform/components/pdf_viewer/pdf_viewer.h"
#include "platform/engine/binding.h"
#include "platform/packages/sharing/sharing.h"
#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_error.h"
#include "platform/toolkit/bottom_bar.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/draggable_item.h"
#include "platform/toolkit/floating_action_button.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/snack_bar_host.h"
#include "platform/toolkit/top_bar.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <functional>

namespace velmorin::app {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int stampWidth = 120;
constexpr QRgb labelYellow = 0xFFFFEB3B;
constexpr QRgb labelBox = 0xCCFFEB3B;
constexpr QRgb chosenToolColor = 0xFF2196F3;
constexpr QRgb otherToolColor = 0xFF000000;

// Paints the pen strokes, then the highlighter strokes over them, each segment by itself, so the
// round caps of two translucent segments that meet lay the colour twice; a one-point stroke is a dot.
struct DrawingPainter
{
    const QList<QList<QPointF>> &strokes;
    const QList<QPointF> &currentStroke;
    const QList<QList<QPointF>> &highlights;
    const QList<QPointF> &currentHighlight;

    void paint(QPainter &painter) const
    {
        painter.setPen(QPen(QColor::fromRgba(0xFFF44336), 3.0, Qt::SolidLine, Qt::RoundCap));
        for (const QList<QPointF> &stroke : strokes)
            paintSegments(painter, stroke);
        paintSegments(painter, currentStroke);
        painter.setPen(QPen(QColor::fromRgba(0x66FFFF00), 20.0, Qt::SolidLine, Qt::RoundCap));
        for (const QList<QPointF> &stroke : highlights)
            paintSegments(painter, stroke);
        paintSegments(painter, currentHighlight);
    }

    // A stroke of one point, a plain click, is a dot of the pen's width.
    static void paintSegments(QPainter &painter, const QList<QPointF> &points)
    {
        if (points.size() == 1)
            painter.drawPoint(points.first());
        for (qsizetype i = 0; i + 1 < points.size(); ++i)
            painter.drawLine(points[i], points[i + 1]);
    }
};

// The layer of pen and highlighter marks over the whole editing area. It takes every pointer
// gesture that reaches it: a press starts a stroke, each movement extends it, the release ends it.
// A gesture cut off (the layer hidden while the pointer is down) ends without its end.
class DrawingLayer : public QWidget
{
public:
    std::function<void(QPointF)> panStart;
    std::function<void(QPointF)> panUpdate;
    std::function<void()> panEnd;
    std::function<void(QPainter &)> paintMarks;

    explicit DrawingLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"drawingLayer"_s);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintMarks(painter);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || m_panning)
            return;
        m_panning = true;
        panStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_panning)
            panUpdate(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_panning)
            return;
        m_panning = false;
        panEnd();
    }
    // The viewer beneath gets no pointer input while the layer is there, scrolling included.
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void hideEvent(QHideEvent *event) override
    {
        m_panning = false;
        QWidget::hideEvent(event);
    }

private:
    bool m_panning = false;
};

// A label's look: its text on a small box of translucent yellow.
class LabelBox : public QWidget
{
public:
    explicit LabelBox(const QString &text)
    {
        setObjectName(u"labelBox"_s);
        setFont(toolkit::Fonts::text(14));
        setText(text);
    }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, m_text);
        return text + QSize(2 * horizontalPadding, 2 * verticalPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(labelBox));
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    static constexpr int horizontalPadding = 6;
    static constexpr int verticalPadding = 4;
    QString m_text;
};

// An image stamp: its picture 120 wide, as high as the picture's proportions make it. Every
// movement of the pointer pressed on it is reported as a delta; a press alone does nothing. The
// full-size picture is shared with every stamp of the same file; what is painted is a copy scaled
// once to the stamp's size in device pixels.
class StampView : public QWidget
{
public:
    std::function<void(QWidget *, QPointF)> moved;

    explicit StampView(const QImage &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setObjectName(u"imageStamp"_s);
        setCursor(Qt::SizeAllCursor);
        const int height = picture.isNull() || picture.width() <= 0
                               ? stampWidth
                               : int(std::lround(double(stampWidth) * picture.height() / picture.width()));
        setFixedSize(stampWidth, std::max(1, height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_picture.isNull()) {
            painter.fillRect(rect(), QColor::fromRgba(0xFFE0E0E0));
            return;
        }
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (m_shown.isNull() || m_shown.size() != pixels) {
            m_shown = QPixmap::fromImage(m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_shown.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(rect(), m_shown);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        m_last = event->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const QPointF delta = event->globalPosition() - m_last;
        m_last = event->globalPosition();
        if (!delta.isNull())
            moved(this, delta);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressed = false;
    }

private:
    QImage m_picture;
    QPixmap m_shown;
    bool m_pressed = false;
    QPointF m_last;
};

// The picture a stamp shows, as the document layer stamps it: the stored pixels, no EXIF turn, and
// nothing (a grey stamp) for an image larger than the document layer takes. Runs on a worker.
QImage decodePicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64{size.width()} * size.height() > pdf::PdfBitmap::maxPixels)
        return {};
    return reader.read();
}

// What a save reads from an image file on its worker.
struct ImageJob
{
    QString file;
    double fx;
    double fy;
    double widthFraction;
};

PlainError unreadableImage(const QFile &file)
{
    return PlainError(u"não foi possível ler a imagem "_s + QFileInfo(file.fileName()).fileName() + u" ("_s
                      + file.errorString() + u")"_s);
}

// Each image file whole. A read that fails part-way fails the save with the file system's error,
// never with the bytes read so far; running out of memory fails it with the document layer's text
// for that, as its own workers do.
QList<ImageRecord> readImages(const QList<ImageJob> &jobs)
{
    try {
        QList<ImageRecord> records;
        for (const ImageJob &job : jobs) {
            QFile file(job.file);
            if (!file.open(QIODevice::ReadOnly))
                throw unreadableImage(file);
            QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw unreadableImage(file);
            records.append(ImageRecord{std::move(bytes), job.fx, job.fy, job.widthFraction});
        }
        return records;
    } catch (const std::bad_alloc &) {
        throw pdf::PdfError::outOfMemory();
    }
}

// The refusal of a save in which `count` labels and stamps lie wholly outside page 1 as shown.
QString outsideFirstPageText(qsizetype count)
{
    if (count == 1)
        return u"Nada foi salvo: 1 item está fora da primeira página. Role até o início do documento e "
               u"arraste-o para cima da página 1."_s;
    return u"Nada foi salvo: %1 itens estão fora da primeira página. Role até o início do documento e "
           u"arraste-os para cima da página 1."_s.arg(count);
}

} // namespace

QString toText(EditorTool tool)
{
    switch (tool) {
    case EditorTool::none:
        return u"EditorTool.none"_s;
    case EditorTool::text:
        return u"EditorTool.text"_s;
    case EditorTool::draw:
        return u"EditorTool.draw"_s;
    case EditorTool::highlight:
        return u"EditorTool.highlight"_s;
    }
    return {};
}

PdfEditorPage::PdfEditorPage(const QString &path, QWidget *parent)
    : toolkit::Page(parent)
    , m_path(path)
{
    setObjectName(u"PdfEditorPage"_s);

    auto *bar = new toolkit::TopBar(titleFor(path));
    auto *save = new toolkit::IconButton(u"save"_s);
    save->setObjectName(u"saveButton"_s);
    connect(save, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(saveEditedPdf(), "save the edited PDF"); });
    bar->addAction(save);
    setTopBar(bar);

    m_area = new QWidget;
    m_area->setObjectName(u"editingArea"_s);
    auto *areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_viewer = new components::PdfViewer(path);
    areaLayout->addWidget(m_viewer);

    auto *layer = new DrawingLayer(m_area);
    layer->panStart = [this](QPointF point) { onPanStart(point); };
    layer->panUpdate = [this](QPointF point) { onPanUpdate(point); };
    layer->panEnd = [this] { onPanEnd(); };
    layer->paintMarks = [this](QPainter &painter) {
        DrawingPainter{m_strokes, m_currentStroke, m_highlights, m_currentHighlight}.paint(painter);
    };
    layer->hide();
    m_drawingLayer = layer;
    m_area->installEventFilter(this);
    setBody(m_area);

    auto *strip = new toolkit::BottomBar;
    strip->setObjectName(u"toolStrip"_s);
    m_textTool = strip->addIconButton(u"text_fields"_s);
    m_drawTool = strip->addIconButton(u"brush"_s);
    m_highlightTool = strip->addIconButton(u"highlight"_s);
    auto *image = strip->addIconButton(u"image"_s);
    auto *erase = strip->addIconButton(u"delete"_s);
    connect(m_textTool, &QAbstractButton::clicked, this, [this] { setTool(EditorTool::text); });
    connect(m_drawTool, &QAbstractButton::clicked, this, [this] { setTool(EditorTool::draw); });
    connect(m_highlightTool, &QAbstractButton::clicked, this, [this] { setTool(EditorTool::highlight); });
    connect(image, &QAbstractButton::clicked, this, [this] { engine::Binding::detach(addImage(), "add an image stamp"); });
    connect(erase, &QAbstractButton::clicked, this, [this] { eraseLast(); });
    setBottomBar(strip);

    m_addButton = new toolkit::FloatingActionButton(u"add"_s);
    m_addButton->setObjectName(u"addTextButton"_s);
    connect(m_addButton, &QAbstractButton::clicked, this,
            [this] { engine::Binding::detach(addTextAnnotation(), "add a text label"); });
    setFloatingActionButton(m_addButton);

    rebuild();
}

PdfEditorPage::~PdfEditorPage() = default;

QString PdfEditorPage::titleFor(const QString &path)
{
    return u"Editar: "_s + PdfReaderPage::titleFor(path);
}

QList<PdfEditorPage::LabelState> PdfEditorPage::labels() const
{
    QList<LabelState> labels;
    for (const auto &annotation : m_annotations) {
        if (const auto *label = dynamic_cast<const TextAnnotation *>(annotation.get()))
            labels.append(LabelState{label->text, QPointF(label->fx, label->fy)});
    }
    return labels;
}

QList<PdfEditorPage::StampState> PdfEditorPage::stamps() const
{
    QList<StampState> stamps;
    for (const ImageAnnotation &image : m_images)
        stamps.append(StampState{image.file, QPointF(image.fx, image.fy)});
    return stamps;
}

QSizeF PdfEditorPage::windowSize() const
{
    return QSizeF(size());
}

void PdfEditorPage::setTool(EditorTool tool)
{
    m_tool = tool;
    rebuild();
}

void PdfEditorPage::rebuild()
{
    m_textTool->setColor(QColor::fromRgba(m_tool == EditorTool::text ? chosenToolColor : otherToolColor));
    m_drawTool->setColor(QColor::fromRgba(m_tool == EditorTool::draw ? chosenToolColor : otherToolColor));
    m_highlightTool->setColor(QColor::fromRgba(m_tool == EditorTool::highlight ? chosenToolColor : otherToolColor));
    m_addButton->setVisible(m_tool == EditorTool::text);
    m_drawingLayer->setVisible(m_tool == EditorTool::draw || m_tool == EditorTool::highlight);
    m_drawingLayer->update();

    // Items are only appended and removed from the end, so the views follow the lists by index.
    while (m_labelViews.size() > qsizetype(m_annotations.size()))
        delete m_labelViews.takeLast();
    for (std::size_t i = 0; i < m_annotations.size(); ++i) {
        const auto *label = dynamic_cast<const TextAnnotation *>(m_annotations[i].get());
        const QString text = label ? label->text : QString();
        if (qsizetype(i) == m_labelViews.size()) {
            auto *view = new toolkit::DraggableItem(new LabelBox(text), m_area);
            view->setObjectName(u"textLabel"_s);
            connect(view, &toolkit::DraggableItem::dropped, this,
                    [this, view](QPointF globalTopLeft) { dropLabel(view, globalTopLeft); });
            view->show();
            m_labelViews.append(view);
        }
        static_cast<LabelBox *>(m_labelViews[qsizetype(i)]->content())->setText(text);
    }
    while (m_stampViews.size() > m_images.size())
        delete m_stampViews.takeLast();
    for (qsizetype i = m_stampViews.size(); i < m_images.size(); ++i) {
        auto *view = new StampView(m_images[i].picture, m_area);
        view->moved = [this](QWidget *stamp, QPointF delta) { moveStamp(stamp, delta); };
        view->show();
        m_stampViews.append(view);
    }
    placeItems();
}

void PdfEditorPage::placeItems()
{
    const QSizeF window = windowSize();
    m_drawingLayer->setGeometry(m_area->rect());
    m_drawingLayer->raise();
    for (qsizetype i = 0; i < m_labelViews.size(); ++i) {
        const auto *label = dynamic_cast<const TextAnnotation *>(m_annotations[std::size_t(i)].get());
        toolkit::DraggableItem *view = m_labelViews[i];
        if (!label)
            continue;
        view->adjustSize();
        view->move(QPointF(label->fx * window.width(), label->fy * window.height()).toPoint());
        view->raise();
    }
    for (qsizetype i = 0; i < m_stampViews.size(); ++i) {
        m_stampViews[i]->move(QPointF(m_images[i].fx * window.width(), m_images[i].fy * window.height()).toPoint());
        m_stampViews[i]->raise();
    }
}

bool PdfEditorPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        placeItems();
    return toolkit::Page::eventFilter(watched, event);
}

void PdfEditorPage::dropLabel(toolkit::DraggableItem *item, QPointF globalTopLeft)
{
    const qsizetype index = m_labelViews.indexOf(item);
    if (index < 0)
        return;
    auto *label = dynamic_cast<TextAnnotation *>(m_annotations[std::size_t(index)].get());
    if (!label)
        return;
    // The copy's corner against the editing area, where the label is shown from.
    const QPointF corner = m_area->mapFromGlobal(globalTopLeft);
    const QSizeF window = windowSize();
    label->fx = corner.x() / window.width();
    label->fy = corner.y() / window.height();
    rebuild();
}

void PdfEditorPage::moveStamp(QWidget *stamp, QPointF delta)
{
    const qsizetype index = m_stampViews.indexOf(stamp);
    if (index < 0)
        return;
    const QSizeF window = windowSize();
    ImageAnnotation &image = m_images[index];
    image.fx += delta.x() / window.width();
    image.fy += delta.y() / window.height();
    // Nothing else changes: only the stamp moves.
    stamp->move(QPointF(image.fx * window.width(), image.fy * window.height()).toPoint());
}

void PdfEditorPage::eraseLast()
{
    if (!m_strokes.isEmpty())
        m_strokes.removeLast();
    else if (!m_annotations.empty())
        m_annotations.pop_back();
    else if (!m_images.isEmpty())
        m_images.removeLast();
    else if (!m_highlights.isEmpty())
        m_highlights.removeLast();
    else
        return;
    rebuild();
}

// A stroke's change repaints only where it drew: around its newest point, or its newest segment.
void PdfEditorPage::updateMarks(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return;
    const double reach = (m_tool == EditorTool::highlight ? 20.0 : 3.0) / 2 + 2;
    QRectF dirty(points.last(), QSizeF());
    if (points.size() > 1)
        dirty = QRectF(points[points.size() - 2], points.last()).normalized();
    m_drawingLayer->update(dirty.adjusted(-reach, -reach, reach, reach).toAlignedRect());
}

void PdfEditorPage::onPanStart(QPointF point)
{
    QList<QPointF> *current = m_tool == EditorTool::draw        ? &m_currentStroke
                              : m_tool == EditorTool::highlight ? &m_currentHighlight
                                                                : nullptr;
    if (!current)
        return;
    // The points of a gesture cut off before its end are painted until now.
    const bool replaced = !current->isEmpty();
    *current = {point};
    if (replaced)
        m_drawingLayer->update();
    else
        updateMarks(*current);
}

void PdfEditorPage::onPanUpdate(QPointF point)
{
    QList<QPointF> *current = m_tool == EditorTool::draw        ? &m_currentStroke
                              : m_tool == EditorTool::highlight ? &m_currentHighlight
                                                                : nullptr;
    if (!current)
        return;
    current->append(point);
    updateMarks(*current);
}

// The finished stroke is painted as it was: after the others of its tool, before the current one,
// which is empty now. Nothing on screen changes.
void PdfEditorPage::onPanEnd()
{
    if (m_tool == EditorTool::draw && !m_currentStroke.isEmpty()) {
        m_strokes.append(m_currentStroke);
        m_currentStroke.clear();
    } else if (m_tool == EditorTool::highlight && !m_currentHighlight.isEmpty()) {
        m_highlights.append(m_currentHighlight);
        m_currentHighlight.clear();
    }
}

QCoro::Task<> PdfEditorPage::addTextAnnotation()
{
    QPointer<PdfEditorPage> self(this);
    auto asking = toolkit::showTextInputDialog(
        this, toolkit::TextInputDialogOptions{u"Adicionar texto"_s, u"Texto da anotação"_s, u"Adicionar"_s});
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self || !self->isStillShown() || !typed)
        co_return;
    const QString text = typed->trimmed();
    if (text.isEmpty())
        co_return;
    self->m_annotations.push_back(std::make_unique<TextAnnotation>(text, 0.5, 0.5, QColor::fromRgba(labelYellow)));
    self->rebuild();
}

QCoro::Task<> PdfEditorPage::addImage()
{
    QPointer<PdfEditorPage> self(this);
    components::ImagePicker picker(this);
    auto picking = picker.pickImage(components::ImageSource::Gallery);
    const std::optional<QString> file = co_await std::move(picking);
    if (!self || !self->isStillShown() || !file)
        co_return;
    const QString path = *file;
    // Stamps of one file share its picture, decoded once at full size.
    QImage picture;
    const auto same = std::find_if(m_images.cbegin(), m_images.cend(),
                                   [&](const ImageAnnotation &image) { return image.file == path; });
    if (same != m_images.cend()) {
        picture = same->picture;
    } else {
        auto decoding = QtConcurrent::run(decodePicture, path);
        picture = co_await decoding;
        if (!self || !self->isStillShown())
            co_return;
    }
    self->m_images.append(ImageAnnotation{path, 0.4, 0.4, 1.0, picture});
    self->rebuild();
}

QCoro::Task<> PdfEditorPage::saveEditedPdf()
{
    QPointer<PdfEditorPage> self(this);
    // Every record is taken now, before the first wait. The screen shows an item at its fractions
    // of W × H from the editing area's corner; the record places it where it lies over page 1 as the
    // viewer shows the page at this moment.
    const QSizeF window = windowSize();
    const QRectF page = m_viewer->firstPageRect(m_area);
    const bool onPage = page.width() > 0 && page.height() > 0;
    auto relative = [&](double fx, double fy) {
        const QPointF shown(fx * window.width(), fy * window.height());
        if (!onPage)
            return QPointF(fx, fy);
        return QPointF((shown.x() - page.left()) / page.width(), (shown.y() - page.top()) / page.height());
    };
    // An item counts as outside when no part of it, as shown, lies over the page: it would be written
    // where no reader sees it. Partly outside is fine: the page shows the rest.
    qsizetype outside = 0;
    auto count = [&](double fx, double fy, const QWidget *view) {
        const QRectF shown(QPointF(fx * window.width(), fy * window.height()), QSizeF(view->size()));
        if (onPage && !shown.intersects(page))
            ++outside;
    };
    QList<TextRecord> texts;
    for (std::size_t i = 0; i < m_annotations.size(); ++i) {
        if (const auto *label = dynamic_cast<const TextAnnotation *>(m_annotations[i].get())) {
            const QPointF at = relative(label->fx, label->fy);
            texts.append(TextRecord{at.x(), at.y(), label->text});
            count(label->fx, label->fy, m_labelViews[qsizetype(i)]);
        }
    }
    const double widthFraction = stampWidth / (onPage ? page.width() : window.width());
    QList<ImageJob> jobs;
    for (qsizetype i = 0; i < m_images.size(); ++i) {
        const ImageAnnotation &image = m_images[i];
        const QPointF at = relative(image.fx, image.fy);
        jobs.append(ImageJob{image.file, at.x(), at.y(), widthFraction});
        count(image.fx, image.fy, m_stampViews[i]);
    }
    if (texts.isEmpty() && jobs.isEmpty()) {
        toolkit::showSnackBar(this, u"Nada para salvar ainda"_s);
        co_return;
    }
    if (outside > 0) {
        toolkit::showSnackBar(this, outsideFirstPageText(outside));
        co_return;
    }
    const QString source = m_path;

    std::exception_ptr failure;
    try {
        auto reading = QtConcurrent::run(readImages, jobs);
        QList<ImageRecord> images = co_await reading;
        // The stamping runs even when the screen has gone meanwhile: only what follows it checks.
        auto stamping = PdfTools::annotateFirstPage(source, std::move(images), texts);
        const QString result = co_await std::move(stamping);
        if (!self || !self->isStillShown())
            co_return;
        toolkit::showSnackBar(self, u"PDF salvo com sucesso!"_s);
        auto sharing = packages::Sharing::shareFiles(QStringList{result}, u"PDF editado pelo VelmorinPDF"_s);
        co_await std::move(sharing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && self->isStillShown())
        toolkit::showSnackBar(self, u"Erro ao salvar: "_s + errorText(failure, u"erro desconhecido"_s));
}

} // namespace velmorin::app
