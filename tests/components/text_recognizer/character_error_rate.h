#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace velmorin::tests {

// Runs of white space become one blank; the ends are trimmed.
inline QString normalizedWhiteSpace(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).replace(whiteSpace, QStringLiteral(" ")).trimmed();
}

// Levenshtein distance between the normalised texts over the ground truth's length.
inline double characterErrorRate(const QString &recognized, const QString &truth)
{
    const QString a = normalizedWhiteSpace(recognized);
    const QString b = normalizedWhiteSpace(truth);
    if (b.isEmpty())
        return a.isEmpty() ? 0.0 : 1.0;
    std::vector<qsizetype> previous(static_cast<size_t>(b.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[static_cast<size_t>(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[static_cast<size_t>(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[static_cast<size_t>(j)] =
                std::min({previous[static_cast<size_t>(j)] + 1, current[static_cast<size_t>(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return static_cast<double>(previous[static_cast<size_t>(b.size())]) / static_cast<double>(b.size());
}

// Tesseract's own command line on an image with the Latin script model; a null string when it
// could not run.
inline QString tesseractCommandLine(const QString &image)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("tesseract"), {image, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("Latin")});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace velmorin::tests
