// pdf_tools_cli: runs one document operation the way the tool screens do (same operations, results in
// the documents directory, so HOME decides where) and prints the result path(s).
#include "platform/engine/run_to_end.h"
#include "app/pdf_tools.h"
#include "platform/engine/image_decoding.h"
#include "platform/pdf/image_pdf_writer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using velmorin::app::ImageRecord;
using velmorin::app::PdfTools;
using velmorin::app::TextRecord;

namespace {

// Lets each synchronous branch of run take the value of an asynchronous PdfTools call, whatever
// its result type.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

// Thrown for a malformed command line. main prints the message only when it is not empty, then the
// usage text, and exits with 2. An empty argument list throws it with no message.
struct UsageError
{
    QString message;
};

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// The whole text must parse: "3" gives 3, while "3x" or "" throws UsageError.
qint64 integerArgument(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw UsageError {u"not an integer: "_s + text};
    return value;
}

// For example "0.25" gives 0.25, and "abc" throws UsageError.
double realArgument(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw UsageError {u"not a number: "_s + text};
    return value;
}

// An unreadable file throws a runtime_error naming the path and the reason. main turns it into
// exit code 1, not the usage text.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

const char usage[] =
    "usage: pdf_tools_cli merge IN...\n"
    "       pdf_tools_cli extract IN FROM TO\n"
    "       pdf_tools_cli split IN N\n"
    "       pdf_tools_cli compress IN...\n"
    "       pdf_tools_cli stamp IN PAGE_INDEX IMAGE FX FY WIDTH_FRACTION\n"
    "       pdf_tools_cli annotate IN [--text FX FY TEXT]... [--image FILE FX FY WIDTH_FRACTION]...\n"
    "       pdf_tools_cli images IMAGE...\n"
    "       pdf_tools_cli count IN\n";

// `args` excludes the program name, so args[0] is the command and `rest` holds its operands.
int run(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError {};
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    // With `exact`, exactly `count` operands are needed; otherwise at least `count`. For example,
    // "extract in.pdf 1" has 2 operands where 3 are needed, so it throws.
    auto need = [&](qsizetype count, bool exact) {
        if (exact ? rest.size() != count : rest.size() < count)
            throw UsageError {u"wrong number of arguments for "_s + command};
    };

    if (command == u"merge") {
        // No count check: any list of inputs, empty included, goes straight to merge.
        printLine(runTask(PdfTools::merge(rest)));
    } else if (command == u"extract") {
        need(3, true);
        printLine(runTask(PdfTools::extractRange(rest[0], integerArgument(rest[1]), integerArgument(rest[2]))));
    } else if (command == u"split") {
        need(2, true);
        // Prints one path per part, in the order the call returns them.
        const QStringList paths = runTask(PdfTools::splitEvery(rest[0], integerArgument(rest[1])));
        for (const QString &path : paths)
            printLine(path);
    } else if (command == u"compress") {
        // Several sources are compressed one after another in this one process.
        need(1, false);
        // Two lines for each source: the result path, then the sizes before and after, separated
        // by a space.
        for (const QString &source : rest) {
            const auto result = runTask(PdfTools::compress(source));
            printLine(result.path);
            printLine(QString::number(result.before) + u' ' + QString::number(result.after));
        }
    } else if (command == u"stamp") {
        need(6, true);
        printLine(runTask(PdfTools::placeImage(rest[0], integerArgument(rest[1]), readFile(rest[2]),
                                                      realArgument(rest[3]), realArgument(rest[4]),
                                                      realArgument(rest[5]))));
    } else if (command == u"annotate") {
        need(1, false);
        QList<TextRecord> texts;
        QList<ImageRecord> images;
        // Index 0 is the input PDF. "--text" needs three following operands (i + 3 < size) and
        // "--image" needs four. With [in, --text, 0.1, 0.2, Hi], i = 1 passes 4 < 5 and jumps to
        // 5, which ends the loop. A flag with too few operands, or any other word, throws.
        for (qsizetype i = 1; i < rest.size();) {
            if (rest[i] == u"--text" && i + 3 < rest.size()) {
                texts.append(TextRecord {realArgument(rest[i + 1]), realArgument(rest[i + 2]), rest[i + 3]});
                i += 4;
            } else if (rest[i] == u"--image" && i + 4 < rest.size()) {
                images.append(ImageRecord {readFile(rest[i + 1]), realArgument(rest[i + 2]), realArgument(rest[i + 3]),
                                           realArgument(rest[i + 4])});
                i += 5;
            } else {
                throw UsageError {u"bad annotation argument: "_s + rest[i]};
            }
        }
        // "annotate IN" with no flags passes two empty lists.
        printLine(runTask(PdfTools::annotateFirstPage(rest[0], images, texts)));
    } else if (command == u"images") {
        need(1, false);
        // Pages are added in argument order, one per image file, before the writer is saved.
        velmorin::pdf::ImagePdfWriter writer;
        for (const QString &path : rest)
            writer.addImagePage(readFile(path));
        printLine(runTask(velmorin::app::saveImagesPdf(writer)));
    } else if (command == u"count") {
        need(1, true);
        printLine(QString::number(runTask(PdfTools::pageCount(rest[0]))));
    } else {
        throw UsageError {u"unknown command: "_s + command};
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    velmorin::engine::setImageAllocationLimit(); // as the program's start-up does
    try {
        // mid(1) drops the program name so that run sees the command first.
        return run(app.arguments().mid(1));
    } catch (const UsageError &error) {
        if (!error.message.isEmpty())
            std::fprintf(stderr, "%s\n", error.message.toLocal8Bit().constData());
        std::fputs(usage, stderr);
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
