#include "zelto/widgets/pdf_document_view.h"

#include "platform/on_demand.h"

#include "testing/fake_launcher.h"
#include "testing/fixtures.h"
#include "testing/pdf_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace zelto::test {
namespace {

using testing_support::makePdf;
using testing_support::PdfFixtureLinks;

class PdfDocumentViewTest : public testing_support::FakeClockTest {
protected:
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("doc.pdf")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
    // A shown view of `bytes`, `size` large, once its document is ready (or failed).
    PdfDocumentView *open(const QByteArray &bytes, QSize size = QSize(600, 800)) {
        view = std::make_unique<PdfDocumentView>(write(bytes), [this](const QString &f) { failures << f; }, QColor(0xFFE2E8F0));
        view->resize(size);
        view->show();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return view->ready() || view->failed(); }));
        return view.get();
    }
    QString text(const char *key) const { return view->findChild<QLabel *>(QLatin1String(key))->text(); }
    QAbstractButton *button(const char *key) const { return view->findChild<QAbstractButton *>(QLatin1String(key)); }
    bool shown(const char *key) const { return button(key)->isVisibleTo(view.get()); }
    void glide() {
        for (int i = 0; i < 200 && view->gliding(); ++i) advance(PdfDocumentView::kFrame);
    }
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers mods = {}) {
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    }
    // The point of the laid-out column (at zoom 1) under a point of the view.
    QPointF columnPointAt(QPointF at) const {
        const QRectF first = view->pageRectInView(0);
        return (at - first.topLeft()) / view->zoom();
    }

    QTemporaryDir dir;
    std::unique_ptr<PdfDocumentView> view;
    QStringList failures;
};

TEST_F(PdfDocumentViewTest, FitZoomLimitsAndTheBar) {
    open(makePdf(5));
    ASSERT_TRUE(view->ready());
    const double column = 595 * PdfDocumentView::kPixelsPerPoint + 2 * PdfDocumentView::kMargin;
    EXPECT_NEAR(view->fitZoom(), view->viewport()->width() / column, 1e-9);
    EXPECT_NEAR(view->zoom(), view->fitZoom(), 1e-9);
    EXPECT_EQ(text("pdf-page-label"), QStringLiteral("1 / 5"));
    EXPECT_EQ(text("pdf-zoom-label"), QStringLiteral("100%"));
    EXPECT_FALSE(button("pdf-prev")->isEnabled());
    EXPECT_TRUE(button("pdf-next")->isEnabled());
    EXPECT_FALSE(button("pdf-zoom-fit")->isEnabled());

    // Zoom in up to the maximum, out down to the minimum; the buttons follow.
    for (int i = 0; i < 30; ++i) button("pdf-zoom-in")->click();
    EXPECT_DOUBLE_EQ(view->zoom(), PdfDocumentView::kMaxZoom);
    EXPECT_FALSE(button("pdf-zoom-in")->isEnabled());
    EXPECT_TRUE(button("pdf-zoom-fit")->isEnabled());
    for (int i = 0; i < 40; ++i) button("pdf-zoom-out")->click();
    EXPECT_DOUBLE_EQ(view->zoom(), view->minZoom());
    EXPECT_GE(view->minZoom(), PdfDocumentView::kMinZoomFloor);
    EXPECT_FALSE(button("pdf-zoom-out")->isEnabled());
    button("pdf-zoom-fit")->click();
    EXPECT_EQ(text("pdf-zoom-label"), QStringLiteral("100%"));

    // Paging: the last page disables "next"; pages outside the document do nothing.
    view->goToPage(1);
    EXPECT_FALSE(button("pdf-prev")->isEnabled());
    button("pdf-next")->click();
    EXPECT_EQ(text("pdf-page-label"), QStringLiteral("2 / 5"));
    view->goToPage(5);
    EXPECT_EQ(view->currentPage(), 5);
    EXPECT_FALSE(button("pdf-next")->isEnabled());
    view->goToPage(6);
    view->goToPage(0);
    EXPECT_EQ(view->currentPage(), 5);

    // A page's height of the column tells its page.
    view->goToPage(1);
    const QRectF third = view->pageRectInView(2);
    EXPECT_EQ(view->pageAtContentY(third.top() + view->verticalScrollBar()->value() + 5), 3);
    EXPECT_EQ(view->pageAtContentY(0), 1);
}

