// The mail contacts list against its floor, measured in the same run: one
// keystroke over 5,000 contacts (the query of one to four letters narrows
// the list by name, address and phone digits, and the letter sections with
// their offsets are built; timed as the mean of typing its last two letters), against a plain case-insensitive substring pass
// over the same names. Each benchmark reports `x_floor`; the ratios are
// printed again at the end. The goal is within 3x per keystroke.

#include "ormail_kit/src/screens/contacts_model.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

using ormail_kit::Contact;

// 5,000 contacts in the service's order, a few accented, some phone-only.
std::vector<Contact> book() {
    static const char *const first[] = {"Ana", "Bruno", "Élodie", "Daniel", "Kenji", "Sofia", "Mariana", "Rafael",
                                        "Beatriz", "Lucas", "Ñoño", "Olivia", "Tomás", "Yuki", "Zoé", "Helena"};
    static const char *const last[] = {"Souza", "Park", "Lima", "Costa", "Watanabe", "Reyes", "Oliveira", "Santos",
                                       "Pereira", "Martin", "Ito", "Castro", "Brown", "Vidal", "Tanaka", "Almeida"};
    std::vector<Contact> out;
    out.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        Contact c;
        c.name = QString::fromUtf8(first[i % 16]) + QLatin1Char(' ') + QString::fromUtf8(last[(i / 16) % 16]) +
                 QLatin1Char(' ') + QString::number(i);
        c.email = i % 50 == 0 ? QStringLiteral("tel:+8190%1").arg(i) : QStringLiteral("person%1@company%2.example").arg(i).arg(i % 97);
        c.phone = i % 3 == 0 ? QStringLiteral("+81 90-%1-%2").arg(1000 + i % 9000).arg(5678) : QString();
        c.sourceGroup = i % 4 == 0 ? QStringLiteral("revave") : QStringLiteral("personal");
        out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const Contact &a, const Contact &b) { return a.name.toLower() < b.name.toLower(); });
    return out;
}

void BM_Keystroke(benchmark::State &state) {
    static const std::vector<Contact> all = book();
    static const char *const queries[] = {"", "a", "an", "ana", "sant"};
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    // The list as the screen holds it: loaded once, then one query per keystroke.
    static ormail_kit::ContactsList list = [] {
        ormail_kit::ContactsList l;
        l.setLoaded(ormail_kit::ContactsAll{all, {}});
        return l;
    }();
    // Two keystrokes: the query without its last letter, then the query.
    const QString shorter = query.left(query.size() - 1);
    const auto keystrokes = [&] {
        list.setQuery(shorter);
        list.setQuery(query);
        benchmark::DoNotOptimize(list.sections().items.size());
    };
    for (auto _ : state) keystrokes();
    const double subject = bench_floor::nsPerCall(keystrokes, 20) / 2;
    const double floor = bench_floor::nsPerCall([&] {
        std::vector<const Contact *> hits;
        hits.reserve(all.size());
        for (const Contact &c : all)
            if (c.name.contains(query, Qt::CaseInsensitive)) hits.push_back(&c);
        benchmark::DoNotOptimize(hits.data());
    }, 20);
    const double ratio = subject / floor;
    const std::string name = "keystroke, query of " + std::to_string(query.size()) + " letters";
    bench_floor::ratios()[name] = ratio;
    state.counters["x_floor"] = ratio;
    state.counters["floor_us"] = floor / 1000.0;
    state.counters["contacts_us"] = subject / 1000.0;
}

} // namespace

BENCHMARK(BM_Keystroke)->DenseRange(1, 4);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios(40);
    return 0;
}
