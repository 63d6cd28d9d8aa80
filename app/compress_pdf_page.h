#pragma once

#include "platform/toolkit/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velmorin::toolkit {
class Card;
class CircularProgress;
class ElevatedButton;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The compress screen: the user picks one PDF, the document operations write a re-saved copy into the
// documents directory, and the screen shows the sizes before and after and the reduction. The result
// goes to the share sheet only when the user asks for it. The state lives as long as the screen.
class CompressPdfPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit CompressPdfPage(QWidget *parent = nullptr);

    void rebuild() override;

    // Picks one PDF and compresses it; the shown result is cleared when the compression starts and
    // replaced only when it succeeds. Catches every failure of the compression and shows it.
    QCoro::Task<> pickAndCompress();

    // A byte count as the result card shows it: "1023 B", "1.0 KB", "1.00 MB" (always with a point).
    static QString fmt(qint64 bytes);
    // The reduction from `before` to `after` bytes: "25.0%", or "0% (já otimizado)" when nothing was
    // gained.
    static QString reductionText(qint64 before, qint64 after);

    bool isBusy() const { return m_busy; }
    const std::optional<QString> &resultPath() const { return m_resultPath; }
    qint64 sizeBefore() const { return m_sizeBefore; }
    qint64 sizeAfter() const { return m_sizeAfter; }

private:
    // One row of the result card: the label at the left, the value in bold at the right.
    static QWidget *row(const QString &label, const QString &value);
    void shareResult();

    bool m_busy = false;
    std::optional<QString> m_resultPath;
    qint64 m_sizeBefore = 0;
    qint64 m_sizeAfter = 0;

    toolkit::ElevatedButton *m_pickButton;
    toolkit::CircularProgress *m_progress;
    QWidget *m_resultArea;
    toolkit::Card *m_card;
    toolkit::ElevatedButton *m_shareButton;
};

} // namespace velmorin::app
