/*
 * Shows a PDF as one column of pages with zoom, gliding scroll, links and a floating bar. load()
 * runs from the event loop, measures the pages and sets ready_; until then zooming and rendering
 * do nothing. Page positions are stored for zoom 1 and multiplied by zoom_ on use, so a zoom
 * change rewrites none of them. Scrolling leads to requestVisible(), and rendered pages pass
 * through onRendered() and a worker to keepRendered(), which fills the cache that paintEvent()
 * draws from. No page is requested during a glide; the nearest cached image is stretched
 * meanwhile.
 */
#include "zelto/widgets/pdf_document_view.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "platform/launcher.h"
#include "platform/pdf_links.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelto {

Q_LOGGING_CATEGORY(lcPdf, "zelto-pdf")

namespace {

// Lucide glyphs of the bar.
constexpr char32_t kPdfChevronLeft = 0xe06e;
constexpr char32_t kPdfChevronRight = 0xe06f;
constexpr char32_t kPdfZoomIn = 0xe1b6;
constexpr char32_t kPdfZoomOut = 0xe1b7;
constexpr char32_t kPdfFitWidth = 0xe1c6;

// The page fills the upper 32 bits and the scale the lower ones, so two pages at one scale, or one
// page at two scales, never share a key. The unsigned cast keeps the scale out of the upper half.
qint64 pdfImageKey(int page, int scaleKey) { return (static_cast<qint64>(page) << 32) | static_cast<quint32>(scaleKey); }

// Rows of a translucent fill painted in one go: the raster engine splits a
// translucent fill of more rows over its thread pool, and for the few
// pixels of a shadow's side that hand-over costs a scroll frame far more
// than the blending it shares out.
constexpr int kBandRows = 64;

// Fills a tall, narrow `band` with the translucent `shade` in pieces of
// kBandRows device rows, cut at whole device pixels so that every pixel is
// blended exactly once, as by a single fill. Pieces wholly outside the
// `visibleRows` device rows of the view are skipped.
void fillTallBand(QPainter &p, const QRectF &band, const QColor &shade, double dpr, int visibleRows) {
    const int top = static_cast<int>(std::floor(band.top() * dpr + 0.5));
    const int bottom = static_cast<int>(std::floor(band.bottom() * dpr + 0.5));
    if (bottom - top <= kBandRows) {
        p.fillRect(band, shade);
        return;
    }
    // The first piece that reaches the view, on the same cuts as from the top.
    const int start = top < 0 ? top + (-top / kBandRows) * kBandRows : top;
    // With top at -200, three whole pieces (192 rows) lie above the view and the loop starts at
    // -8.
    for (int y = start; y < bottom && y < visibleRows; y += kBandRows) {
        // The outer ends keep the band's own edges, and the cuts between pieces fall on whole
        // device pixels, where one piece ends exactly as the next begins.
        const double from = y == top ? band.top() : y / dpr;
        const double to = y + kBandRows >= bottom ? band.bottom() : (y + kBandRows) / dpr;
        p.fillRect(QRectF(band.x(), from, band.width(), to - from), shade);
    }
}

// A rendered page laid on white, ready to be copied to the screen as it is.
QImage pdfPageOnWhite(const QImage &image, double dpr) {
    QImage ready(image.size(), QImage::Format_RGB32);
    ready.fill(Qt::white);
    {
        QPainter onWhite(&ready);
        onWhite.drawImage(0, 0, image);
    }
    // Set after the copy: with the ratio already in place the painter would count in logical
    // pixels and draw the page enlarged.
    ready.setDevicePixelRatio(dpr);
    return ready;
}

} // namespace

// A replaceable hook for links that leave the document. The launch is detached, so nothing here
// waits for it; activateLinkAt() skips an empty function.
std::function<void(const QUrl &)> PdfDocumentView::openExternal = [](const QUrl &url) {
    framework::detach(platform::Launcher::I().openUrl(url), QStringLiteral("pdf link"));
};

