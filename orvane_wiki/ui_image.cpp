#include "orvane_wiki/ui.h"

#include "orvane_wiki/http.h"
#include "orvane_wiki/ui_parts.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvane_wiki {

namespace {

constexpr int kLoadingHeight = 160;
constexpr int kFailedHeight = 72;
constexpr double kMaxZoom = 5.0;

// Keeps every push button of a view at least 48 by 40, with no maximum size:
// each button inside the view is sized when it is first polished.
class ButtonSizer : public QObject {
public:
    // The filter sits on the application, because a filter on the view would not see events sent
    // to its descendants. As a child of the view it is deleted with it, which also removes the
    // filter.
    explicit ButtonSizer(QWidget *view) : QObject(view), view_(view) { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // Polish reaches a widget before it is first shown, so buttons added to the view later are
        // sized too. Returning false lets the event go on to its widget.
        if (event->type() != QEvent::Polish) return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !view_->isAncestorOf(button)) return false;
        const QSize min = button->minimumSize();
        // A larger minimum is kept: 100 by 30 becomes 100 by 40.
        button->setMinimumSize(std::max(min.width(), 48), std::max(min.height(), 40));
        button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return false;
    }

private:
    QWidget *view_;
};

// The image over the dimmed page below: wheel zooms up to 5 times, dragging
// pans, a tap anywhere closes it.
class ZoomView : public QWidget {
public:
    ZoomView(OrvaneWiki wiki, const QString &url, const WikiStrings &s) {
        setObjectName(QStringLiteral("orvane_wiki_zoom"));
        image_ = new WikiImage(std::move(wiki), url, WikiImage::Fit::Contain, Qt::AlignCenter, nullptr, this);
        // Mouse events pass through the picture to this widget, which does the panning and
        // closing.
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Created after the image, so it is stacked above it and stays clickable when the image is
        // enlarged.
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("orvane_wiki_zoom_close"));
        close_->setToolTip(s.t(QStringLiteral("close")));
        close_->setIcon(parts::glyphIcon(parts::glyph::kClose, Qt::white, 20));
        close_->setIconSize(QSize(20, 20));
        close_->setFixedSize(40, 40);
        close_->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,40); border-radius: 20px; }"));
        connect(close_, &QToolButton::clicked, this, [this] { leave(); });
    }

    double zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 222));  // 87 %, over the live page below
    }
    void resizeEvent(QResizeEvent *) override {
        // The button is in no layout, so each resize puts it back 8 pixels from the top right
        // corner.
        close_->move(width() - close_->width() - 8, 8);
        place();
    }
    void wheelEvent(QWheelEvent *e) override {
        const double before = zoom_;
        // A usual wheel notch is 120 units, and 1.0015 to the power 120 is about 1.2, so one notch
        // enlarges by a fifth and the opposite notch undoes it.
        zoom_ = std::clamp(zoom_ * std::pow(1.0015, e->angleDelta().y()), 1.0, kMaxZoom);
        // Keep the point under the pointer where it is.
        const QPointF at = e->position() - QPointF(width() / 2.0, height() / 2.0) - offset_;
        // With the pointer 100 pixels right of the image's centre and the zoom going from 1 to 2,
        // the point below it would move to 200, so the offset shifts by -100. The ratio uses the
        // clamped zoom, so at a limit it is 1 and nothing moves.
        offset_ -= at * (zoom_ / before - 1.0);
        // The clamp returns exactly 1.0 at its lower bound, so the comparison holds. At that size
        // the image fills the view again and any pan is dropped.
        if (zoom_ == 1.0) offset_ = {};
        place();
        e->accept();
    }
    void mousePressEvent(QMouseEvent *e) override {
        pressAt_ = e->position();
        last_ = e->position();
        moved_ = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // More than 4 pixels from the press counts as a drag, even when nothing can pan at zoom 1.
        // The mark stays until the next press, so dragging back to the start does not close the
        // view.
        if ((e->position() - pressAt_).manhattanLength() > 4) moved_ = true;
        if (zoom_ > 1.0) {
            offset_ += e->position() - last_;
            place();
        }
        last_ = e->position();
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (!moved_) leave();
    }

