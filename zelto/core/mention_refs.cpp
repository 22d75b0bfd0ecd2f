/*
 * Reads loosely shaped JSON into references: readRef accepts a bare id or an object, and
 * parseMentionRefs drops unusable and repeated ids.
 */
#include "zelto/core/mention_refs.h"

#include <QSet>

namespace zelto {

namespace {

// Text that is no number and values of other types become 0, which parseMentionRefs then leaves
// out as below 1.
qint64 mentionId(const Json &v) {
    if (v.is_number()) return asInt(v);
    if (v.is_string()) return parseIntText(asStr(v).trimmed()).value_or(0);
    return 0;
}

MentionRef readRef(const Json &v) {
    if (!v.is_object()) return {mentionId(v), QString()};
    MentionRef ref;
    ref.userId = mentionId(json_fields::firstPresent(v, {"user_id", "id", "uid"}));
    QString name = asStr(json_fields::firstPresent(v, {"name", "display_name", "label"})).trimmed();
    // Removes one sign and the blanks after it: "@ Ana" becomes "Ana", but "@@Ana" becomes "@Ana".
    if (name.startsWith(QLatin1Char('@'))) name = name.mid(1).trimmed();
    ref.name = name;
    return ref;
}

} // namespace

QList<MentionRef> parseMentionRefs(const Json &raw) {
    QList<MentionRef> out;
    QSet<qint64> seen;
    const auto take = [&](const Json &v) {
        MentionRef ref = readRef(v);
        if (ref.userId < 1 || seen.contains(ref.userId)) return;
        seen.insert(ref.userId);
        out.push_back(std::move(ref));
    };
    if (raw.is_array()) {
        for (const Json &v : raw) take(v);
    } else {
        take(raw);
    }
    return out;
}

QSet<qint64> mentionIds(const QList<MentionRef> &refs) {
    QSet<qint64> ids;
    for (const MentionRef &r : refs) ids.insert(r.userId);
    return ids;
}

} // namespace zelto
