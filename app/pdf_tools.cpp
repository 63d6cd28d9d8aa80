#include "app/pdf_tools.h"

#include "platform/pdf/image_pdf_writer.h"
#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <malloc.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using velmorin::pdf::PdfBitmap;
using velmorin::pdf::PdfDocument;
using velmorin::pdf::PdfError;
using velmorin::pdf::PdfPage;
using velmorin::pdf::PdfStandardFont;

namespace velmorin::app {

namespace {

// Whether a file of `size` bytes could never be held in this process's memory: no smaller than its
// address-space limit or than the machine's memory. The document of such a file would not fit
// either, so it fails at once as too large, as reading it whole would.
bool exceedsMemory(qint64 size)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && quint64(size) >= limit.rlim_cur)
        return true;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 && size / pageSize >= pages;
}

// The document in the file at `path`, which the library reads as it needs it rather than from a
// copy of the whole file in memory; `size` gets the file's size. Read whole when it is no regular
// file or no further file can be opened.
PdfDocument loadSource(const QString &path, qint64 *size = nullptr)
{
    QFile file(path);
    if (!file.exists())
        throw PdfError::fileNotFound(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfError::fileUnreadable(path, file.errorString());
    struct stat status {};
    if (::fstat(file.handle(), &status) == 0 && S_ISREG(status.st_mode)) {
        if (exceedsMemory(qint64(status.st_size)))
            throw PdfError::outOfMemory();
        const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            if (size)
                *size = qint64(status.st_size);
            return PdfDocument::loadFile(fd);
        }
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PdfError::fileUnreadable(path, file.errorString());
    if (size)
        *size = bytes.size();
    return PdfDocument::load(bytes);
}

qint64 currentMilliseconds()
{
    using namespace std::chrono;
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Rounded towards minus infinity, also before 1970.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

// "..._<n>.pdf" becomes "..._<n+1>.pdf".
QString nextMillisecondName(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype underscore = path.lastIndexOf(u'_', dot);
    bool ok = false;
    const qint64 n = underscore >= 0 ? path.mid(underscore + 1, dot - underscore - 1).toLongLong(&ok) : 0;
    if (!ok || n == std::numeric_limits<qint64>::max())
        return path.left(dot) + u"_1"_s + path.mid(dot);
    return path.left(underscore + 1) + QString::number(n + 1) + path.mid(dot);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Runs `f` on a worker thread. Running out of memory there (a source too large to be read whole,
// say) fails with the same text as a document too large to be loaded, not as an unknown exception.
template<typename F>
auto runOnWorker(F &&f)
{
    return QtConcurrent::run([f = std::forward<F>(f)]() mutable {
        try {
            return f();
        } catch (const std::bad_alloc &) {
            throw PdfError::outOfMemory();
        }
    });
}

// Page-relative stamp rectangle on a page of client size w x h.
QRectF stampRect(const QSizeF &client, const PdfBitmap &bitmap, double fx, double fy, double widthFraction)
{
    const double width = client.width() * widthFraction;
    const double height = bitmap.width() > 0 ? width * bitmap.height() / bitmap.width() : 0;
    return QRectF(client.width() * fx, client.height() * fy, width, height);
}

QCoro::Task<QString> writeResult(QString path, QByteArray bytes)
{
    auto future = runOnWorker([path, bytes] { return writeResultFile(path, bytes); });
    const QString written = co_await future;
    co_return written;
}

struct RangeResult
{
    QByteArray bytes;
    qint64 first = 0;
    qint64 last = 0;
};

int workerThreads()
{
    return std::max(1, QThread::idealThreadCount());
}

// Runs make(i, worker) for i = 0..count-1 on up to `threads` threads of its own and hands each
// result to use(i, result) on the calling thread, in index order. At most `threads` results are
// made ahead of use, which bounds the memory they hold. `worker` (0..threads-1) names the thread,
// for state a thread keeps for itself. While use waits for result i, early(j, result) is called
// on the calling thread, once, for each result j > i that is made already, for work on it that
// needs no order. A failure of make(i) or early(i) is thrown here when use would have got result
// i, and one of use is thrown at once; either way the threads stop after their current item and
// nothing after the failing index is used.
template<typename T, typename Make, typename Use, typename Early>
void inOrderOnThreads(qint64 count, int threads, Make make, Use use, Early early)
{
    if (count <= 0)
        return;
    threads = int(std::clamp<qint64>(threads, 1, count));
    struct Slot
    {
        std::optional<T> value;
        std::exception_ptr failure;
        bool seenEarly = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<qint64, Slot> done;
    qint64 claimed = 0;
    qint64 used = 0;
    bool stop = false;

    auto work = [&](int worker) {
        for (;;) {
            qint64 index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || claimed >= count || claimed < used + threads; });
                if (stop || claimed >= count)
                    return;
                index = claimed++;
            }
            Slot slot;
            try {
                slot.value.emplace(make(index, worker));
            } catch (...) {
                slot.failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done.emplace(index, std::move(slot));
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    auto finish = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread &thread : pool)
            thread.join();
    });
    for (int worker = 0; worker < threads; ++worker)
        pool.emplace_back(work, worker);
    for (qint64 index = 0; index < count; ++index) {
        Slot slot;
        for (;;) {
            // The workers only add slots: one found here stays where it is, and only this thread
            // reads or changes it.
            Slot *ahead = nullptr;
            qint64 aheadIndex = 0;
            {
                std::unique_lock lock(mutex);
                auto firstUnseen = [&] {
                    return std::find_if(done.begin(), done.end(),
                                        [](const auto &item) { return !item.second.seenEarly; });
                };
                changed.wait(lock, [&] { return done.count(index) > 0 || firstUnseen() != done.end(); });
                if (done.count(index) > 0) {
                    slot = std::move(done.at(index));
                    done.erase(index);
                    used = index + 1;
                    break;
                }
                const auto found = firstUnseen();
                found->second.seenEarly = true;
                ahead = &found->second;
                aheadIndex = found->first;
            }
            if (ahead->failure)
                continue;
            try {
                early(aheadIndex, *ahead->value);
            } catch (...) {
                ahead->failure = std::current_exception();
            }
        }
        changed.notify_all();
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        use(index, std::move(*slot.value));
    }
}

// "<documents>/VelmorinPDF_<word>_<milliseconds>.pdf", as outputPath makes it.
QString resultPathIn(const QString &dir, const QString &operationWord)
{
    return dir + u"/VelmorinPDF_"_s + operationWord + u'_' + QString::number(currentMilliseconds()) + u".pdf"_s;
}

QString resultPath(const QString &operationWord)
{
    return resultPathIn(documentsDirectory(), operationWord);
}

QString rangeWord(qint64 first, qint64 last)
{
    return u"paginas_"_s + QString::number(first) + u"_a_"_s + QString::number(last);
}

enum class Placing { Append, Later };

// The pages first..last (0-based) of `source` copied into `target` in order, each page itself, as
// drawing its template edge to edge onto an empty page of its size would give; appended to its
// pages, or (Later) made to be appended with appendCopy. Returns the copies.
QList<PdfPage> copyPages(PdfDocument &source, qint64 first, qint64 last, PdfDocument &target,
                         Placing placing = Placing::Append)
{
    QList<std::pair<PdfPage, PdfPage>> copies;
    copies.reserve(last >= first ? last - first + 1 : 0);
    for (qint64 index = first; index <= last; ++index) {
        const PdfPage page = source.page(index);
        copies.append({page, placing == Placing::Append ? target.appendCopyOf(page) : target.copyOf(page)});
    }
    // The copies' links lead to the copies of their targets where those are among these pages.
    target.relinkCopiedPages(source, copies);
    QList<PdfPage> made;
    made.reserve(copies.size());
    for (const auto &pair : std::as_const(copies))
        made.append(pair.second);
    return made;
}

// Disposes documents on a thread of its own, so that freeing what the library holds for them
// overlaps the work that follows. Whatever it was given is disposed when it is destroyed.
class Disposer
{
public:
    Disposer()
        : m_thread([this] { run(); })
    {
    }
    ~Disposer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Disposer(const Disposer &) = delete;
    Disposer &operator=(const Disposer &) = delete;

    void dispose(PdfDocument document)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(document));
        }
        m_changed.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::optional<PdfDocument> document;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_finished || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                document.emplace(std::move(m_queue.front()));
                m_queue.erase(m_queue.begin());
            }
            document->dispose();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PdfDocument> m_queue;
    bool m_finished = false;
    std::thread m_thread;
};

