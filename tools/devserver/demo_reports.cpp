/*
 * Serves the demo's reports from memory: the filtered list, one report's page, the actions and
 * comments on it, and its files. answer() picks the request by path, checks the token, finds the
 * report and hands it to the method that reads or changes it. act() and comment() edit the stored
 * report in place and raise revision_. The list carries that revision, and a client that sends the
 * current one back gets a short "unchanged" reply. The video clip is made with GStreamer on first
 * use and then kept.
 */
#include "tools/devserver/demo_reports.h"

#include "testing/pdf_fixtures.h"

#include <gst/gst.h>

#include <QBuffer>
#include <QImage>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoReports::Json;

namespace {

const QString kList = QStringLiteral("/api/mobile/revave/v1/reports_page.php");
const QString kView = QStringLiteral("/api/mobile/revave/v1/report_view_page.php");
// This path and the next serve other modules' files too, so answer() also looks at the query's
// "kind" before it takes such a request.
const QString kFiles = QStringLiteral("/api/mobile/files.php");
const QString kFile = QStringLiteral("/api/mobile/file.php");
const QString kClip = QStringLiteral("/demo/report_clip.webm");
constexpr int kPerPage = 20;

// needsMinutes marks a status that act() accepts only along with the minutes spent.
struct Status {
    const char *value, *label, *color;
    bool needsMinutes;
};
// The order counts: the first entry is the fallback of statusOf(), and the filter choices and a
// report's actions are listed in this order.
const Status kStatuses[] = {
    {"open", "Open", "#2563EB", false},       {"doing", "In progress", "#7C3AED", false},
    {"resolved", "Resolved", "#16A34A", true}, {"hold", "On hold", "#B45309", false},
    {"done", "Closed", "#475569", false},
};

// An unknown value yields the first status, "open", so callers get a valid entry and need no null
// check.
const Status &statusOf(const std::string &value) {
    for (const Status &s : kStatuses)
        if (value == s.value) return s;
    return kStatuses[0];
}

FakeResponse refusal(const char *error, int status) { return FakeResponse::json(Json{{"ok", false}, {"error", error}}, status); }

// The value, label and colour are stored side by side in the report, so a status change has to go
// through here to keep the three in step.
void setStatus(Json &r, const std::string &value) {
    const Status &s = statusOf(value);
    r["status"] = s.value;
    r["status_label"] = s.label;
    r["status_color"] = s.color;
}

// Copies the label and colour into the entry, so the timeline keeps the status of that moment when
// the report moves on.
Json statusEntry(const std::string &value, const char *actor, const char *at) {
    const Status &s = statusOf(value);
    return Json{{"kind", "status"}, {"status_label", s.label}, {"status_color", s.color}, {"actor", actor}, {"at", at}};
}

Json report(qint64 id, const char *subject, const char *type, const char *typeLabel, const char *status, Json folders) {
    // The base of every demo report: it may be commented on and nothing else, has no files, and
    // its timeline holds one entry with the given status. The constructor overwrites what differs.
    // The last digit of the date is the id modulo 7, so report 101 gets 2026-12-13 and the days
    // stay between 10 and 16.
    Json r{{"id", id}, {"subject", subject}, {"type", type}, {"type_label", typeLabel}, {"folders", std::move(folders)},
           {"excerpt", std::string("About ") + subject}, {"origin", "Desktop app"}, {"date", "2026-12-1" + std::to_string(id % 7)},
           {"reporter", {{"name", "Demo User"}, {"photo", ""}, {"role", "Sales"}}}, {"created_at", "2026-12-10 09:12"},
           {"updated_at", "2026-12-16 15:40"}, {"open_age", "6 d 4 h"}, {"description", "Steps and what happened are written here."},
           {"timeline", Json::array({statusEntry(status, "Demo User", "2026-12-10 09:12")})}, {"reopen_count", 0},
           {"can", {{"comment", true}}}, {"files", Json::array()}};
    setStatus(r, status);
    return r;
}

} // namespace

