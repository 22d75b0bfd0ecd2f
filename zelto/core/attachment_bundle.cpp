/*
 * Collects the chat attachments that belong together and saves or shares several of them in one
 * go. Both entry points fetch the files one after another and, unless they can be shared
 * separately, pack them into a zip on the worker pool before handing over the result. A shared
 * BundleProgress links the coroutine with its dialog: steps flow to the dialog, and the cancel
 * flag flows back. The flag is read between steps, so a fetch or a zip already under way runs to
 * its end. A single attachment skips all this and takes the plain download or share path.
 */
#include "zelto/core/attachment_bundle.h"

#include "zelto/core/models/json_read.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "framework/workers.h"
#include "platform/app_paths.h"
#include "platform/share.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cmath>
#include <stdexcept>

namespace zelto {

Q_LOGGING_CATEGORY(lcBundle, "zelto-attachment")

namespace {

// Whole seconds since the epoch, or none when the time cannot be parsed.
std::optional<qint64> bundleSeconds(const Message &m) {
    const auto t = parseTs(Json(m.createdAt.toStdString()));
    if (!t) return std::nullopt;
    return t->toSecsSinceEpoch();
}

// An unreadable time on either side ends the run. The gap is measured between neighbours only:
// three messages each exactly the allowed gap apart form one run, though the first and last are
// two gaps apart.
bool sameRun(const Message &a, const Message &b) {
    if (!AttachmentBundle::isBundleable(a) || !AttachmentBundle::isBundleable(b) || a.senderId != b.senderId) return false;
    const auto ta = bundleSeconds(a), tb = bundleSeconds(b);
    return ta && tb && std::abs(*ta - *tb) <= AttachmentBundle::kAlbumOfGapSeconds;
}

// Held weakly, so this slot does not keep a finished bundle alive. A newly started bundle replaces
// the entry.
std::weak_ptr<BundleProgress> &currentBundle() {
    static std::weak_ptr<BundleProgress> running;
    return running;
}

} // namespace

// Either a server address or a local file is enough. Ids below 1 are excluded.
bool AttachmentBundle::isBundleable(const Message &m) {
    return m.id >= 1 && !m.deleted && !m.isGif() && !m.isSticker() &&
           (!m.attachmentUrl.isEmpty() || !m.localAttachmentPath.isEmpty());
}

// The message is looked up by id and judged by the copy in the list, not by the one passed in. The
// result is empty when it is absent or not bundleable, and holds just that message when no
// neighbour joins.
QList<Message> AttachmentBundle::albumOf(const QList<Message> &messages, const Message &m) {
    if (m.id < 1) return {};
    qsizetype at = -1;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].id == m.id) {
            at = i;
            break;
        }
    if (at < 0 || !isBundleable(messages[at])) return {};
    // Both ends are inclusive and grow while the next neighbour fits. With senders A A B A and the
    // first message asked for, the result is the first two: B stops the growth, and the last A is
    // not reached.
    qsizetype first = at, last = at;
    while (first > 0 && sameRun(messages[first - 1], messages[first])) --first;
    while (last + 1 < messages.size() && sameRun(messages[last], messages[last + 1])) ++last;
    return messages.mid(first, last - first + 1);
}

QList<AttachmentRef> AttachmentBundle::refsOf(const QList<Message> &messages) {
    QList<AttachmentRef> out;
    for (const Message &m : messages)
        if (isBundleable(m)) out << AttachmentRef::fromMessage(m);
    return out;
}

// One item that is neither image nor video, such as a PDF, sends the whole group into a zip.
bool AttachmentBundle::shareAsFiles(const QList<AttachmentRef> &refs) {
    if (refs.size() > kMaxSeparateShares) return false;
    for (const AttachmentRef &r : refs) {
        const QString kind = r.kind();
        if (kind != u"image" && kind != u"video") return false;
    }
    return true;
}

