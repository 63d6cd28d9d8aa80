#pragma once

#include "toolkit_export.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class QVariantAnimation;

namespace velmorin::toolkit {

class Page;

// A stack of full-screen pages. Only the top page is visible; the pages beneath are still shown, hidden.
// Stack changes take effect at once; the standard transition (the new page fading in while it rises
// a little, reversed on pop) only paints over the result, so input goes to the new top page at once.
// Must be used from the UI thread.
class VELMORIN_TOOLKIT_EXPORT Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    // Resolves every pending future with an empty result and deletes the pages.
    ~Navigator() override;

    // The navigator that holds widget (through its page), or that of widget's window; null when none.
    static Navigator *of(const QWidget *widget);

    // Takes ownership of page and shows it above the current top. The future resolves with the
    // result the page is popped with (an empty QVariant when it is removed or replaced without one).
    QFuture<QVariant> push(Page *page);
    // Pops the top page with result. False (and nothing happens) when there is no page beneath it.
    bool pop(const QVariant &result = {});
    // Pops page wherever it lies on the stack; false when it is not on it or is the only page.
    bool remove(Page *page, const QVariant &result = {});
    // Puts newPage in the place of the top page (or of oldPage), whose future resolves with result.
    QFuture<QVariant> replace(Page *newPage, const QVariant &result = {});
    QFuture<QVariant> replace(Page *oldPage, Page *newPage, const QVariant &result = {});

    bool canPop() const { return m_entries.size() > 1; }
    int depth() const { return static_cast<int>(m_entries.size()); }
    Page *top() const;
    QList<Page *> pages() const;
    bool contains(const Page *page) const { return indexOf(page) >= 0; }
    // The page's position from the bottom (0 is the first page), or -1.
    int indexOf(const Page *page) const;

    // Length of the standard transition in milliseconds; 0 switches it off.
    int transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(int milliseconds) { m_transitionDuration = milliseconds; }
    // For navigators made later (tests may shorten it); 250 by default.
    static void setDefaultTransitionDuration(int milliseconds);
    bool isTransitionRunning() const;

signals:
    // After every push, pop, removal or replacement.
    void stackChanged();
    void pushed(velmorin::toolkit::Page *page);
    void popped(velmorin::toolkit::Page *page, const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Page;
    struct Entry;

    QFuture<QVariant> insertPage(Page *page, qsizetype position);
    void takeEntry(qsizetype index, const QVariant &result, bool animate);
    void showTop(Page *previousTop, bool forward);
    void startTransition(const QPixmap &from, const QPixmap &to, bool forward);
    void pageDestroyed(QObject *page);

    std::vector<std::unique_ptr<Entry>> m_entries;
    int m_transitionDuration;
    QPointer<QWidget> m_transitionLayer;
};

} // namespace velmorin::toolkit
