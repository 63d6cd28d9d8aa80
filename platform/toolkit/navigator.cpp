/*
 * Keeps a stack of pages, each with a promise whose future resolves when the page leaves the
 * stack. Insertion and removal go through insertPage() and takeEntry(), which both call showTop()
 * to show the new top and hide the old one, and showTop() hands snapshots of both to a short-lived
 * TransitionLayer that paints the transition over the pages. Page and Navigator point at each
 * other: setNavigator() links a page, and a page destroyed while still linked calls
 * pageDestroyed() so that its entry leaves the stack. replace() inserts the new page before
 * removing the old one, so the stack never empties in between.
 */
#include "navigator.h"

#include "page.h"

#include <QPainter>
#include <QPromise>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace velmorin::toolkit {

namespace {

// Read by each Navigator's constructor; changing it leaves existing navigators as they are.
int defaultDuration = 250;

// Paints the standard transition over the navigator from two snapshots: the page that comes in fades
// in while it rises by a twelfth of the height; on the way back the page that leaves sinks and fades.
class TransitionLayer : public QWidget
{
public:
    TransitionLayer(QWidget *parent, QPixmap from, QPixmap to, bool forward, int duration)
        : QWidget(parent), m_from(std::move(from)), m_to(std::move(to)), m_forward(forward)
    {
        // Clicks pass through the layer to the real top page beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.setDuration(duration);
        m_animation.setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The layer deletes itself when done, which clears the navigator's QPointer and ends
        // isTransitionRunning().
        connect(&m_animation, &QVariantAnimation::finished, this, [this] {
            hide();
            deleteLater();
        });
        raise();
        show();
        m_animation.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal t = m_animation.currentValue().toReal();
        QPainter painter(this);
        // Example: at a height of 600 the rise is 50; halfway forward (t = 0.5) the new page is
        // drawn at y = 25, half opaque, over the old one.
        const qreal rise = height() / 12.0;
        if (m_forward) {
            painter.drawPixmap(0, 0, m_from);
            painter.setOpacity(t);
            painter.drawPixmap(QPointF(0, (1.0 - t) * rise), m_to);
        } else {
            painter.drawPixmap(0, 0, m_to);
            painter.setOpacity(1.0 - t);
            painter.drawPixmap(QPointF(0, t * rise), m_from);
        }
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    bool m_forward;
    QVariantAnimation m_animation;
};

} // namespace

struct Navigator::Entry
{
    // indexOf() and pageDestroyed() match entries by this pointer.
    Page *raw = nullptr; // identity only; may dangle once the page is gone
    QPointer<Page> page;
    // Started at insertion, so the future stays pending until a result is added and the promise
    // finished.
    QPromise<QVariant> promise;
};

Navigator::Navigator(QWidget *parent) : QWidget(parent), m_transitionDuration(defaultDuration)
{
}

Navigator::~Navigator()
{
    for (auto &entry : m_entries) {
        // Unlinking the page keeps its destructor, which runs later as the navigator's child, from
        // calling back into this navigator.
        if (entry->page)
            entry->page->m_navigator = nullptr;
        entry->promise.addResult(QVariant());
        entry->promise.finish();
    }
    m_entries.clear();
}

void Navigator::setDefaultTransitionDuration(int milliseconds)
{
    defaultDuration = milliseconds;
}

Navigator *Navigator::of(const QWidget *widget)
{
    // A page's own navigator wins over a Navigator ancestor, so a widget on a page resolves to the
    // stack holding that page.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<const Page *>(w); page && page->navigator())
            return page->navigator();
        if (auto *navigator = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(navigator);
    }
    if (widget && widget->window())
        return widget->window()->findChild<Navigator *>();
    return nullptr;
}

Page *Navigator::top() const
{
    return m_entries.empty() ? nullptr : m_entries.back()->page.data();
}

QList<Page *> Navigator::pages() const
{
    QList<Page *> list;
    for (const auto &entry : m_entries)
        list.append(entry->page.data());
    return list;
}

int Navigator::indexOf(const Page *page) const
{
    if (!page)
        return -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->raw == page)
            return static_cast<int>(i);
    }
    return -1;
}

bool Navigator::isTransitionRunning() const
{
    return !m_transitionLayer.isNull();
}

QFuture<QVariant> Navigator::push(Page *page)
{
    return insertPage(page, static_cast<qsizetype>(m_entries.size()));
}

bool Navigator::pop(const QVariant &result)
{
    // canPop() requires two pages or more, so pop() and remove() never empty the stack.
    if (!canPop())
        return false;
    takeEntry(static_cast<qsizetype>(m_entries.size()) - 1, result, true);
    return true;
}

bool Navigator::remove(Page *page, const QVariant &result)
{
    const int index = indexOf(page);
    if (index < 0 || !canPop())
        return false;
    takeEntry(index, result, true);
    return true;
}

