/*
 * Supplies the shared parts of the profile screens: status chips, notices, private pictures, page
 * frames, and the picking of photos and dates. PrivateImage loads through the context's client and
 * a cache common to the process, where an epoch counter keeps late answers out once something was
 * removed. Picked photos are decoded, reduced and written as JPEG into a private folder for this
 * run, guarded by a lock file. Each request for that folder also sweeps away what ended runs left
 * behind. Dialogs are awaited as coroutines, so widgets may vanish during a wait and are held by
 * QPointer.
 */
#include "orvane_profile/views.h"

#include "platform/app_paths.h"

#include "framework/clamped_label.h"
#include "framework/glyph_icons.h"
#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/file_dialog.h"
#include "platform/on_demand.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLockFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <map>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace orvane_profile {

namespace {

// Path to bytes; lives in memory only, for the process.
std::map<QString, QByteArray> &imageCache() {
    // The path alone is the key, so the same path asked for under another account would find the
    // same entry until the cache is cleared. The encoded bytes are kept, and each view decodes its
    // own image.
    static std::map<QString, QByteArray> cache;
    return cache;
}

// Raised each time the cache is emptied or a path leaves it: bytes asked for
// before that (another account's, or an image since replaced) are not kept.
quint64 &cacheEpoch() {
    // One counter serves all paths. Evicting one path therefore also keeps out answers under way
    // for others, which costs them no more than another request later.
    static quint64 epoch = 0;
    return epoch;
}

// The limit in pixels for either side of a stored picture.
constexpr int kMaxPickedSide = 2400;
constexpr int kPickedQuality = 88;

} // namespace

QColor statusColor(ProfileStatus status) {
    switch (status) {
    case ProfileStatus::approved: return kApprovedColor;
    case ProfileStatus::inReview: return kReviewColor;
    case ProfileStatus::expired:
    case ProfileStatus::rejected: return kErrorColor;
    case ProfileStatus::missing:
    case ProfileStatus::incomplete: break;
    }
    return kAmberColor;
}

// Expired and rejected share a colour but not a glyph, so the glyph is what tells those two apart.
char32_t statusGlyph(ProfileStatus status) {
    switch (status) {
    case ProfileStatus::approved: return glyph::kVerified;
    case ProfileStatus::inReview: return glyph::kHourglass;
    case ProfileStatus::expired: return glyph::kCalendarX;
    case ProfileStatus::rejected: return glyph::kUndo;
    case ProfileStatus::missing:
    case ProfileStatus::incomplete: break;
    }
    return glyph::kErrorCircle;
}

// Turns a caught failure into text for the user. A kit exception shows its own message, or the
// general text if it has none, and never reads as offline, whatever its code. Other exceptions are
// judged by their wording: "SocketException: reset" contains "socket" once lowered and reads as
// offline. A null pointer, or something thrown that is not an exception, gets the general text.
QString errorText(std::exception_ptr error, const ProfileStrings &s) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const OrvaneProfileException &e) {
        return e.message && !e.message->isEmpty() ? *e.message : s.t("error");
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what()).toLower();
        if (text.contains(u"socket") || text.contains(u"timeout") || text.contains(u"connection")) return s.t("offline");
    } catch (...) {
    }
    return s.t("error");
}

// The widget argument is not used: the message goes to the current host, and without one it is
// dropped silently.
void showInfo(QWidget *, const QString &text) {
    framework::ToastHost *host = framework::ToastHost::current();
    if (!host) return;
    framework::SnackBar bar;
    bar.text = text;
    bar.key = QStringLiteral("kp_snack");
    // The newest message shows at once rather than behind an older one.
    if (host->isShowing()) host->hideCurrent();
    host->showSnackBar(std::move(bar));
}

