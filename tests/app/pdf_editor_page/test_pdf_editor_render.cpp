// The editor's result as pdftoppm renders it: a label and an image stamp placed over page 1 of a
// real PDF land on the page where the screen showed them over the viewer's page, at the viewer's
// scale; also with the viewer scrolled and after the window was resized. The viewer's reported
// page rectangle is checked against the page it paints.

#include "editor_fixture.h"

#include "app/pdf_tools.h"

#include <QPdfDocument>

using namespace velmorin;
using app::EditorTool;

namespace {

const QString labelText = QStringLiteral("Aprovado VelmorinPDF");

bool isStampBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

// Page 1 rendered by pdftoppm as the viewer shows it: its CropBox, turned by its /Rotate, at the
// shown size (the longer side that many pixels, the other in proportion; pdftoppm's -scale-to-x
// measures a turned page before it turns it).
QImage renderShown(const QString &pdf, QSizeF shown)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    const int longer = int(std::lround(std::max(shown.width(), shown.height())));
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("1"), QStringLiteral("-cropbox"), QStringLiteral("-scale-to"), QString::number(longer),
                   QStringLiteral("-singlefile"), pdf, prefix});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels where `after` differs clearly from `before`, leaving out the
// stamp's blue and everything inside `skip`.
QRect changedBounds(const QImage &before, const QImage &after, const QRect &skip = {})
{
    QRect bounds;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (skip.contains(x, y) || isStampBlue(b))
                continue;
            if (std::abs(qGray(a) - qGray(b)) > 80)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The bounding box of the stamp's blue in `image`, leaving out what is blue in `ground` already.
QRect blueBounds(const QImage &image, const QImage &ground)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isStampBlue(image.pixel(x, y)) && !(ground.valid(x, y) && isStampBlue(ground.pixel(x, y))))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The page the viewer paints, in the coordinates of its viewport: its left and right edges along the
// row `row`, and, when the page's top is in view, its top edge (else -1). The page is what differs
// from the view's background, which the document margin at the viewport's left shows.
struct PaintedPage
{
    int left = -1;
    int right = -1;
    int top = -1;
};

PaintedPage paintedPage(components::PdfViewer *viewer, int row)
{
    const QImage shot = viewer->view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    PaintedPage page;
    if (row < 0 || row >= shot.height())
        return page;
    const QRgb background = shot.pixel(0, row);
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, row) != background) {
            if (page.left < 0)
                page.left = x;
            page.right = x;
        }
    }
    if (page.left < 0)
        return page;
    const int column = (page.left + page.right) / 2;
    for (int y = 0; y < shot.height(); ++y) {
        if (shot.pixel(column, y) != background) {
            page.top = y > 0 ? y : -1;
            break;
        }
    }
    return page;
}

bool near(QPointF a, QPointF b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

QString describe(QPointF p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

class TestPdfEditorRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placementMatchesTheScreen_data();
    void placementMatchesTheScreen();
    void itemsOffTheFirstPageAreNotSaved_data();
    void itemsOffTheFirstPageAreNotSaved();
    void penAndHighlighterAreNotSaved();

private:
    std::unique_ptr<fixture::PrivateHome> m_home;
    QString m_pdf;
    QString m_png;
    QString m_turned;
};

void TestPdfEditorRender::initTestCase()
{
    m_home = std::make_unique<fixture::PrivateHome>();
    m_pdf = fixture::testdata(QStringLiteral("pdf/valid/pypdf-001-minimal-document.pdf"));
    QVERIFY(QFile::exists(m_pdf));
    m_png = fixture::writeSolidPng(m_home->path() + QStringLiteral("/carimbo.png"), {80, 40}, QColor(0, 0, 255));
    QVERIFY(!m_png.isEmpty());
    m_turned = fixture::writeFile(m_home->path() + QStringLiteral("/girada.pdf"), fixture::makePdf(2, {600, 800}, 90));
    QVERIFY(!m_turned.isEmpty());
}

void TestPdfEditorRender::placementMatchesTheScreen_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QSize>("resizeTo");
    QTest::addColumn<QPoint>("labelAt");
    QTest::addColumn<QPoint>("stampAt");
    const QSize wide(1280, 720);
    const QString boxes = fixture::testdata(QStringLiteral("pdf/valid/qpdf-boxes.pdf"));
    const QString inherited = fixture::testdata(QStringLiteral("pdf/valid/qpdf-inherited-rotate.pdf"));
    const QPoint label(150, 500);
    const QPoint stamp(700, 470);
    QTest::newRow("as opened") << m_pdf << wide << 0 << QSize() << label << stamp;
    QTest::newRow("viewer scrolled") << m_pdf << wide << 90 << QSize() << label << stamp;
    QTest::newRow("window resized") << m_pdf << wide << 0 << QSize(1100, 800) << label << stamp;
    QTest::newRow("scrolled and resized") << m_pdf << wide << 60 << QSize(1400, 760) << label << stamp;
    // The stamp's width against the page, not the window, shows at a narrow window: 120 / 320 of a
    // page about 300 pixels wide would be 8 pixels short.
    QTest::newRow("window 320 wide") << m_pdf << QSize(320, 720) << 0 << QSize() << QPoint(40, 260) << QPoint(150, 160);
    // Turned pages: the page is shown and stamped landscape.
    QTest::newRow("first page /Rotate 90") << m_turned << wide << 40 << QSize() << label << stamp;
    QTest::newRow("/Rotate 90 from the page tree") << inherited << wide << 0 << QSize() << label << stamp;
    // Only the CropBox is shown, and placed against; its boxes and text lie around these spots.
    QTest::newRow("CropBox inside the MediaBox") << boxes << wide << 30 << QSize() << QPoint(820, 430)
                                                 << QPoint(150, 380);
}