PdfDocumentView::PdfDocumentView(QString path, FailureFn onFailure, QColor background, int bottomInset, QWidget *parent)
    : QAbstractScrollArea(parent), path_(std::move(path)), onFailure_(std::move(onFailure)), background_(background),
      bottomInset_(bottomInset) {
    setObjectName(QStringLiteral("pdf-view"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, background_);
    viewport()->setPalette(pal);
    // paintEvent() fills the whole background itself, so an automatic fill would only paint it
    // twice.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // A steady width: the fit zoom does not move when the column grows past the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    frame_.setCallback([this] { glideFrame(); });
    buildBar();
    // The first frame shows the loading state; the document opens right after it.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

// Document and renderer are both children of the view, and the base destructor would reach the
// document, added first, while the renderer still uses it.
PdfDocumentView::~PdfDocumentView() {
    frame_.stop();
    // The renderer's thread finishes before the document goes.
    delete renderer_;
    renderer_ = nullptr;
}

void PdfDocumentView::load() {
    doc_ = new QPdfDocument(this);
    const QPdfDocument::Error error = doc_->load(path_);
    if (error != QPdfDocument::Error::None) {
        // The name of the enum value, such as "FileNotFound", is what the owner and the log
        // receive.
        fail(QString::fromLatin1(QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(error))));
        return;
    }
    if (doc_->pageCount() < 1) {
        fail(QStringLiteral("the document has no pages"));
        return;
    }
    pages_.clear();
    for (int i = 0; i < doc_->pageCount(); ++i) pages_.push_back(doc_->pagePointSize(i));
    renderer_ = new QPdfPageRenderer(this);
    renderer_->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    renderer_->setDocument(doc_);
    connect(renderer_, &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage &image, QPdfDocumentRenderOptions, quint64 id) {
                onRendered(page, size, image, id);
            });
    // Set before layoutPages(): while it is false fitZoom() returns 1, and the first zoom would
    // ignore the width of the view.
    ready_ = true;
    currentPage_ = 1;
    layoutPages();
    // Links are read by a worker from the file path, apart from doc_. Until they arrive links_ is
    // empty and linkAt() finds nothing, while the pages can already be read. The watcher belongs
    // to the view, so a result that comes after the view is gone calls nothing.
    auto *watcher = new QFutureWatcher<std::vector<PdfLink>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        links_ = watcher->result();
        linksReady_ = true;
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(framework::workers(), platform::readPdfLinks, path_));
    updateBar();
    requestVisible();
    emit stateChanged();
    viewport()->update();
}

// Leaves a plain background without pages or bar and reports to the owner at most once. The report
// is queued, so load() has returned by the time onFailure_ runs.
void PdfDocumentView::fail(const QString &failure) {
    failed_ = true;
    qCWarning(lcPdf).noquote() << "PDFium recusou o documento:" << failure;
    viewport()->update();
    if (failureReported_) return;
    failureReported_ = true;
    // After the frame, and only while the view still exists.
    QPointer<PdfDocumentView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, failure] {
            if (self && self->onFailure_) self->onFailure_(failure);
        },
        Qt::QueuedConnection);
}

// ---- layout

void PdfDocumentView::layoutPages() {
    // Stacks the pages at zoom 1 with a margin before each and one after the last. If the margin
    // were 10, two pages 100 high would start at 10 and 120 in a column 230 high.
    tops_.clear();
    double y = kMargin, widest = 0;
    for (const QSizeF &pt : pages_) {
        tops_.push_back(y);
        y += pt.height() * kPixelsPerPoint + kMargin;
        widest = std::max(widest, pt.width() * kPixelsPerPoint);
    }
    columnWidth_ = widest + 2 * kMargin;
    columnHeight_ = y;
    // The fit needs a width. If the view has none yet, zoomChosen_ stays false and resizeEvent()
    // comes back here.
    if (!zoomChosen_ && viewport()->width() > 0) {
        zoom_ = fitZoom();
        zoomChosen_ = true;
    }
    updateScrollRange();
}

QSizeF PdfDocumentView::contentSize() const { return {columnWidth_ * zoom_, columnHeight_ * zoom_}; }

// Centres a column narrower than the view: 600 in a view of 1000 starts at 200. A wider column
// starts at 0 and the scroll bar takes over.
double PdfDocumentView::offsetX() const { return std::max(0.0, (viewport()->width() - contentSize().width()) / 2.0); }

void PdfDocumentView::updateScrollRange() {
    const QSizeF content = contentSize();
    const QSize view = viewport()->size();
    // Rounded up so that the last fraction of a pixel can be reached: content of 1000.2 in a view
    // of 800 gives a range of 201.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content.width() - view.width()))));
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content.height() - view.height()))));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
}

// A third of the zoom at which the current page fits whole, but not below the floor. A page of 500
// by 800 with its margins, in a view of 1000 by 600, fits at 0.75 and so allows 0.25. The limit
// can change with the current page when page sizes differ.
double PdfDocumentView::minZoom() const {
    if (!ready_ || pages_.empty() || viewport()->width() <= 0 || viewport()->height() <= 0) return kMinZoomFloor;
    const QSizeF pt = pages_[static_cast<size_t>(std::clamp(currentPage_ - 1, 0, pageCount() - 1))];
    const double w = pt.width() * kPixelsPerPoint + 2 * kMargin, h = pt.height() * kPixelsPerPoint + 2 * kMargin;
    const double pageFit = std::min(viewport()->width() / w, viewport()->height() / h);
    return std::max(kMinZoomFloor, pageFit / 3.0);
}

