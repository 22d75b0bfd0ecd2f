/*
 * Loads a 3D model in the background and shows it on a canvas that can be turned and zoomed. The
 * first show starts a load; it awaits the loader's bytes, parses them on a worker and ends in the
 * ready, too-big or failed state, and rebuild turns the state into child widgets. The canvas
 * passes pointer input to the view, which makes a new camera and hands it back for repainting.
 * Each load carries a generation number, and a result whose number is no longer current is
 * dropped, so a slow old load cannot replace a newer one.
 */
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_text.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHash>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QToolButton>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace orvane_sales_design_tv {

namespace {

constexpr int kEdgeMargin = 10;
constexpr framework::Duration kSpinStep{50};

// The solid icon font whose code points the viewer uses.
QString viewerIconFamily() {
    // Looked up once per process. A file that is missing or yields no family is passed over; if
    // neither path works, the plain family name is left for Qt to match.
    static const QString family = [] {
        const char *paths[] = {"/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf",
                               "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf"};
        for (const char *path : paths) {
            if (!QFile::exists(QString::fromLatin1(path))) continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) return families.first();
        }
        return QStringLiteral("FontAwesome");
    }();
    return family;
}

QFont viewerIconFont(int pixelSize) {
    QFont f(viewerIconFamily());
    f.setPixelSize(pixelSize);
    return f;
}

// What the worker hands back: the model, or which failure.
struct ParseOutcome {
    // Null means failure, and tooBig then tells which kind.
    std::shared_ptr<const Sdtv3dModel> model;
    bool tooBig = false;
};

// The key serves as text key, object name suffix and action name, and the table's order is the
// order of the buttons.
struct ToolSpec {
    const char *key;
    char16_t icon;
};
constexpr ToolSpec kToolSpecs[] = {{"iso", 0xF1B2},     {"front", 0xF0C8},    {"side", 0xF0DB}, {"top", 0xF063},
                                   {"zoom_in", 0xF00E}, {"zoom_out", 0xF010}, {"fit", 0xF05B}};

// A ring with a gap, turned by the view's spin timer.
class SpinnerRing : public QWidget {
public:
    explicit SpinnerRing(QWidget *parent) : QWidget(parent) { setFixedSize(28, 28); }
    // Twelve steps of 30 degrees make a full turn.
    void step() {
        angle_ = (angle_ + 30) % 360;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x47, 0x55, 0x69), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, anticlockwise, so the negated start turns
        // the ring clockwise. The span of 270 leaves a quarter open, and the inset of 3 keeps the
        // 3-pixel pen inside the widget.
        p.drawArc(QRectF(3, 3, 22, 22), -angle_ * 16, 270 * 16);
    }

private:
    int angle_ = 0;
};

} // namespace

// The model's canvas: paints the renderer with the current camera and takes the pointer.
class Sdtv3dCanvas : public QWidget {
public:
    // The canvas is a child of the view it calls back, so view_ stays valid while events arrive.
    explicit Sdtv3dCanvas(Sdtv3dView *view) : QWidget(view), view_(view) {
        setObjectName(QStringLiteral("sdtv3d-canvas"));
        setAttribute(Qt::WA_AcceptTouchEvents);
        // The canvas paints no background of its own; the view's gradient shows behind the model.
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(false);
    }

