/*
 * Shows one picture in a label, from a web address, a path on the chat server or a local file.
 * setUrl() and setLocalFile() sort their input into a kind and hand it to start(), which resets
 * the view, raises generation_ and either paints a small file at once or detaches one of the load
 * coroutines. Each coroutine works off the UI thread and comes back through showDecoded(), which
 * drops the result if generation_ has moved on meanwhile. setState() is the one place where the
 * placeholder and error views are switched, the box is applied and stateChanged is emitted. The
 * static helpers need no widget and also serve views that paint pictures themselves.
 */
#include "zelto/widgets/net_image.h"

#include "framework/workers.h"
#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/photo_edit_pool.h"
#include "zelto/widgets/icon_font.h"

#include "framework/guard.h"
#include "framework/image_cache.h"
#include "framework/task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zelto {

namespace {

// The picture is fully opaque after 120 ms while the placeholder takes 1000 ms to go, so the two
// overlap and the background never shows through a gap.
constexpr int kImageFadeMs = 120;
constexpr int kPlaceholderFadeMs = 1000;

// Takes its arguments by value because the coroutine frame outlives the caller's variables. A
// status outside 200 to 299 becomes an exception, so an error page is never handed on as picture
// bytes.
QCoro::Task<QByteArray> fetchPicture(QUrl url, HeaderList headers) {
    HttpRequest req;
    req.url = url;
    req.headers = std::move(headers);
    req.maxResponseBytes = NetImage::kMaxBytes;
    auto send = Api::I().http().send(std::move(req));
    const HttpResponse response = co_await std::move(send);
    if (response.status < 200 || response.status > 299)
        throw ApiException(response.status, QStringLiteral("imagem: HTTP %1").arg(response.status));
    co_return response.body;
}

// The headers a picture of `url` is fetched with.
HeaderList pictureHeaders(const QUrl &url, bool withAuth, const QString &authAddress) {
    // Headers go along in two cases only: withAuth is on and the address may carry the chat token,
    // or the address equals authAddress exactly and may carry a token. Any other address is
    // fetched with no headers, even when withAuth is on.
    if (withAuth && AppConfig::mayCarryChatToken(url)) return Api::I().headers();
    if (!authAddress.isEmpty() && url == QUrl(authAddress) && AppConfig::mayCarryToken(url)) return Api::I().headers();
    return {};
}

// A text that names a path on the chat server: no scheme, no backslash, no
// network path ("//host/...").
bool isServerPath(const QString &text) {
    if (text.contains(u'\\') || text.startsWith(QLatin1String("//"))) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().isEmpty() && url.host().isEmpty();
}

bool isWebAddress(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isVectorAddress(const QString &address) {
    return address.section(u'?', 0, 0).toLower().endsWith(QLatin1String(".svg"));
}

// The size limits are checked against the size in the picture's header, before read() allocates
// any pixels. An 8000x7000 picture has both sides within kMaxSide but 56 million pixels, so it is
// refused.
QImage decodeFrom(QImageReader &reader, std::optional<int> decodeWidth) {
    const QSize natural = reader.size();
    if (natural.isValid()) {
        if (natural.width() > NetImage::kMaxSide || natural.height() > NetImage::kMaxSide ||
            qint64(natural.width()) * natural.height() > NetImage::kMaxPixels)
            return {};
        // Only ever scales down; a picture narrower than the wanted width keeps its size.
        // 4000x3000 at width 400 gives a height of 3000 * 400 / 4000 = 300. The minimum of 1
        // matters for thin strips: 10000x1 at width 100 would round to height 0.
        if (decodeWidth && *decodeWidth > 0 && *decodeWidth < natural.width()) {
            const int h = std::max(1, int(std::lround(double(natural.height()) * *decodeWidth / natural.width())));
            reader.setScaledSize(QSize(*decodeWidth, h));
        }
    }
    QImage image = reader.read();
    // An optional observer, called on whichever thread decoded, with the size in the header, the
    // size produced and whether this was the UI thread. It also runs when the read failed, and
    // then gets an empty image size.
    if (const PictureDecodeWatch watch = pictureDecodeWatch().load()) {
        const QCoreApplication *app = QCoreApplication::instance();
        watch(natural, image.size(), app && QThread::currentThread() == app->thread());
    }
    // Some formats cannot tell their size before decoding, so for them the side limit is checked
    // on the finished image.
    if (!natural.isValid() && !image.isNull() &&
        (image.width() > NetImage::kMaxSide || image.height() > NetImage::kMaxSide))
        return {};
    return image;
}

// With a null colour the box has no style sheet and paints no background of its own.
QWidget *plainBox(const char *color, QWidget *parent) {
    auto *box = new QLabel(parent);
    if (color) box->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(color)));
    return box;
}