DemoReports::DemoReports() {
    // One that waits for the demo user's confirmation.
    Json awaiting = report(101, "Price list export cuts the last column", "bug", "Bug", "resolved", Json::array({"sent", "pending"}));
    // The flags, the rights and the "pending" folder together make up the waiting state; act()
    // clears the flags when the report is confirmed or reopened.
    awaiting["is_awaiting"] = true;
    awaiting["awaiting_notice"] = "The fix is live. Please test it and confirm, or reopen with what is still wrong.";
    // Replaces the default rights as a whole, so "comment" has to be listed again.
    awaiting["can"] = Json{{"comment", true}, {"confirm", true}, {"reopen", true}};
    awaiting["final_name"] = "Bruno Silva";
    awaiting["can_confirm"] = true;
    awaiting["reopen_count"] = 1;
    awaiting["page_title"] = "Price lists";
    awaiting["page_url"] = "https://office.example.com/prices";
    awaiting["incident"] = Json{{"department", "Sales"}, {"sector", "Tokyo office"}, {"date", "2026-12-09"},
                                {"reason", "The export drops the margin column"}, {"solution", "Export every column"}};
    awaiting["resolved_by"] = Json{{"name", "Bruno Silva"}, {"photo", ""}, {"at", "2026-12-16 15:40"}};
    awaiting["solution_time"] = Json{{"available", true}, {"total", "6 d 6 h"}, {"business", "2 d 1 h"}};
    awaiting["release_note"] = "Exports now carry the margin column again.";
    awaiting["resolution_minutes"] = 95;
    // Newest first, the order that act() and comment() keep by inserting at the front. The text of
    // a comment is HTML, hence the line break tag and the escaped ampersand. The clip is given by
    // its path alone and gets its host in viewPage().
    awaiting["timeline"] = Json::array(
        {statusEntry("resolved", "Bruno Silva", "2026-12-16 15:40"),
         Json{{"kind", "comment"}, {"text", "Fixed in today's release.<br />\nSee the clip &amp; the sheet."}, {"is_mine", false},
              {"user_name", "Bruno Silva"}, {"user_photo", ""}, {"at", "2026-12-16 15:38"},
              {"attachments", Json::array({Json{{"is_image", false}, {"url", kClip.toStdString()}, {"name", "steps.webm"}, {"size", "40 KB"}}})}},
         Json{{"kind", "comment"}, {"text", "It happens with every list."}, {"is_mine", true}, {"user_name", "Demo User"}, {"at", "2026-12-10 09:20"}},
         statusEntry("open", "Demo User", "2026-12-10 09:12")});
    awaiting["linked_tasks"] = Json::array({Json{{"title", "Fix the price list export"}, {"status_label", "Done"}, {"assignee", "Bruno Silva"}, {"due", "2026-12-16"}}});
    // "index" is what a file request's "att" selects, and "ext" decides which bytes answer() makes
    // for it.
    awaiting["files"] = Json::array({Json{{"index", 0}, {"name", "export.png"}, {"ext", "png"}, {"mime", "image/png"}, {"size", 48213}, {"viewer", "image"}},
                                     Json{{"index", 1}, {"name", "prices.pdf"}, {"ext", "pdf"}, {"mime", "application/pdf"}, {"size", 9120}, {"viewer", "pdf"}},
                                     Json{{"index", 2}, {"name", "screen.webm"}, {"ext", "webm"}, {"mime", "video/webm"}, {"size", 40960}, {"viewer", "file"}}});
    reports_.push_back(awaiting);
    // One that the demo user manages.
    Json managed = report(102, "Add a due-date filter to the quotes list", "idea", "Idea", "doing", Json::array({"received", "working"}));
    managed["reporter"] = Json{{"name", "Aiko Tanaka"}, {"photo", ""}, {"role", "Support"}};
    // "manage" opens the status action, and "confirm_on_behalf" lets act() accept a confirmation
    // although "confirm" itself is not set.
    managed["can"] = Json{{"comment", true}, {"manage", true}, {"confirm_on_behalf", true}, {"status_locked", false}};
    managed["context_label"] = "Quotes list";
    reports_.push_back(managed);
    Json closed = report(103, "Calendar shows holidays one day late", "bug", "Bug", "done", Json::array({"sent", "done"}));
    closed["is_completed"] = true;
    reports_.push_back(closed);
    // Fills the "sent" folder past one page: with 101 and 103 it holds 26 reports, 20 on the first
    // page and 6 on the second. Ids run from 110 to 133; every third is a translation, and "hold"
    // alternates with "open".
    for (int i = 0; i < 24; ++i)
        reports_.push_back(report(110 + i, "Small request", i % 3 ? "suggestion" : "translation", i % 3 ? "Suggestion" : "Translation",
                                  i % 2 ? "open" : "hold", Json::array({"sent"})));
}

