#pragma once
// Previews as the chat server renders them on request: an attachment's
// address with "preview=pdf|email|text" or "list=1" (and, for an archive's
// member, "entry=PATH" first) answers the scripted preview of that file and
// form. A file flagged dangerous answers 409 with its scan verdict until the
// request carries "ack=1"; a form the file has none of answers 422.
//
//   Previews previews;
//   previews.add("/f/report.xlsx", "pdf", FakeResponse::text(pdf, 200, "application/pdf"));
//   previews.flag("/f/tool.docm", {{"status", "danger"}, {"reasons", ...}});
//   server.setFallback([&](const RecordedRequest &r) { return previews.answer(r).value_or(...); });

#include "testing/fake_server.h"

#include <QMap>
#include <QString>

#include <optional>

namespace testing_support {

class Previews {
public:
    // The form a request asks for: "pdf", "email", "text", "list", or "" for the file itself.
    static QString formOf(const RecordedRequest &r);
    // 409 with {"ok": false, "scan": scan}.
    static FakeResponse blocked(const Json &scan);
    // 422 with {"ok": false, "error": "preview_unavailable"}.
    static FakeResponse unavailable();
    // 200 with a listing of `entries` ({"path", "dir", "size"} objects).
    static FakeResponse listing(const Json &entries, bool truncated = false, bool extractable = true,
                                const QString &format = QStringLiteral("zip"));

    // The answer to `form` of the file at `path` (`entry`: a member of an archive).
    void add(const QString &path, const QString &form, FakeResponse response, const QString &entry = {});
    // Requests for the previews of `path` answer 409 with `scan` until they carry "ack=1".
    void flag(const QString &path, const Json &scan);
    // The answer to a preview request for a registered path; none for others
    // and for requests of the file itself.
    std::optional<FakeResponse> answer(const RecordedRequest &r) const;
    // Preview requests answered so far.
    mutable int answered = 0;

private:
    QMap<QString, FakeResponse> answers_;  // "path|entry|form"
    QMap<QString, Json> flagged_;
};

} // namespace testing_support