// On the picture workers, not Qt's global pool: the raster paint engine
// splits its large jobs over the global pool and waits for them.
QCoro::Task<QImage> decodeFileElsewhere(QString path, std::optional<int> width) {
    QFuture<QImage> work = QtConcurrent::run(pictureDecodePool(), [path, width] {
        lowerPictureWorkerPriority();
        return NetImage::decodeFile(path, width);
    });
    co_return co_await work;
}

// The bytes and size are copied into the job, so it does not depend on the widget or the coroutine
// that started it.
QCoro::Task<QImage> renderSvgElsewhere(QByteArray bytes, QSize size) {
    QFuture<QImage> work = QtConcurrent::run(framework::workers(), &NetImage::renderSvg, bytes, size);
    co_return co_await work;
}

} // namespace

NetImage::NetImage(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("net-image"));
    setAlignment(Qt::AlignCenter);
}

// The address is made absolute before the key is taken, so a server path and its full address give
// the same key.
QString NetImage::cacheKey(const QString &url) { return stableImageCacheKey(AppConfig::absChat(url)); }

// cacheWidth wins over width when both are set. Width 40 at dpr 1.5 gives 60 physical pixels.
// Missing, non-finite, below 1 or above kMaxSide all mean no decode width, and the picture is then
// decoded at its natural size.
std::optional<int> NetImage::decodeWidth(std::optional<double> cacheWidth, std::optional<double> width, qreal dpr) {
    const std::optional<double> w = cacheWidth ? cacheWidth : width;
    if (!w || !std::isfinite(*w) || !std::isfinite(*w * dpr)) return std::nullopt;
    const double physical = std::round(*w * dpr);  // halves away from zero
    if (physical < 1 || physical > kMaxSide) return std::nullopt;
    return int(physical);
}

// The file size is checked before the reader touches the contents. The QFile is declared ahead of
// the reader because the reader only borrows it and must be destroyed first.
QImage NetImage::decodeFile(const QString &path, std::optional<int> decodeWidth) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) return {};
    QImageReader reader(&file);
    return decodeFrom(reader, decodeWidth);
}

