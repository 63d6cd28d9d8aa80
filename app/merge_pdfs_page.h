#pragma once

#include "platform/toolkit/page.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace velmorin::toolkit {
class ElevatedButton;
class ScrollList;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The join screen: the user picks two or more PDFs, may drop some, and joins them in list order into
// one new file in the documents directory, which then goes to the share sheet. The list and the busy
// flag live as long as the screen; a join still running when the screen closes writes its file and
// reports nothing.
class MergePdfsPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit MergePdfsPage(QWidget *parent = nullptr);

    void rebuild() override;

    // Opens the file dialog (PDFs, several at once) and replaces the list with the chosen paths; a
    // cancelled dialog changes nothing.
    QCoro::Task<> pickPDFs();
    // Joins the listed files, reports the outcome and shares the result. Catches every failure of the
    // join and of the share sheet and shows it.
    QCoro::Task<> mergePDFs();
    // Drops the path at that row (counted from 0).
    void removeAt(int row);

    const QStringList &paths() const { return m_paths; }
    bool isBusy() const { return m_busy; }

    // The part of a path after its last backslash or slash.
    static QString fileNameOf(const QString &path);

private:
    QStringList m_paths;
    bool m_busy = false;

    toolkit::ElevatedButton *m_pickButton;
    toolkit::ElevatedButton *m_mergeButton;
    QStackedWidget *m_listArea;
    QLabel *m_emptyText;
    toolkit::ScrollList *m_list;
};

} // namespace velmorin::app