// The transparent background lets the tint of a chip or notice show behind the glyph.
QLabel *iconLabel(char32_t glyph, int px, const QColor &color, QWidget *parent) {
    QLabel *label = framework::glyphLabel(glyph, px, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
    return label;
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Writes all four parts as 0 to 255, alpha included: the opaque 0xFF2E7D32 becomes
// rgba(46,125,50,255), and an alpha of 0.12 comes out at about 30.
QString cssColor(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

StatusChip::StatusChip(ProfileStatus status, const ProfileStrings &strings, QWidget *parent) : QFrame(parent) {
    const QColor color = statusColor(status);
    setObjectName(QStringLiteral("kp_chip"));
    setProperty("status", wireName(status));
    // The selector names this frame, so the tint and rounded corners are not inherited by the
    // labels inside it.
    setStyleSheet(QStringLiteral("QFrame#kp_chip { background: %1; border-radius: 11px; }").arg(cssColor(withAlpha(color, 0.12))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(iconLabel(statusGlyph(status), 14, color, this));
    label_ = new QLabel(strings.status(wireName(status)), this);
    label_->setObjectName(QStringLiteral("kp_chip_label"));
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;").arg(cssColor(color)));
    label_->setMinimumWidth(0);
    row->addWidget(label_);
    // Maximum width makes the chip hug its text instead of stretching across the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString StatusChip::text() const { return label_->text(); }

Notice::Notice(char32_t icon, const QColor &color, const QString &text, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("kp_notice"));
    setStyleSheet(QStringLiteral("QFrame#kp_notice { background: %1; border-radius: 10px; }").arg(cssColor(withAlpha(color, 0.08))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Aligned to the top, so the icon stays by the first line when the text wraps.
    row->addWidget(iconLabel(icon, 18, color, this), 0, Qt::AlignTop);
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("kp_notice_text"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(label, 1);
}

// Goes through setPath, so a cached picture is already there when the constructor returns.
PrivateImage::PrivateImage(ProfileCtx ctx, QString path, QWidget *parent) : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("kp_private_image"));
    setPath(path);
}

// Shows a picture from the cache at once, or starts a request for it. The old image is
// deliberately not cleared on a change of path, so it stays up until the new one arrives. Setting
// the same path again does nothing once it has an image or has failed, so that alone does not
// retry a failure.
void PrivateImage::setPath(const QString &path) {
    if (path == path_ && (hasImage() || failed_)) return;
    path_ = path;
    failed_ = false;
    const auto it = imageCache().find(path);
    if (it != imageCache().end()) {
        image_ = QImage::fromData(it->second);
        update();
        return;
    }
    // The request runs detached and may outlive this widget; fetch guards against that itself.
    framework::detach(fetch(path), QStringLiteral("orvane_profile: private image"));
    update();
}

// Everything needed after the wait is copied into the coroutine: the path by value, the client,
// and a QPointer in place of `this`. After the co_await, members may be reached only through
// `self`, and only once it was checked.
QCoro::Task<void> PrivateImage::fetch(QString path) {
    const OrvaneProfileClient client = ctx_.client;
    QPointer<PrivateImage> self(this);
    // Read before the wait. If the epoch is 4 here and clear() makes it 5 before the answer comes,
    // the bytes are shown by this view but not cached.
    const quint64 epoch = cacheEpoch();
    QByteArray bytes;
    try {
        bytes = co_await client.file(path);
    } catch (...) {
        // A late failure of a path the view has since left must not mark the newer one as failed.
        if (self && self->path_ == path) {
            self->failed_ = true;
            self->update();
        }
        co_return;
    }
    // Stored before the view is checked, so bytes that arrive after it was closed still serve the
    // next view of that path.
    if (epoch == cacheEpoch()) imageCache()[path] = bytes;
    if (!self || self->path_ != path) co_return;
    const QImage image = QImage::fromData(bytes);
    // Bytes that do not decode count as a failure, and an earlier image stays in place.
    if (image.isNull()) self->failed_ = true;
    else self->image_ = image;
    self->update();
}

// Empties the cache and disowns requests under way. Views on screen keep the image they have
// already decoded.
void PrivateImage::clear() {
    imageCache().clear();
    ++cacheEpoch();
}

void PrivateImage::evict(const QString &path) {
    imageCache().erase(path);
    // Raised even when the path was not cached, because a request for it may still be open.
    ++cacheEpoch();
}
bool PrivateImage::isCached(const QString &path) { return imageCache().count(path) > 0; }

// A tap counts on release and only inside the frame, so dragging off before letting go cancels it.
void Tappable::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
        const auto fn = onTap;  // the tap may rebuild the screen and this frame with it
        fn();
    }
}

PictureBox::PictureBox(qreal ratio, qreal radius, QWidget *parent) : Tappable(parent), ratio_(ratio), radius_(radius) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(240 / ratio_));
    setCursor(Qt::PointingHandCursor);
}

QSize PictureBox::sizeHint() const { return {240, int(240 / ratio_)}; }

// The height follows the width the row gives.
void PictureBox::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    const int h = int(width() / ratio_);
    // Setting the height causes another resize event. The width is the same then, so the same
    // height comes out and the comparison ends the loop.
    if (height() != h) setFixedHeight(h);
}

void PictureBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel, so that the one-pixel border drawn along this shape lies within the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    p.fillPath(shape, palette().color(QPalette::AlternateBase));
    p.setClipPath(shape);
    if (!image.isNull()) paintCover(p, rect(), image);
    // The clip runs along the middle of the border line and would cut away its outer half, so it
    // is lifted first.
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(shape);
}