TEST_F(PdfDocumentViewTest, NarrowDocumentsAndNarrowBars) {
    // Much narrower than the view: the fit stops at 1.5, shown as 100 %.
    open(makePdf(1, QSizeF(200, 200)), QSize(800, 600));
    EXPECT_DOUBLE_EQ(view->fitZoom(), PdfDocumentView::kMaxFitZoom);
    EXPECT_EQ(text("pdf-zoom-label"), QStringLiteral("100%"));
    // One page: no paging buttons, only the label and the zoom controls.
    EXPECT_FALSE(shown("pdf-prev"));
    EXPECT_FALSE(shown("pdf-next"));
    EXPECT_EQ(text("pdf-page-label"), QStringLiteral("1 / 1"));
    EXPECT_TRUE(shown("pdf-zoom-in"));

    struct Case {
        int width;
        double percent;
        bool zoomControls, fitShown, fitEnabled;
    };
    const Case cases[] = {
        {419, 1.00, false, false, false}, {419, 1.02, false, true, true}, {420, 1.00, true, true, false},
        {420, 1.01, true, true, false},   {420, 1.02, true, true, true},  {420, 0.98, true, true, true},
    };
    for (const Case &c : cases) {
        view->resize(c.width, 600);
        testing_support::pumpEvents();
        view->zoomTo(view->fitZoom() * c.percent);
        const std::string what = std::to_string(c.width) + " at " + std::to_string(c.percent);
        EXPECT_EQ(shown("pdf-zoom-in"), c.zoomControls) << what;
        EXPECT_EQ(shown("pdf-zoom-fit"), c.fitShown) << what;
        if (c.fitShown) {
            EXPECT_EQ(button("pdf-zoom-fit")->isEnabled(), c.fitEnabled) << what;
        }
        EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("pdf-page-label"))->isVisibleTo(view.get()));
    }
}

TEST_F(PdfDocumentViewTest, DoubleClickAndCtrlWheelZoomAroundThePointer) {
    open(makePdf(3));
    const QPoint at(200, 300);
    struct Case {
        double from, to;  // times the fit zoom
    };
    const Case cases[] = {{1.0, 2.5}, {1.15, 2.5}, {1.16, 1.0}, {2.5, 1.0}};
    for (const Case &c : cases) {
        view->zoomTo(view->fitZoom() * c.from, QPointF(at));
        const QPointF before = columnPointAt(at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_NEAR(view->zoom() / view->fitZoom(), c.to, 1e-9) << c.from;
        const QPointF after = columnPointAt(at);
        // Kept in place (within a pixel's rounding, unless the column's end stops it).
        if (c.to > 1.0) {
            EXPECT_NEAR(before.x(), after.x(), 1.0 / view->zoom() + 1e-6) << c.from;
            EXPECT_NEAR(before.y(), after.y(), 1.0 / view->zoom() + 1e-6) << c.from;
        }
    }

    // Ctrl + wheel glides to the next step around the pointer; a plain wheel scrolls its full distance.
    view->zoomFit();
    testing_support::pumpEvents();
    const double fitted = view->zoom();
    const QPointF under = columnPointAt(at);
    wheel(at, 120, Qt::ControlModifier);
    EXPECT_TRUE(view->gliding());
    glide();
    EXPECT_NEAR(view->zoom(), fitted * PdfDocumentView::kZoomStep, 1e-3);
    EXPECT_NEAR(columnPointAt(at).y(), under.y(), 4.0);  // whole-pixel scrolling on every frame
    testing_support::pumpEvents();
    const int y = view->verticalScrollBar()->value();
    wheel(at, -120);
    advance(PdfDocumentView::kFrame);
    const int midway = view->verticalScrollBar()->value();
    EXPECT_GT(midway, y);
    EXPECT_LT(midway, y + 120);  // glides, does not jump
    glide();
    EXPECT_EQ(view->verticalScrollBar()->value(), y + 120);
}

TEST_F(PdfDocumentViewTest, PagesRenderOffTheUiThreadAndFollowTheScroll) {
    open(makePdf(40));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->cachedImages() >= 2 && view->rendersPending() == 0; }));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_EQ(view->currentPage(), 40);
    EXPECT_EQ(text("pdf-page-label"), QStringLiteral("40 / 40"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->rendersPending() == 0; }));
    EXPECT_GE(view->cachedImages(), 3);
}