QString AttachmentBundle::zipName(const QString &title, const QDateTime &localTime) {
    QString name = AttachmentDownload::fileSystemName(title.trimmed().isEmpty() ? QStringLiteral("conversa") : title);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    // White space is replaced before underscores are merged, so "a _ b" becomes "a___b" and then
    // "a_b". The length cut comes last and applies to the merged name.
    name.replace(spaces, QStringLiteral("_"));
    name.replace(underscores, QStringLiteral("_"));
    name = name.left(kMaxZipTitleChars);
    // Both values are filled in by a single arg() call, so a title containing "%2" is not taken
    // for a placeholder.
    return QStringLiteral("ZELTO_%1_%2.zip").arg(name, localTime.toString(QStringLiteral("yyyy-MM-dd_HHmm")));
}

// Returns one name per input in the same order, which callers rely on when pairing by index. Case
// is ignored in the comparison, so that the entries do not collide when unpacked on a
// case-insensitive file system: "a.jpg", "A.JPG", "a.jpg" become "a.jpg", "A (1).JPG", "a
// (2).jpg".
QStringList AttachmentBundle::entryNames(const QStringList &displayNames) {
    QStringList out;
    QSet<QString> used;
    for (const QString &display : displayNames) {
        const QString name = AttachmentDownload::fileSystemName(display);
        const qsizetype dot = name.lastIndexOf(u'.');
        // A leading dot does not start an extension, so ".notes" is numbered as ".notes (1)". Only
        // the last dot counts: "x.tar.gz" becomes "x.tar (1).gz".
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        QString candidate = name;
        for (int k = 1; used.contains(candidate.toLower()); ++k) candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(k).arg(ext);
        used.insert(candidate.toLower());
        out << candidate;
    }
    return out;
}

bool AttachmentBundle::storedAsIs(const QString &entryName) {
    // These formats are compressed already, so deflating them again would cost time for almost no
    // gain.
    static const QSet<QString> stored = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"),
        QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z"),
        QStringLiteral("gz")};
    // Only the last extension decides, in any case: "IMG.JPG" is stored, a name without a dot is
    // deflated.
    const qsizetype dot = entryName.lastIndexOf(u'.');
    return dot >= 0 && stored.contains(entryName.mid(dot + 1).toLower());
}

// Blocks until the archive is complete, so it is run on a worker. Each pair is the source path and
// the entry name. On failure it throws and leaves the partial target behind.
void AttachmentBundle::writeZip(const QList<std::pair<QString, QString>> &entries, const QString &target) {
    QuaZip zip(target);
    // Set before any entry is added, so that names with accents or Japanese characters are written
    // as UTF-8.
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) throw std::runtime_error(("could not create " + target).toStdString());
    for (const auto &[source, name] : entries) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(("could not read " + source).toStdString());
        QuaZipNewInfo info(name, source);
        info.dateTime = QFileInfo(source).lastModified();
        QuaZipFile out(&zip);
        const bool stored = storedAsIs(name);
        // Method 0 stores; 8 deflates, here at level 1.
        if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, stored ? 0 : 8, stored ? 0 : 1))
            throw std::runtime_error(("could not add " + name).toStdString());
        QByteArray chunk;
        // Copies in pieces of 1 MiB, so a large video is never held in memory whole.
        while (!(chunk = in.read(1 << 20)).isEmpty())
            if (out.write(chunk) != chunk.size()) throw std::runtime_error(("could not write " + target).toStdString());
        // An empty read means either the end or an error, and only this test tells a complete copy
        // from a truncated one.
        if (in.error() != QFileDevice::NoError) throw std::runtime_error(("could not read " + source).toStdString());
        out.close();
        // Closing flushes the rest of the compressed data, so an error can still turn up here
        // after every write succeeded.
        if (out.getZipError() != 0) throw std::runtime_error(("could not write " + target).toStdString());
    }
    // Closing writes the zip's central directory, without which the archive cannot be opened, so
    // its result is checked as well.
    zip.close();
    if (zip.getZipError() != 0) throw std::runtime_error(("could not finish " + target).toStdString());
}

// Called anew for every bundle, so a replacement takes effect from the next one.
std::function<QString()> AttachmentBundle::tempDir = [] { return platform::AppPaths::temporary(); };

std::shared_ptr<BundleProgress> AttachmentBundle::current() { return currentBundle().lock(); }

// Can be called repeatedly: the pointer is emptied first, and a second call returns at once.
// Deletion is deferred because Cancel calls this from a click on the dialog's own button.
void BundleProgress::close() {
    QPointer<QDialog> d = std::exchange(dialog, nullptr);
    if (!d) return;
    d->hide();
    d->deleteLater();
}

