// The realtime fallback stream over arbitrary bytes: split into lines at any
// line ending, framed into payloads, each payload read as the socket reads
// its frames, each event read by the dispatcher's rules. Nothing may throw or
// crash; every delivered event is a JSON object.

#include "zelto/core/realtime_event.h"
#include "zelto/core/realtime_frames.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    zelto::SseFramer framer;
    const auto deliver = [](const QString &payload) {
        zelto::RealtimePayload p = zelto::readRealtimePayload(payload);
        if (p.kind != zelto::RealtimePayload::Kind::Event) return;
        if (!p.event.is_object()) {
            std::fprintf(stderr, "realtime_stream_fuzz: an event that is not an object\n");
            std::abort();
        }
        (void)zelto::readRealtimeEvent(p.event, 7);
    };
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            framer.feedLine(line, deliver);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.isEmpty()) framer.feedLine(line, deliver);
    framer.reset();
    return 0;
}
