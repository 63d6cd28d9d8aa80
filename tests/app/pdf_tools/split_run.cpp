// A split of the document operations in a process of its own, so that a test can kill it while it
// writes: split_run SOURCE PAGES_PER_FILE. Prints the result paths; the results go into the
// documents directory, so HOME decides where.
#include "app/pdf_tools.h"
#include "platform/engine/run_to_end.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: split_run SOURCE PAGES_PER_FILE\n", stderr);
        return 2;
    }
    try {
        const QStringList paths =
            velmorin::engine::runToEnd(velmorin::app::PdfTools::splitEvery(args[1], args[2].toLongLong()));
        for (const QString &path : paths)
            std::printf("%s\n", path.toLocal8Bit().constData());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