// The home directory of the account the program runs as, from the password database.
QString accountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd *found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir && *found->pw_dir ? QFile::decodeName(found->pw_dir) : QString();
}

// The documents directory when the environment names no home: the account's home in its place,
// and the folder the user's XDG directory settings name there, else "Documents" in it.
QString documentsOfAccount()
{
    const QString home = accountHome();
    if (home.isEmpty())
        return {};
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.startsWith(u'/'))
        config = home + u"/.config"_s;
    QFile settings(config + u"/user-dirs.dirs"_s);
    if (settings.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(u"^XDG_DOCUMENTS_DIR=\"?([^\"]*)\"?\\s*$"_s);
        while (!settings.atEnd()) {
            const auto match = line.match(QString::fromUtf8(settings.readLine()).trimmed());
            if (!match.hasMatch())
                continue;
            QString value = match.captured(1);
            if (value.startsWith(u"$HOME"_s))
                value = home + value.mid(5);
            if (value.startsWith(u'/'))
                return QDir::cleanPath(value);
        }
    }
    return home + u"/Documents"_s;
}

const QString temporaryPrefix = u".velmorinpdf-"_s;
const QString temporarySuffix = u".tmp"_s;

// A new, empty temporary file in `folder`, its name in `name`. Created with the permissions the
// umask leaves of 0666, as any new file of the user's; -1 with errno set on failure.
int createTemporary(const QString &folder, QByteArray &name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < 6; ++i)
            random += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
        name = QFile::encodeName(folder + u'/' + temporaryPrefix + random + temporarySuffix);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes this program's temporary files in `folder` that are over a day old: what a write cut
