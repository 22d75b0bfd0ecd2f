#pragma once
// The mail assistant's conversation as data: one message of it, the request
// the whole conversation makes, what an answer adds to it, the persona's
// name, the HTML a reviewed draft opens with, the look of the typing dots
// over their cycle, and an animation stepped on the app's clock.

#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/models.h"

#include "framework/clock.h"

#include <QEasingCurve>
#include <QPointF>
#include <QString>
#include <QVariantAnimation>

#include <functional>
#include <optional>
#include <vector>

namespace ormail_kit {

struct ChatMsg {
    QString role;  // "user" or "assistant"
    QString text;  // the question, or the answer's reply (trimmed; may be empty)
    std::optional<std::vector<Json>> results;  // found mails (objects only); none without "results"
    std::optional<QString> draft;               // body of a proposed reply draft
    std::optional<QString> action;              // a proposed action ("spam", or shown as a delete)
    bool discarded = false;                     // the draft was discarded
    bool handled = false;                       // the action was dismissed

    static ChatMsg question(QString text);
    // The assistant's message of an answer; never fails on odd fields.
    static ChatMsg fromAnswer(const Json &answer);
    bool fullWidth() const { return results || draft || action; }
};

// {"role", "content"} of every message in order (results, drafts and actions stay here).
Json chatRequest(const std::vector<ChatMsg> &messages);
// Whether the answer says the assistant filed a problem report.
bool chatBugFiled(const Json &answer);
// The persona's name: the signed-in user's, "Qeli" when missing or empty.
QString assistantName(const std::optional<Me> &me);
// What the composer opens a reviewed draft with: escaped, lines broken by "<br>", in one div.
QString draftHtml(const QString &draft);
// The row a result opens in the reader: the result with its folder set to "INBOX".
MailRow resultRow(const Json &result);

// Dot `index` (0 to 2) at the controller's value `v` (0 to 1).
struct DotLook {
    double opacity = 0.25;
    double lift = 0;  // px up
};
DotLook typingDot(double v, int index);

// A QVariantAnimation whose time comes from the app's clock in steps of
// framework::Tween::kStep (so a FakeClock drives it), not from Qt's timer.
class ClockAnimation {
public:
    static constexpr framework::Duration kScrollDuration{240};
    static constexpr framework::Duration kDotsCycle{1200};

    // The scroll's easing: cubic (0.2, 0.7, 0.3, 1.0).
    static QEasingCurve scrollCurve();

    explicit ClockAnimation(std::function<void(double)> onValue);
    ~ClockAnimation();
    ClockAnimation(const ClockAnimation &) = delete;
    ClockAnimation &operator=(const ClockAnimation &) = delete;

    // Runs from 0 to 1 over `duration` with `curve`, once or round and round.
    void start(framework::Duration duration, QEasingCurve curve, bool repeat = false);
    void stop();
    bool running() const;
    double value() const;

private:
    void step();

    std::function<void(double)> onValue_;
    QVariantAnimation anim_;
    framework::Timer timer_;
    framework::TimePoint start_{};
    bool repeat_ = false;
};

} // namespace ormail_kit