    // Repaints only when the renderer or the camera is another object.
    void setPainter(std::shared_ptr<Sdtv3dRenderer> renderer, std::shared_ptr<const Sdtv3dCamera> camera) {
        if (renderer == renderer_ && camera == camera_) return;
        renderer_ = std::move(renderer);
        camera_ = std::move(camera);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!renderer_ || !camera_) return;
        QPainter p(this);
        paintModel(p, QSizeF(size()), *renderer_, *camera_);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        last_ = e->position();
        view_->gestureStarted();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        // Each move reports the distance since the previous event, not since the press, because
        // dragBy adds to the current camera.
        const QPointF d = e->position() - last_;
        last_ = e->position();
        view_->dragBy(d.x(), d.y());
    }
    void wheelEvent(QWheelEvent *e) override {
        // Qt's angle is positive away from the user (scrolling up); the view takes "down" as positive.
        const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
        view_->scrolled(-dy);
        e->accept();
    }
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto *t = static_cast<QTouchEvent *>(e);
            touch(t->points(), e->type() == QEvent::TouchEnd);
            // An accepted begin is what makes Qt send the following updates here, and it keeps the
            // touch from also arriving as mouse events.
            e->accept();
            return true;
        }
        case QEvent::NativeGesture: {
            auto *g = static_cast<QNativeGestureEvent *>(e);
            if (g->gestureType() == Qt::BeginNativeGesture) {
                nativeScale_ = 1;
                view_->gestureStarted();
            } else if (g->gestureType() == Qt::ZoomNativeGesture) {
                // Qt reports each zoom as an increment, while pinchTo wants the scale since the
                // gesture began: two steps of 0.1 give 1.21.
                nativeScale_ *= 1 + g->value();
                view_->pinchTo(nativeScale_);
            }
            e->accept();
            return true;
        }
        default:
            return QWidget::event(e);
        }
    }

private:
    // Turns raw touch points into view gestures: one finger drags, two or more pinch. positions_
    // keeps the last place of each finger between events.
    void touch(const QList<QEventPoint> &points, bool ended) {
        // Positions by point id: a stationary point keeps the last position it moved to.
        QList<QPointF> down;
        QPointF moved;
        for (const QEventPoint &p : points) {
            if (p.state() == QEventPoint::Released) {
                positions_.remove(p.id());
                continue;
            }
            const QPointF at = p.state() == QEventPoint::Stationary ? positions_.value(p.id(), p.position()) : p.position();
            // The drag follows the first finger still down; a finger not seen before counts as
            // unmoved.
            if (down.isEmpty()) moved = at - positions_.value(p.id(), at);
            positions_[p.id()] = at;
            down.append(at);
        }
        // Forgetting the fingers here makes the next touch start as a new gesture.
        if (ended || down.isEmpty()) {
            fingers_ = 0;
            positions_.clear();
            return;
        }
        const double spread = down.size() >= 2 ? QLineF(down[0], down[1]).length() : 0;
        if (down.size() != fingers_) {
            // A new gesture whenever a finger lands or lifts: no jump of the focal point.
            fingers_ = static_cast<int>(down.size());
            // Later pinches are measured against this distance: from 100 to 150 pixels is a scale
            // of 1.5.
            startSpread_ = spread;
            view_->gestureStarted();
            return;
        }
        if (fingers_ >= 2) {
            if (startSpread_ > 0) view_->pinchTo(spread / startSpread_);
            return;
        }
        view_->dragBy(moved.x(), moved.y());
    }

    Sdtv3dView *view_;
    std::shared_ptr<Sdtv3dRenderer> renderer_;
    std::shared_ptr<const Sdtv3dCamera> camera_;
    QPointF last_;
    QHash<int, QPointF> positions_;
    int fingers_ = 0;
    double startSpread_ = 0;
    double nativeScale_ = 1;
};

// Builds the widgets for the initial state but does not call the loader; that waits for the first
// show.
Sdtv3dView::Sdtv3dView(Sdtv3dLoader loader, QString lang, QString key, QWidget *parent)
    : QWidget(parent), loader_(std::move(loader)), lang_(std::move(lang)), key_(std::move(key)),
      camera_(std::make_shared<const Sdtv3dCamera>(Sdtv3dCamera::standard())) {
    setObjectName(QStringLiteral("sdtv3d-view"));
    spin_.setCallback([this] {
        // spinner_ is null outside the loading state, and the cast then gives null, so a tick
        // without a ring does nothing.
        if (auto *ring = dynamic_cast<SpinnerRing *>(spinner_)) ring->step();
    });
    rebuild();
}

Sdtv3dView::~Sdtv3dView() {
    // Makes a load still in flight stale, in addition to the guarded pointer it holds.
    ++generation_;
    renderer_.reset();
}

QString Sdtv3dView::t(const QString &key) const { return sdtv3dText(key, lang_); }