// Fits the widest page with its margins, not the current page. kMaxFitZoom stops small pages from
// being blown up in a wide view, and minZoom() has the last word. The result is above zero even
// before loading, because zoomPercent() divides by it.
double PdfDocumentView::fitZoom() const {
    if (!ready_ || columnWidth_ <= 0 || viewport()->width() <= 0) return 1.0;
    return std::max(std::min(viewport()->width() / columnWidth_, kMaxFitZoom), minZoom());
}

// Relative to the fit, not to the paper size: a zoom of 0.9 where 0.6 fits reads 150.
int PdfDocumentView::zoomPercent() const { return static_cast<int>(std::lround(zoom() / fitZoom() * 100.0)); }

// Takes a height in zoomed content pixels and returns a page number from 1, or 0 when there are no
// pages.
int PdfDocumentView::pageAtContentY(double y) const {
    if (!ready_ || tops_.empty()) return 0;
    const double at = y / zoom_;
    // Finds the first page that starts below the point; the one before it is the candidate. With
    // tops 10 and 120 and pages 100 high, 60 gives page 1, and 115 lies past the bottom at 110 and
    // gives page 2.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), at);
    if (it == tops_.begin()) return 1;
    const int index = static_cast<int>(it - tops_.begin()) - 1;
    // In the margin under a page, the next page is the nearer one.
    const double bottom = tops_[static_cast<size_t>(index)] + pages_[static_cast<size_t>(index)].height() * kPixelsPerPoint;
    if (at > bottom && index + 1 < pageCount()) return index + 2;
    return index + 1;
}

// An index outside the document gives an empty rectangle, which contains no point, so a link on
// such a page is never hit.
QRectF PdfDocumentView::pageRectInView(int index) const {
    if (!ready_ || index < 0 || index >= pageCount()) return {};
    const QSizeF pt = pages_[static_cast<size_t>(index)];
    const double w = pt.width() * kPixelsPerPoint, h = pt.height() * kPixelsPerPoint;
    // Pages narrower than the widest one are centred in the column.
    const double x = (columnWidth_ - w) / 2.0;
    return QRectF(offsetX() + x * zoom_ - horizontalScrollBar()->value(), tops_[static_cast<size_t>(index)] * zoom_ - verticalScrollBar()->value(),
                  w * zoom_, h * zoom_);
}

// ---- zoom and scrolling

void PdfDocumentView::setZoomKeeping(double zoom, QPointF at) {
    // Keeps the column point under `at` in place. Scrolled to 500 with the pointer at 300, zoom 1
    // to 2: the point is 800, it moves to 1600, and the new scroll value is 1300. The point must
    // be computed before zoom_ changes, because offsetX() depends on the zoom.
    const double old = zoom_;
    // The column point under `at` before the change.
    const double cx = (at.x() - offsetX() + horizontalScrollBar()->value()) / old;
    const double cy = (at.y() + verticalScrollBar()->value()) / old;
    zoom_ = zoom;
    // Remembered for resizeEvent(), which fits again only while the zoom is the fit; the tolerance
    // absorbs rounding.
    followFit_ = std::abs(zoom_ - fitZoom()) < 1e-9;
    // Comes before the values, since a scroll bar clamps to its range and zooming in would
    // otherwise stop at the old end.
    updateScrollRange();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(cx * zoom_ - at.x() + offsetX())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(cy * zoom_ - at.y())));
    // Needed even if neither bar moved: the same scroll value can show another page at another
    // zoom.
    followScroll();
    updateBar();
    viewport()->update();
    emit stateChanged();
}

// Jumps without a glide and drops a zoom glide under way, which would otherwise pull the zoom on
// to its old target. Without `at` the centre of the view stays in place. A scroll glide goes on,
// and the pages are then requested when it ends.
void PdfDocumentView::zoomTo(double zoom, std::optional<QPointF> at) {
    if (!ready_) return;
    zoomTarget_.reset();
    const double z = std::clamp(zoom, minZoom(), maxZoom());
    setZoomKeeping(z, at.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)));
    requestVisible();
}

void PdfDocumentView::zoomIn() { zoomTo(zoom() * kZoomStep); }
void PdfDocumentView::zoomOut() { zoomTo(zoom() / kZoomStep); }
void PdfDocumentView::zoomFit() { zoomTo(fitZoom()); }

