// The text helpers against their floors, measured in the same run:
// - `tr` in a base language against three QString equality tests;
// - an extra-language memo hit against one QHash<QString, QString> lookup;
// - a cold template step whose text matches only the last template, against
//   the bare matches of the same 112 compiled patterns.
// - splitting 200,000 code points (Latin text, Japanese without spaces, emoji)
//   into messages, against decoding the same text to UCS-4.
// Each benchmark reports `x_floor`, its time per call divided by the floor's;
// the three ratios are printed again at the end.

#include "zelto/core/app_lang.h"
#include "zelto/core/message_split.h"
#include "zelto/core/tr.h"
#include "zelto/l10n/extra_tr.h"
#include "zelto/l10n/text_tables.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using zelto::AppLang;
using zelto::ExtraTr;
using zelto::MoldSet;

namespace {

using bench_floor::nsPerCall;
using bench_floor::ratios;

void report(benchmark::State &state, const char *name, double floorNs, double subjectNs) {
    const double ratio = subjectNs / floorNs;
    state.counters["x_floor"] = ratio;
    state.counters["floor_ns"] = floorNs;
    ratios()[name] = ratio;
}

void BM_TrBaseLanguage(benchmark::State &state) {
    AppLang::code().set(QStringLiteral("pt"));
    const QString pt = QStringLiteral("Salvar"), ja = QStringLiteral("保存"), en = QStringLiteral("Save");
    const QString code = AppLang::code().value();
    const QString a = QStringLiteral("ja"), b = QStringLiteral("en"), c = QStringLiteral("pt");
    const double floorNs = nsPerCall(
        [&] {
            bool r = code == a;
            benchmark::DoNotOptimize(r);
            r = code == b;
            benchmark::DoNotOptimize(r);
            r = code == c;
            benchmark::DoNotOptimize(r);
        },
        2'000'000);
    const double subjectNs = nsPerCall([&] { benchmark::DoNotOptimize(zelto::tr(pt, ja, en)); }, 2'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(zelto::tr(pt, ja, en));
    report(state, "tr base language / 3 QString ==", floorNs, subjectNs);
}

void BM_ExtraMemoHit(benchmark::State &state) {
    AppLang::code().set(QStringLiteral("es"));
    ExtraTr::clearMemos();
    const QString text = QStringLiteral("Delete 3 messages?");
    const QString memoised = ExtraTr::lookup(text);
    // The floor: a hash of the same size as the language's texts plus the memoised one.
    QHash<QString, QString> hash;
    const auto &t = zelto::l10n::tables::kTexts;
    for (int i = 0; i < t.count; ++i) hash.insert(QString::fromUtf8(t.en[i]), QString::fromUtf8(t.text[3][i]));
    // The same value: copying it costs the same reference count as the memo's.
    hash.insert(text, memoised);
    const double floorNs = nsPerCall([&] { benchmark::DoNotOptimize(hash.value(text)); }, 2'000'000);
    const double subjectNs = nsPerCall([&] { benchmark::DoNotOptimize(zelto::tr(text, text, text)); }, 2'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(zelto::tr(text, text, text));
    report(state, "extra memo hit / QHash lookup", floorNs, subjectNs);
}

void BM_ColdTemplateStep(benchmark::State &state) {
    const MoldSet &molds = ExtraTr::moldsOf(QStringLiteral("es"));
    std::vector<QRegularExpression> bare;
    for (std::size_t i = 0; i < molds.size(); ++i) {
        bare.emplace_back(molds.pattern(i), QRegularExpression::DotMatchesEverythingOption);
        bare.back().optimize();
    }
    // A text that only the last (shortest) template matches.
    QString text;
    const auto &m = zelto::l10n::tables::kMolds;
    for (int i = 0; i < m.count && text.isEmpty(); ++i) {
        QString candidate = QString::fromUtf8(m.en[i]);
        static const QRegularExpression ph(QStringLiteral("\\{\\d+\\}"));
        candidate.replace(ph, QStringLiteral("7"));
        int matches = 0;
        for (const auto &re : bare) matches += re.match(candidate).hasMatch() ? 1 : 0;
        if (matches == 1 && bare.back().match(candidate).hasMatch()) text = candidate;
    }
    if (text.isEmpty()) {
        state.SkipWithError("no text matches only the last template");
        return;
    }
    const double floorNs = nsPerCall(
        [&] {
            for (const auto &re : bare) benchmark::DoNotOptimize(re.match(text).hasMatch());
        },
        2'000);
    const double subjectNs = nsPerCall([&] { benchmark::DoNotOptimize(molds.apply(text)); }, 2'000);
    for (auto _ : state) benchmark::DoNotOptimize(molds.apply(text));
    report(state, "cold template step / 112 bare matches", floorNs, subjectNs);
}

// 200,000 code points of one kind of text, cut by the default 4000 limit.
QString splitSample(int kind) {
    const QString unit = kind == 0   ? QStringLiteral("The quick brown fox jumps over the lazy dog. ")
                         : kind == 1 ? QStringLiteral("今日はとても良い天気ですね明日も晴れるでしょうか、")
                                     : QStringLiteral("😀🎉👍🏽🚀");
    QString text;
    while (zelto::charCount(text) < 200'000) text += unit;
    while (zelto::charCount(text) > 200'000) text.chop(text.back().isLowSurrogate() ? 2 : 1);
    return text;
}

void BM_SplitMessageBody(benchmark::State &state) {
    static const char *const names[] = {"split 200k Latin / UCS-4 decode", "split 200k Japanese / UCS-4 decode",
                                        "split 200k emoji / UCS-4 decode"};
    const int kind = static_cast<int>(state.range(0));
    const QString text = splitSample(kind);
    const double floorNs = nsPerCall([&] { benchmark::DoNotOptimize(text.toUcs4()); }, 50);
    const double subjectNs = nsPerCall([&] { benchmark::DoNotOptimize(zelto::splitMessageBody(text, 4000)); }, 50);
    for (auto _ : state) benchmark::DoNotOptimize(zelto::splitMessageBody(text, 4000));
    state.counters["parts"] = static_cast<double>(zelto::splitMessageBody(text, 4000).size());
    report(state, names[kind], floorNs, subjectNs);
}

} // namespace

BENCHMARK(BM_SplitMessageBody)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_TrBaseLanguage);
BENCHMARK(BM_ExtraMemoHit);
BENCHMARK(BM_ColdTemplateStep);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios();
    return 0;
}