// Returns a pointer into reports_, so that changes reach the stored report and not a copy. It is
// null for an unknown id, and adding reports while one is held may leave it dangling.
Json *DemoReports::find(qint64 id) {
    for (Json &r : reports_)
        if (r.value("id", qint64(0)) == id) return &r;
    return nullptr;
}

Json DemoReports::listPage(const RecordedRequest &r) const {
    const std::string folder = r.queryValue(QStringLiteral("folder")).toStdString();
    const std::string type = r.queryValue(QStringLiteral("ftype")).toStdString();
    const std::string status = r.queryValue(QStringLiteral("status")).toStdString();
    const QString q = r.queryValue(QStringLiteral("q"));
    // A missing or unreadable page number parses as 0 and is raised to 1. A page past the last one
    // is not corrected and returns no items.
    const int page = std::max(1, r.queryValue(QStringLiteral("page")).toInt());
    Json folders = Json::array();
    const char *const keys[][3] = {{"sent", "Sent", "fa-paper-plane"}, {"received", "Received", "fa-inbox"},
                                   {"pending", "Waiting for me", "fa-clock"}, {"working", "In progress", "fa-gear"},
                                   {"done", "Closed", "fa-box-archive"}};
    // The counts run over all reports, whatever type, status or search is set, so the folder
    // badges stay the same while the user filters. At the start they are 26 for "sent" and 1 for
    // each of the others.
    for (const auto &k : keys) {
        int count = 0;
        for (const Json &rep : reports_)
            for (const Json &f : rep["folders"]) count += f == k[0];
        folders.push_back(Json{{"key", k[0]}, {"label", k[1]}, {"count", count}, {"icon", k[2]}});
    }
    Json matching = Json::array();
    for (const Json &rep : reports_) {
        // A report has to be in the asked folder, so an empty or unknown folder name gives an
        // empty list. An empty type, status or search, by contrast, filters nothing.
        bool in = false;
        for (const Json &f : rep["folders"]) in = in || f == folder;
        if (!in || (!type.empty() && rep["type"] != type) || (!status.empty() && rep["status"] != status)) continue;
        if (!q.isEmpty() && !QString::fromStdString(rep.value("subject", "")).contains(q, Qt::CaseInsensitive)) continue;
        // Works on a copy, as the members dropped here are still needed in the stored report for
        // its own page.
        Json item = rep;
        for (const char *drop : {"folders", "timeline", "can", "files", "incident", "reporter", "description"}) item.erase(drop);
        matching.push_back(item);
    }
    const int total = int(matching.size());
    // Rounds up, and an empty result still counts as one page: 26 reports give 45 / 20 = 2.
    const int pages = std::max(1, (total + kPerPage - 1) / kPerPage);
    Json items = Json::array();
    // Page 2 of 26 covers the indexes 20 to 25; the smaller bound keeps the last page inside the
    // array.
    for (int i = (page - 1) * kPerPage; i < std::min(total, page * kPerPage); ++i) items.push_back(matching[i]);
    // The empty value is the "no filter" choice and matches the empty() tests above.
    Json types = Json::array({Json{{"value", ""}, {"label", "All types"}}});
    const char *const typeNames[][2] = {{"bug", "Bug"}, {"idea", "Idea"}, {"suggestion", "Suggestion"}, {"translation", "Translation"}};
    for (const auto &t : typeNames) types.push_back(Json{{"value", t[0]}, {"label", t[1]}});
    Json statuses = Json::array({Json{{"value", ""}, {"label", "All statuses"}}});
    for (const Status &s : kStatuses) statuses.push_back(Json{{"value", s.value}, {"label", s.label}});
    return Json{{"ok", true}, {"title", "My Reports"}, {"intro", "What you raised and what waits for you"},
                {"web_url", "https://office.example.com/reports"}, {"folders", folders},
                {"folders_hint", "Reports you raise or that are assigned to you show here."},
                {"filters", {{"labels", {{"search", "Search"}, {"search_placeholder", "Subject or number"}, {"type", "Type"}, {"status", "Status"}, {"clear", "Clear"}}},
                             {"types", types}, {"statuses", statuses}}},
                {"labels", {{"empty", "No reports in this folder."}, {"confirm", "Confirm resolution"}}},
                {"items", items}, {"page", page}, {"total_pages", pages}, {"total", total},
                {"_snapshot_revision", "r" + std::to_string(revision_)}};
}

