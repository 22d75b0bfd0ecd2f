#pragma once
// A PDF file of this machine as one continuous column of pages: pages with
// a margin and a soft shadow on the screen's background, a floating bar for
// paging and zooming, Ctrl+wheel and double-click zoom, wheel and keyboard
// scrolling that glide towards their target, and working links (a place in
// the document, or an http, https or mailto address opened outside). Pages
// render off the UI thread into a cache keyed by page and scale; the page
// links are read off the UI thread too. A document that cannot be opened
// is reported once, after the frame, to the failure callback, and the area
// stays empty. A view shows one file for its life.

#include "framework/clock.h"
#include "platform/pdf_links.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPdfDocument;
class QPdfPageRenderer;

namespace zelto {

class IconBtn;

// A link of a page and its target (a page of the document or an address).
using PdfLink = platform::PdfPageLink;

class PdfDocumentView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using FailureFn = std::function<void(const QString &failure)>;

    static constexpr int kMargin = 12;
    static constexpr int kWideBarFrom = 420;
    static constexpr int kBarGap = 12;
    static constexpr double kMaxZoom = 10.0;
    static constexpr double kMinZoomFloor = 0.1;
    static constexpr double kMaxFitZoom = 1.5;
    static constexpr double kZoomStep = 1.25;
    static constexpr double kDoubleClickZoom = 2.5;
    static constexpr double kBackToFitAbove = 1.15;
    // Fraction of the way covered per second: 1 - e^(-12 t).
    static constexpr double kGlideRate = 12.0;
    static constexpr framework::Duration kFrame{16};
    // Pixels per PDF point at zoom 1.
    static constexpr double kPixelsPerPoint = 96.0 / 72.0;
    static constexpr qint64 kImageCacheBytes = 192LL * 1024 * 1024;

    PdfDocumentView(QString path, FailureFn onFailure, QColor background, int bottomInset = 0, QWidget *parent = nullptr);
    ~PdfDocumentView() override;

    // ---- what the bar, double clicks and links do
    // Zooms to `zoom` within the limits, keeping `at` (a point of the view;
    // its centre by default) in place. Nothing before the document is ready.
    void zoomTo(double zoom, std::optional<QPointF> at = std::nullopt);
    void zoomIn();
    void zoomOut();
    void zoomFit();
    // Scrolls to page `page` (from 1) when it exists.
    void goToPage(int page);
    // The zoom that fits the document's width into the view (at most 1.5).
    double fitZoom() const;

    // ---- state
    bool ready() const { return ready_; }
    bool failed() const { return failureReported_ || failed_; }
    int pageCount() const { return ready_ ? static_cast<int>(pages_.size()) : 0; }
    int currentPage() const { return currentPage_; }
    double zoom() const { return ready_ ? zoom_ : 1.0; }
    double minZoom() const;
    double maxZoom() const { return kMaxZoom; }
    // The zoom as the bar shows it: zoom / fit zoom, in whole percent.
    int zoomPercent() const;
    // The page (from 1) shown at a height of the laid-out column at the
    // current zoom (pixels from its top); 0 before the document is ready.
    int pageAtContentY(double y) const;
    // Where a page (from 0) is now, in the view's coordinates.
    QRectF pageRectInView(int index) const;
    // The links read from the document (empty until read).
    const std::vector<PdfLink> &links() const { return links_; }
    bool linksReady() const { return linksReady_; }
    // Follows the link under a point of the view; false when there is none.
    bool activateLinkAt(QPointF pos);
    // Whether a glide is under way.
    bool gliding() const;
    // Rendered page images held now (tests, benchmarks).
    int cachedImages() const { return static_cast<int>(images_.size()); }
    int rendersPending() const { return static_cast<int>(pending_.size()); }

    // Opens an external address; replaceable (tests). The default asks the
    // platform launcher.
    static std::function<void(const QUrl &)> openExternal;

signals:
    // The page, page count, zoom or readiness changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void load();
    void fail(const QString &failure);
    void layoutPages();
    void updateScrollRange();
    QSizeF contentSize() const;
    double offsetX() const;
    void setZoomKeeping(double zoom, QPointF at);
    void startGlide();
    void glideFrame();
    void followScroll();
    void buildBar();
    void updateBar();
    void placeBar();
    void requestVisible();
    void onRendered(int page, QSize size, const QImage &image, quint64 id);
    void keepRendered(int page, quint64 id, QImage ready);
    const PdfLink *linkAt(QPointF pos) const;

    QString path_;
    FailureFn onFailure_;
    QColor background_;
    int bottomInset_;

    QPdfDocument *doc_ = nullptr;
    QPdfPageRenderer *renderer_ = nullptr;
    bool ready_ = false;
    bool failed_ = false;
    bool failureReported_ = false;
    int currentPage_ = 1;
    double zoom_ = 1.0;
    bool zoomChosen_ = false;  // the first layout fits
    bool followFit_ = true;    // at the fit zoom: a new width fits again
    std::vector<QSizeF> pages_;  // point sizes
    std::vector<double> tops_;   // page tops in the column at zoom 1 (pixels)
    double columnWidth_ = 0, columnHeight_ = 0;
    std::vector<PdfLink> links_;
    bool linksReady_ = false;

    // The glide: targets for scrolling and zooming.
    framework::Timer frame_;
    framework::TimePoint lastFrame_{};
    std::optional<QPointF> scrollTarget_;
    std::optional<double> zoomTarget_;
    QPointF zoomAnchor_;

    struct Image {
        QImage image;
        int scaleKey = 0;
        quint64 used = 0;
    };
    QHash<int, std::vector<Image>> images_;  // by page
    QHash<quint64, int> pending_;            // request -> page
    QSet<qint64> pendingKeys_;               // page << 32 | scale key
    quint64 useCounter_ = 0;
    qint64 cachedBytes_ = 0;

    QPoint pressPos_;
    bool pressed_ = false;

    QFrame *bar_ = nullptr;
    IconBtn *prev_ = nullptr, *next_ = nullptr, *zoomOut_ = nullptr, *zoomIn_ = nullptr, *fit_ = nullptr;
    QLabel *pageLabel_ = nullptr, *zoomLabel_ = nullptr;
    QFrame *divider_ = nullptr;
    QWidget *zoomGroup_ = nullptr;
};

} // namespace zelto