void TestPdfEditorRender::placementMatchesTheScreen()
{
    QFETCH(QString, pdf);
    QFETCH(QSize, window);
    QFETCH(int, scroll);
    QFETCH(QSize, resizeTo);
    QFETCH(QPoint, labelAt);
    QFETCH(QPoint, stampAt);
    m_home->clearDocuments();
    test_support::FakeShareSheet share;
    test_support::FakeImagePicker picker;
    fixture::EditorWindow editor(pdf, window);
    auto *viewer = editor.page()->viewer();
    QTRY_COMPARE(viewer->document()->status(), QPdfDocument::Status::Ready);
    QScrollBar *bar = viewer->view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() >= scroll);

    // A label and a stamp dragged to blank spots of page 1.
    QTest::mouseClick(editor.page()->bottomBar()->findChild<QWidget *>(QStringLiteral("text_fields")), Qt::LeftButton);
    editor.addLabel(labelText);
    picker.answers = {{m_png}};
    QCoro::waitFor(editor.page()->addImage());
    auto *label = editor.labelViews().first();
    QWidget *stamp = editor.stampViews().first();
    editor.dragLabel(label, QPoint(3, 3), labelAt - editor.inArea(label));
    editor.dragStamp(stamp, QPoint(3, 3), stampAt - editor.inArea(stamp));
    QCOMPARE(editor.inArea(label), labelAt);
    QCOMPARE(editor.inArea(stamp), stampAt);

    if (resizeTo.isValid()) {
        editor.window().app()->resize(resizeTo);
        QTRY_COMPARE(editor.page()->size(), resizeTo);
    }
    // The page as the viewer paints it before any scrolling, then scrolled.
    bar->setValue(0);
    QWidget *viewport = viewer->view()->viewport();
    const int row = std::min(int(viewer->firstPageRect(viewport).center().y()), viewport->height() - 20);
    QTRY_VERIFY(paintedPage(viewer, row).top > 0);
    const PaintedPage painted = paintedPage(viewer, row);
    bar->setValue(scroll);
    QCOMPARE(bar->value(), scroll);
    QTRY_VERIFY(paintedPage(viewer, row - scroll).left == painted.left);
    const QPointF pageCorner = QPointF(viewport->mapTo(editor.area(), QPoint(painted.left, painted.top - scroll)));
    const int pageWidth = painted.right - painted.left + 1;

    // The viewer reports the page it paints.
    const QRectF reported = viewer->firstPageRect(editor.area());
    QVERIFY2(near(reported.topLeft(), pageCorner, 1.0), qPrintable(describe(reported.topLeft()) + describe(pageCorner)));
    QVERIFY2(std::abs(reported.width() - pageWidth) <= 1.0, qPrintable(QString::number(reported.width())));

    // Where the screen shows them over the page, at the viewer's scale.
    const QPointF labelOnPage = QPointF(editor.inArea(label)) - pageCorner;
    const QPointF stampOnPage = QPointF(editor.inArea(stamp)) - pageCorner;
    QCOMPARE(stamp->width(), 120);

    QCoro::waitFor(editor.page()->saveEditedPdf());
    QCOMPARE(share.calls.size(), 1);
    const QString result = share.calls.first().paths.first();

    const QImage source = renderShown(pdf, reported.size());
    const QImage edited = renderShown(result, reported.size());
    QVERIFY(!source.isNull() && !edited.isNull());
    QCOMPARE(edited.size(), source.size());

    const QRect stampRendered = blueBounds(edited, source);
    QVERIFY(!stampRendered.isNull());
    QVERIFY2(near(stampRendered.topLeft(), stampOnPage, 3.0),
             qPrintable(describe(stampRendered.topLeft()) + QStringLiteral(" vs ") + describe(stampOnPage)));
    QVERIFY2(std::abs(stampRendered.width() - 120) <= 3, qPrintable(QString::number(stampRendered.width())));
    QVERIFY2(std::abs(stampRendered.height() - 60) <= 3, qPrintable(QString::number(stampRendered.height())));

    // The text starts inside its box as the document layer sets it: measured on a text stamped at
    // a known point of the page.
    const double referenceFx = 0.2;
    const double referenceFy = 0.5;
    auto stamping = app::PdfTools::annotateFirstPage(pdf, {}, {app::TextRecord{referenceFx, referenceFy, labelText}});
    const QString reference = QCoro::waitFor(std::move(stamping));
    const QImage referenceImage = renderShown(reference, reported.size());
    const QRect referenceText = changedBounds(source, referenceImage);
    QVERIFY(!referenceText.isNull());
    const QPointF inset = QPointF(referenceText.topLeft())
                          - QPointF(referenceFx * source.width(), referenceFy * source.height());

    const QRect labelRendered = changedBounds(source, edited, stampRendered.adjusted(-3, -3, 3, 3));
    QVERIFY(!labelRendered.isNull());
    QVERIFY2(near(QPointF(labelRendered.topLeft()) - inset, labelOnPage, 3.0),
             qPrintable(describe(QPointF(labelRendered.topLeft()) - inset) + QStringLiteral(" vs ")
                        + describe(labelOnPage)));
    QVERIFY(std::abs(labelRendered.width() - referenceText.width()) <= 2);
    QVERIFY(std::abs(labelRendered.height() - referenceText.height()) <= 2);
}

