#include "zelto/core/mention_refs.h"

namespace zelto {

namespace {

qint64 mentionRefId(const Json &v) {
    if (v.is_number() || v.is_string()) return asInt(v);
    return 0;
}

QString mentionRefName(const Json &m) {
    for (const char *key : {"name", "display_name", "label"}) {
        const Json &v = json_fields::at(m, key);
        QString name = asStr(v).trimmed();
        if (name.startsWith(QLatin1Char('@'))) name = name.mid(1).trimmed();
        if (!name.isEmpty()) return name;
    }
    return {};
}

} // namespace

QList<MentionRef> parseMentionRefs(const Json &raw) {
    QList<MentionRef> out;
    if (raw.is_null()) return out;
    QSet<qint64> seen;
    auto take = [&](const Json &item) {
        MentionRef ref;
        if (item.is_object()) {
            for (const char *key : {"user_id", "id", "uid"}) {
                const Json &v = json_fields::at(item, key);
                if (v.is_null()) continue;
                ref.userId = mentionRefId(v);
                break;
            }
            ref.name = mentionRefName(item);
        } else {
            ref.userId = mentionRefId(item);
        }
        if (ref.userId < 1 || seen.contains(ref.userId)) return;
        seen.insert(ref.userId);
        out << ref;
    };
    if (raw.is_array())
        for (const Json &item : raw) take(item);
    else
        take(raw);
    return out;
}

QSet<qint64> mentionIds(const QList<MentionRef> &refs) {
    QSet<qint64> ids;
    for (const MentionRef &r : refs) ids.insert(r.userId);
    return ids;
}

} // namespace zelto
