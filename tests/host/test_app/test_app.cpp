// A stand-in for data/app.so in the host's tests. Its entry records the arguments and, unless told
// otherwise, waits: the test starts the root view when it wants the first frame.
//
// VELMORIN_TEST_APP_MODE=close: start a root view at once, write the arguments to the file named
// by VELMORIN_TEST_APP_OUTPUT (one hex-encoded argument a line) after the first frame, then ask the
// window to close, as a user would.

#include "platform/engine/binding.h"
#include "platform/engine/engine.h"

#include <QByteArray>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_arguments;
int g_entries = 0;

void writeArguments()
{
    QFile output(QString::fromLocal8Bit(qgetenv("VELMORIN_TEST_APP_OUTPUT")));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const std::string &argument : g_arguments)
        output.write(QByteArray::fromStdString(argument).toHex() + '\n');
}

} // namespace

extern "C" __attribute__((visibility("default"))) void velmorin_app_entry(const std::vector<std::string> *arguments)
{
    ++g_entries;
    g_arguments = arguments ? *arguments : std::vector<std::string>{};
    if (qgetenv("VELMORIN_TEST_APP_MODE") != "close")
        return;
    auto *root = new QLabel(QStringLiteral("root"));
    velmorin::engine::Binding::startRootView(root);
    velmorin::engine::Binding::addAfterFrameCallback([root] {
        writeArguments();
        root->window()->close();
    });
}

extern "C" __attribute__((visibility("default"))) int velmorin_test_app_entries()
{
    return g_entries;
}

extern "C" __attribute__((visibility("default"))) const std::vector<std::string> *velmorin_test_app_arguments()
{
    return &g_arguments;
}
