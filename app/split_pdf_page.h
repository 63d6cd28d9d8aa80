#pragma once

#include "platform/toolkit/page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace velmorin::toolkit {
class ElevatedButton;
class SegmentedButton;
class TextField;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The split screen: the user picks one PDF and makes new files from it, either one file with a range
// of pages or one file for every N pages, and hands them to the share sheet. The source is never
// changed; the state lives as long as the screen.
class SplitPdfPage : public toolkit::Page
{
    Q_OBJECT
public:
    enum class SplitMode { range, every };
    Q_ENUM(SplitMode)

    explicit SplitPdfPage(QWidget *parent = nullptr);

    void rebuild() override;

    // Picks one PDF and counts its pages; the earlier pick stays when the new one cannot be opened.
    QCoro::Task<> pickPdf();
    // Splits the picked PDF as the mode and the fields say (read before anything is awaited), shares
    // the results and then reports success. Catches every failure and shows it.
    QCoro::Task<> run();

    // The integer a field's text spells: white space around it, an optional sign, then decimal digits
    // or 0x/0X and at most 16 hexadecimal digits (read as the 64-bit pattern they spell). Anything
    // else, a decimal number outside the signed 64-bit range included, is no number.
    static std::optional<qint64> parseNumber(const QString &text);

    const std::optional<QString> &pickedPath() const { return m_pickedPath; }
    const std::optional<QString> &fileName() const { return m_fileName; }
    qint64 pageCount() const { return m_pageCount; }
    bool isBusy() const { return m_busy; }
    SplitMode mode() const { return m_mode; }
    void setMode(SplitMode mode);

private:
    std::optional<QString> m_pickedPath;
    std::optional<QString> m_fileName;
    qint64 m_pageCount = 0;
    bool m_busy = false;
    SplitMode m_mode = SplitMode::range;

    toolkit::ElevatedButton *m_pickButton;
    QWidget *m_pickedArea;
    QLabel *m_header;
    toolkit::SegmentedButton *m_modeSelector;
    QWidget *m_rangeRow;
    QWidget *m_everyArea;
    // The editable texts of the three fields; the fields are the screen's own children.
    toolkit::TextField *m_fromField;
    toolkit::TextField *m_toField;
    toolkit::TextField *m_everyField;
    toolkit::ElevatedButton *m_runButton;
};

} // namespace velmorin::app