QImage NetImage::decodeBytes(const QByteArray &bytes, std::optional<int> decodeWidth) {
    if (bytes.size() > kMaxBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeFrom(reader, decodeWidth);
}

QImage NetImage::renderSvg(const QByteArray &bytes, QSize size) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    // An empty size falls back to the picture's own default size, and the limit is then applied to
    // whichever size was chosen.
    if (size.isEmpty()) size = renderer.defaultSize();
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before drawing; areas the picture
    // leaves open then stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Changes the widget's size at once, but neither decodes nor scales again: a picture already shown
// keeps its pixels until the next load.
void NetImage::setBox(std::optional<double> width, std::optional<double> height) {
    width_ = width;
    height_ = height;
    applyBox();
}

// Replaces and later deletes the previous view. Passing null gives the slot back to the default
// view, which start() builds at the next load. setParent() hides a widget, so setState() runs
// again with the same state to show and size the new view where needed; this also emits
// stateChanged.
void NetImage::setPlaceholder(QWidget *view) {
    if (placeholder_ && placeholder_ != view) placeholder_->deleteLater();
    placeholder_ = view;
    ownPlaceholder_ = view == nullptr;
    if (view) view->setParent(this);
    setState(state_);
}

// Works like setPlaceholder(): a view given here is kept across loads, while null lets start()
// build the default one again.
void NetImage::setErrorView(QWidget *view) {
    if (error_ && error_ != view) error_->deleteLater();
    error_ = view;
    ownError_ = view == nullptr;
    if (view) view->setParent(this);
    setState(state_);
}

void NetImage::setUrl(const QString &url) {
    // Setting the same address again does nothing while it is loading, shown or failed. After
    // setLocalFile() url_ holds a file path, so an equal text must still start a load.
    if (url == url_ && kind_ != Kind::Local && state_ != State::Empty) return;
    url_ = url;
    if (url.isEmpty()) return start(Kind::None, {});
    if (isWebAddress(url)) return start(isVectorAddress(url) ? Kind::Vector : Kind::Raster, url);
    // Server values name pictures on the chat server; nothing else is opened.
    if (isServerPath(url)) return start(Kind::Raster, AppConfig::absChat(url));
    // An empty address with the raster kind makes start() go straight to Failed, with the usual
    // error view in place.
    start(Kind::Raster, {});
}

// There is no shortcut for an equal path, so calling this again reads the file again.
void NetImage::setLocalFile(const QString &path) {
    url_ = path;
    start(path.isEmpty() ? Kind::None : Kind::Local, path);
}

// Raising the generation comes first: coroutines still running for the previous address carry the
// old number and are ignored when they return. The fades are stopped before the placeholder is
// replaced, since they act on it.
void NetImage::start(Kind kind, const QString &address) {
    ++generation_;
    kind_ = kind;
    stopFades();
    clear();
    key_.clear();
    // The default views of this kind of picture.
    if (ownPlaceholder_) {
        if (placeholder_) {
            // deleteLater() leaves the old view alive until the event loop runs. Until then it
            // must be neither visible nor found under the name its successor gets.
            placeholder_->hide();
            placeholder_->setObjectName(QString());
            placeholder_->deleteLater();
        }
        placeholder_ = kind == Kind::Raster ? plainBox("#F1F5F9", this) : plainBox(nullptr, this);
        placeholder_->setObjectName(QStringLiteral("net-image-placeholder"));
    }
    if (ownError_) {
        if (error_) {
            error_->hide();
            error_->setObjectName(QString());
            error_->deleteLater();
        }
        // For Kind::None the default error view stays null, and that is what lets applyBox()
        // shrink an empty view to nothing.
        error_ = nullptr;
        if (kind == Kind::Raster || kind == Kind::Vector) {
            auto *icon = new QLabel(lucideGlyph(lucide::kImageOff), this);
            icon->setFont(lucideFont(20));
            icon->setAlignment(Qt::AlignCenter);
            icon->setStyleSheet(QStringLiteral("background: #F1F5F9; color: #94A3B8;"));
            error_ = icon;
        } else if (kind == Kind::Local) {
            error_ = plainBox(nullptr, this);
        }
        if (error_) error_->setObjectName(QStringLiteral("net-image-error"));
    }
    if (kind == Kind::None) return setState(State::Empty);
    if (address.isEmpty()) return setState(State::Failed);
    // Loading is announced even when the file is then shown inline, so listeners see Loading and
    // Shown in the same call.
    setState(State::Loading);
    const quint64 generation = generation_;
    switch (kind) {
    case Kind::Raster: {
        key_ = stableImageCacheKey(address);
        auto &cache = framework::ImageCache::I();
        // A cached file that is too large to decode here, or that cannot be read, falls through to
        // loadRaster().
        if (cache.contains(key_) && showFileInline(cache.pathFor(key_))) return;
        framework::detach(loadRaster(address, key_, generation), QStringLiteral("net image"));
        break;
    }
    case Kind::Vector:
        framework::detach(loadVector(address, generation), QStringLiteral("net image"));
        break;
    case Kind::Local:
        if (showFileInline(address)) return;
        framework::detach(loadLocal(address, generation), QStringLiteral("net image"));
        break;
    case Kind::None:
        break;
    }
}

// Follows the raster route of setUrl() without a widget, so there is no generation to check.
// Vector web addresses, unusable texts, failed downloads and unreadable files all end as a null
// image; no fetch error reaches the caller.
QCoro::Task<QImage> NetImage::thumbnail(QString url, bool withAuth, std::optional<int> decodeWidth,
                                        QString authAddress) {
    QString address;
    if (isWebAddress(url) && !isVectorAddress(url)) address = url;
    else if (isServerPath(url)) address = AppConfig::absChat(url);
    if (address.isEmpty()) co_return QImage();
    const QUrl target(address);
    const HeaderList headers = pictureHeaders(target, withAuth, authAddress);
    QString path;
    try {
        auto obtain = framework::ImageCache::I().obtain(cacheKey(address),
                                                        [target, headers] { return fetchPicture(target, headers); });
        path = co_await std::move(obtain);
    } catch (...) {
        co_return QImage();
    }
    auto decode = decodeFileElsewhere(path, decodeWidth);
    co_return co_await std::move(decode);
}

// Reads just the header to learn the size, then decodes on the UI thread if the picture is small
// enough: 1000x1000 is exactly the limit and passes, 1001x1000 goes to a worker. False leaves the
// view in Loading for the caller to start a coroutine.
bool NetImage::showFileInline(const QString &path) {
    QImageReader reader(path);
    const QSize natural = reader.size();
    if (!natural.isValid() || qint64(natural.width()) * natural.height() > kInlineDecodePixels) return false;
    const QImage image = decodeFile(path, currentDecodeWidth());
    if (image.isNull()) return false;
    showImage(image);
    return true;
}

QCoro::Task<void> NetImage::loadRaster(QString address, QString key, quint64 generation) {
    QPointer<NetImage> self(this);
    const QUrl target(address);
    const HeaderList headers = pictureHeaders(target, withAuth_, authAddress_);
    auto obtain = framework::ImageCache::I().obtain(key, [target, headers] { return fetchPicture(target, headers); });
    // Three outcomes share this value: nullopt when the widget has gone, an empty string when the
    // fetch failed, otherwise the path of the cached file.
    std::optional<QString> path;
    try {
        auto waiting = framework::guarded(this, std::move(obtain));
        path = co_await std::move(waiting);
    } catch (...) {
        path = QString();  // failed
    }
    // self is tested first because generation_ may not be read once the widget is destroyed.
    if (!self || !path || generation != generation_) co_return;  // gone, or showing another address now
    if (path->isEmpty()) co_return setState(State::Failed);  // showing another address now
    // The decode width is read only now, so a box or cache width changed during the download is
    // respected.
    auto decode = framework::guarded(this, decodeFileElsewhere(*path, currentDecodeWidth()));
    const std::optional<QImage> image = co_await std::move(decode);
    if (!image) co_return;  // gone
    showDecoded(*image, generation, true);
}

// Vector pictures bypass the image file cache and are fetched on every load. A thrown error and an
// empty body both end as empty bytes, and so as Failed. The drawing size is taken after the
// download, from the box as it is then.
QCoro::Task<void> NetImage::loadVector(QString address, quint64 generation) {
    QPointer<NetImage> self(this);
    const QUrl target(address);
    std::optional<QByteArray> bytes;
    try {
        auto waiting = framework::guarded(this, fetchPicture(target, pictureHeaders(target, withAuth_, authAddress_)));
        bytes = co_await std::move(waiting);
    } catch (...) {
        bytes = QByteArray();
    }
    if (!self || !bytes || generation != generation_) co_return;
    if (bytes->isEmpty()) co_return setState(State::Failed);
    auto render = framework::guarded(this, renderSvgElsewhere(*bytes, physicalBox()));
    const std::optional<QImage> image = co_await std::move(render);
    if (!image) co_return;  // gone
    showDecoded(*image, generation);
}

// Reached only when showFileInline() declined the file. A change of address during the decode is
// caught in showDecoded().
QCoro::Task<void> NetImage::loadLocal(QString path, quint64 generation) {
    auto decode = framework::guarded(this, decodeFileElsewhere(path, currentDecodeWidth()));
    const std::optional<QImage> image = co_await std::move(decode);
    if (!image) co_return;  // gone
    showDecoded(*image, generation);
}

void NetImage::showDecoded(const QImage &image, quint64 generation, bool fade) {
    if (generation != generation_) return;  // showing another address now
    if (image.isNull())
        setState(State::Failed);
    else
        showImage(image, fade);
}

// Scales to the physical box if both sides are set, otherwise keeps the decoded size. Cover fills
// the box and crops the middle: a 200x100 image in a 100x100 box stays 200x100 and is cut from x =
// 50.
void NetImage::showImage(const QImage &image, bool fade) {
    const qreal dpr = devicePixelRatioF();
    QSize box = physicalBox();
    QImage shown = image;
    if (!box.isEmpty()) {
        const Qt::AspectRatioMode mode = fit_ == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
        shown = image.scaled(box, mode, Qt::SmoothTransformation);
        if (fit_ == ImageFit::Cover)
            shown = shown.copy((shown.width() - box.width()) / 2, (shown.height() - box.height()) / 2, box.width(),
                               box.height());
    }
    QPixmap pixmap = QPixmap::fromImage(shown);
    // The pixels are physical, so the ratio must be set for layout and painting: 200 pixels at dpr
    // 2 take up 100 logical units.
    pixmap.setDevicePixelRatio(dpr);
    setPixmap(pixmap);
    if (fade) {
        auto *in = new QVariantAnimation(this);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        in->setDuration(kImageFadeMs);
        in->setEasingCurve(QEasingCurve::InCubic);
        connect(in, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            imageOpacity_ = v.toReal();
            update();
        });
        // Set before the animation starts, so the new pixmap cannot be painted once at full
        // opacity.
        imageOpacity_ = 0.0;
        imageFade_ = in;
        in->start(QAbstractAnimation::DeleteWhenStopped);
        // The placeholder is a child widget and is painted above the picture, so it has to fade
        // for the picture to come through. If it is not on screen there is nothing to fade, and
        // setState() below just hides it.
        if (placeholder_ && placeholder_->isVisible()) {
            auto *effect = new QGraphicsOpacityEffect(placeholder_);
            placeholder_->setGraphicsEffect(effect);
            auto *out = new QVariantAnimation(this);
            out->setStartValue(1.0);
            out->setEndValue(0.0);
            out->setDuration(kPlaceholderFadeMs);
            out->setEasingCurve(QEasingCurve::OutCubic);
            connect(out, &QVariantAnimation::valueChanged, effect,
                    [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
            // Clearing the flag before setState() is what finally hides the placeholder. Listeners
            // therefore get a second stateChanged with the state still Shown.
            connect(out, &QVariantAnimation::finished, this, [this] {
                placeholderFading_ = false;
                if (placeholder_) placeholder_->setGraphicsEffect(nullptr);
                setState(state_);
            });
            // Must be true before setState(State::Shown) runs, or the placeholder would vanish at
            // once.
            placeholderFading_ = true;
            placeholderFade_ = out;
            out->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    setState(State::Shown);
}

// Disconnects before stopping, so no late signal can change the opacity or state of the next load.
// Removing the effect also deletes it, which leaves a placeholder that is kept for the next load
// fully opaque.
void NetImage::stopFades() {
    for (QVariantAnimation *fade : {imageFade_.data(), placeholderFade_.data()})
        if (fade) {
            fade->disconnect(this);
            fade->stop();
        }
    imageOpacity_ = 1.0;
    placeholderFading_ = false;
    if (placeholder_) placeholder_->setGraphicsEffect(nullptr);
}

void NetImage::paintEvent(QPaintEvent *event) {
    // QLabel does the painting unless a fade is running or the picture is round; the code below
    // handles those two cases and places the pixmap by the label's own alignment.
    if ((imageOpacity_ >= 1.0 && !round_) || pixmap().isNull()) return QLabel::paintEvent(event);
    QPainter painter(this);
    if (round_) {
        // A clip path drawn with antialiasing gives the circle a soft edge,
        // which a widget mask (whole pixels in or out) cannot.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        painter.setClipPath(circle);
    }
    painter.setOpacity(std::min<qreal>(imageOpacity_, 1.0));
    style()->drawItemPixmap(&painter, contentsRect(), int(alignment()), pixmap());
}

// The placeholder stays up in Shown while it fades, and a custom error view also serves the Empty
// state. The signal comes last, so listeners find the views and the size already updated.
void NetImage::setState(State state) {
    state_ = state;
    if (placeholder_) placeholder_->setVisible(state == State::Loading || (state == State::Shown && placeholderFading_));
    if (error_) error_->setVisible(state == State::Failed || state == State::Empty);
    for (QWidget *view : {placeholder_.data(), error_.data()})
        if (view) view->setGeometry(rect());
    applyBox();
    emit stateChanged();
}

// An empty view without an error view takes no room. Every other state sets both the minimum and
// maximum of each side again, which undoes that 0x0. Fractions round up, so 40.2 becomes 41; a
// side that is unset, negative or not finite is left to the layout.
void NetImage::applyBox() {
    if (state_ == State::Empty && !error_) {
        setFixedSize(0, 0);
        return;
    }
    const auto fix = [](std::optional<double> v) { return v && std::isfinite(*v) && *v >= 0; };
    if (fix(width_))
        setFixedWidth(int(std::ceil(*width_)));
    else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (fix(height_))
        setFixedHeight(int(std::ceil(*height_)));
    else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Needs both sides above zero, unlike applyBox(), which accepts 0 and treats each side by itself.
// An empty result means "no box": showImage() then skips scaling and renderSvg() uses the
// picture's own size.
QSize NetImage::physicalBox() const {
    const auto fix = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; };
    if (!fix(width_) || !fix(height_)) return {};
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(*width_ * dpr)), int(std::lround(*height_ * dpr)));
}

std::optional<int> NetImage::currentDecodeWidth() const { return decodeWidth(cacheWidth_, width_, devicePixelRatioF()); }

void NetImage::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    // These views are in no layout, so they have to be fitted to the label by hand.
    for (QWidget *view : {placeholder_.data(), error_.data()})
        if (view) view->setGeometry(rect());
}

} // namespace zelto
