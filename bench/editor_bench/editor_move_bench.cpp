// The time of one pointer move in the annotation editor with many labels and image stamps on
// screen: while a stamp is dragged, and while the pen and the highlighter draw, on a window of
// 1280 × 720 over a 3-page PDF. Each move is timed from the mouse event to the end of the posted
// events it causes (update requests, so repaints, included): median, 95th percentile and maximum.
// Qt may gather the repaints of several moves into one, so the mean is taken over the whole gesture
// with its last repaint; "paints" counts the paint events of all widgets during the gesture.
//
//   editor_move_bench [LABELS [STAMPS [MOVES]]]      (default 300 50 200)

#include "app/pdf_editor_page.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/bottom_bar.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/theme.h"
#include "tests/support/fake_image_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmorin;

namespace {

// Three empty pages of 600 × 800 points.
QByteArray threePagePdf()
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray &body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>");
    for (int i = 0; i < 3; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << >> /Contents "
               + QByteArray::number(4 + 2 * i) + " 0 R >>");
        object("<< /Length 0 >>\nstream\n\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A mouse event at the global point `global`, given to `target` at the matching local point.
void send(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Counts the paint events of every widget of the window.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
PaintCounter *paintCounter = nullptr;

// Sends the posted events, update requests (the repaint) included, until none is left.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

struct Figures
{
    double mean = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    int paints = 0;
};

Figures figuresOf(std::vector<double> ms, double totalMs)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.mean = totalMs / double(ms.size());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    f.max = ms.back();
    return f;
}

// Presses on `target` at its point `start`, moves the pointer by `step` `moves` times, each move
// timed, then releases.
Figures timeMoves(QWidget *target, QPointF start, QPointF step, int moves)
{
    QPointF pointer = QPointF(target->mapToGlobal(start));
    send(target, QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);
    settle();
    std::vector<double> ms;
    QElapsedTimer timer;
    const int paintsBefore = paintCounter->paints;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < moves; ++i) {
        pointer += step;
        timer.start();
        send(target, QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
        settle();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Repaints Qt coalesced over several moves are counted in the mean, with whatever is left.
    settle();
    QCoreApplication::processEvents();
    settle();
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    Figures f = figuresOf(ms, totalMs);
    f.paints = paintCounter->paints - paintsBefore;
    send(target, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton);
    settle();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    PaintCounter counter;
    paintCounter = &counter;
    application.installEventFilter(&counter);
    const QStringList args = application.arguments();
    const int labels = args.size() > 1 ? args[1].toInt() : 300;
    const int stamps = args.size() > 2 ? args[2].toInt() : 50;
    const int moves = args.size() > 3 ? args[3].toInt() : 200;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tres.pdf"));
    const QString png = dir.filePath(QStringLiteral("carimbo.png"));
    {
        QFile file(pdf);
        if (!file.open(QIODevice::WriteOnly) || file.write(threePagePdf()) < 0)
            return 2;
        QImage picture(800, 400, QImage::Format_RGB32);
        picture.fill(QColor(30, 90, 200));
        if (!picture.save(png, "PNG"))
            return 2;
    }

    toolkit::Navigator::setDefaultTransitionDuration(0);
    auto *page = new app::PdfEditorPage(pdf);
    toolkit::App window(QStringLiteral("VelmorinPDF"), toolkit::Theme::fromSeed(0xFFE83E8C), new toolkit::Page);
    window.resize(1280, 720);
    window.navigator()->push(page);
    window.show();
    settle();

    auto toolButton = [&](const char *icon) {
        return page->bottomBar()->findChild<QAbstractButton *>(QString::fromLatin1(icon));
    };
    toolButton("text_fields")->click();
    for (int i = 0; i < labels; ++i) {
        auto adding = page->addTextAnnotation();
        auto *dialog = toolkit::Dialog::openDialogs(page).value(0);
        if (!dialog)
            return 3;
        qobject_cast<toolkit::TextField *>(dialog->content())->setText(QStringLiteral("Rótulo %1").arg(i + 1));
        dialog->actionButton(1)->click();
        QCoro::waitFor(std::move(adding));
    }
    test_support::FakeImagePicker picker;
    for (int i = 0; i < stamps; ++i) {
        picker.answer(png);
        QCoro::waitFor(page->addImage());
    }
    if (page->labels().size() != labels || page->stamps().size() != stamps)
        return 4;
    settle();

    std::printf("editor, %d labels and %d stamps, window 1280 x 720, %d moves each (ms per move)\n", labels, stamps,
                moves);
    std::printf("%-22s %8s %8s %8s %8s %8s\n", "gesture", "mean", "median", "p95", "max", "paints");
    auto report = [](const char *name, const Figures &f) {
        std::printf("%-22s %8.2f %8.2f %8.2f %8.2f %8d\n", name, f.mean, f.median, f.p95, f.max, f.paints);
    };

    if (stamps > 0) {
        QWidget *stamp = page->editingArea()->findChildren<QWidget *>(QStringLiteral("imageStamp")).last();
        report("drag a stamp", timeMoves(stamp, QPointF(20, 20), QPointF(3, 2), moves));
    }
    toolButton("brush")->click();
    settle();
    QWidget *layer = page->editingArea()->findChild<QWidget *>(QStringLiteral("drawingLayer"));
    report("draw with the pen", timeMoves(layer, QPointF(60, 60), QPointF(1, 0.5), moves));
    toolButton("highlight")->click();
    settle();
    report("draw with highlighter", timeMoves(layer, QPointF(60, 200), QPointF(1, 0.5), moves));
    return 0;
}