// Runs on a worker thread, so it must not touch a view or any widget.
Sdtv3dModel Sdtv3dView::_parse(const QByteArray &bytes) { return sdtv3dParseGlb(bytes); }

// A new key restarts a load if one has already begun; before the first show it is just stored. The
// restart rebuilds the widgets anyway, which covers a language change in the same call. A new
// loader alone is kept for the next start and triggers nothing.
void Sdtv3dView::configure(Sdtv3dLoader loader, QString lang, QString key) {
    loader_ = std::move(loader);
    const bool newLanguage = lang != lang_;
    lang_ = std::move(lang);
    if (key != key_) {
        key_ = std::move(key);
        if (started_) {
            _start();
            return;
        }
    }
    if (newLanguage) rebuild();
}

void Sdtv3dView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Hiding and showing again keeps the loaded model and camera.
    if (started_) return;
    started_ = true;
    _start();
}

void Sdtv3dView::_start() {
    // The number goes up first, so any earlier load is stale before the state it might write to is
    // reset.
    const int g = ++generation_;
    renderer_.reset();
    state_ = State::Loading;
    camera_ = std::make_shared<const Sdtv3dCamera>(Sdtv3dCamera::standard());
    rebuild();
    framework::detach(load(QPointer<Sdtv3dView>(this), g, loader_), QStringLiteral("sdtv3d-load"));
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first await. Since it may resume when the view is gone or has
// restarted, current() is asked after each await before the view is touched.
QCoro::Task<void> Sdtv3dView::load(QPointer<Sdtv3dView> self, int generation, Sdtv3dLoader loader) {
    auto current = [&] { return self && self->generation_ == generation; };
    bool tooBig = false;
    try {
        // Caught below like any other error, so a missing loader ends in the failed state.
        if (!loader) throw std::runtime_error("no loader");
        const QByteArray bytes = co_await loader();
        if (!current()) co_return;
        // The lambda holds its own handle on the bytes and no view. Its exceptions are turned into
        // a ParseOutcome, so the worker returns a value even when parsing fails.
        QFuture<ParseOutcome> work = QtConcurrent::run(framework::workers(), [bytes]() {
            ParseOutcome out;
            try {
                out.model = std::make_shared<const Sdtv3dModel>(_parse(bytes));
            } catch (const Sdtv3dError &e) {
                out.tooBig = e.code() == "too_big";
            } catch (...) {
            }
            return out;
        });
        const ParseOutcome out = co_await work;
        if (!current()) co_return;
        if (out.model) {
            // Parsing is the worker's whole share; the renderer, the state and the widgets are set
            // after the await.
            self->renderer_ = std::make_shared<Sdtv3dRenderer>(out.model);
            self->state_ = State::Ready;
            self->rebuild();
            co_return;
        }
        tooBig = out.tooBig;
    } catch (const Sdtv3dError &e) {
        // The loader itself may also report a model that is too big.
        tooBig = e.code() == "too_big";
    } catch (...) {
    }
    // Asked again because an exception from the loader skips the checks inside the try block.
    if (!current()) co_return;
    // The state is a value: a failure whose text is empty still ends the wait.
    self->renderer_.reset();
    self->state_ = tooBig ? State::TooBig : State::Failed;
    self->rebuild();
}

void Sdtv3dView::setCamera(Sdtv3dCamera camera) {
    // A new object each time, even for equal values, so the canvas sees another pointer and
    // repaints. Without a canvas the camera is kept, and rebuild passes it on.
    camera_ = std::make_shared<const Sdtv3dCamera>(camera);
    if (canvas_) canvas_->setPainter(renderer_, camera_);
}

// Fixes the zoom that pinchTo multiplies, so it has to run before the first pinch of a gesture.
void Sdtv3dView::gestureStarted() { pinchBaseZoom_ = camera_->zoom; }

void Sdtv3dView::dragBy(double dx, double dy) {
    // Dragging over the view's full height turns 180 degrees, and a view lower than 200 counts as
    // 200. At height 600 one pixel is 0.3 degrees: 50 pixels down takes phi from 62 to 47, a view
    // from higher up. copyWith stops phi at the poles, while theta runs on freely.
    const double k = 180.0 / std::max<double>(height(), 200);
    setCamera(camera_->copyWith(camera_->phi - dy * k, camera_->theta - dx * k));
}

// Works from the zoom at the gesture's start, so the limits leave no drift: from 10, a scale of
// 1.5 stops at 12, and going back to 1.1 gives 11.
void Sdtv3dView::pinchTo(double totalScale) { setCamera(camera_->withZoom(pinchBaseZoom_ * totalScale)); }

// The sign alone counts; each wheel event is one step, whatever its size.
void Sdtv3dView::scrolled(double verticalDelta) { _zoom(verticalDelta > 0 ? kWheelOut : kWheelIn); }

void Sdtv3dView::_zoom(double factor) { setCamera(camera_->withZoom(camera_->zoom * factor)); }

// Each preset also resets the zoom to 1. "iso" has no test of its own and takes the standard
// camera, as would an unknown name.
void Sdtv3dView::_view(const QString &preset) {
    if (preset == QLatin1String("front")) setCamera({0, 90, 1});
    else if (preset == QLatin1String("side")) setCamera({90, 90, 1});
    else if (preset == QLatin1String("top")) setCamera({0, 0, 1});
    else setCamera(Sdtv3dCamera::standard());
}

// Keeps the angles, unlike the presets.
void Sdtv3dView::fit() { setCamera(camera_->withZoom(1)); }

// Replaces the child widgets with those of the current state. Because the old ones are deleted on
// the spot, it must not be called from an event handler of one of them; the tool buttons and
// canvas gestures go through setCamera, which leaves the widgets alone.
void Sdtv3dView::rebuild() {
    // Deleted at once: a replaced state leaves nothing behind for a lookup by name.
    for (QWidget *w : {body_, static_cast<QWidget *>(canvas_), tools_, pill_}) delete w;
    // The spinner is a child of the body and died with it, so its pointer is cleared too before
    // the timer could use it.
    body_ = tools_ = pill_ = spinner_ = nullptr;
    canvas_ = nullptr;
    spin_.stop();
    switch (state_) {
    case State::TooBig:
        body_ = _notice(QChar(0xF1B2), t(QStringLiteral("tv_heavy")));
        break;
    case State::Failed:
        body_ = _notice(QChar(0xF071), t(QStringLiteral("error")));
        break;
    case State::Loading:
        body_ = _loading();
        spin_.start(kSpinStep, true);
        break;
    case State::Ready:
        canvas_ = new Sdtv3dCanvas(this);
        canvas_->setPainter(renderer_, camera_);
        tools_ = _tools();
        pill_ = _pill();
        break;
    }
    // Qt leaves a child hidden when it is added to a parent already on screen, so each one is
    // shown explicitly.
    for (QWidget *w : {body_, static_cast<QWidget *>(canvas_), tools_, pill_})
        if (w) w->show();
    // Tools and hint lie over the canvas, which fills the view, and have to stay above it to be
    // seen and clicked.
    if (tools_) tools_->raise();
    if (pill_) pill_->raise();
    layoutChildren();
}

QWidget *Sdtv3dView::_tools() {
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("sdtv3d-tools"));
    panel->setStyleSheet(QStringLiteral("#sdtv3d-tools { background: rgba(255,255,255,0.92); border-radius: 10px; }"
                                        "QToolButton { border: none; border-radius: 8px; color: #334155; }"
                                        "QToolButton:hover { background: #E2E8F0; }"
                                        "QFrame#sdtv3d-divider { background: #CBD5E1; }"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    for (const ToolSpec &spec : kToolSpecs) {
        const QString key = QString::fromLatin1(spec.key);
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("sdtv3d-tool-") + key);
        button->setFixedSize(36, 36);
        button->setFont(viewerIconFont(16));
        button->setText(QString(QChar(spec.icon)));
        button->setToolTip(t(key));
        button->setAccessibleName(t(key));
        button->setCursor(Qt::PointingHandCursor);
        // The key is captured by value, as the loop variable is gone by the time of a click. The
        // factors 1.25 and 0.8 are inverses, so zooming in and then out returns to the same zoom
        // unless a limit was hit.
        connect(button, &QToolButton::clicked, this, [this, key] {
            if (key == QLatin1String("zoom_in")) _zoom(1.25);
            else if (key == QLatin1String("zoom_out")) _zoom(0.8);
            else if (key == QLatin1String("fit")) fit();
            else _view(key);
        });
        column->addWidget(button);
        // Separates the view presets from the zoom buttons.
        if (key == QLatin1String("top")) {
            auto *divider = new QFrame(panel);
            divider->setObjectName(QStringLiteral("sdtv3d-divider"));
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
    }
    panel->adjustSize();
    return panel;
}

QWidget *Sdtv3dView::_pill() {
    auto *pill = new QFrame(this);
    pill->setObjectName(QStringLiteral("sdtv3d-hint"));
    pill->setStyleSheet(QStringLiteral("#sdtv3d-hint { background: rgba(15,23,42,0.72); border-radius: 14px; }"
                                       "QLabel { color: white; }"));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(QString(QChar(0xF25A)), pill);
    icon->setFont(viewerIconFont(13));
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // The platform is chosen at compile time: a desktop build shows the wheel hint even on a touch
    // screen.
    const QString key = QStringLiteral("hint_touch");
#else
    const QString key = QStringLiteral("hint");
#endif
    auto *text = new QLabel(t(key), pill);
    text->setObjectName(QStringLiteral("sdtv3d-hint-text"));
    row->addWidget(icon);
    row->addWidget(text);
    pill->adjustSize();
    return pill;
}

QWidget *Sdtv3dView::_loading() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("sdtv3d-loading"));
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    // Also sets spinner_, which the timer's callback turns.
    spinner_ = new SpinnerRing(box);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    auto *text = new QLabel(t(QStringLiteral("loading")), box);
    text->setObjectName(QStringLiteral("sdtv3d-loading-text"));
    text->setStyleSheet(QStringLiteral("color: #475569;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    return box;
}

QWidget *Sdtv3dView::_notice(QChar icon, const QString &text) {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("sdtv3d-notice"));
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    auto *glyph = new QLabel(QString(icon), box);
    glyph->setObjectName(QStringLiteral("sdtv3d-notice-icon"));
    glyph->setFont(viewerIconFont(40));
    glyph->setStyleSheet(QStringLiteral("color: #64748B;"));
    glyph->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("sdtv3d-notice-text"));
    // With the maximum width below, a long message wraps into a column instead of running across
    // the view.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #334155;"));
    label->setMaximumWidth(420);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
    return box;
}

