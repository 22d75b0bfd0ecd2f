// The composer's body against a bare QTextEdit, measured in the same run:
// typing 200 characters one at a time into the middle of a 50,000-character
// formatted body (bold, italic and linked words, bulleted and numbered
// lines), against the same keys into a QTextEdit holding the same HTML; and
// importing a 1 MB HTML draft into the body (the model and its formats in
// the editor) against QTextEdit::setHtml of the same HTML. Each benchmark
// reports `x_floor`; the ratios are printed again at the end.

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "bench/bench_floor.h"
#include "bench/bench_main.h"
#include "bench/bench_mail_kit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

namespace {

constexpr int kKeys = 200;

// A formatted draft of at least `size` characters of HTML.
QString draftHtml(int size) {
    QString html;
    int n = 0;
    while (html.size() < size) {
        ++n;
        html += QStringLiteral("Dear team, the <b>plan %1</b> is <i>ready</i> for a <a href=\"https://x.example/%1\">review</a> "
                               "and &amp; the <u>notes</u> follow.<br><ul><li>first <b>point</b></li><li>second</li></ul>"
                               "<ol><li>one</li><li>two</li></ol>Thanks<br>")
                    .arg(n);
    }
    return html;
}

// The HTML of a body whose text has about `chars` characters.
QString bodyOf(int chars) {
    ormail_kit::RichBodyController probe;
    QString html;
    int n = 1;
    while (true) {
        html = draftHtml(n * 2000);
        probe.setHtml(html);
        if (probe.text().size() >= chars) return html;
        n = int(n * 1.5) + 1;
    }
}

using bench_mail_kit::Env;

void report(benchmark::State &state, const std::string &name, double subject, double floor) {
    bench_mail_kit::report(state, name, subject, floor, "body", "us");
}

// Nanoseconds per key for typing kKeys letters into the middle of `edit`.
double typing(QTextEdit &edit) {
    QTextCursor c = edit.textCursor();
    c.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(c);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kKeys; ++i) {
        const QChar ch = QLatin1Char(char('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&edit, &release);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kKeys;
}

void BM_TypeIntoTheMiddle(benchmark::State &state) {
    Env env;
    const QString html = bodyOf(50'000);
    double subject = 1e300, floor = 1e300;
    for (auto _ : state) {
        ormail_kit::RichBodyController model;
        model.setHtml(html);
        ormail_kit::RichBodyEditor editor(&model);
        editor.resize(720, 600);
        QTextEdit bare;
        bare.setHtml(html);
        bare.resize(720, 600);
        subject = std::min(subject, typing(editor));
        floor = std::min(floor, typing(bare));
        benchmark::DoNotOptimize(model.text().size());
    }
    report(state, "type 200 keys into 50,000 characters", subject, floor);
}
BENCHMARK(BM_TypeIntoTheMiddle)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ImportADraft(benchmark::State &state) {
    Env env;
    const QString html = draftHtml(1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(ormail_kit::_importHtml(html).text.size());
    const double subject = bench_floor::nsPerCall(
        [&] {
            ormail_kit::RichBodyController model;
            ormail_kit::RichBodyEditor editor(&model);
            model.setHtml(html);
            benchmark::DoNotOptimize(editor.document()->characterCount());
        },
        1);
    const double floor = bench_floor::nsPerCall(
        [&] {
            QTextEdit bare;
            bare.setHtml(html);
            benchmark::DoNotOptimize(bare.document()->characterCount());
        },
        1);
    report(state, "import a 1 MB draft", subject, floor);
}
BENCHMARK(BM_ImportADraft)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return bench_main::offscreen(argc, argv); }