QFuture<QVariant> Navigator::replace(Page *newPage, const QVariant &result)
{
    return replace(top(), newPage, result);
}

QFuture<QVariant> Navigator::replace(Page *oldPage, Page *newPage, const QVariant &result)
{
    const int index = indexOf(oldPage);
    if (index < 0) {
        qWarning("velmorin::toolkit::Navigator::replace: the page to replace is not on the stack");
        if (newPage)
            newPage->deleteLater();
        return QtFuture::makeReadyFuture(QVariant());
    }
    // The new page goes just above the old one; it becomes the top (with the forward transition)
    // only when the old page was the top, and otherwise stays covered.
    QFuture<QVariant> future = insertPage(newPage, index + 1);
    // Taken without animation, as the insertion has already started any transition.
    takeEntry(index, result, false);
    return future;
}

QFuture<QVariant> Navigator::insertPage(Page *page, qsizetype position)
{
    Q_ASSERT(page);
    if (!page)
        return QtFuture::makeReadyFuture(QVariant());
    // A page already linked to any navigator, this one or another, is refused and left as it is.
    if (contains(page) || page->navigator()) {
        qWarning("velmorin::toolkit::Navigator: a page can be on one stack only once");
        return QtFuture::makeReadyFuture(QVariant());
    }
    // Recorded before the insertion so that showTop() can tell whether the top changed.
    Page *previousTop = top();
    page->setParent(this);
    page->setGeometry(rect());
    page->hide();

    auto entry = std::make_unique<Entry>();
    entry->raw = page;
    entry->page = page;
    entry->promise.start();
    QFuture<QVariant> future = entry->promise.future();
    m_entries.insert(m_entries.begin() + position, std::move(entry));

    // The page is linked only after its entry exists, so its stillShownChanged handlers already
    // see it on the stack.
    page->setNavigator(this);
    showTop(previousTop, true);
    emit pushed(page);
    emit stackChanged();
    return future;
}

void Navigator::takeEntry(qsizetype index, const QVariant &result, bool animate)
{
    std::unique_ptr<Entry> entry = std::move(m_entries[static_cast<std::size_t>(index)]);
    // The entry is removed first, so that top() inside showTop() is already the page beneath.
    m_entries.erase(m_entries.begin() + index);
    Page *page = entry->page;
    if (page) {
        const int savedDuration = m_transitionDuration;
        // Setting the duration to zero is the switch that makes showTop() skip the transition; the
        // saved value is restored right after.
        if (!animate)
            m_transitionDuration = 0;
        // Unlinking before deleteLater() keeps the page's destructor from calling pageDestroyed()
        // for an entry already gone.
        page->setNavigator(nullptr);
        showTop(page, false);
        m_transitionDuration = savedDuration;
        page->hide();
    }
    entry->promise.addResult(result);
    entry->promise.finish();
    // page is null here when the page was already deleted without unlinking.
    emit popped(page, result);
    emit stackChanged();
    if (page)
        page->deleteLater();
}

void Navigator::showTop(Page *previousTop, bool forward)
{
    Page *newTop = top();
    if (newTop == previousTop)
        return;
    // A transition needs a visible navigator, a visible old top, a new top and a non-empty area;
    // otherwise the switch happens without one.
    const bool animate = m_transitionDuration > 0 && isVisible() && previousTop && previousTop->isVisible()
        && newTop && width() > 0 && height() > 0;
    QPixmap from;
    // The old top is grabbed while it is still shown, before it is hidden below.
    if (animate)
        from = previousTop->grab();
    if (newTop) {
        newTop->setGeometry(rect());
        newTop->show();
        newTop->raise();
    }
    if (previousTop)
        previousTop->hide();
    if (animate)
        startTransition(from, newTop->grab(), forward);
}

void Navigator::startTransition(const QPixmap &from, const QPixmap &to, bool forward)
{
    // Only one layer runs at a time: a new transition deletes the running one at once.
    if (m_transitionLayer)
        delete m_transitionLayer.data();
    m_transitionLayer = new TransitionLayer(this, from, to, forward, m_transitionDuration);
}

void Navigator::pageDestroyed(QObject *page)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->raw != page)
            continue;
        std::unique_ptr<Entry> entry = std::move(m_entries[i]);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        // After the erase, i equals the new size only when the removed entry was the last one, the
        // top.
        const bool wasTop = i == m_entries.size();
        // The page beneath is shown directly, without a transition, as the destroyed page cannot
        // be grabbed.
        if (wasTop && top()) {
            top()->setGeometry(rect());
            top()->show();
        }
        entry->promise.addResult(QVariant());
        entry->promise.finish();
        emit stackChanged();
        return;
    }
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (auto &entry : m_entries) {
        if (entry->page)
            entry->page->setGeometry(rect());
    }
    // The snapshots no longer match the new size, so a running transition is dropped.
    if (m_transitionLayer)
        delete m_transitionLayer.data();
}

} // namespace velmorin::toolkit
