/*
 * Turns answers of the mail assistant into messages and messages into requests, and animates the
 * chat on the app's clock. An answer's JSON is read leniently: a field of the wrong type counts as
 * absent. The animation uses QVariantAnimation only to compute values; a repeating timer calls
 * step(), which sets the animation's time from the clock and hands the value to the callback.
 */
#include "ormail_kit/src/screens/assistant_chat.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/json_read.h"

#include "framework/tween.h"

#include <cmath>

namespace ormail_kit {

ChatMsg ChatMsg::question(QString text) {
    ChatMsg m;
    m.role = QStringLiteral("user");
    m.text = std::move(text);
    return m;
}

ChatMsg ChatMsg::fromAnswer(const Json &answer) {
    ChatMsg m;
    m.role = QStringLiteral("assistant");
    m.text = _s(member(answer, "reply")).trimmed();
    // An empty array still sets results, which the screen shows as "nothing found"; without an
    // array the part is left out.
    if (const Json &results = member(answer, "results"); results.is_array()) {
        std::vector<Json> rows;
        for (const Json &r : results)
            if (r.is_object()) rows.push_back(r);
        m.results = std::move(rows);
    }
    if (const Json &draft = member(answer, "draft"); draft.is_object()) {
        const QString body = _s(member(draft, "body")).trimmed();
        if (!body.isEmpty()) m.draft = body;
    }
    const QString action = _s(member(answer, "action")).trimmed();
    if (!action.isEmpty()) m.action = action;
    return m;
}

Json chatRequest(const std::vector<ChatMsg> &messages) {
    Json list = Json::array();
    for (const ChatMsg &m : messages) list.push_back(Json{{"role", m.role.toStdString()}, {"content", m.text.toStdString()}});
    return list;
}

bool chatBugFiled(const Json &answer) {
    const Json &filed = member(answer, "bugFiled");
    return filed.is_boolean() && filed.get<bool>();
}

QString assistantName(const std::optional<Me> &me) {
    if (me && !me->assistantName.isEmpty()) return me->assistantName;
    return Me().assistantName;
}

QString draftHtml(const QString &draft) {
    // Escaping comes first, or the line breaks added below would be escaped too.
    QString body = escapeHtml(draft);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<div>") + body + QStringLiteral("</div>");
}

MailRow resultRow(const Json &result) {
    Json copy = result.is_object() ? result : Json::object();
    copy["folder"] = "INBOX";
    return MailRow::fromJson(copy);
}

DotLook typingDot(double v, int index) {
    // Each dot runs 0.2 of a cycle behind the one before. At v = 0.1 dot 1 gets -0.1, moved up to
    // 0.9, and rests; dot 0 at v = 0.15 is halfway up, with opacity 0.575 and lift 1.5.
    double p = std::fmod(v - 0.2 * index, 1.0);
    if (p < 0) p += 1.0;
    const double k = p < 0.3 ? p / 0.3 : 0.0;
    return {0.25 + 0.65 * k, 3 * k};
}

QEasingCurve ClockAnimation::scrollCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.7), QPointF(0.3, 1.0), QPointF(1.0, 1.0));
    return curve;
}

ClockAnimation::ClockAnimation(std::function<void(double)> onValue) : onValue_(std::move(onValue)) {
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    timer_.setCallback([this] { step(); });
}

ClockAnimation::~ClockAnimation() = default;

void ClockAnimation::start(framework::Duration duration, QEasingCurve curve, bool repeat) {
    anim_.setDuration(int(duration.count()));
    anim_.setEasingCurve(curve);
    // Makes value() read 0 before the first step, also on a restart.
    anim_.setCurrentTime(0);
    repeat_ = repeat;
    start_ = framework::Clock::I().now();
    timer_.start(framework::Tween::kStep, true);
}

void ClockAnimation::stop() { timer_.stop(); }

bool ClockAnimation::running() const { return timer_.isActive(); }

double ClockAnimation::value() const { return anim_.currentValue().toDouble(); }

void ClockAnimation::step() {
    const qint64 elapsed = std::chrono::duration_cast<framework::Duration>(framework::Clock::I().now() - start_).count();
    // At least 1, so the remainder below never divides by zero.
    const qint64 duration = std::max(1, anim_.duration());
    const bool done = !repeat_ && elapsed >= duration;
    anim_.setCurrentTime(int(repeat_ ? elapsed % duration : std::min(elapsed, duration)));
    // Stopped before the callback, so a callback that calls start() again is not undone.
    if (done) timer_.stop();
    if (onValue_) onValue_(value());
}

} // namespace ormail_kit