// short by a kill left behind. A younger one may belong to a write still going on. One pass over
// the folder's names; only this program's temporary names are looked at further.
void removeStaleTemporaries(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return;
    const QByteArray prefix = QFile::encodeName(temporaryPrefix);
    const QByteArray suffix = QFile::encodeName(temporarySuffix);
    const time_t dayAgo = ::time(nullptr) - 24 * 60 * 60;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(std::string_view(prefix.constData(), size_t(prefix.size())))
            || !name.ends_with(std::string_view(suffix.constData(), size_t(suffix.size()))))
            continue;
        struct stat status {};
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
            && status.st_uid == ::geteuid() && status.st_mtime < dayAgo)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The stale temporaries of a folder are removed before this run's first write into it, not before
// every write: a pass over a folder of many files would make each result cost more than the last.
void removeStaleTemporariesOnce(const QString &folder)
{
    static std::mutex mutex;
    static QSet<QString> cleaned;
    std::lock_guard lock(mutex);
    if (cleaned.contains(folder))
        return;
    removeStaleTemporaries(folder);
    cleaned.insert(folder);
}

// Makes the renames in `folder` durable; a failure here leaves the written files as they are.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeBytes(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw PdfError::writeFailed(systemError(n < 0 ? errno : EIO));
        data += n;
        left -= n;
    }
}

// Results written into one folder as a group: each into a temporary file of its own as it comes,
// then, when the group is named, all of them flushed to disk together and only then moved to their
// names, in the order they came, each by a rename that never replaces an existing file. So no name
// ever shows a file that is not complete on disk, and the files of a group cost one wait for the
// disk rather than one each. Temporaries not named when the group ends are removed.
class ResultGroup
{
public:
    explicit ResultGroup(QString folder)
        : m_folder(std::move(folder))
    {
        removeStaleTemporariesOnce(m_folder);
    }
    ~ResultGroup()
    {
        for (const Pending &pending : m_pending)
            discard(pending);
    }
    ResultGroup(const ResultGroup &) = delete;
    ResultGroup &operator=(const ResultGroup &) = delete;

