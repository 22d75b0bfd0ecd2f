// The composer's work per keystroke on a text at the character limit (4,000
// code points, with a mention query open at its end): the mention query
// before the caret and the counter text, each against a floor measured in
// the same run, a plain copy of the text before the caret and a count of
// its code points. Goal: under 1 ms each.

#include "zelto/core/message_delete.h"
#include "zelto/core/message_split.h"
#include "zelto/screens/chat_room/composer_text.h"

#include "bench/bench_floor.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QString textAtLimit() {
    QString text;
    while (zelto::charCount(text) < zelto::MessageLimits::kDefaultMaxChars - 4)
        text += QStringLiteral("The quote for the fair stand is in the shared folder, olá 日本. ");
    text.truncate(int(zelto::MessageLimits::kDefaultMaxChars - 4));
    return text + QStringLiteral(" @ai");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString text = textAtLimit();
    const int caret = int(text.size());
    qsizetype sink = 0;
    const double query = bench_floor::nsPerCall([&] { sink += zelto::mentionQueryAt(text, caret) ? 1 : 0; }, 2000);
    const double queryFloor = bench_floor::nsPerCall([&] { sink += text.left(caret).size(); }, 2000);
    const double count = bench_floor::nsPerCall(
        [&] {
            sink += zelto::composerCount(text, zelto::MessageLimits::kDefaultMaxChars, zelto::MessageLimits::kDefaultMaxParts,
                                         QStringLiteral("en"))
                        .text.size();
        },
        2000);
    const double countFloor = bench_floor::nsPerCall([&] { sink += zelto::charCount(text.trimmed()); }, 2000);
    std::printf("mention query at the limit: %.1f us (floor %.1f us)\n", query / 1000, queryFloor / 1000);
    std::printf("counter at the limit:       %.1f us (floor %.1f us)\n", count / 1000, countFloor / 1000);
    bench_floor::ratios()["mention query per keystroke"] = query / queryFloor;
    bench_floor::ratios()["counter per keystroke"] = count / countFloor;
    bench_floor::printRatios();
    return sink < 0;
}
