/*
 * Turns a recorded request into a scripted preview answer. answer() works out the form asked for,
 * then whether the path is registered, then whether a flag blocks it, and last looks up the exact
 * key. The first two steps return nullopt when they fail, which leaves the request to the caller;
 * after them there is always a response.
 */
#include "testing/fake_previews.h"

namespace testing_support {

namespace {

// For example "/f/a.zip|docs/x.txt|text", or "/f/report.xlsx||pdf" without an entry. The path must
// come first, since answer() searches by that prefix.
QString previewKey(const QString &path, const QString &entry, const QString &form) {
    return path + u'|' + entry + u'|' + form;
}

} // namespace

QString Previews::formOf(const RecordedRequest &r) {
    const QString preview = r.queryValue(QStringLiteral("preview"));
    if (!preview.isEmpty()) return preview;
    if (r.queryValue(QStringLiteral("list")) == u"1") return QStringLiteral("list");
    return {};
}

FakeResponse Previews::blocked(const Json &scan) {
    return FakeResponse::json(Json{{"ok", false}, {"error", "blocked"}, {"scan", scan}}, 409);
}

FakeResponse Previews::unavailable() {
    return FakeResponse::json(Json{{"ok", false}, {"error", "preview_unavailable"}}, 422);
}

FakeResponse Previews::listing(const Json &entries, bool truncated, bool extractable, const QString &format) {
    return FakeResponse::json(Json{{"ok", true},
                                   {"entries", entries},
                                   {"truncated", truncated},
                                   {"extractable", extractable},
                                   {"format", format.toStdString()}});
}

void Previews::add(const QString &path, const QString &form, FakeResponse response, const QString &entry) {
    answers_.insert(previewKey(path, entry, form), std::move(response));
}

void Previews::flag(const QString &path, const Json &scan) { flagged_.insert(path, scan); }

std::optional<FakeResponse> Previews::answer(const RecordedRequest &r) const {
    if (r.method != QLatin1String("GET")) return std::nullopt;
    const QString form = formOf(r);
    if (form.isEmpty()) return std::nullopt;
    const QString entry = r.queryValue(QStringLiteral("entry"));
    bool known = flagged_.contains(r.path);
    // One preview of any entry or form makes the path known, so its other forms get 422 instead of
    // nullopt. The '|' keeps "/f/a" from matching "/f/ab".
    for (auto it = answers_.begin(); !known && it != answers_.end(); ++it) known = it.key().startsWith(r.path + u'|');
    if (!known) return std::nullopt;
    ++answered;
    // The flag is checked before the lookup, so a form that was never added also answers 409 until
    // the request is acknowledged.
    if (flagged_.contains(r.path) && r.queryValue(QStringLiteral("ack")) != u"1") return blocked(flagged_.value(r.path));
    const auto it = answers_.find(previewKey(r.path, entry, form));
    return it == answers_.end() ? unavailable() : *it;
}

} // namespace testing_support