    const QString &folder() const { return m_folder; }
    qsizetype pending() const { return m_pending.size(); }

    // Writes one result with `write` (into the open temporary file, open for reading as well, at its
    // start) and sets it on its way to disk; `name` is asked for its name when it is named. An
    // exception from `write` leaves no file behind and is passed on.
    void add(std::function<QString()> name, const std::function<void(int fd)> &write)
    {
        Pending pending;
        pending.name = std::move(name);
        pending.fd = createTemporary(m_folder, pending.temporary);
        if (pending.fd < 0)
            throw PdfError::writeFailed(systemError(errno));
        try {
            write(pending.fd);
        } catch (...) {
            ::close(pending.fd);
            ::unlink(pending.temporary.constData());
            throw;
        }
        // Starts the write-out now, so that the flush when the group is named finds it done or on its
        // way, and the files' allocations go to disk in one journal commit.
        ::sync_file_range(pending.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_pending.push_back(std::move(pending));
    }

    // Flushes the pending results to disk, then gives them their names in order; when a name is
    // taken, the millisecond number at its end is counted up to the next free one. Returns the
    // paths named. The names are durable once syncNames has run.
    QStringList nameAll()
    {
        // On disk before it gets its name, so that a crash never leaves a named but partial result.
        std::optional<int> failure;
        size_t flushed = 0;
        for (; flushed < m_pending.size(); ++flushed) {
            Pending &pending = m_pending[flushed];
            if (pending.fd < 0)
                continue; // flushed and closed by an earlier call that failed to name it
            if (::fsync(pending.fd) != 0) {
                failure = errno;
                break;
            }
            if (::close(std::exchange(pending.fd, -1)) != 0) {
                failure = errno;
                break;
            }
        }
        // A file that did not reach the disk goes, and so do those after it: the ones before it are
        // still named, in order.
        while (m_pending.size() > flushed) {
            discard(m_pending.back());
            m_pending.pop_back();
        }
        QStringList named;
        while (!m_pending.empty()) {
            named.append(rename(m_pending.front()));
            m_pending.pop_front();
            m_named = true;
        }
        if (failure)
            throw PdfError::writeFailed(systemError(*failure));
        return named;
    }

    void syncNames()
    {
        if (std::exchange(m_named, false))
            syncFolder(m_folder);
    }

private:
    struct Pending
    {
        std::function<QString()> name;
        QByteArray temporary;
        int fd = -1;
    };

    static void discard(const Pending &pending)
    {
        if (pending.fd >= 0)
            ::close(pending.fd);
        ::unlink(pending.temporary.constData());
    }

    QString rename(const Pending &pending)
    {
        QString target = pending.name();
        for (int attempt = 0; attempt < 100000; ++attempt) {
            const QByteArray name = QFile::encodeName(target);
            if (::renameat2(AT_FDCWD, pending.temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE)
                == 0)
                return target;
            int error = errno;
            if (error == EINVAL || error == ENOSYS) {
                // A file system without an exclusive rename: link to the name, which also refuses an
                // existing one, then drop the temporary name.
                if (::link(pending.temporary.constData(), name.constData()) == 0) {
                    ::unlink(pending.temporary.constData());
                    return target;
                }
                error = errno;
            }
            if (error != EEXIST)
                throw PdfError::writeFailed(systemError(error));
            target = nextMillisecondName(target);
        }
        throw PdfError::writeFailed(systemError(EEXIST));
    }

    QString m_folder;
    std::deque<Pending> m_pending;
    bool m_named = false;
};

// How many results a split writes before it flushes and names them: enough that the waits for the
// disk are few, few enough that the open temporaries stay well inside the limit of open files.
qsizetype resultGroupSize()
{
    rlimit limit {};
    qsizetype size = 64;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = std::min<qsizetype>(size, qsizetype(limit.rlim_cur / 8));
    return std::max<qsizetype>(size, 1);
}

} // namespace