// Pages count from 1 and a number outside the document is ignored, so callers may pass the current
// page plus or minus one unchecked.
void PdfDocumentView::goToPage(int page) {
    if (!ready_ || page < 1 || page > pageCount()) return;
    scrollTarget_.reset();
    // Stops at the margin above the page. Moving the bar can already run followScroll(), which
    // names the page in the middle of the view; the code below then sets the page asked for.
    verticalScrollBar()->setValue(static_cast<int>(std::lround((tops_[static_cast<size_t>(page - 1)] - kMargin) * zoom_)));
    // The bar names the page asked for even when the end of the column keeps it lower.
    if (currentPage_ != page) {
        currentPage_ = page;
        updateBar();
        emit stateChanged();
    }
}

bool PdfDocumentView::gliding() const { return scrollTarget_.has_value() || zoomTarget_.has_value(); }

// A glide already running picks up the new target by itself. The time is reset only at a fresh
// start, so that the first step does not count the pause since the last glide.
void PdfDocumentView::startGlide() {
    if (frame_.isActive()) return;
    lastFrame_ = framework::Clock::I().now();
    frame_.start(kFrame, true);
}

void PdfDocumentView::glideFrame() {
    const framework::TimePoint now = framework::Clock::I().now();
    const double t = std::chrono::duration<double>(now - lastFrame_).count();
    lastFrame_ = now;
    // The share of the remaining way covered in this frame. It depends on the time passed, not on
    // the number of frames: two short frames cover as much as one twice as long. With kGlideRate *
    // t at 0.7 about half the way is done, so 100 pixels leave 50, then 25.
    const double f = 1.0 - std::exp(-kGlideRate * t);
    if (zoomTarget_) {
        const double next = zoom_ + (*zoomTarget_ - zoom_) * f;
        // The easing never quite reaches its target, so the last bit is set exactly; otherwise the
        // glide would not end.
        const bool arrived = std::abs(*zoomTarget_ - next) < 1e-4;
        setZoomKeeping(arrived ? *zoomTarget_ : next, zoomAnchor_);
        if (arrived) zoomTarget_.reset();
    }
    if (scrollTarget_) {
        const QPointF at(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // Clamped in every frame, because wheel and keys may set a target beyond the ends and a
        // zoom in the same glide changes the ranges.
        QPointF target(std::clamp(scrollTarget_->x(), 0.0, double(horizontalScrollBar()->maximum())),
                       std::clamp(scrollTarget_->y(), 0.0, double(verticalScrollBar()->maximum())));
        const QPointF next = at + (target - at) * f;
        // Whole pixels: the last steps that round to no move at all arrive.
        const bool still = std::lround(next.x()) == std::lround(at.x()) && std::lround(next.y()) == std::lround(at.y());
        const bool arrived = still || (std::abs(target.x() - next.x()) < 0.5 && std::abs(target.y() - next.y()) < 0.5);
        const QPointF set = arrived ? target : next;
        horizontalScrollBar()->setValue(static_cast<int>(std::lround(set.x())));
        verticalScrollBar()->setValue(static_cast<int>(std::lround(set.y())));
        if (arrived) scrollTarget_.reset();
    }
    // Requests made while scrolling were turned down by gliding(), so the pages now in view are
    // asked for once, at their final scale.
    if (!gliding()) {
        frame_.stop();
        requestVisible();
    }
}

void PdfDocumentView::wheelEvent(QWheelEvent *event) {
    if (!ready_) return;
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Qt reports 120 units for one notch of a common wheel; finer devices give fractions and
        // zoom by part of a step.
        const double notches = angle.y() / 120.0;
        if (notches == 0) return;
        // Builds on the zoom still being approached, so quick notches add up: two of them give
        // kZoomStep squared, not one step from wherever the glide happens to be.
        const double from = zoomTarget_.value_or(zoom_);
        zoomTarget_ = std::clamp(from * std::pow(kZoomStep, notches), minZoom(), maxZoom());
        zoomAnchor_ = event->position();
        startGlide();
        event->accept();
        return;
    }
    // The wheel's full distance, one pixel per unit.
    const QPointF delta = pixels.isNull() ? QPointF(angle) : QPointF(pixels);
    // Also continues from the pending target. The delta is subtracted because a positive one means
    // up: 120 moves the view 120 pixels towards the top.
    const QPointF from = scrollTarget_.value_or(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    scrollTarget_ = from - delta;
    startGlide();
    event->accept();
}

void PdfDocumentView::keyPressEvent(QKeyEvent *event) {
    if (!ready_) return QAbstractScrollArea::keyPressEvent(event);
    const QPointF from = scrollTarget_.value_or(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    // A page step leaves a tenth of the view as overlap: 720 pixels in a view 800 high.
    const double page = viewport()->height() * 0.9;
    QPointF to = from;
    switch (event->key()) {
    case Qt::Key_Down: to.ry() += 40; break;
    case Qt::Key_Up: to.ry() -= 40; break;
    case Qt::Key_Left: to.rx() -= 40; break;
    case Qt::Key_Right: to.rx() += 40; break;
    case Qt::Key_PageDown:
    case Qt::Key_Space: to.ry() += page; break;
    case Qt::Key_PageUp: to.ry() -= page; break;
    case Qt::Key_Home: to.ry() = 0; break;
    case Qt::Key_End: to.ry() = verticalScrollBar()->maximum(); break;
    // Other keys go to the base class, so that they are not swallowed here.
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    scrollTarget_ = to;
    startGlide();
    event->accept();
}

void PdfDocumentView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!ready_ || event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const double fit = fitZoom();
    // Toggles: clearly above the fit it goes back to it, otherwise it zooms in on the point under
    // the pointer. Both limits scale with the fit, so the gesture behaves alike in any window
    // size.
    zoomTo(zoom() > kBackToFitAbove * fit ? fit : kDoubleClickZoom * fit, event->position());
    pressed_ = false;  // the second press of a double click opens no link
    event->accept();
}

void PdfDocumentView::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QAbstractScrollArea::mousePressEvent(event);
}

// Mouse tracking is on, so this runs without a button held and the hand appears on hovering over a
// link.
void PdfDocumentView::mouseMoveEvent(QMouseEvent *event) {
    viewport()->setCursor(linkAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfDocumentView::mouseReleaseEvent(QMouseEvent *event) {
    // A press that moved is no click: 3 across and 2 down sum to 5 and count, 3 and 3 sum to 6 and
    // do not.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - pressPos_).manhattanLength() < 6;
    pressed_ = false;
    if (click && activateLinkAt(event->position())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// A change of a scroll bar's value arrives here, whoever made it. The deltas are not needed,
// because paintEvent() reads the bars and draws the whole view anew.
void PdfDocumentView::scrollContentsBy(int, int) {
    followScroll();
    requestVisible();
    viewport()->update();
}

// The page at the middle of the view is the current one. The signal goes out only when the number
// changes, not on every scrolled pixel.
void PdfDocumentView::followScroll() {
    if (!ready_) return;
    const int page = pageAtContentY(verticalScrollBar()->value() + viewport()->height() / 2.0);
    if (page > 0 && page != currentPage_) {
        currentPage_ = page;
        updateBar();
        emit stateChanged();
    }
}

void PdfDocumentView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (ready_) {
        // The document was loaded while the view had no width, so the first fit is chosen now.
        if (!zoomChosen_) {
            layoutPages();
        } else if (followFit_ && std::abs(zoom_ - fitZoom()) > 1e-9) {
            // Still at the fit zoom: the new width fits again, the top of the view stays.
            setZoomKeeping(fitZoom(), QPointF(viewport()->width() / 2.0, 0));
        } else {
            // A zoom away from the fit, or a fit the new size does not alter, stays as it is; only
            // the scroll ranges follow.
            updateScrollRange();
        }
    }
    updateBar();
    placeBar();
    requestVisible();
}

// ---- links

const PdfLink *PdfDocumentView::linkAt(QPointF pos) const {
    // Link areas are fractions of their page, so they hold at every zoom: x 0.5 on a page 600 wide
    // that starts at 200 lies at 500. Where areas overlap the first in the list wins. The pointer
    // refers into links_ and must not be kept.
    if (!ready_) return nullptr;
    for (const PdfLink &l : links_) {
        const QRectF page = pageRectInView(l.page);
        const QRectF area(page.x() + l.area.x() * page.width(), page.y() + l.area.y() * page.height(),
                          l.area.width() * page.width(), l.area.height() * page.height());
        if (area.contains(pos)) return &l;
    }
    return nullptr;
}

// Returns true whenever a link was hit, even one that leads nowhere, so that the release counts as
// used.
bool PdfDocumentView::activateLinkAt(QPointF pos) {
    const PdfLink *link = linkAt(pos);
    if (!link) return false;
    if (link->targetPage) {
        // Counts from 0, while goToPage() counts from 1.
        const int target = *link->targetPage;
        if (target < 0 || target >= pageCount()) return true;
        goToPage(target + 1);
        // The height within the page is a fraction too: 0.5 puts the middle of the target page at
        // the top of the view, as far as the scroll range allows.
        if (link->targetTop && *link->targetTop > 0) {
            const double h = pages_[static_cast<size_t>(target)].height() * kPixelsPerPoint;
            verticalScrollBar()->setValue(
                static_cast<int>(std::lround((tops_[static_cast<size_t>(target)] + *link->targetTop * h) * zoom_)));
        }
        return true;
    }
    const QString scheme = link->url.scheme().toLower();
    // Only web and mail links are handed to the outside; a click on any other scheme, such as
    // file, does nothing.
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        if (openExternal) openExternal(link->url);
    }
    return true;
}

// ---- rendering

void PdfDocumentView::requestVisible() {
    // Turned down during a glide, where each frame of a zoom would queue renders for a scale gone
    // a moment later; glideFrame() calls again at the end.
    if (!ready_ || !renderer_ || gliding()) return;
    const double dpr = devicePixelRatioF();
    // Thousandths of a device pixel per column unit: zoom 1.25 on a screen with ratio 2 gives
    // 2500. paintEvent() must use the same formula, or it would find no exact match.
    const int scaleKey = static_cast<int>(std::lround(zoom_ * dpr * 1000));
    const QRectF view(QPointF(0, 0), QSizeF(viewport()->size()));
    int first = pageAtContentY(verticalScrollBar()->value()) - 1;
    if (first < 0) return;
    // The visible pages and one on each side.
    first = std::max(0, first - 1);
    for (int i = first; i < pageCount(); ++i) {
        const QRectF r = pageRectInView(i);
        // Goes on for up to one page height below the view, so that the next page is usually ready
        // before it scrolls in.
        if (r.top() > view.bottom() + r.height()) break;
        const qint64 key = pdfImageKey(i, scaleKey);
        bool have = false;
        for (Image &img : images_[i])
            if (img.scaleKey == scaleKey) {
                // Marks the image as recently used, which protects it when keepRendered() has to
                // drop something.
                img.used = ++useCounter_;
                have = true;
            }
        // The same page at the same scale is not requested twice while the first request is still
        // under way.
        if (have || pendingKeys_.contains(key)) continue;
        const QSize size(std::max(1, int(std::lround(r.width() * dpr))), std::max(1, int(std::lround(r.height() * dpr))));
        const quint64 id = renderer_->requestPage(i, size);
        // The answer carries the id and not the scale, so the scale is looked up here when the
        // image arrives.
        pending_.insert(id, scaleKey);
        pendingKeys_.insert(key);
    }
}

void PdfDocumentView::onRendered(int page, QSize, const QImage &image, quint64 id) {
    // Ids that are not pending are ignored. The entry stays until the worker has finished as well,
    // so the page is not requested again in between.
    if (!pending_.contains(id)) return;
    if (image.isNull()) {
        // A failed render still goes through keepRendered(), which clears the pending entries and
        // lets a later call ask again.
        keepRendered(page, id, QImage());
        return;
    }
    // Laid on white by a worker (pages render transparent), so that painting
    // it is a plain copy and the UI thread only takes in the finished image.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, page, id] {
        watcher->deleteLater();
        keepRendered(page, id, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(framework::workers(), &pdfPageOnWhite, image, devicePixelRatioF()));
}

void PdfDocumentView::keepRendered(int page, quint64 id, QImage ready) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    const int scaleKey = *it;
    pending_.erase(it);
    pendingKeys_.remove(pdfImageKey(page, scaleKey));
    if (ready.isNull()) return;
    std::vector<Image> &list = images_[page];
    // An image of the same scale is replaced. Its size is subtracted first, because cachedBytes_
    // must equal the sum of the images held, or the budget below would go wrong.
    std::erase_if(list, [&](const Image &i) {
        if (i.scaleKey != scaleKey) return false;
        cachedBytes_ -= i.image.sizeInBytes();
        return true;
    });
    list.push_back(Image{std::move(ready), scaleKey, ++useCounter_});
    cachedBytes_ += list.back().image.sizeInBytes();
    // Over budget: the least recently painted images go.
    while (cachedBytes_ > kImageCacheBytes) {
        int oldestPage = -1;
        size_t oldestAt = 0;
        // The new image has the highest counter and so is the last to go, though an image larger
        // than the whole budget would be dropped too.
        quint64 oldest = std::numeric_limits<quint64>::max();
        for (auto p = images_.begin(); p != images_.end(); ++p)
            for (size_t k = 0; k < p->size(); ++k)
                if ((*p)[k].used < oldest) {
                    oldest = (*p)[k].used;
                    oldestPage = p.key();
                    oldestAt = k;
                }
        if (oldestPage < 0) break;
        std::vector<Image> &victims = images_[oldestPage];
        cachedBytes_ -= victims[oldestAt].image.sizeInBytes();
        victims.erase(victims.begin() + static_cast<std::ptrdiff_t>(oldestAt));
        // The vector removed here can be the one `list` refers to, so `list` must not be used
        // after this loop.
        if (victims.empty()) images_.remove(oldestPage);
    }
    viewport()->update();
}

void PdfDocumentView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), background_);
    if (failed_) return;
    if (!ready_) {
        // The loading indicator: a 28-pixel running circle in the centre.
        const QRectF ring(viewport()->width() / 2.0 - 14, viewport()->height() / 2.0 - 14, 28, 28);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xFF94A3B8), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
        return;
    }
    const double dpr = devicePixelRatioF();
    const int scaleKey = static_cast<int>(std::lround(zoom_ * dpr * 1000));
    const QRectF view(QPointF(0, 0), QSizeF(viewport()->size()));
    int first = std::max(0, pageAtContentY(verticalScrollBar()->value()) - 1);
    // One page earlier, since in the margin between two pages pageAtContentY() already names the
    // lower one while the upper one's shadow may still show.
    if (first > 0) --first;
    const int visibleRows = static_cast<int>(std::ceil(viewport()->height() * dpr));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = first; i < pageCount(); ++i) {
        const QRectF r = pageRectInView(i);
        if (r.top() > view.bottom()) break;
        // The 8 pixels cover the shadow, which reaches at most 3 + 2 = 5 below the page.
        if (!r.intersects(view.adjusted(-8, -8, 8, 8))) continue;
        // The soft shadow: black at 20 %, 2 pixels down, spread over about 6;
        // only the band around the page is painted, never under it.
        for (int k = 3; k >= 1; --k) {
            // Three layers with alpha 12, 17 and 25 from the widest to the narrowest. They overlap
            // near the page, so the shadow is darkest at its edge and fades outwards.
            const QColor shade(0, 0, 0, 51 / (k + 1));
            const QRectF o = r.translated(0, 2).adjusted(-k, -k, k, k);
            // Because of the shift down only the widest layer rises above the page, by 1 pixel.
            if (o.top() < r.top()) p.fillRect(QRectF(o.left(), o.top(), o.width(), r.top() - o.top()), shade);
            if (o.bottom() > r.bottom()) p.fillRect(QRectF(o.left(), r.bottom(), o.width(), o.bottom() - r.bottom()), shade);
            fillTallBand(p, QRectF(o.left(), r.top(), r.left() - o.left(), r.height()), shade, dpr, visibleRows);
            fillTallBand(p, QRectF(r.right(), r.top(), o.right() - r.right(), r.height()), shade, dpr, visibleRows);
        }
        // The cached image with the closest scale stands in until the exact one arrives: with 1000
        // and 2000 kept and 1400 wanted, the one at 1000 is stretched.
        const Image *best = nullptr;
        const auto found = images_.constFind(i);
        if (found != images_.constEnd())
            for (const Image &img : *found)
                if (!best || std::abs(img.scaleKey - scaleKey) < std::abs(best->scaleKey - scaleKey)) best = &img;
        // White paper shows where no image exists yet; an exact image brings its own white.
        if (!best || best->scaleKey != scaleKey) p.fillRect(r, Qt::white);
        if (!best) continue;
        if (best->scaleKey == scaleKey) {
            // Rendered for this zoom: copied unscaled at whole pixels.
            p.drawImage(QPointF(std::round(r.x()), std::round(r.y())), best->image);
        } else {
            p.drawImage(r, best->image);
        }
    }
}