void TestPdfEditorRender::itemsOffTheFirstPageAreNotSaved_data()
{
    QTest::addColumn<QSizeF>("pageSize");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("toPage2");
    QTest::addColumn<QPoint>("stampAt");
    QTest::addColumn<QString>("refusal");
    const QString two = QStringLiteral("Nada foi salvo: 2 itens estão fora da primeira página. Role até o início do "
                                       "documento e arraste-os para cima da página 1.");
    const QString one = QStringLiteral("Nada foi salvo: 1 item está fora da primeira página. Role até o início do "
                                       "documento e arraste-o para cima da página 1.");
    // Both stay where they were added while the document scrolls under them.
    QTest::newRow("viewer scrolled to page 2") << QSizeF(600, 800) << QSize(1280, 720) << true << QPoint() << two;
    // A new label shows at half the window's height, below a landscape slide fitted to the width.
    QTest::newRow("16:9 slide in a tall window") << QSizeF(960, 540) << QSize(900, 1500) << false << QPoint() << two;
    // The label lies over the page, the stamp wholly above it.
    QTest::newRow("a stamp above the page") << QSizeF(600, 800) << QSize(1280, 720) << false << QPoint(500, -90) << one;
}

void TestPdfEditorRender::itemsOffTheFirstPageAreNotSaved()
{
    QFETCH(QSizeF, pageSize);
    QFETCH(QSize, window);
    QFETCH(bool, toPage2);
    QFETCH(QPoint, stampAt);
    QFETCH(QString, refusal);
    m_home->clearDocuments();
    const QString pdf = fixture::writeFile(m_home->path() + QStringLiteral("/tres.pdf"), fixture::makePdf(3, pageSize));
    QVERIFY(!pdf.isEmpty());
    test_support::FakeShareSheet share;
    test_support::FakeImagePicker picker;
    fixture::EditorWindow editor(pdf, window);
    auto *viewer = editor.page()->viewer();
    QTRY_COMPARE(viewer->document()->status(), QPdfDocument::Status::Ready);
    QScrollBar *bar = viewer->view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);

    QTest::mouseClick(editor.page()->bottomBar()->findChild<QWidget *>(QStringLiteral("text_fields")), Qt::LeftButton);
    editor.addLabel(labelText);
    picker.answers = {{m_png}};
    QCoro::waitFor(editor.page()->addImage());
    auto *label = editor.labelViews().first();
    QWidget *stamp = editor.stampViews().first();
    if (!stampAt.isNull())
        editor.dragStamp(stamp, QPoint(3, 3), stampAt - editor.inArea(stamp));
    if (toPage2) {
        const QRectF first = viewer->firstPageRect(viewer->view()->viewport());
        bar->setValue(int(first.bottom()) + viewer->view()->pageSpacing());
        QCOMPARE(bar->value(), int(first.bottom()) + viewer->view()->pageSpacing());
    }

    QCoro::waitFor(editor.page()->saveEditedPdf());
    QCOMPARE(editor.window().snackBars(), QStringList{refusal});
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(share.calls.isEmpty());
    QCOMPARE(editor.labelViews().size(), 1);
    QCOMPARE(editor.stampViews().size(), 1);

    // As the text says: back to the start, the items dragged onto page 1; then the save writes them
    // where the screen shows them.
    bar->setValue(0);
    const QRectF page = viewer->firstPageRect(editor.area());
    const QRectF visible = page.intersected(QRectF(editor.area()->rect()));
    const QPoint labelTarget = (visible.topLeft() + QPointF(visible.width() * 0.1, visible.height() * 0.6)).toPoint();
    const QPoint stampTarget = (visible.topLeft() + QPointF(visible.width() * 0.5, visible.height() * 0.2)).toPoint();
    editor.dragLabel(label, QPoint(3, 3), labelTarget - editor.inArea(label));
    editor.dragStamp(stamp, QPoint(3, 3), stampTarget - editor.inArea(stamp));
    QCOMPARE(editor.inArea(stamp), stampTarget);
    QCoro::waitFor(editor.page()->saveEditedPdf());
    QCOMPARE(share.calls.size(), 1);
    QCOMPARE(editor.window().snackBars().last(), QStringLiteral("PDF salvo com sucesso!"));

    const QImage source = renderShown(pdf, page.size());
    const QImage edited = renderShown(share.calls.first().paths.first(), page.size());
    QVERIFY(!source.isNull() && edited.size() == source.size());
    const QRect stampRendered = blueBounds(edited, source);
    QVERIFY2(near(stampRendered.topLeft(), QPointF(stampTarget) - page.topLeft(), 3.0),
             qPrintable(describe(stampRendered.topLeft()) + QStringLiteral(" vs ")
                        + describe(QPointF(stampTarget) - page.topLeft())));
    const QRect labelRendered = changedBounds(source, edited, stampRendered.adjusted(-3, -3, 3, 3));
    QVERIFY(!labelRendered.isNull());
    const QPointF labelOnPage = QPointF(labelTarget) - page.topLeft();
    QVERIFY2(std::abs(labelRendered.top() - labelOnPage.y()) <= 12 && std::abs(labelRendered.left() - labelOnPage.x()) <= 12,
             qPrintable(describe(labelRendered.topLeft()) + QStringLiteral(" vs ") + describe(labelOnPage)));
}