QString documentsDirectory()
{
    const QString dir = qEnvironmentVariableIsEmpty("HOME")
                            ? documentsOfAccount()
                            : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        throw PdfError::noDocumentsDirectory();
    struct stat status {};
    if (::stat(QFile::encodeName(dir).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return dir;
    if (!QDir().mkpath(dir))
        throw PdfError::noDocumentsDirectory();
    return dir;
}

QString writeResultFile(const QString &path, const QByteArray &bytes)
{
    return writeResultFileWith(path, [&](int fd) { writeBytes(fd, bytes); });
}

QString writeResultFileWith(const QString &path, const std::function<void(int fd)> &write)
{
    ResultGroup group(QFileInfo(path).absolutePath());
    group.add([path] { return path; }, write);
    const QString written = group.nameAll().constFirst();
    group.syncNames();
    return written;
}

// --- PdfTools --------------------------------------------------------------------------------

QCoro::Task<QString> PdfTools::outputPath(QString operationWord)
{
    co_return resultPath(operationWord);
}

QCoro::Task<QString> PdfTools::merge(QStringList paths)
{
    auto future = runOnWorker([paths] {
        Disposer disposer;
        PdfDocument result;
        // A file named more than once is read and parsed once, and its later copies share content
        // and resources with its first (one with form fields is loaded anew for each later copy, so
        // that each copy has fields of its own). Each file is parsed on a thread of its own, a few
        // ahead of the copy, which takes the list in order and hands each document on to be
        // disposed after its last copy.
        QHash<QString, qint64> fileIndex;
        std::vector<qint64> firstEntry;             // per file, the list entry naming it first
        std::vector<qint64> lastEntry;              // per file, the list entry naming it last
        std::vector<qint64> fileOf(size_t(paths.size())); // per list entry, its file
        for (qint64 entry = 0; entry < paths.size(); ++entry) {
            QString key = QFileInfo(paths[entry]).canonicalFilePath();
            if (key.isEmpty())
                key = u"\n"_s + QString::number(entry); // unreadable: its own, and its load fails
            const auto found = fileIndex.constFind(key);
            if (found == fileIndex.constEnd()) {
                fileIndex.insert(key, qint64(firstEntry.size()));
                fileOf[size_t(entry)] = qint64(firstEntry.size());
                firstEntry.push_back(entry);
                lastEntry.push_back(entry);
            } else {
                fileOf[size_t(entry)] = *found;
                lastEntry[size_t(*found)] = entry;
            }
        }
        std::vector<std::optional<PdfDocument>> loaded(firstEntry.size());
        // Per file, its pages copied while the copy waited for an earlier file to be parsed, not yet
        // appended (files with form fields wait for their turn, so that the fields keep the order
        // of the pages).
        std::vector<QList<PdfPage>> copiedEarly(firstEntry.size());
        qint64 next = 0; // the next list entry to copy
        auto copyUpTo = [&](qint64 end) {
            for (; next < end; ++next) {
                const size_t file = size_t(fileOf[size_t(next)]);
                PdfDocument &source = *loaded[file];
                if (firstEntry[file] == next && !copiedEarly[file].isEmpty()) {
                    for (const PdfPage &copy : std::as_const(copiedEarly[file]))
                        result.appendCopy(copy);
                    copiedEarly[file].clear();
                } else if (firstEntry[file] != next && source.hasFormFields()) {
                    PdfDocument again = loadSource(paths[next]);
                    copyPages(again, 0, again.pageCount() - 1, result);
                    disposer.dispose(std::move(again));
                } else {
                    copyPages(source, 0, source.pageCount() - 1, result);
                }
                if (lastEntry[file] == next) {
                    disposer.dispose(std::move(source));
                    loaded[file].reset();
                }
            }
        };
        inOrderOnThreads<PdfDocument>(
            qint64(firstEntry.size()), workerThreads(),
            [&](qint64 file, int) {
                PdfDocument source = loadSource(paths[firstEntry[size_t(file)]]);
                source.resolvePages();
                return source;
            },
            [&](qint64 file, PdfDocument source) {
                loaded[size_t(file)].emplace(std::move(source));
                copyUpTo(firstEntry[size_t(file)] + 1);
            },
            [&](qint64 file, PdfDocument &source) {
                if (!source.hasFormFields())
                    copiedEarly[size_t(file)] = copyPages(source, 0, source.pageCount() - 1, result, Placing::Later);
            });
        copyUpTo(paths.size());
        // Written straight into the result file as it is made, never held whole.
        const QString written = writeResultFileWith(resultPath(u"unido"_s), [&](int fd) { result.saveTo(fd); });
        disposer.dispose(std::move(result));
        return written;
    });
    const QString path = co_await future;
    co_return path;
}

QCoro::Task<QString> PdfTools::extractRange(QString path, qint64 from, qint64 to)
{
    auto future = runOnWorker([path, from, to] {
        PdfDocument source = loadSource(path);
        PdfDocument result;
        const qint64 n = source.pageCount();
        if (n < 1)
            throw PdfError::noPages();
        RangeResult range;
        range.first = std::clamp<qint64>(from, 1, n);
        range.last = std::clamp<qint64>(to, range.first, n);
        copyPages(source, range.first - 1, range.last - 1, result);
        range.bytes = result.save();
        result.dispose();
        source.dispose();
        return range;
    });
    const RangeResult range = co_await future;
    const QString target = co_await outputPath(rangeWord(range.first, range.last));
    co_return co_await writeResult(target, range.bytes);
}

QCoro::Task<QStringList> PdfTools::splitEvery(QString path, qint64 pagesPerFile)
{
    auto future = runOnWorker([path, pagesPerFile] {
        // The chunks are made one after another in page order, each written straight into its
        // temporary file as it is made (never held whole) and named as extractRange names it, in
        // groups (see ResultGroup) of up to 64 pages. A loaded document keeps every object it has
        // read, so that one document for the whole split would grow to hold all of the source's
        // pages: after a group the source is loaded anew, once the work since its last load has
        // taken four times as long as that load, which keeps the loads to a fifth of the time at
        // most, however large the source. A failing chunk stops the split with the chunks before
        // it named and none after it.
        using Clock = std::chrono::steady_clock;
        Clock::time_point loadedAt = Clock::now();
        PdfDocument source = loadSource(path);
        Clock::duration loadTime = Clock::now() - loadedAt;
        loadedAt = Clock::now();
        const qint64 count = source.pageCount();
        const qint64 step = pagesPerFile >= 1 ? pagesPerFile : 1;
        // count - 1 >= 0 when there are chunks at all, so the division cannot overflow.
        const qint64 chunks = count < 1 ? 0 : (count - 1) / step + 1;
        QStringList results;
        if (chunks == 0) {
            source.dispose();
            return results;
        }
        // The documents directory is looked up once for the whole split.
        const QString dir = documentsDirectory();
        ResultGroup group(dir);
        const qsizetype groupSize = resultGroupSize();
        // A group also ends after this many pages, so that chunks of many pages load the source
        // anew as often.
        constexpr qint64 groupPages = 64;
        qint64 pagesInGroup = 0;
        try {
            for (qint64 chunk = 0; chunk < chunks; ++chunk) {
                const qint64 first = chunk * step + 1;
                const qint64 last = step - 1 >= count - first ? count : first + (step - 1);
                PdfDocument result;
                copyPages(source, first - 1, last - 1, result);
                // Each chunk is named when its group is, with the millisecond of its naming.
                group.add([dir, word = rangeWord(first, last)] { return resultPathIn(dir, word); },
                          [&](int fd) { result.saveTo(fd); });
                result.dispose();
                pagesInGroup += last - first + 1;
                if (group.pending() >= groupSize || pagesInGroup >= groupPages) {
                    pagesInGroup = 0;
                    results.append(group.nameAll());
                    if (chunk + 1 < chunks && Clock::now() - loadedAt >= 4 * loadTime) {
                        source.dispose();
                        const Clock::time_point start = Clock::now();
                        source = loadSource(path);
                        loadedAt = Clock::now();
                        loadTime = loadedAt - start;
                        if (source.pageCount() != count)
                            throw PdfError::fileUnreadable(path, u"o arquivo mudou durante a divisão"_s);
                    }
                }
            }
            results.append(group.nameAll());
        } catch (...) {
            // The chunks made before the failing one are kept, as when each was named at once.
            try {
                group.nameAll();
            } catch (...) {
            }
            group.syncNames();
            throw;
        }
        group.syncNames();
        source.dispose();
        return results;
    });
    const QStringList results = co_await future;
    co_return results;
}

QCoro::Task<CompressionResult> PdfTools::compress(QString path)
{
    auto future = runOnWorker([path] {
        CompressionResult result;
        PdfDocument document = loadSource(path, &result.before);
        document.setBestCompression(true);
        document.setCrossReferenceStream(true);
        document.setIncrementalUpdate(false);
        // Written straight into the result file as it is made, never held whole.
        result.path = writeResultFileWith(resultPath(u"comprimido"_s),
                                          [&](int fd) { result.after = document.saveTo(fd); });
        document.dispose();
        // A best save's compressor and stream buffers are large, and freeing them makes the allocator
        // keep much more freed memory before it hands any back: each compress would otherwise leave its
        // memory in the program, under the next one's.
        ::malloc_trim(0);
        return result;
    });
    co_return co_await future;
}

QCoro::Task<QString> PdfTools::placeImage(QString path, qint64 pageIndex, QByteArray image, double fx, double fy,
                                          double widthFraction)
{
    auto future = runOnWorker([path, pageIndex, image, fx, fy, widthFraction] {
        PdfDocument document = loadSource(path);
        const qint64 n = document.pageCount();
        if (n < 1)
            throw PdfError::noPages();
        PdfPage page = document.page(std::clamp<qint64>(pageIndex, 0, n - 1));
        const QSizeF client = page.clientSize();
        const PdfBitmap bitmap = PdfBitmap::fromBytes(image);
        page.graphics().drawImage(bitmap, stampRect(client, bitmap, fx, fy, widthFraction));
        QByteArray bytes = document.save();
        document.dispose();
        return bytes;
    });
    const QByteArray bytes = co_await future;
    const QString target = co_await outputPath(u"assinado"_s);
    co_return co_await writeResult(target, bytes);
}

QCoro::Task<QString> PdfTools::annotateFirstPage(QString path, QList<ImageRecord> images, QList<TextRecord> texts)
{
    auto future = runOnWorker([path, images, texts] {
        PdfDocument document = loadSource(path);
        if (document.pageCount() < 1)
            throw PdfError::noPages();
        PdfPage page = document.page(0);
        const QSizeF client = page.clientSize();
        const double w = client.width();
        const double h = client.height();
        const PdfStandardFont font(PdfStandardFont::Family::Helvetica, 14, PdfStandardFont::Style::Regular);
        const QColor black = QColor::fromRgb(0, 0, 0);
        pdf::PdfGraphics graphics = page.graphics();
        for (const TextRecord &text : texts)
            graphics.drawString(text.text, font, black, QRectF(w * text.fx, h * text.fy, (1 - text.fx) * w, 0));
        for (const ImageRecord &record : images) {
            const PdfBitmap bitmap = PdfBitmap::fromBytes(record.bytes);
            graphics.drawImage(bitmap, stampRect(client, bitmap, record.fx, record.fy, record.widthFraction));
        }
        QByteArray bytes = document.save();
        document.dispose();
        return bytes;
    });
    const QByteArray bytes = co_await future;
    const QString target = co_await outputPath(u"editado"_s);
    co_return co_await writeResult(target, bytes);
}

QCoro::Task<qint64> PdfTools::pageCount(QString path)
{
    auto future = runOnWorker([path] {
        PdfDocument document = loadSource(path);
        const qint64 count = document.pageCount();
        document.dispose();
        return count;
    });
    const qint64 count = co_await future;
    co_return count;
}

QCoro::Task<QString> saveImagesPdf(pdf::ImagePdfWriter writer)
{
    const QString dir = documentsDirectory();
    const QString path = dir + u"/velmorinpdf_"_s + QString::number(currentMilliseconds()) + u".pdf"_s;
    auto future = writer.save();
    const QByteArray bytes = co_await future;
    co_return co_await writeResult(path, bytes);
}

} // namespace velmorin::app
