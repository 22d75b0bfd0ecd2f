// The memory vault's local search over 5,000 notes of about 2 kB for a
// three-term query, against a floor measured in the same run: one
// case-insensitive containment pass over the same bodies.

#include "zelto/core/memory_store.h"

#include "bench/bench_floor.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QList<zelto::MemoryNote> memoryVault() {
    const char *words[] = {"reunião", "orçamento", "Plano", "cliente", "entrega", "会議", "予算", "supplier",
                           "review", "Thursday", "drawing", "budget", "risk", "owner", "quality", "ação"};
    QList<zelto::MemoryNote> out;
    out.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        zelto::MemoryNote n;
        n.id = i + 1;
        n.title = QStringLiteral("Nota %1 %2").arg(i).arg(QString::fromUtf8(words[i % 16]));
        QString body;
        // size() counts UTF-16 units, so the loop stops at the word that brings the body to 2000
        // or more. The step of 3 shares no factor with 16, so any 16 words in a row use each entry
        // once: note 0 begins with entries 0, 3, 6, 9. All three query words are therefore in
        // every body.
        for (int k = 0; body.size() < 2000; ++k) body += QString::fromUtf8(words[(i * 7 + k * 3) % 16]) + u' ';
        n.body = body;
        n.tags = {QString::fromUtf8(words[(i + 3) % 16]), QStringLiteral("t%1").arg(i % 40)};
        n.full = true;
        out << n;
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QList<zelto::MemoryNote> notes = memoryVault();
    const QString query = QStringLiteral("plano Budget risk");
    // Both results go into a volatile, so the compiler can't drop the searches as unused work.
    volatile qsizetype sink = 0;
    const double ours = bench_floor::nsPerCall([&] { sink = zelto::MemoryStore::searchLocal(notes, query).size(); }, 10);
    const double floor = bench_floor::nsPerCall([&] {
        // The floor looks for the whole query as one phrase. In these bodies Plano is followed by
        // 会議, not by Budget, so n stays 0 and no early match cuts a pass short.
        qsizetype n = 0;
        for (const zelto::MemoryNote &m : notes)
            if (m.body.contains(query, Qt::CaseInsensitive)) ++n;
        sink = n;
    }, 10);
    (void)sink;
    std::printf("searchLocal, 5000 notes of 2 kB, 3 terms: %.2f ms (floor %.2f ms)\n", ours / 1e6, floor / 1e6);
    bench_floor::ratios()["memory searchLocal / floor"] = ours / floor;
    bench_floor::printRatios();
    return 0;
}