Json DemoReports::viewPage(const Json &rep, const QString &base) const {
    Json report = rep;
    // The timeline, rights and linked tasks go out beside the report instead of inside it, and the
    // files have a request of their own.
    for (const char *drop : {"folders", "can", "files", "timeline", "linked_tasks"}) report.erase(drop);
    Json timeline = rep.value("timeline", Json::array());
    // The demo's own clip is named by its path; the page gives whole addresses.
    for (Json &e : timeline) {
        if (!e.contains("attachments") || !e["attachments"].is_array()) continue;
        // rfind with position 0 tests only the start of the text. Addresses that are already whole
        // stay as they are, and so does the empty one that comment() gives an uploaded file.
        for (Json &a : e["attachments"])
            if (a.value("url", "").rfind("/", 0) == 0) a["url"] = (base + QString::fromStdString(a["url"].get<std::string>())).toStdString();
    }
    // Lists each status whatever the user's rights are; the right to change it is checked in
    // act().
    Json actions = Json::array();
    for (const Status &s : kStatuses)
        actions.push_back(Json{{"status", s.value}, {"label", s.label}, {"color", s.color}, {"current", rep.value("status", "") == s.value},
                               {"needs_minutes", s.needsMinutes}});
    return Json{{"ok", true}, {"report", report}, {"can", rep.value("can", Json::object())}, {"labels", Json::object()},
                {"timeline", timeline}, {"linked_tasks", rep.value("linked_tasks", Json::array())}, {"actions", actions},
                {"web_url", "https://office.example.com/reports/" + std::to_string(rep.value("id", 0))}};
}