private:
    // Enlarges the image widget itself, which fits its picture to its own size. A 400 by 300 view
    // at zoom 2 with no offset gives an 800 by 600 image placed at -200, -150.
    void place() {
        const QSizeF size = QSizeF(this->size()) * zoom_;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + offset_;
        image_->setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
    }
    // Pops only while this view is the top page, so a second tap cannot close the page below it.
    void leave() {
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    }

    WikiImage *image_ = nullptr;
    QToolButton *close_ = nullptr;
    double zoom_ = 1.0;
    QPointF offset_;
    QPointF pressAt_, last_;
    bool moved_ = false;
};

// The colours come from the parent's palette, so `parent` must not be null.
QWidget *fallbackBox(QWidget *parent, bool loading) {
    auto *box = new QFrame(parent);
    box->setObjectName(loading ? QStringLiteral("orvane_wiki_image_loading") : QStringLiteral("orvane_wiki_image_failed"));
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, parts::surfaceContainer(parent));
    box->setPalette(p);
    auto *column = new QVBoxLayout(box);
    if (loading) {
        column->addWidget(parts::progress());
    } else {
        column->addWidget(parts::iconLabel(parts::glyph::kImage, 24, parts::muted(parent)), 0, Qt::AlignCenter);
    }
    return box;
}

// The result can still be null when there is no root navigator; callers check for that.
framework::Navigator *navigatorFor(QWidget *context) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    return nav ? nav : framework::Navigator::root();
}

} // namespace

// The sizer belongs to `view`. Call this before the view is shown, since buttons polished earlier
// keep their sizes.
QWidget *wikiThemed(QWidget *view) {
    new ButtonSizer(view);
    return view;
}