// ---- the floating bar

void PdfDocumentView::buildBar() {
    // Creates the bar once, hidden; updateBar() decides later what is shown. The widgets belong to
    // the bar, and the bar to the view. The zoom controls sit in a group of their own so that a
    // narrow window can hide them together.
    bar_ = new QFrame(this);
    bar_->setObjectName(QStringLiteral("pdf-bar"));
    bar_->setStyleSheet(QStringLiteral("#pdf-bar { background: rgba(15, 23, 42, 220); border-radius: 20px; }"
                                       "#pdf-bar QLabel { color: white; font-size: 13px; }"
                                       "#pdf-divider { background: rgba(255, 255, 255, 60); }"));
    auto *row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(2);
    const QColor white(Qt::white);
    prev_ = new IconBtn(kPdfChevronLeft, [this] { goToPage(currentPage_ - 1); },
                        zelto::tr("Página anterior", "前のページ", "Previous page"), 36, 18, false, white, bar_);
    prev_->setObjectName(QStringLiteral("pdf-prev"));
    pageLabel_ = new QLabel(bar_);
    pageLabel_->setObjectName(QStringLiteral("pdf-page-label"));
    next_ = new IconBtn(kPdfChevronRight, [this] { goToPage(currentPage_ + 1); },
                        zelto::tr("Próxima página", "次のページ", "Next page"), 36, 18, false, white, bar_);
    next_->setObjectName(QStringLiteral("pdf-next"));
    divider_ = new QFrame(bar_);
    divider_->setObjectName(QStringLiteral("pdf-divider"));
    divider_->setFixedSize(1, 20);
    zoomGroup_ = new QWidget(bar_);
    auto *zoomRow = new QHBoxLayout(zoomGroup_);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(2);
    zoomOut_ = new IconBtn(kPdfZoomOut, [this] { zoomOut(); }, zelto::tr("Diminuir (Ctrl + roda)", "縮小（Ctrl + ホイール）", "Zoom out (Ctrl + wheel)"),
                           36, 18, false, white, zoomGroup_);
    zoomOut_->setObjectName(QStringLiteral("pdf-zoom-out"));
    zoomLabel_ = new QLabel(zoomGroup_);
    zoomLabel_->setObjectName(QStringLiteral("pdf-zoom-label"));
    // A fixed width keeps the buttons in place while the number changes between two and three
    // digits.
    zoomLabel_->setFixedWidth(44);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    zoomIn_ = new IconBtn(kPdfZoomIn, [this] { zoomIn(); }, zelto::tr("Aumentar (Ctrl + roda)", "拡大（Ctrl + ホイール）", "Zoom in (Ctrl + wheel)"),
                          36, 18, false, white, zoomGroup_);
    zoomIn_->setObjectName(QStringLiteral("pdf-zoom-in"));
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoomLabel_);
    zoomRow->addWidget(zoomIn_);
    fit_ = new IconBtn(kPdfFitWidth, [this] { zoomFit(); }, zelto::tr("Caber na largura", "幅に合わせる", "Fit width"), 36, 18,
                       false, white, bar_);
    fit_->setObjectName(QStringLiteral("pdf-zoom-fit"));
    row->addWidget(prev_);
    row->addWidget(pageLabel_);
    row->addWidget(next_);
    row->addWidget(divider_);
    row->addWidget(zoomGroup_);
    row->addWidget(fit_);
    bar_->hide();
}