FakeResponse DemoReports::act(Json &rep, const Json &body) {
    const std::string action = body.value("action", "");
    // Looked up at each use: a new key may move the report's members.
    auto prepend = [&rep](Json entry) {
        // Inserting at the front keeps the timeline newest first.
        Json &timeline = rep["timeline"];
        timeline.insert(timeline.begin(), std::move(entry));
    };
    if (action == "status") {
        if (!rep["can"].value("manage", false)) return FakeResponse::json(Json{{"ok", false}, {"error", "not_allowed"}});
        const std::string value = body.value("status", "");
        setStatus(rep, value);
        if (statusOf(value).needsMinutes) {
            bool ok = false;
            const int minutes = QString::fromStdString(body.value("resolution_minutes", "")).toInt(&ok);
            if (!ok || minutes < 0) return FakeResponse::json(Json{{"ok", false}, {"message", "Enter the minutes spent."}});
            rep["resolution_minutes"] = minutes;
        }
        prepend(statusEntry(value, "Demo User", "2026-12-17 10:00"));
    } else if (action == "confirm") {
        // Either right is enough: report 101 has "confirm", report 102 "confirm_on_behalf".
        if (!rep["can"].value("confirm", false) && !rep["can"].value("confirm_on_behalf", false)) return refusal("not_allowed", 403);
        setStatus(rep, "done");
        rep["is_awaiting"] = false;
        rep["is_completed"] = true;
        rep["can_confirm"] = false;
        // With "confirm" withdrawn, a second confirmation of report 101 is refused with 403. The
        // right to comment stays.
        rep["can"]["confirm"] = false;
        rep["can"]["reopen"] = false;
        // Report 101 thereby moves from "pending" to "done", and the folder counts in listPage()
        // follow, as they are taken from this member.
        rep["folders"] = Json::array({"sent", "done"});
        prepend(statusEntry("done", "Demo User", "2026-12-17 10:00"));
    } else if (action == "reopen") {
        const std::string reason = body.value("reopen_reason", "");
        // A reason of blanks alone counts as none, and the refusal comes before anything in the
        // report is changed.
        if (QString::fromStdString(reason).trimmed().isEmpty()) return FakeResponse::json(Json{{"ok", false}, {"error", "A reason is required."}});
        setStatus(rep, "open");
        rep["is_awaiting"] = false;
        rep["can_confirm"] = false;
        rep["can"]["confirm"] = false;
        rep["reopen_count"] = rep.value("reopen_count", 0) + 1;
        // The reason goes in before the status entry, so the status ends up on top with its reason
        // right below.
        prepend(Json{{"kind", "comment"}, {"text", reason}, {"is_mine", true}, {"user_name", "Demo User"}, {"at", "2026-12-17 10:00"}});
        prepend(statusEntry("open", "Demo User", "2026-12-17 10:00"));
    } else {
        return refusal("unknown_action", 400);
    }
    // Refusals return earlier, so an accepted action is what makes the client's next list request
    // get a full page again.
    ++revision_;
    return FakeResponse::json(Json{{"ok", true}});
}

FakeResponse DemoReports::comment(Json &rep, const RecordedRequest &r) {
    QString text;
    Json attachments = Json::array();
    // Parts are told apart by name: files add up, while a repeated text part replaces the one
    // before. An upload's bytes are not kept, only its name, kind and size. The size is in whole
    // KB and at least 1, so 300 bytes show as "1 KB" and 5000 as "4 KB".
    for (const auto &p : r.parts) {
        if (p.name == u"comment_text") text = QString::fromUtf8(p.bytes);
        if (p.name == u"comment_attachments[]")
            attachments.push_back(Json{{"is_image", p.contentType.startsWith(u"image/")}, {"url", ""}, {"name", p.fileName.toStdString()},
                                       {"size", QString::number(std::max<qsizetype>(1, p.bytes.size() / 1024)).toStdString() + " KB"}});
    }
    // A file without text is enough for a comment; blanks without a file are not.
    if (text.trimmed().isEmpty() && attachments.empty()) return FakeResponse::json(Json{{"ok", false}, {"error", "Write a comment."}});
    Json &timeline = rep["timeline"];
    // Timeline texts are HTML, so the typed plain text is escaped on its way in; otherwise its
    // angle brackets and ampersands would be read as markup.
    timeline.insert(timeline.begin(), Json{{"kind", "comment"}, {"text", text.toHtmlEscaped().toStdString()}, {"is_mine", true},
                                           {"user_name", "Demo User"}, {"at", "2026-12-17 10:05"}, {"attachments", attachments}});
    ++revision_;
    return FakeResponse::json(Json{{"ok", true}});
}