// ---- the bundle's steps

namespace {

// The number is spelled out in the text, so it has to be changed together with kMaxFiles.
QString tooManyText() {
    return tr("No máximo 100 arquivos por vez.", "一度に100件までです。", "Up to 100 files at a time.");
}

void bundleFailedToast(const QString &what) {
    framework::ToastHost::toast(s(QStringLiteral("attachment_download_failed"), {what}));
}

// The dialog of a running bundle: which file is being prepared, or packing.
class BundleDialog final : public QDialog {
public:
    BundleDialog(QWidget *parent, std::shared_ptr<BundleProgress> progress) : QDialog(parent) {
        setObjectName(QStringLiteral("bundle-progress"));
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowModality(Qt::WindowModal);
        auto *column = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setObjectName(QStringLiteral("bundle-progress-text"));
        bar_ = new QProgressBar(this);
        bar_->setTextVisible(false);
        // The bar counts in thousandths of the whole job.
        bar_->setRange(0, 1000);
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), this);
        cancel->setObjectName(QStringLiteral("bundle-cancel"));
        row->addWidget(cancel);
        column->addWidget(label_);
        column->addWidget(bar_);
        column->addLayout(row);
        // Held weakly so that the dialog does not keep the run's state alive, which would make
        // current() report a bundle that has ended.
        std::weak_ptr<BundleProgress> weak = progress;
        connect(cancel, &QPushButton::clicked, this, [weak] {
            if (auto p = weak.lock()) {
                // Only raises the flag and removes the dialog; the coroutine stops when it next
                // reads the flag.
                p->cancelled = true;
                p->close();
            }
        });
        progress->value.listen(this, [this](const BundleStep &step) { render(step); }, true);
    }
    // Only Cancel ends it: Esc and the window's close do nothing.
    void reject() override {}

private:
    void render(const BundleStep &step) {
        if (step.packing) {
            label_->setText(zelto::tr("Juntando os arquivos…", "ファイルをまとめています…", "Packing the files…"));
            // An empty range makes Qt show a busy bar, as packing reports no progress.
            bar_->setRange(0, 0);
            return;
        }
        const QString counter = QStringLiteral("%1/%2").arg(step.index + 1).arg(step.count);
        label_->setText(zelto::tr("Preparando os arquivos…  %1", "ファイルを準備中…  %1", "Preparing the files…  %1").arg(counter));
        // Every file weighs the same whatever its size: the second of three files at one half
        // gives (1 + 0.5) / 3 = 0.5, so the bar stands at 500. A count of 0 is divided by 1
        // instead.
        const double done = (step.index + step.fraction.value_or(0.0)) / (step.count == 0 ? 1 : step.count);
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
    }

    QLabel *label_ = nullptr;
    QProgressBar *bar_ = nullptr;
};

// The caller holds the returned pointer for the whole run, as the slot and the dialog's button
// refer to it weakly. The first step is set before the dialog is built. Without a root navigator
// the bundle runs with no dialog, and so with no Cancel button.
std::shared_ptr<BundleProgress> showProgress(int n) {
    auto progress = std::make_shared<BundleProgress>();
    progress->value.set(BundleStep{0, n, std::nullopt, false});
    currentBundle() = progress;
    if (framework::Navigator *nav = framework::Navigator::root()) {
        auto *dialog = new BundleDialog(nav->window(), progress);
        progress->dialog = dialog;
        dialog->show();
    }
    return progress;
}

using Fetched = QList<std::pair<QString, AttachmentRef>>;