// Fills the rectangle with the image, keeping its proportions and cropping evenly what sticks out.
// A 640 by 400 image in a 100 by 100 box is scaled to 160 by 100 and starts at x = 50 - 80 = -30,
// so 30 is lost on either side.
void paintCover(QPainter &p, const QRectF &rect, const QImage &image) {
    if (image.isNull() || rect.isEmpty()) return;
    const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(), size.height());
    p.save();
    // Intersected with the clip already set, so that PictureBox keeps its rounded corners.
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

// The image is tested before the failure flag, so a failed change of path goes on showing the
// earlier picture rather than the broken-image glyph.
void PrivateImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!image_.isNull()) {
        paintCover(p, rect(), image_);
        return;
    }
    const QColor muted = palette().color(QPalette::PlaceholderText);
    p.setPen(muted);
    if (failed_) {
        p.setFont(glyphFont(28));
        p.drawText(rect(), Qt::AlignCenter, glyphText(glyph::kBrokenImage));
        return;
    }
    // A small progress circle.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(muted, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    // Qt counts arcs in sixteenths of a degree, and negative spans run clockwise: from twelve
    // o'clock three quarters round to nine, leaving a gap at the upper left.
    p.drawArc(ring, 90 * 16, -270 * 16);
}

namespace {

constexpr QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// `dir` made private from the start; in a shared temporary folder, a link or
// a folder that another user made is refused.
bool ownPrivateFolder(const QString &dir) {
    if (!QFileInfo(dir).isSymLink() && !QFileInfo::exists(dir)) QDir().mkdir(dir, kPrivateFolder);
    // Looked at afresh, because the outcome of mkdir is not what counts: a folder that was already
    // there, or that somebody else made in between, must pass the same tests.
    const QFileInfo made(dir);
    if (made.isSymLink() || !made.isDir()) return false;
#ifdef Q_OS_UNIX
    if (made.ownerId() != ::getuid()) return false;
#endif
    // A folder of ours that already existed may have wider permissions; they are narrowed to the
    // owner here.
    QFile::setPermissions(dir, kPrivateFolder);
    return true;
}

// This run's folder and the lock beside it ("run-" and a random name, with
// ".lock" added) that says the folder is in use while the program runs.
struct CaptureRun {
    QString dir;
    std::unique_ptr<QLockFile> lock;
};

CaptureRun &captureRun() {
    // Lives as long as the process, and the lock with it. When the lock object is destroyed,
    // QLockFile releases the lock and removes its file.
    static CaptureRun run;
    return run;
}

QString lockOf(const QString &runDir) { return runDir + QStringLiteral(".lock"); }

// Photos that a run which ended without removing them (a crash, a kill) left
// behind: the folders of runs whose lock no running program holds, and loose
// pictures of the kit's earlier layout. Identity documents do not stay.
void removeLeftoverCaptures(const QString &root, const QString &own) {
    const QString ownLock = lockOf(own);
    // Hidden and System bring in dot files and broken links, which a plain listing would leave
    // out.
    for (const QFileInfo &entry : QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = QDir::cleanPath(entry.absoluteFilePath());
        if (path == own || path == ownLock) continue;
        const bool lockFile = path.endsWith(QStringLiteral(".lock")) && !entry.isSymLink() && entry.isFile();
        // Links are removed themselves and never followed, so nothing outside the root is deleted
        // through one.
        if (!lockFile && (entry.isSymLink() || !entry.isDir())) {
            QFile::remove(path);
            continue;
        }
        // A run's folder, or the lock of one: both go once no program holds the lock.
        const QString dir = lockFile ? path.chopped(5) : path;
        QLockFile lock(lockOf(dir));
        lock.setStaleLockTime(0);  // stale only when its program is gone
        // With no wait, a lock held by a running program just skips the entry. A lock gained here
        // is released at the end of the round, which deletes its file too.
        if (!lock.tryLock(0)) continue;
        if (QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink()) QDir(dir).removeRecursively();
    }
}

} // namespace