QByteArray DemoReports::clip() {
    // The static makes the clip once per run, on the first request, which waits for it. A failed
    // attempt is kept as well: the clip then stays empty until the program restarts.
    static const QByteArray bytes = [] {
        // GStreamer has to be initialised before any other call to it; the check leaves an
        // initialisation done elsewhere alone.
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        // The folder is deleted when the lambda ends, so the bytes have to be read before it
        // returns.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.webm"));
        GError *error = nullptr;
        // 15 frames at 15 per second make a clip of one second.
        const QByteArray launch = "videotestsrc num-buffers=15 pattern=ball ! video/x-raw,width=320,height=180,framerate=15/1 ! "
                                  "vp8enc deadline=1 ! webmmux ! filesink location=" + path.toUtf8();
        GstElement *pipeline = gst_parse_launch(launch.constData(), &error);
        if (!pipeline) {
            if (error) g_error_free(error);
            return QByteArray();
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        // Setting the state only starts the pipeline, which runs on its own threads, so the file
        // is complete once the end-of-stream message arrives. After 20 seconds without that or an
        // error msg is null, and the clip counts as failed.
        GstMessage *msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool done = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (msg) gst_message_unref(msg);
        gst_object_unref(bus);
        // A pipeline must be back in the NULL state before its last reference goes. This also
        // closes the written file before it is read.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        QFile f(path);
        return done && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return bytes;
}

std::optional<FakeResponse> DemoReports::answer(const RecordedRequest &r) {
    const bool get = r.method == u"GET";
    // Comes before the token check, so the clip can be fetched without an Authorization header.
    if (get && r.path == kClip) return FakeResponse::text(clip(), 200, "video/webm").withHeader("Accept-Ranges", "bytes");
    const bool reportFiles = (r.path == kFiles || r.path == kFile) && r.queryValue(QStringLiteral("kind")) == u"report";
    // No answer, as opposed to a refusal, leaves the request to others.
    if (r.path != kList && r.path != kView && !reportFiles) return std::nullopt;
    if (!token_.isEmpty() && r.header("Authorization") != "Bearer " + token_.toUtf8()) return refusal("unauthorized", 401);
    if (get && r.path == kList) {
        Json page = listPage(r);
        // The revision stands for the state of the reports and not for the query, so the header
        // makes sense only for a list the client already holds.
        if (r.header("X-Zelto-Snapshot-Revision") == QByteArray::fromStdString(page["_snapshot_revision"].get<std::string>()))
            return FakeResponse::json(Json{{"ok", true}, {"_snapshot_unchanged", true}});
        return FakeResponse::json(page);
    }
    const qint64 id = r.json ? r.json->value("id", qint64(0)) : r.queryValue(QStringLiteral("id")).toLongLong();
    // An action has its id in the JSON body and a GET in the query. A multipart comment without a
    // query id is expected to carry it as its second part, so the order of the form's parts
    // matters. If none of them gives an id, 0 is looked up and matches no report.
    Json *rep = find(id ? id : r.parts.size() > 1 ? QString::fromUtf8(r.parts[1].bytes).toLongLong() : 0);
    if (!rep && reportFiles) return std::nullopt;  // the business modules' reports have their own files
    if (!rep) return refusal("not_found", 404);
    // Taking the host from the request makes the clip's address reach this server under the name
    // and port the client used.
    if (get && r.path == kView) return FakeResponse::json(viewPage(*rep, QStringLiteral("http://") + QString::fromUtf8(r.header("Host"))));
    // The kind of body decides: JSON is an action, anything else is read as a comment form.
    if (r.path == kView && r.method == u"POST") return r.json ? act(*rep, *r.json) : comment(*rep, r);
    if (get && r.path == kFiles) return FakeResponse::json(Json{{"ok", true}, {"items", rep->value("files", Json::array())}});
    if (get && r.path == kFile) {
        const qint64 att = r.queryValue(QStringLiteral("att")).toLongLong();
        for (const Json &f : (*rep)["files"]) {
            // The default of -1 keeps an entry without an index from matching a missing "att",
            // which parses as 0 and selects the first file.
            if (f.value("index", qint64(-1)) != att) continue;
            const std::string ext = f.value("ext", "");
            if (ext == "webm") return FakeResponse::text(clip(), 200, "video/webm");
            if (ext == "pdf") return FakeResponse::text(testing_support::makePdf(2), 200, "application/pdf");
            // Any other extension gets a plain 640 by 400 picture, drawn anew for each request.
            QImage image(640, 400, QImage::Format_RGB32);
            image.fill(QColor(0x1E, 0x3A, 0x8A));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return FakeResponse::text(png, 200, "image/png");
        }
        return refusal("not_found", 404);
    }
    // Reached when the path and the report are known but the method does not fit, such as a POST
    // to the list with a valid id; with an unknown id the 404 above comes first.
    return refusal("method_not_allowed", 405);
}

} // namespace devserver