// Gives the local files in the order of refs, or none when the run must stop. The user has then
// already been told why, unless the stop was a cancel, so callers show nothing more.
QCoro::Task<std::optional<Fetched>> fetchAll(QList<AttachmentRef> refs, std::shared_ptr<BundleProgress> progress) {
    const int n = static_cast<int>(refs.size());
    Fetched out;
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
        if (progress->cancelled) co_return std::nullopt;
        progress->value.set(BundleStep{i, n, std::nullopt, false});
        const AttachmentRef ref = refs[i];
        // The fetch's progress callback gets a weak pointer, so a late report after the run has
        // ended is simply dropped.
        std::weak_ptr<BundleProgress> weak = progress;
        QString file;
        try {
            auto fetching = AttachmentFiles::fetch(ref.address, ref.name, [weak, i, n](std::optional<double> f) {
                if (auto p = weak.lock()) p->value.set(BundleStep{i, n, f, false});
            }, ref.localAccess());
            file = co_await std::move(fetching);
        } catch (...) {
            qCWarning(lcBundle) << "bundle fetch failed:" << framework::describeError(std::current_exception());
            bundleFailedToast(ref.name);
            co_return std::nullopt;
        }
        // The size is taken from the fetched file, so the limit can only be noticed after the file
        // that crosses it has arrived. A total exactly at the limit passes.
        total += QFileInfo(file).size();
        if (total > AttachmentBundle::kMaxBytes) {
            framework::ToastHost::toast(tr("O grupo passa de 500 MB. Selecione menos arquivos.",
                                           "グループが500MBを超えています。ファイルを減らして選択してください。",
                                           "This group is over 500 MB. Select fewer files."));
            co_return std::nullopt;
        }
        out.append({file, ref});
    }
    // Catches a cancel made during the last fetch, which the test at the top of the loop no longer
    // sees.
    if (progress->cancelled) co_return std::nullopt;
    co_return out;
}

// A new subfolder of "zelto-bundle", after removing what is older than an hour.
QString bundleWorkDir() {
    // Finished zips are not deleted at the end of a download or share; they stay in this folder
    // until a later bundle sweeps them out by age.
    const QString root = QDir(AttachmentBundle::tempDir()).filePath(QStringLiteral("zelto-bundle"));
    const QDateTime now = framework::Clock::I().wallNow();
    QDir rootDir(root);
    if (rootDir.exists()) {
        for (const QFileInfo &entry : rootDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // An entry exactly at the limit is kept, as is one whose time lies in the future,
            // since its age comes out negative.
            if (entry.lastModified().secsTo(now) <= AttachmentBundle::kStaleBundleSeconds) continue;
            // A link to a folder is removed as a link, so the sweep does not empty the folder it
            // points to.
            if (entry.isDir() && !entry.isSymLink()) QDir(entry.absoluteFilePath()).removeRecursively();
            else QFile::remove(entry.absoluteFilePath());
        }
    }
    // Named after the clock in microseconds, which gives successive bundles separate folders even
    // when their zip names are equal.
    const QString dir = QDir(root).filePath(QString::number(framework::Clock::I().wallMicros()));
    if (!QDir().mkpath(dir)) throw std::runtime_error(("could not create " + dir).toStdString());
    return dir;
}

QCoro::Task<QString> packAll(Fetched files, QString title, std::shared_ptr<BundleProgress> progress) {
    const int n = static_cast<int>(files.size());
    // Published before any work, so the dialog changes to its busy bar while the zip is written.
    progress->value.set(BundleStep{n, n, std::nullopt, true});
    const QString dir = bundleWorkDir();
    QStringList displayNames;
    for (const auto &f : files) displayNames << f.second.name;
    const QStringList names = AttachmentBundle::entryNames(displayNames);
    QList<std::pair<QString, QString>> entries;
    // names[i] belongs to files[i], as entryNames() keeps order and count.
    for (int i = 0; i < n; ++i) entries.append({files[i].first, names[i]});
    const QString target = QDir(dir).filePath(AttachmentBundle::zipName(title, framework::Clock::I().wallNow().toLocalTime()));
    // Entries and target are captured by value, so the worker does not depend on this coroutine's
    // frame.
    QFuture<QString> writing = QtConcurrent::run(framework::workers(), [entries, target] {
        try {
            AttachmentBundle::writeZip(entries, target);
        } catch (const std::exception &e) {
            // The failure crosses the thread as text, and an empty string means success. It is
            // thrown again below, so that the entry points handle it like any other error.
            return QString::fromUtf8(e.what());
        }
        return QString();
    });
    const QString failure = co_await writing;
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    co_return target;
}

} // namespace