// Returns this run's private folder, making it on first use, and sweeps leftovers on every call.
// The result is empty when no private folder can be had, and callers must check for that before
// building a path from it.
QString captureFolder() {
    const QString root =
        QDir::cleanPath(QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("orvane_profile")));
    if (!ownPrivateFolder(root)) return {};
    CaptureRun &run = captureRun();
    // A new run folder is also made when the temporary location has changed or the folder was
    // deleted meanwhile.
    if (run.dir.isEmpty() || QFileInfo(run.dir).absolutePath() != root || !QFileInfo(run.dir).isDir()) {
        // Lets go of the old lock first. `run` is filled in again only after success, so a failed
        // attempt leaves it empty and the next call starts over.
        run = CaptureRun{};
        const QString dir = QDir(root).filePath(QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::Id128));
        // Locked before it exists, so that no other program takes it for a leftover.
        auto lock = std::make_unique<QLockFile>(lockOf(dir));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0) || !ownPrivateFolder(dir)) return {};
        run.dir = dir;
        run.lock = std::move(lock);
    }
    removeLeftoverCaptures(root, run.dir);
    return run.dir;
}

// Deletes a file only if it lies directly in this run's capture folder, so any path the picker
// returned may be passed, including a file of the user's own. Other paths, empty ones and missing
// files are ignored.
void discardCapture(const QString &path) {
    const QString folder = captureFolder();
    if (path.isEmpty() || folder.isEmpty()) return;
    const QFileInfo info(path);
    // Canonical paths resolve links, so a temporary folder reached through a link still compares
    // equal.
    if (info.exists() && info.absoluteDir().canonicalPath() == QDir(folder).canonicalPath()) QFile::remove(info.absoluteFilePath());
}

// Writes the picture as a JPEG under a random name and returns its path. An empty path means the
// picture was null, there was no folder, or writing failed.
QString storeCapture(const QImage &picked) {
    const QString folder = captureFolder();
    if (picked.isNull() || folder.isEmpty()) return {};
    QImage image = picked;
    // Only shrinks: 3000 by 2000 becomes 2400 by 1600, while 300 by 200 is left as it is.
    if (image.width() > kMaxPickedSide || image.height() > kMaxPickedSide)
        image = image.scaled(kMaxPickedSide, kMaxPickedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    // QSaveFile puts the finished file in place on commit, so a failed write leaves no partial
    // picture under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    // Set before the image data is written, so the photo is not readable by others even for a
    // moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // JPEG has no transparency, so the alpha channel is dropped before saving.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&file, "JPG", kPickedQuality) || !file.commit()) return {};
    return path;
}

namespace {

const QString kCameraModule = QStringLiteral("orvane_profile_camera");

// The number of cameras the system lists (0 without the camera module).
int cameraCount() {
    using CountFn = int();
    CountFn *count = platform::onDemandFunction<CountFn>(kCameraModule, "orvane_profile_camera_count");
    // Without the module the count is 0, which sends the picker to the file dialog.
    return count ? count() : 0;
}

// A picture from the camera, stored as a capture; none when cancelled.
QCoro::Task<std::optional<QString>> fromCamera(QWidget *context, bool front) {
    using DialogFn = QDialog *(QWidget *, bool, const QString &);
    DialogFn *make = platform::onDemandFunction<DialogFn>(kCameraModule, "orvane_profile_camera_dialog");
    // Without a context the code is empty, which ProfileStrings::of takes as Japanese.
    const ProfileStrings s = ProfileStrings::of(context ? QLocale::languageToCode(context->locale().language()) : QString());
    QPointer<QDialog> dialog = make ? make(context ? context->window() : nullptr, front, s.t("take_photo")) : nullptr;
    if (!dialog) co_return std::nullopt;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // Shared with the handler because the dialog deletes itself on closing. The image stays null
    // unless the dialog was accepted, and that is how a cancel is recognised below.
    auto taken = std::make_shared<QImage>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, taken] { *taken = dialog->property("captured").value<QImage>(); });
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (taken->isNull()) co_return std::nullopt;
    const QString stored = storeCapture(*taken);
    if (stored.isEmpty()) co_return std::nullopt;
    co_return stored;
}

} // namespace

// Yields the path of a stored copy, nullopt when dismissed or when storing failed, or the original
// path of a file that is not an image. Callers therefore cannot assume that the path lies in the
// capture folder or that it decodes.
QCoro::Task<std::optional<QString>> orvaneProfileDefaultPicker(QWidget *context, bool camera, bool frontCamera) {
    // The camera where the system lists one; the file dialog otherwise.
    if (camera && cameraCount() > 0) {
        auto taking = fromCamera(context, frontCamera);
        co_return co_await std::move(taking);
    }
    const QList<platform::PickedFile> picked = platform::FileDialog::I().pickFiles(context, platform::FileKind::Image);
    if (picked.isEmpty() || picked.first().path.isEmpty()) co_return std::nullopt;
    QImageReader reader(picked.first().path);
    // Applies the orientation noted in the file. The picture is encoded anew from its pixels, so
    // without this a photo taken sideways would be stored sideways.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // Not an image: handed on as it is, for the capture screen to refuse.
    if (image.isNull()) co_return picked.first().path;
    const QString stored = storeCapture(image);
    if (stored.isEmpty()) co_return std::nullopt;
    co_return stored;
}