// Brings the bar in line with page, zoom and width, and has to run after a change to one of them.
// It stays hidden before loading and after a failure.
void PdfDocumentView::updateBar() {
    if (!bar_) return;
    const int count = pageCount();
    bar_->setVisible(count > 0 && !failed_);
    if (count <= 0) return;
    const bool wide = width() >= kWideBarFrom;
    const int percent = zoomPercent();
    // One percent of tolerance: 101 still counts as fitting, 102 does not.
    const bool offFit = std::abs(percent - 100) > 1;
    pageLabel_->setText(QStringLiteral("%1 / %2").arg(currentPage_).arg(count));
    zoomLabel_->setText(QStringLiteral("%1%").arg(percent));
    prev_->setVisible(wide && count > 1);
    next_->setVisible(wide && count > 1);
    prev_->setEnabled(currentPage_ > 1);
    next_->setEnabled(currentPage_ < count);
    zoomGroup_->setVisible(wide);
    // The 1 % margins here and below disable the buttons at the limits, even when rounding leaves
    // the zoom a hair away from them.
    zoomOut_->setEnabled(zoom() > minZoom() * 1.01);
    zoomIn_->setEnabled(zoom() < maxZoom() * 0.99);
    divider_->setVisible(wide || offFit);
    fit_->setVisible(wide || offFit);
    // In a narrow window the button is visible only away from the fit, so it can stay enabled; in
    // a wide one it is always there and greys out at the fit.
    fit_->setEnabled(wide ? offFit : true);
    // Hidden parts and longer numbers change the bar's width, so it is centred again.
    placeBar();
}

void PdfDocumentView::placeBar() {
    // Asks whether the bar would show once the view does, so it is already placed before the view
    // first appears.
    if (!bar_ || !bar_->isVisibleTo(this)) return;
    bar_->adjustSize();
    const QSize s = bar_->sizeHint();
    // Measured against the whole view, scroll bar included: a bar of 300 in a view 800 wide starts
    // at 250. bottomInset_ lifts it further from the lower edge.
    bar_->setGeometry((width() - s.width()) / 2, height() - kBarGap - bottomInset_ - s.height(), s.width(), s.height());
    bar_->raise();
}

} // namespace zelto