// Returns what the save step returned, or an empty string when nothing was saved: an empty or
// oversized list, a failure or a cancel.
QCoro::Task<QString> AttachmentBundle::downloadAll(QList<AttachmentRef> refs, QString title) {
    if (refs.isEmpty()) co_return QString();
    if (refs.size() > kMaxFiles) {
        framework::ToastHost::toast(tooManyText());
        co_return QString();
    }
    if (refs.size() == 1) {
        auto one = AttachmentDownload::download(refs.front());
        co_return co_await std::move(one);
    }
    auto progress = showProgress(static_cast<int>(refs.size()));
    QString saved;
    try {
        auto fetching = fetchAll(refs, progress);
        const std::optional<Fetched> files = co_await std::move(fetching);
        // Nothing to save when a file failed, the group was too large or the user cancelled.
        if (files && !progress->cancelled) {
            auto packing = packAll(*files, title, progress);
            const QString zip = co_await std::move(packing);
            // A cancel during packing cannot stop the writer, so the finished zip is left unsaved
            // here.
            if (!progress->cancelled) {
                progress->close();
                AttachmentRef ref;
                // The zip is presented as an attachment whose address is its local path, so the
                // ordinary save step can take it.
                ref.address = zip;
                ref.name = QFileInfo(zip).fileName();
                ref.mime = QStringLiteral("application/zip");
                auto saving = AttachmentDownload::saveFetched(zip, ref);
                saved = co_await std::move(saving);
            }
        }
    } catch (...) {
        qCWarning(lcBundle) << "bundle failed:" << framework::describeError(std::current_exception());
        bundleFailedToast(AttachmentDownload::failureText(std::current_exception()));
    }
    // Covers the paths that ended early; after a normal run the dialog is already gone and this
    // does nothing.
    progress->close();
    co_return saved;
}

// Takes its arguments by value, since they are still needed after the caller's expression has
// ended.
QCoro::Task<void> AttachmentBundle::shareAll(QList<AttachmentRef> refs, QString title, std::optional<QRect> anchor) {
    if (refs.isEmpty()) co_return;
    if (refs.size() > kMaxFiles) {
        framework::ToastHost::toast(tooManyText());
        co_return;
    }
    if (!anchor) {
        if (framework::Navigator *nav = framework::Navigator::root(); nav && !nav->window()->size().isEmpty()) {
            QWidget *w = nav->window();
            // Falls back to a single point in the middle of the window, in screen coordinates: for
            // a window of 800 by 600 that is (400, 300) from its corner. With no window the share
            // sheet gets an empty rectangle.
            anchor = QRect(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)), QSize(1, 1));
        }
    }
    if (refs.size() == 1) {
        auto one = AttachmentDownload::share(refs.front(), anchor);
        co_await std::move(one);
        co_return;
    }
    auto progress = showProgress(static_cast<int>(refs.size()));
    try {
        auto fetching = fetchAll(refs, progress);
        const std::optional<Fetched> files = co_await std::move(fetching);
        if (files && !progress->cancelled) {
            QList<platform::Share::Item> items;
            // Separate files need no packing, but names are still made unique so that two
            // attachments called the same can be told apart.
            if (shareAsFiles(refs)) {
                QStringList displayNames;
                for (const auto &f : *files) displayNames << f.second.name;
                const QStringList names = entryNames(displayNames);
                for (qsizetype i = 0; i < files->size(); ++i)
                    items.append({(*files)[i].first, (*files)[i].second.effectiveMime(), names[i]});
            } else {
                auto packing = packAll(*files, title, progress);
                const QString zip = co_await std::move(packing);
                // After a cancel the list stays empty, which skips the share below along with its
                // "no app" message.
                if (!progress->cancelled) items.append({zip, QStringLiteral("application/zip"), QFileInfo(zip).fileName()});
            }
            // Closed before sharing, so the window-modal dialog no longer blocks the window.
            progress->close();
            if (!items.isEmpty() && !platform::Share::I().shareFiles(items, anchor.value_or(QRect())))
                framework::ToastHost::toast(s(QStringLiteral("attachment_no_app")));
        }
    } catch (...) {
        qCWarning(lcBundle) << "bundle share failed:" << framework::describeError(std::current_exception());
        bundleFailedToast(AttachmentDownload::failureText(std::current_exception()));
    }
    progress->close();
}

} // namespace zelto