// Takes a widget off the screen at once but deletes it later, from the event loop, so it may be
// called from a signal of that very widget. Cut from its parent, it is no longer found among the
// page's children.
void retire(QWidget *w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Empties a layout at every depth but keeps the layout itself for refilling. takeAt gives up
// ownership, so each item is deleted here, a nested layout after its own contents.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) retire(w);
        if (QLayout *inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

// The colours are copied out of the palette now, so a later palette change needs another call.
void styleFilled(QPushButton *button) {
    const QPalette &palette = button->palette();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; padding: 8px; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(cssColor(palette.color(QPalette::Highlight)), cssColor(palette.color(QPalette::Mid))));
}

void styleOutlined(QPushButton *button) {
    const QPalette &palette = button->palette();
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px; padding: 8px; }")
                              .arg(cssColor(palette.color(QPalette::Highlight)), cssColor(palette.color(QPalette::Mid))));
}

// Builds a page whose header stays put while the content below scrolls, and returns the content's
// layout for the caller to fill. With the sideways scroll bar off, the content has to manage with
// the page's width.
QVBoxLayout *scrollingPage(QWidget *page, const QString &title, std::function<bool()> mayLeave, const QString &scrollName,
                           int spacing) {
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(page, title, std::move(mayLeave)));
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->setSpacing(spacing);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    return layout;
}

// Makes the back button and title row. `mayLeave` is asked on each click and can hold the user on
// the page by returning false; an empty function lets them go.
QWidget *pageHeader(QWidget *page, const QString &title, std::function<bool()> mayLeave) {
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("kp_header"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("kp_back"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    QPointer<QWidget> guard(page);
    QObject::connect(back, &QToolButton::clicked, bar, [guard, mayLeave] {
        if (!guard || (mayLeave && !mayLeave())) return;
        // Pops only while this page is on top, so a further click during leaving cannot take the
        // page beneath with it.
        if (framework::Navigator *nav = framework::Navigator::of(guard); nav && nav->currentPage() == guard) nav->pop();
    });
    row->addWidget(back);
    // A long title (a document type's full name in a narrow window) ends in an ellipsis.
    auto *label = new framework::ClampedLabel(title, 1, bar);
    label->setObjectName(QStringLiteral("kp_title"));
    label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    return bar;
}

QString isoDay(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Surrounding blanks are tolerated, but the day must exist: "2025-02-30" gives nullopt.
std::optional<QDate> readIsoDay(const QString &text) {
    const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Asks for a day between `first` and `last`, by typing or from a calendar, and yields nullopt when
// cancelled. A set hook answers instead, and no dialog is made.
QCoro::Task<std::optional<QDate>> pickProfileDate(QWidget *context, QDate initial, QDate first, QDate last) {
    if (pickDateHook) {
        auto hooked = pickDateHook(context, initial, first, last);
        co_return co_await std::move(hooked);
    }
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("kp_date_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *typed = new QDateEdit(dialog);
    typed->setObjectName(QStringLiteral("kp_date_text"));
    typed->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    typed->setDateRange(first, last);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setDateRange(first, last);
    framework::useGlyphArrows(calendar);
    // std::clamp requires that `first` is not after `last`. A start beyond the range moves to the
    // nearer end, and an invalid date sorts before all others and so becomes `first`.
    const QDate start = std::clamp(initial, first, last);
    typed->setDate(start);
    calendar->setSelectedDate(start);
    QObject::connect(typed, &QDateEdit::dateChanged, calendar, &QCalendarWidget::setSelectedDate);
    // The two inputs update each other. This settles because each signals only a real change, and
    // the date that comes back is already set.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, typed, [typed, calendar] { typed->setDate(calendar->selectedDate()); });
    layout->addWidget(typed);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Outlives the dialog, which deletes itself on closing, and stays empty unless OK was pressed.
    auto chosen = std::make_shared<std::optional<QDate>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [chosen, typed] { *chosen = typed->date(); });
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return *chosen;
}

} // namespace orvane_profile
