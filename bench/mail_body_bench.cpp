// A message body against the bare renderer, measured in the same run at the
// same width (720 px): preparing and laying out a 1 MB newsletter in the
// body view (remote pictures blocked) against QTextDocument::setHtml of the
// same raw HTML; and "Show images" (a fresh rendering with the pictures
// allowed, their fetches started) against the same floor. Each benchmark
// reports `x_floor`; the ratios are printed again at the end.

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "bench/bench_floor.h"
#include "bench/bench_main.h"
#include "bench/bench_mail_kit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

namespace {

constexpr int kWidth = 720;

// About 1 MB of newsletter: nested tables, pictures from the web, links,
// inline styles, quotes and a preformatted block, over and over.
QString newsletter() {
    QString html = QStringLiteral("<html><body><table width=\"100%\" style=\"background:#f4f1ea\"><tr><td align=\"center\">");
    int n = 0;
    while (html.size() < 1'000'000) {
        ++n;
        html += QStringLiteral(
                    "<table width=\"600\" cellpadding=\"12\" style=\"background:#fff; font-family: inherit;\"><tr>"
                    "<td width=\"140\" valign=\"top\"><img src=\"http://127.0.0.1:9/p/%1.png\" width=\"120\" height=\"120\"></td>"
                    "<td valign=\"top\" style=\"background-image:url('http://127.0.0.1:9/bg/%1.png')\">"
                    "<h3 style=\"color:#1f3b57\">Section %1: what is new this month</h3>"
                    "<p>Plan a purchase together: everyone on the team can add to one cart and the owner pays once. "
                    "Delivery in the north is a day faster for most addresses. <a href=\"https://shop.example/n/%1\">Read more</a></p>"
                    "<blockquote>The shared cart saved our office a morning every week.</blockquote>"
                    "<pre>Dec 24-26  closed\r\nDec 27-30  10:00-16:00</pre></td></tr></table>")
                    .arg(n);
    }
    html += QStringLiteral("</td></tr></table></body></html>");
    return html;
}

using bench_mail_kit::Env;

void report(benchmark::State &state, const std::string &name, double subject, double floor) {
    bench_mail_kit::report(state, name, subject, floor, "body", "ms");
}

double floorLayout(const QString &raw) {
    return bench_floor::nsPerCall(
        [&] {
            QTextDocument doc;
            doc.setTextWidth(kWidth);
            doc.setHtml(raw);
            benchmark::DoNotOptimize(doc.size());
        },
        1);
}

// The body view's rendering: prepared HTML into a fresh browser at the width, laid out.
double bodyLayout(const QString &raw, bool remote) {
    const ormail_kit::QTokens tokens = ormail_kit::QTokens::forBrand(ormail_kit::kitThemeBrand(), false);
    return bench_floor::nsPerCall(
        [&] {
            ormail_kit::MailBodyBrowser browser;
            browser.setRemoteAllowed(remote);
            browser.resize(kWidth, 400);
            browser.document()->setTextWidth(kWidth);
            browser.document()->setDefaultStyleSheet(ormail_kit::MailBodyView::baseStyleSheet(tokens, browser.font().family()));
            browser.setHtml(ormail_kit::MailBodyView::prepareHtml(raw, remote));
            benchmark::DoNotOptimize(browser.document()->size());
        },
        1);
}

void BM_NewsletterLayout(benchmark::State &state) {
    Env env;
    const QString raw = newsletter();
    for (auto _ : state) benchmark::DoNotOptimize(ormail_kit::MailBodyView::prepareHtml(raw, false));
    report(state, "1 MB newsletter, blocked", bodyLayout(raw, false), floorLayout(raw));
}
BENCHMARK(BM_NewsletterLayout)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ShowImages(benchmark::State &state) {
    Env env;
    const QString raw = newsletter();
    for (auto _ : state) benchmark::DoNotOptimize(ormail_kit::MailBodyView::prepareHtml(raw, true));
    report(state, "1 MB newsletter, Show images", bodyLayout(raw, true), floorLayout(raw));
}
BENCHMARK(BM_ShowImages)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench_main::offscreen(argc, argv); }