// Places the children by hand, since the tools and the hint overlap the canvas. Called after each
// rebuild and resize.
void Sdtv3dView::layoutChildren() {
    const QRect all = rect();
    if (body_) body_->setGeometry(all);
    if (canvas_) canvas_->setGeometry(all);
    if (tools_) {
        const QSize s = tools_->sizeHint();
        // QRect::right() is the last pixel inside, hence the + 1. In a view 800 wide, a panel of
        // 44 starts at 799 + 1 - 10 - 44 = 746 and leaves a gap of 10.
        tools_->setGeometry(all.right() + 1 - kEdgeMargin - s.width(), kEdgeMargin, s.width(), s.height());
    }
    if (pill_) {
        const QSize s = pill_->sizeHint();
        pill_->setGeometry(kEdgeMargin, all.bottom() + 1 - kEdgeMargin - s.height(), s.width(), s.height());
    }
}

void Sdtv3dView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void Sdtv3dView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPointF centre(width() / 2.0, height() * 0.42);
    // At 800 by 600 the centre is (400, 252) and the radius 600; beyond the radius the outer
    // colour continues.
    QRadialGradient g(centre, std::max(width(), height()) * 0.75);
    g.setColorAt(0, QColor(0xF8, 0xFA, 0xFC));
    g.setColorAt(1, QColor(0xDD, 0xE5, 0xEF));
    p.fillRect(rect(), g);
}

} // namespace orvane_sales_design_tv
