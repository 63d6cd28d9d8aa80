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

// Page 1 rendered by pdftoppm exactly `width` pixels wide, its height in proportion.
QImage renderToWidth(const QString &pdf, int width)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("1"), QStringLiteral("-scale-to-x"), QString::number(width),
                   QStringLiteral("-scale-to-y"), QStringLiteral("-1"), QStringLiteral("-singlefile"), pdf, prefix});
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

QRect blueBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isStampBlue(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The white page the viewer paints, in the viewer's coordinates: its left and right edges and, when
// the page's top is in view, its top edge (else -1).
struct PaintedPage
{
    int left = -1;
    int right = -1;
    int top = -1;
};

PaintedPage paintedPage(components::PdfViewer *viewer)
{
    const QImage shot = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    PaintedPage page;
    // A row across the lower part of the view, where this document's page is blank.
    const int row = shot.height() - 20;
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, row) == qRgb(255, 255, 255)) {
            if (page.left < 0)
                page.left = x;
            page.right = x;
        }
    }
    const int column = (page.left + page.right) / 2;
    for (int y = 0; y < shot.height(); ++y) {
        if (shot.pixel(column, y) == qRgb(255, 255, 255)) {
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

private:
    std::unique_ptr<fixture::PrivateHome> m_home;
    QString m_pdf;
    QString m_png;
};

void TestPdfEditorRender::initTestCase()
{
    m_home = std::make_unique<fixture::PrivateHome>();
    m_pdf = fixture::testdata(QStringLiteral("pdf/valid/pypdf-001-minimal-document.pdf"));
    QVERIFY(QFile::exists(m_pdf));
    m_png = fixture::writeSolidPng(m_home->path() + QStringLiteral("/carimbo.png"), {80, 40}, QColor(0, 0, 255));
    QVERIFY(!m_png.isEmpty());
}

void TestPdfEditorRender::placementMatchesTheScreen_data()
{
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QSize>("resizeTo");
    QTest::newRow("as opened") << 0 << QSize();
    QTest::newRow("viewer scrolled") << 90 << QSize();
    QTest::newRow("window resized") << 0 << QSize(1100, 800);
    QTest::newRow("scrolled and resized") << 60 << QSize(1400, 760);
}

void TestPdfEditorRender::placementMatchesTheScreen()
{
    QFETCH(int, scroll);
    QFETCH(QSize, resizeTo);
    m_home->clearDocuments();
    test_support::FakeShareSheet share;
    test_support::FakeImagePicker picker;
    fixture::EditorWindow editor(m_pdf, QSize(1280, 720));
    auto *viewer = editor.page()->viewer();
    QTRY_COMPARE(viewer->document()->status(), QPdfDocument::Status::Ready);
    QScrollBar *bar = viewer->view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > scroll);

    // A label and a stamp dragged to blank spots of page 1, below its text.
    QTest::mouseClick(editor.page()->bottomBar()->findChild<QWidget *>(QStringLiteral("text_fields")), Qt::LeftButton);
    editor.addLabel(labelText);
    picker.answers = {{m_png}};
    QCoro::waitFor(editor.page()->addImage());
    auto *label = editor.labelViews().first();
    QWidget *stamp = editor.stampViews().first();
    editor.dragLabel(label, QPoint(3, 3), QPoint(150, 500) - editor.inArea(label));
    editor.dragStamp(stamp, QPoint(3, 3), QPoint(700, 470) - editor.inArea(stamp));
    QCOMPARE(editor.inArea(label), QPoint(150, 500));
    QCOMPARE(editor.inArea(stamp), QPoint(700, 470));

    if (resizeTo.isValid()) {
        editor.window().app()->resize(resizeTo);
        QTRY_COMPARE(editor.page()->size(), resizeTo);
    }
    // The page as the viewer paints it before any scrolling, then scrolled.
    QTRY_VERIFY(paintedPage(viewer).top > 0);
    const PaintedPage painted = paintedPage(viewer);
    bar->setValue(scroll);
    QCOMPARE(bar->value(), scroll);
    QTRY_VERIFY(paintedPage(viewer).left == painted.left);
    const QPointF pageCorner = QPointF(viewer->mapTo(editor.area(), QPoint(painted.left, painted.top - scroll)));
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

    const QImage source = renderToWidth(m_pdf, pageWidth);
    const QImage edited = renderToWidth(result, pageWidth);
    QVERIFY(!source.isNull() && !edited.isNull());
    QCOMPARE(edited.size(), source.size());

    const QRect stampRendered = blueBounds(edited);
    QVERIFY(!stampRendered.isNull());
    QVERIFY2(near(stampRendered.topLeft(), stampOnPage, 3.0),
             qPrintable(describe(stampRendered.topLeft()) + QStringLiteral(" vs ") + describe(stampOnPage)));
    QVERIFY2(std::abs(stampRendered.width() - 120) <= 3, qPrintable(QString::number(stampRendered.width())));
    QVERIFY2(std::abs(stampRendered.height() - 60) <= 3, qPrintable(QString::number(stampRendered.height())));

    // The text starts inside its box as the document layer sets it: measured on a text stamped at
    // a known point of the page.
    const double referenceFx = 0.2;
    const double referenceFy = 0.5;
    auto stamping = app::PdfTools::annotateFirstPage(m_pdf, {}, {app::TextRecord{referenceFx, referenceFy, labelText}});
    const QString reference = QCoro::waitFor(std::move(stamping));
    const QImage referenceImage = renderToWidth(reference, pageWidth);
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

QTEST_MAIN(TestPdfEditorRender)
#include "test_pdf_editor_render.moc"
