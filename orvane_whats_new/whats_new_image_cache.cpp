/*
 * Serves picture bytes by address from a memory table, then from a file, then from the network,
 * and stores what it downloads in both places. get lets callers of one address share a pending
 * load; load asks peek first and, after a download, writes the file and trims the folder. A
 * failure comes out as nullopt and is not remembered, so a later get tries again. The tables have
 * no lock, so calls belong on one thread.
 */
#include "orvane_whats_new/whats_new_image_cache.h"

#include "orvane_whats_new/whats_new_http.h"

#include "framework/task.h"
#include "platform/app_paths.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace orvane_whats_new {

Q_LOGGING_CATEGORY(lcWhatsNewImages, "orvane_whats_new")

WhatsNewImageCache &WhatsNewImageCache::instance() {
    static WhatsNewImageCache cache;
    return cache;
}

// A running load holds its own shared pointer, so its waiters are still woken after pending_ is
// cleared.
void WhatsNewImageCache::resetForTesting() {
    memory_.clear();
    pending_.clear();
    dir_.reset();
    dirTried_ = false;
    downloads_ = 0;
}

// The result names files that outlive the process, so a change to either hash or to the format
// makes pictures already on disk unreachable.
QString WhatsNewImageCache::keyOf(const QString &address) {
    quint32 h1 = 0x811C9DC5u, h2 = 5381u;
    for (const QChar unit : address) {
        h1 = (h1 ^ unit.unicode()) * 0x01000193u;
        // Unsigned arithmetic wraps at 32 bits. For the address "a" this is 5381 * 33 + 97 =
        // 177670, written as 0002b606.
        h2 = h2 * 33u + unit.unicode();
    }
    // The extension has to end the address or stand before a query: "x.PNG?v=2" gives "png", while
    // "x.gif" gives "img".
    static const QRegularExpression ext(QStringLiteral("\\.(webp|png|jpe?g)(\\?|$)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ext.match(address);
    return QStringLiteral("%1%2.%3")
        .arg(h1, 8, 16, QLatin1Char('0'))
        .arg(h2, 8, 16, QLatin1Char('0'))
        .arg(m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("img"));
}

std::optional<QString> WhatsNewImageCache::directory() {
    if (!dirTried_) {
        // Set before the attempt, so a failure is logged once and later calls get nullopt without
        // trying again.
        dirTried_ = true;
        const QString root = platform::AppPaths::applicationSupport();
        const QString path = QDir(root).filePath(QStringLiteral("orvane_whats_new_img"));
        if (!root.isEmpty() && QDir().mkpath(path)) dir_ = path;
        else
            qCWarning(lcWhatsNewImages).noquote()
                << "orvane_whats_new: cache de imagem sem pasta (" + path + ") — só memória";
    }
    return dir_;
}

QCoro::Task<std::optional<QByteArray>> WhatsNewImageCache::get(QString address) {
    if (const auto hit = memory_.constFind(address); hit != memory_.constEnd()) co_return QByteArray(*hit);
    std::shared_ptr<WhatsNewImageLoad> pending = pending_.value(address);
    if (!pending) {
        pending = std::make_shared<WhatsNewImageLoad>();
        pending_.insert(address, pending);
        // The lambda takes its inputs as parameters because captures would live in the temporary
        // closure, which is gone after this statement, while parameters stay in the coroutine's
        // frame.
        framework::detach([](WhatsNewImageCache *self, QString address, std::shared_ptr<WhatsNewImageLoad> load) -> QCoro::Task<void> {
            std::optional<QByteArray> bytes;
            // An exception counts as no bytes; if it escaped, the steps below would be skipped and
            // the waiters would never be woken.
            try {
                bytes = co_await self->load(address);
            } catch (...) {
            }
            // After a reset the table may hold a newer load for the same address, which must stay.
            if (self->pending_.value(address) == load) self->pending_.remove(address);
            // The result and the flag are set before the signal, because waiters read them as soon
            // as they resume.
            load->bytes = bytes;
            load->finished = true;
            emit load->done();
        }(this, address, pending));
    }
    // The load may already be over here, for instance after a file hit, and waiting for a signal
    // already sent would never end.
    if (!pending->finished) co_await qCoro(pending.get(), &WhatsNewImageLoad::done);
    // A copy for each waiter: the shared result stays whole.
    co_return std::optional<QByteArray>(pending->bytes);
}

QCoro::Task<std::optional<QByteArray>> WhatsNewImageCache::peek(QString address) {
    if (const auto hit = memory_.constFind(address); hit != memory_.constEnd()) co_return QByteArray(*hit);
    const std::optional<QString> dir = directory();
    if (!dir) co_return std::nullopt;
    QFile file(QDir(*dir).filePath(keyOf(address)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly)) co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    // An empty file counts as a miss, so load goes on to the network.
    if (bytes.isEmpty()) co_return std::nullopt;
    memory_.insert(address, bytes);
    // The time of a hit keeps recently used pictures out of the trim.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(framework::Clock::I().wallNow(), QFileDevice::FileModificationTime);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> WhatsNewImageCache::load(QString address) {
    if (auto known = co_await peek(address)) co_return known;
    std::optional<QByteArray> bytes = co_await download(address);
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    memory_.insert(address, *bytes);
    if (const std::optional<QString> dir = directory()) {
        const QString target = QDir(*dir).filePath(keyOf(address));
        // Writing under another name keeps a half-written picture from standing where peek would
        // read it.
        const QString part = target + QStringLiteral(".part");
        QFile file(part);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*bytes) == bytes->size() &&
                             file.flush();
        file.close();
        if (written) {
            // QFile::rename does not overwrite, so an older file has to go first.
            QFile::remove(target);
            QFile::rename(part, target);
        }
        // Still there only when the write or the rename failed.
        if (QFile::exists(part)) QFile::remove(part);
        trim(*dir, maxBytes);
    }
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> WhatsNewImageCache::download(QString address) {
    ++downloads_;
    const WhatsNewHttpResult answer = co_await whatsNewGet(QUrl(address), limits.connect, limits.body);
    if (!answer.failure.isEmpty() || answer.body.isEmpty()) co_return std::nullopt;
    co_return answer.body;
}

// With a limit of 100 and files of 50, 40 and 30 from oldest to newest, the total of 120 drops to
// 70 after the first removal and the loop stops.
void WhatsNewImageCache::trim(const QString &folder, qint64 maxBytes) {
    QFileInfoList files;
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        // A ".part" file may belong to a write in progress; it is neither counted nor removed.
        if (info.fileName().endsWith(QStringLiteral(".part"))) continue;
        files << info;
        total += info.size();
    }
    if (total <= maxBytes) return;
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo &info : files) {
        if (total <= maxBytes) break;
        if (!QFile::remove(info.absoluteFilePath())) return;
        total -= info.size();
    }
}

void WhatsNewImageCache::prefetch(const QStringList &addresses) {
    // An address listed twice joins the load already pending in get.
    for (const QString &address : addresses)
        if (address.startsWith(u"https://") && !memory_.contains(address))
            framework::detach([](WhatsNewImageCache *self, QString a) -> QCoro::Task<void> { co_await self->get(a); }(this, address));
}

} // namespace orvane_whats_new
