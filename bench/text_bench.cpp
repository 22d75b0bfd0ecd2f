// The text helpers against their floors, measured in the same run:
// - `tr` in a base language against three QString equality tests;
// - an extra-language memo hit against one QHash<QString, QString> lookup;
// - a cold template step whose text matches only the last template, against
//   the bare matches of the same 112 compiled patterns;
// - splitting 200,000 code points (Latin text, Japanese without spaces, emoji)
//   into messages, against decoding the same text to UCS-4;
// - mention spans of a page of 50 bubbles with a warm cache of 300 names,
//   against scanning the same texts for "@";
// - an emoji search per keystroke against a bare contains() over the
//   pre-folded names.
// Each benchmark reports `x_floor`, its time per call divided by the floor's;
// the ratios are printed again at the end.

#include "zelto/l10n/app_lang.h"
#include "zelto/core/message_split.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/core/mentions.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/extra_tr.h"
#include "zelto/l10n/text_tables.h"

#include "bench/bench_floor.h"
#include "framework/task.h"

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

// ---- mentions and emoji

// 50 bubbles of a page, a third of them with one or two mentions, against a
// map of 300 known names (the cache is warm after the first page).
std::shared_ptr<const zelto::NameMap> benchNames() {
    static const char *first[] = {"Ana", "Bea", "Caio", "Duda", "Enzo", "Fabi", "Gil", "Hana", "Ivo", "Jun",
                                  "Kaito", "Lia", "Miguel", "Nina", "Otto"};
    static const char *last[] = {"Santos", "Silva", "Sato", "Tanaka", "Costa", "Lima", "Mori", "Souza", "Ito", "Rocha",
                                 "Alves", "Kato", "Pereira", "Yamada", "Gomes", "Nunes", "Suzuki", "Ramos", "Abe", "Dias"};
    auto names = std::make_shared<zelto::NameMap>();
    qint64 id = 1;
    for (const char *f : first)
        for (const char *l : last) names->insert(id++, QString::fromLatin1(f) + QLatin1Char(' ') + QString::fromLatin1(l));
    return names;
}

QStringList benchBubbles() {
    QStringList out;
    for (int i = 0; i < 50; ++i) {
        QString t = QStringLiteral("Bom dia, pessoal. O relatório da semana %1 está pronto para revisão hoje à tarde.").arg(i);
        if (i % 3 == 0) t += QStringLiteral(" @Lia Tanaka pode olhar? mail: ana.silva@example.com");
        if (i % 6 == 0) t += QStringLiteral(" cc @miguel   rocha e @Ninguem");
        out << t;
    }
    return out;
}

void BM_MentionSpansWarmPage(benchmark::State &state) {
    const auto names = benchNames();
    const QStringList bubbles = benchBubbles();
    for (const QString &b : bubbles) benchmark::DoNotOptimize(zelto::findMentionSpans(b, names));  // the first page
    const std::uint64_t builtBefore = zelto::mentionPatternListsBuilt();
    const double floorNs = nsPerCall(
        [&] {
            qsizetype signs = 0;
            for (const QString &b : bubbles)
                for (qsizetype i = b.indexOf(QLatin1Char('@')); i >= 0; i = b.indexOf(QLatin1Char('@'), i + 1)) ++signs;
            benchmark::DoNotOptimize(signs);
        },
        20'000);
    const auto page = [&] {
        for (const QString &b : bubbles) benchmark::DoNotOptimize(zelto::findMentionSpans(b, names));
    };
    const double subjectNs = nsPerCall(page, 2'000);
    for (auto _ : state) page();
    state.counters["patterns_built_after_first_page"] = double(zelto::mentionPatternListsBuilt() - builtBefore);
    state.counters["page_us"] = subjectNs / 1000.0;
    report(state, "mention spans, 50 bubbles / scan for @", floorNs, subjectNs);
}

// One search per keystroke over the shipped catalogue, against a bare
// contains() over the same pre-folded names.
void BM_EmojiSearchPerKeystroke(benchmark::State &state) {
    AppLang::code().set(QStringLiteral("pt"));
    zelto::EmojiCatalog &catalog = zelto::EmojiCatalog::I();
    framework::detach(catalog.load());
    while (!catalog.loaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList folded;
    for (const zelto::EmojiCategory &c : catalog.categories())
        for (const zelto::EmojiEntry &e : c.emoji)
            for (const QString &names : e.names) folded << zelto::EmojiCatalog::fold(names);
    QStringList keystrokes;
    for (const QString &word : {QStringLiteral("coração"), QStringLiteral("gato"), QStringLiteral("smile"), QStringLiteral("ねこ")})
        for (int n = 1; n <= word.size(); ++n) keystrokes << word.left(n);
    const double floorNs = nsPerCall(
                               [&] {
                                   for (const QString &k : keystrokes) {
                                       const QString q = zelto::EmojiCatalog::fold(k);
                                       int hits = 0;
                                       for (const QString &f : folded) hits += f.contains(q);
                                       benchmark::DoNotOptimize(hits);
                                   }
                               },
                               50) /
                           keystrokes.size();
    const auto typeAll = [&] {
        for (const QString &k : keystrokes) benchmark::DoNotOptimize(catalog.search(k));
    };
    const double subjectNs = nsPerCall(typeAll, 50) / keystrokes.size();
    for (auto _ : state) typeAll();
    state.counters["search_us"] = subjectNs / 1000.0;
    state.counters["entries"] = double(folded.size()) / 3;
    report(state, "emoji search per keystroke / bare contains", floorNs, subjectNs);
}

} // namespace

BENCHMARK(BM_SplitMessageBody)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_TrBaseLanguage);
BENCHMARK(BM_ExtraMemoHit);
BENCHMARK(BM_ColdTemplateStep);
BENCHMARK(BM_MentionSpansWarmPage);
BENCHMARK(BM_EmojiSearchPerKeystroke);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios();
    return 0;
}
