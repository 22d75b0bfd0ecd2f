/*
 * Turns realtime text into events in two steps: SseFramer gathers stream lines into payload texts
 * for its callback, and readRealtimePayload sorts one such text into a kind, trying JSON only
 * after the blank and ping checks.
 */
#include "zelto/core/realtime_frames.h"

#include "framework/json_parse.h"

namespace zelto {

RealtimePayload readRealtimePayload(const QString &text) {
    RealtimePayload out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return out;
    if (trimmed.compare(QLatin1String("ping"), Qt::CaseInsensitive) == 0) {
        out.kind = RealtimePayload::Kind::Ping;
        return out;
    }
    const QByteArray bytes = trimmed.toUtf8();
    Json parsed = framework::parseOutsideJson<Json>(bytes.constBegin(), bytes.constEnd());
    if (!parsed.is_discarded() && parsed.is_object()) {
        out.kind = RealtimePayload::Kind::Event;
        out.event = std::move(parsed);
    } else {
        out.kind = RealtimePayload::Kind::Ignored;
    }
    return out;
}

void SseFramer::feedLine(const QString &line, const Deliver &deliver) {
    if (line.startsWith(QLatin1String("data:"))) {
        pending_ << line.mid(5).trimmed();
        return;
    }
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        if (pending_.isEmpty()) return;
        const QString payload = pending_.join(QLatin1Char('\n'));
        // Cleared before the callback runs, so a callback that feeds another line or calls reset()
        // finds an empty buffer while its own payload stays intact.
        pending_.clear();
        deliver(payload);
    } else if (trimmed.startsWith(QLatin1Char('{'))) {
        deliver(trimmed);
    }
}

} // namespace zelto
