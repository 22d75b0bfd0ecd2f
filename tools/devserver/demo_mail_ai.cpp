/*
 * Builds canned AI output by filling fixed phrases with pieces cut from the message text. answer()
 * stores a request as a job and counts down its polls; result() makes the text at the last poll,
 * not when the job is queued. Share links go through a map of their own, numbered by answer() and
 * looked up by page(). The settings switch is separate from both: noteSettings() stores it and
 * patch() writes it into outgoing replies.
 */
#include "tools/devserver/demo_mail_ai.h"

namespace devserver {

namespace {

using testing_support::FakeResponse;

// Gives the trimmed rest of the first line that begins with the label, so "Assunto: Hi" gives
// "Hi". The scan covers the whole text from the top; a missing label gives an empty string.
QString aiLine(const QString &thread, const QString &label) {
    for (const QString &line : thread.split(QLatin1Char('\n')))
        if (line.startsWith(label)) return line.mid(label.size()).trimmed();
    return {};
}

QString aiBody(const QString &thread) {
    const qsizetype at = thread.indexOf(QStringLiteral("\n\n"));
    return at < 0 ? QString() : thread.mid(at + 2).trimmed();
}

} // namespace

QString DemoMailAi::result(const Job &job) {
    const QString subject = aiLine(job.thread, QStringLiteral("Assunto: "));
    QString sender = aiLine(job.thread, QStringLiteral("De: "));
    // Cuts the address off a "Name <address>" sender. Without " <" indexOf() gives -1, and
    // left(-1) keeps the whole string.
    sender = sender.left(sender.indexOf(QStringLiteral(" <"))).trimmed();
    const QString body = aiBody(job.thread);
    if (job.action == QLatin1String("translate")) {
        const QString head = job.target == QLatin1String("jp")   ? QStringLiteral("日本語訳")
                             : job.target == QLatin1String("en") ? QStringLiteral("English translation")
                             : job.target == QLatin1String("tl") ? QStringLiteral("Salin sa Tagalog")
                                                                 : QStringLiteral("Tradução para português");
        // Passing all three to one arg() call fills the places in a single pass, so a "%1" inside
        // the subject or body is left as text.
        return QStringLiteral("**%1:** %2\n\n%3").arg(head, subject, body);
    }
    if (job.action == QLatin1String("reply")) {
        return QStringLiteral("Hello %1,\n\nThank you for your message about “%2”. I have read it and will get back to you with "
                              "the details by Friday.\n\nBest regards")
            .arg(sender.isEmpty() ? QStringLiteral("there") : sender.split(QLatin1Char(' ')).first(), subject);
    }
    // The first line that says something (not a greeting).
    QString first;
    // A line needs at least 25 characters after trimming, so the 12 of "Hello Kenji," are passed
    // over; a long line is cut to 140.
    for (const QString &line : body.split(QLatin1Char('\n')))
        if (line.trimmed().size() > 24) {
            first = line.trimmed().left(140);
            break;
        }
    return QStringLiteral("**Summary:** %1 writes about “%2”.\n\n• %3\n• An answer is expected this week.")
        .arg(sender.isEmpty() ? QStringLiteral("The sender") : sender, subject, first.isEmpty() ? QStringLiteral("No further text.") : first);
}

std::optional<FakeResponse> DemoMailAi::answer(const QString &path, const testing_support::RecordedRequest &request) {
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    auto text = [&body](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    if (post && path == QLatin1String("ai")) {
        const QString id = QStringLiteral("demo-job-%1").arg(jobs_.size() + 1);
        jobs_[id] = Job{text("action"), text("target"), text("thread"), text("instruction")};
        return FakeResponse::json(Json{{"ok", true}, {"jobId", id.toStdString()}, {"pending", true}});
    }
    if (request.method == QLatin1String("GET") && path.startsWith(QLatin1String("ai/job/"))) {
        const auto it = jobs_.find(path.mid(7));
        if (it == jobs_.end()) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "No such job."}}, 404);
        // The test sees the count before the decrement: starting from 2, the first two polls see 2
        // and 1 and stay pending, the third sees 0 and gets the result.
        if (it->second.polls-- > 0) return FakeResponse::json(Json{{"ok", true}, {"pending", true}});
        const Json done{{"ok", true}, {"pending", false}, {"text", result(it->second).toStdString()}, {"engine", "demo"}};
        // The result is handed out once. The reply has to be built before this, since result()
        // reads the job through the iterator.
        jobs_.erase(it);
        return FakeResponse::json(done);
    }
    if (post && path == QLatin1String("share")) {
        const int n = int(links_.size()) + 1;
        links_[n] = text("folder");
        const int hours = body.value("ttlHours", 168);
        const QString host = QString::fromLatin1(request.header("Host"));
        // Counts from the time given at construction, not from the running clock. The default 168
        // hours make 604800 seconds, seven days; widening to qint64 first keeps the product out of
        // int range limits.
        const QDateTime expires = now_.toUTC().addSecs(qint64(hours) * 3600);
        return FakeResponse::json(Json{{"ok", true},
                                       {"url", QStringLiteral("http://%1/s/%2").arg(host).arg(n).toStdString()},
                                       {"hasPassword", !text("password").isEmpty()},
                                       {"expiresAt", expires.toString(Qt::ISODate).toStdString()}});
    }
    return std::nullopt;
}

std::optional<FakeResponse> DemoMailAi::page(const testing_support::RecordedRequest &request) const {
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/s/"))) return std::nullopt;
    bool ok = false;
    // toInt() fails unless the whole rest is a number, so "/s/" and "/s/1x" end in the same 404 as
    // a number that was not handed out.
    const int n = request.path.mid(3).toInt(&ok);
    if (!ok || !links_.count(n)) return FakeResponse::text("This link has expired.", 404);
    return FakeResponse::text("<!doctype html><meta charset=\"utf-8\"><title>Shared email</title>"
                              "<p>A shared email of the ZELTO demo mailbox.</p>",
                              200, "text/html; charset=utf-8");
}

// A patch without the key, or with a wrong type at either level, leaves the switch as it was.
void DemoMailAi::noteSettings(const Json &patch) {
    const auto ai = patch.find("ai");
    if (ai == patch.end() || !ai->is_object()) return;
    const auto flag = ai->find("autoTranslate");
    if (flag != ai->end() && flag->is_boolean()) autoTranslate_ = flag->get<bool>();
}

void DemoMailAi::patch(FakeResponse &settingsReply) const {
    // With exceptions off, a body that does not parse becomes a discarded value, which is not an
    // object, so the reply goes out unchanged.
    Json j = Json::parse(settingsReply.body.toStdString(), nullptr, false);
    if (!j.is_object()) return;
    if (j.contains("ai") && j["ai"].is_object()) j["ai"]["autoTranslate"] = autoTranslate_;
    else j["autoTranslate"] = autoTranslate_;
    settingsReply.body = QByteArray::fromStdString(j.dump());
}

} // namespace devserver