// The sides of a page's shadow are painted in pieces; every row of them
// must come out the same, with no seam where one piece meets the next.
TEST_F(PdfDocumentViewTest, TheShadowRunsEvenlyDownBothSidesOfAPage) {
    open(makePdf(3));
    for (const int scroll : {0, 7, 133}) {
        view->verticalScrollBar()->setValue(scroll);
        const QImage shot = view->viewport()->grab().toImage();
        const QRectF page = view->pageRectInView(0);
        const int left = qRound(page.left()), right = qRound(page.right());  // the first columns on and after the page
        const int from = std::max(qRound(page.top()), 0) + 1, to = std::min(qRound(page.bottom()), shot.height()) - 2;
        ASSERT_GT(to - from, 200) << "scroll " << scroll;
        const QRgb background = shot.pixel(left - 8, from);
        for (const int x : {left - 3, left - 2, left - 1, right, right + 1, right + 2}) {
            const QRgb shade = shot.pixel(x, from);
            EXPECT_NE(shade, background) << "x " << x << ", scroll " << scroll;
            int uneven = 0;
            for (int y = from; y <= to; ++y) uneven += shot.pixel(x, y) != shade;
            EXPECT_EQ(uneven, 0) << "x " << x << ", scroll " << scroll;
        }
        // Darker towards the page.
        EXPECT_LT(qGray(shot.pixel(left - 1, from)), qGray(shot.pixel(left - 3, from)));
        EXPECT_LT(qGray(shot.pixel(right, from)), qGray(shot.pixel(right + 2, from)));
    }
}

TEST_F(PdfDocumentViewTest, LinksGoToTheirPageOrOutsideForWebAddressesOnly) {
    testing_support::FakeLauncher launcher;
    open(makePdf(4, QSizeF(595, 842), true));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->linksReady(); }));
    ASSERT_EQ(view->links().size(), 3u);
    const auto linkCentre = [&](double pdfY) {
        const QRectF page = view->pageRectInView(0);
        const double x = (PdfFixtureLinks::kX + PdfFixtureLinks::kWidth / 2) / 595.0;
        const double y = 1.0 - (pdfY + PdfFixtureLinks::kHeight / 2) / 842.0;
        return QPoint(int(page.x() + x * page.width()), int(page.y() + y * page.height()));
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkCentre(PdfFixtureLinks::kWebY));
    testing_support::pumpEvents();
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + QLatin1String(PdfFixtureLinks::kWebUrl)});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkCentre(PdfFixtureLinks::kScriptY));
    testing_support::pumpEvents();
    EXPECT_EQ(launcher.calls.size(), 1);  // a file address is not opened
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkCentre(PdfFixtureLinks::kToLastY));
    EXPECT_EQ(view->currentPage(), 4);
    EXPECT_FALSE(view->activateLinkAt(QPointF(2, 2)));
}

TEST_F(PdfDocumentViewTest, ADocumentThatCannotBeOpenedIsReportedOnce) {
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"broken", testing_support::brokenPdf()},
        {"no pages", makePdf(0)},
        {"a web page", QByteArray("<html><body>Sign in</body></html>")},
    };
    for (const Case &c : cases) {
        failures.clear();
        open(c.bytes);
        EXPECT_TRUE(view->failed()) << c.what;
        testing_support::pumpEvents();
        EXPECT_EQ(failures.size(), 1) << c.what;
        EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("pdf-bar"))->isVisibleTo(view.get())) << c.what;
        view->resize(500, 500);
        view->update();
        testing_support::pumpEvents();
        EXPECT_EQ(failures.size(), 1) << c.what;
        // Zoom and paging before a document are ignored.
        view->zoomIn();
        view->goToPage(1);
        EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    }
    // A view gone before the report calls nobody.
    failures.clear();
    view = std::make_unique<PdfDocumentView>(write(testing_support::brokenPdf(), QStringLiteral("b.pdf")),
                                             [this](const QString &f) { failures << f; }, QColor(Qt::white));
    view->show();
    QApplication::sendPostedEvents(view.get(), QEvent::MetaCall);  // opens the file and fails
    view.reset();
    testing_support::pumpEvents();
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
} // namespace zelto::test

// The PDF link reader is a module loaded at the first PDF: a module or symbol
// that is not there answers none (the view then has no links) instead of
// failing the program.
TEST(OnDemandModuleTest, FindsTheLinkReaderAndAnswersNoneForWhatIsMissing) {
    EXPECT_NE(platform::onDemandSymbol(QStringLiteral("zelto_pdf_links"), "zelto_read_pdf_links"), nullptr);
    EXPECT_EQ(platform::onDemandSymbol(QStringLiteral("zelto_pdf_links"), "no_such_symbol"), nullptr);
    EXPECT_EQ(platform::onDemandSymbol(QStringLiteral("zelto_no_such_module"), "zelto_read_pdf_links"), nullptr);
    // Asked again, the answers come from what was loaded the first time.
    EXPECT_EQ(platform::onDemandSymbol(QStringLiteral("zelto_no_such_module"), "zelto_read_pdf_links"), nullptr);
    EXPECT_NE(platform::onDemandSymbol(QStringLiteral("zelto_pdf_links"), "zelto_read_pdf_links"), nullptr);
}