WikiImage::WikiImage(OrvaneWiki wiki, const QString &url, Fit fit, Qt::Alignment alignment, QWidget *placeholder,
                     QWidget *parent)
    : QWidget(parent), wiki_(std::move(wiki)), fit_(fit), alignment_(alignment), placeholder_(placeholder) {
    setObjectName(QStringLiteral("orvane_wiki_image"));
    // Either the caller's placeholder or the two built-in boxes exist, never both, so the other
    // pointers stay null and are tested before use.
    if (placeholder_) placeholder_->setParent(this);
    else {
        loadingBox_ = fallbackBox(this, true);
        failedBox_ = fallbackBox(this, false);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setUrl(url);
}

void WikiImage::setUrl(const QString &url) {
    // The generation test lets the constructor's call through even when the address is empty and
    // so equals the initial `url_`.
    if (url == url_ && generation_ > 0) return;
    url_ = url;
    image_ = QImage();
    show(Shown::Loading);
    framework::detach(lookUp(++generation_), QStringLiteral("orvane_wiki image"));
}

QCoro::Task<void> WikiImage::lookUp(int generation) {
    // The widget may be deleted while the lookup waits. The guard and the copies of the wiki and
    // address are taken before the first wait, so nothing is read from a dead object.
    const QPointer<WikiImage> self(this);
    const OrvaneWiki wiki = wiki_;
    const QString url = url_;
    const std::optional<QString> file = co_await wiki.imageFile(url);
    // `self` is tested first because `generation_` is a member. Every wait that is followed by
    // member access needs this check.
    if (!self || generation != generation_) co_return;
    if (file) {
        QImageReader reader(*file);
        // Applies the orientation stored in the file, so the size used for layout matches the
        // upright picture.
        reader.setAutoTransform(true);
        image_ = reader.read();
        // A cached file that cannot be decoded ends as Failed, with no network attempt.
        show(image_.isNull() ? Shown::Failed : Shown::File);
        co_return;
    }
    QImage fetched;
    const QString scheme = QUrl(url).scheme();
    // Straight from the network only: never a local file or a resource the address names.
    if (scheme == u"https" || scheme == u"http") {
        try {
            const Config &c = wiki.config();
            const HttpLimits limits{c.imageOpenTimeout, c.imageReceiveTimeout, c.imageReceiveTimeout};
            const QList<QPair<QByteArray, QByteArray>> noHeaders;
            const HttpAnswer answer = co_await httpGet(QUrl(url), noHeaders, limits);
            // Any other status leaves `fetched` null, which ends as Failed, as do an exception and
            // undecodable data. The result stays local until the widget is known to be alive.
            if (answer.status == 200) fetched = QImage::fromData(answer.body);
        } catch (...) {
            // Not shown: the placeholder says so.
        }
    }
    if (!self || generation != generation_) co_return;
    image_ = fetched;
    show(image_.isNull() ? Shown::Failed : Shown::Network);
}

// Set `image_` before calling this, since the new geometry and the repaint depend on it. The name
// hides QWidget::show() for this class; use setVisible(true) to show the widget.
void WikiImage::show(Shown shown) {
    shown_ = shown;
    const bool waiting = shown == Shown::Loading, failed = shown == Shown::Failed;
    if (placeholder_) placeholder_->setVisible(waiting || failed);
    if (loadingBox_) loadingBox_->setVisible(waiting);
    if (failedBox_) failedBox_->setVisible(failed);
    updateGeometry();
    update();
    // Emitted last, so handlers see the final state. A superseded lookup never gets here.
    if (!waiting) emit settled();
}

int WikiImage::heightForWidth(int width) const {
    int h = kLoadingHeight;
    // An 800 by 600 image at width 400 asks for 300; a maximum of 200 would cut that to 200.
    if (!image_.isNull()) h = image_.width() > 0 ? int(std::lround(double(width) * image_.height() / image_.width())) : 0;
    else if (placeholder_) h = placeholder_->sizeHint().height();
    else if (shown_ == Shown::Failed) h = kFailedHeight;
    return maxImageHeight_ > 0 ? std::min(h, maxImageHeight_) : h;
}

QSize WikiImage::sizeHint() const {
    // Caps the preferred width at 760: a 1520 by 1000 image asks for 760 by 500. Smaller images
    // ask for their own width.
    const int w = image_.isNull() ? 240 : std::min(image_.width(), 760);
    return {w, heightForWidth(w)};
}

void WikiImage::resizeEvent(QResizeEvent *) {
    for (QWidget *w : {placeholder_, loadingBox_, failedBox_})
        if (w) w->setGeometry(rect());
}

void WikiImage::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void WikiImage::paintEvent(QPaintEvent *) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF source = image_.size();
    // For an 800 by 600 image in a 400 by 400 view, Contain draws 400 by 300 and Cover about 533
    // by 400.
    QSizeF drawn = source.scaled(QSizeF(size()), fit_ == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    // Centred unless an alignment flag overrides that axis. With Cover the position can be
    // negative: 400 minus 533 halves to about -67, trimming both sides equally.
    double x = (width() - drawn.width()) / 2.0, y = (height() - drawn.height()) / 2.0;
    if (alignment_ & Qt::AlignLeft) x = 0;
    if (alignment_ & Qt::AlignRight) x = width() - drawn.width();
    if (alignment_ & Qt::AlignTop) y = 0;
    if (alignment_ & Qt::AlignBottom) y = height() - drawn.height();
    p.setClipRect(rect());
    p.drawImage(QRectF(QPointF(x, y), drawn), image_);
}

// The arguments are taken by value because the task outlives the call. `context` is used only
// before the first wait. Without a navigator the task ends at once with an empty value.
QCoro::Task<QVariant> wikiZoom(QWidget *context, QString url, OrvaneWiki wiki, WikiStrings s) {
    framework::Navigator *nav = navigatorFor(context);
    if (!nav) co_return QVariant();
    QWidget *page = wikiThemed(new ZoomView(std::move(wiki), url, s));
    co_return co_await nav->pushOverlay(page, QStringLiteral("orvane_wiki_zoom"));
}

QCoro::Task<QVariant> OrvaneWikiNav::open(OrvaneWiki wiki, QWidget *context) {
    framework::Navigator *nav = navigatorFor(context);
    if (!nav) co_return QVariant();
    QWidget *page = wikiThemed(new OrvaneWikiScreen(std::move(wiki)));
    // The navigator is looked up before the page is built, so no page is left without an owner
    // when there is none.
    co_return co_await nav->push(page, QStringLiteral("orvane_wiki"));
}

QCoro::Task<QVariant> OrvaneWikiNav::openTopic(OrvaneWiki wiki, QWidget *context, QString slug, WikiTopicCard card) {
    framework::Navigator *nav = navigatorFor(context);
    if (!nav) co_return QVariant();
    QWidget *page = wikiThemed(new OrvaneWikiTopicScreen(std::move(wiki), std::move(slug), std::move(card)));
    co_return co_await nav->push(page, QStringLiteral("orvane_wiki_topic"));
}

} // namespace orvane_wiki