void TestPdfEditorRender::penAndHighlighterAreNotSaved()
{
    // Broad pen and highlighter marks across page 1, a label and a stamp: the saved page shows the
    // label and the stamp and nothing of the marks' red or yellow.
    m_home->clearDocuments();
    test_support::FakeShareSheet share;
    test_support::FakeImagePicker picker;
    fixture::EditorWindow editor(m_pdf, QSize(1280, 720));
    auto *viewer = editor.page()->viewer();
    QTRY_COMPARE(viewer->document()->status(), QPdfDocument::Status::Ready);
    auto *strip = editor.page()->bottomBar();
    QTest::mouseClick(strip->findChild<QWidget *>(QStringLiteral("text_fields")), Qt::LeftButton);
    editor.addLabel(labelText);
    picker.answers = {{m_png}};
    QCoro::waitFor(editor.page()->addImage());
    QWidget *layer = editor.area()->findChild<QWidget *>(QStringLiteral("drawingLayer"));
    for (const char *tool : {"brush", "highlight"}) {
        QTest::mouseClick(strip->findChild<QWidget *>(QString::fromLatin1(tool)), Qt::LeftButton);
        QVERIFY(layer->isVisible());
        const int y = tool == QByteArrayLiteral("brush") ? 200 : 420;
        QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(60, y));
        for (int x = 100; x <= 1200; x += 100)
            QTest::mouseMove(layer, QPoint(x, y + (x / 100) % 2 * 60));
        QTest::mouseRelease(layer, Qt::LeftButton, Qt::NoModifier, QPoint(1200, y));
    }
    QCOMPARE(editor.page()->strokes().size(), 1);
    QCOMPARE(editor.page()->highlights().size(), 1);
    // The marks are painted over the page on screen.
    auto marked = [](const QImage &image, auto &&isMark) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (isMark(image.pixel(x, y)))
                    return true;
        return false;
    };
    auto isRed = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120; };
    auto isYellow = [](QRgb p) { return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) < 150; };
    const QImage screen = editor.area()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(marked(screen, isRed) && marked(screen, isYellow));

    QCoro::waitFor(editor.page()->saveEditedPdf());
    QCOMPARE(share.calls.size(), 1);
    const QSizeF shown = viewer->firstPageRect().size();
    const QImage source = renderShown(m_pdf, shown);
    const QImage edited = renderShown(share.calls.first().paths.first(), shown);
    QVERIFY(!edited.isNull());
    QVERIFY(!blueBounds(edited, source).isNull());
    QVERIFY(!changedBounds(source, edited, blueBounds(edited, source).adjusted(-3, -3, 3, 3)).isNull());
    QVERIFY(!marked(edited, isRed));
    QVERIFY(!marked(edited, isYellow));
}

QTEST_MAIN(TestPdfEditorRender)
#include "test_pdf_editor_render.moc"
