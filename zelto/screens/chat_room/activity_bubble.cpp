/*
 * Turns a conversation's current activities into one bubble widget and keeps it in step with the
 * chat engine. ActivityBubbleHost listens to the activity map and to the conversation's messages;
 * both signals end in refresh(), which filters the list through bubbleActivities() and then hides,
 * keeps, updates or replaces its bubble. ActivityBubble fixes its form once, in its constructor,
 * so a change of form means a new widget. Only a draft's text can change in place, through
 * setDraft(), which also updates the stored activities that the next refresh() compares against.
 */
#include "zelto/screens/chat_room/activity_bubble.h"

#include "zelto/core/activity_text.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/core/rich_spans.h"
#include "zelto/widgets/activity_ticker.h"
#include "zelto/widgets/agent_name.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/gen_placeholder.h"
#include "zelto/widgets/message_bubble_kind.h"
#include "zelto/widgets/typing_dots.h"
#include "zelto/widgets/typing_faces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kActBubbleLine{0xE2, 0xE8, 0xF0};
const QColor kActBubbleName{0x64, 0x74, 0x8B};
const QColor kActBubbleLabel{0x47, 0x55, 0x69};

// A white bubble: corners 16 except 6 at the lower left, a light border and a faint shadow.
class ActivityBubbleFrame : public QWidget {
public:
    explicit ActivityBubbleFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel centres the 1 px border on whole pixels. The bottom gives up one more
        // pixel for the shadow: in a widget 40 high the bubble ends at 38.5 and the shadow, moved
        // down by 1, at 39.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        QPainterPath path;
        const double big = 16, small = 6;
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        // Each corner is a quadratic curve whose control point is the corner of the rectangle
        // itself, so the straight edges run smoothly into it.
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
        path.lineTo(r.right(), r.bottom() - big);
        path.quadTo(r.bottomRight(), QPointF(r.right() - big, r.bottom()));
        path.lineTo(r.left() + small, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - small));
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
        // The shadow goes first, so that the opaque white bubble covers all of it but the strip
        // along the lower edge.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(15, 23, 42, 10));
        p.drawPath(path.translated(0, 1));
        p.setPen(QPen(kActBubbleLine, 1));
        p.setBrush(Qt::white);
        p.drawPath(path);
    }
};

QLabel *activityBubbleText(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(kitFont(px, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

// Drops an activity only when it has ended, still carries text and comes from the sender of the
// newest message; otherwise the draft and the message it became would stand on screen together. An
// ended activity without text stays, and with no messages nothing is dropped. The order is kept.
QList<Activity> bubbleActivities(const QList<Activity> &activities, const std::optional<Message> &newest) {
    QList<Activity> out;
    for (const Activity &a : activities) {
        const bool endedDraft = a.ended && !a.text.isEmpty();
        if (endedDraft && newest && newest->senderId == a.userId) continue;
        out << a;
    }
    return out;
}

// The order of the checks matters: a single activity with text is a draft even if its phase is
// "image". Two or more activities give Typing whatever they hold, and so does an empty list.
ActivityBubble::Form ActivityBubble::formOf(const QList<Activity> &activities) {
    if (activities.size() == 1 && !activities.first().text.isEmpty()) return Form::Draft;
    if (activities.size() == 1) {
        const QString &phase = activities.first().phase;
        if (phase == u"image" || phase == u"dxf" || phase == u"model3d") return Form::Generation;
    }
    return Form::Typing;
}

// form_ is declared before activities_, so formOf() reads the parameter before it is moved from.
// Swapping the two members in the class would make it read an emptied list.
ActivityBubble::ActivityBubble(QList<Activity> activities, double maxWidth, QWidget *parent)
    : QWidget(parent), form_(formOf(activities)), activities_(std::move(activities)) {
    setObjectName(QStringLiteral("activity-bubble-slot"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(kLeftInset, kTopInset, 12, 4);
    outer->setSpacing(0);
    const Activity &first = activities_.first();
    const int limit = static_cast<int>(maxWidth);

    if (form_ == Form::Generation) {
        auto *wrap = new QWidget(this);
        wrap->setObjectName(QStringLiteral("gen-activity-") + first.phase);
        auto *col = new QVBoxLayout(wrap);
        col->setContentsMargins(0, 0, 0, 0);
        GenPlaceholder::Fields f;
        f.phase = first.phase;
        f.meta = first.meta;
        f.startedAt = first.startedAt;
        f.maxWidth = limit;
        col->addWidget(new GenPlaceholder(f, wrap));
        // The cap sits on the wrapper as well as in the placeholder's own fields, so the layout
        // can't stretch the slot past the limit.
        wrap->setMaximumWidth(limit);
        outer->addWidget(wrap, 0, Qt::AlignLeft | Qt::AlignTop);
        // The stretch takes up the spare width and keeps the bubble at the left; the other two
        // forms end the same way.
        outer->addStretch(1);
        return;
    }

    if (form_ == Form::Draft) {
        auto *column = new QWidget(this);
        column->setObjectName(QStringLiteral("agent-draft"));
        column->setMaximumWidth(limit);
        auto *col = new QVBoxLayout(column);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *name = new AgentName(first.userName, true, kitFont(11, QFont::DemiBold), kActBubbleName, column);
        name->setContentsMargins(4, 0, 0, 2);
        col->addWidget(name);
        auto *frame = new ActivityBubbleFrame(column);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(6);
        // Created empty and filled by setDraft() below, so the first text and later ones take the
        // same path. draft_ has to be set before that call, which returns at once on null.
        draft_ = activityBubbleText({}, 14, QFont::Normal, palette::kInk, frame);
        draft_->setObjectName(QStringLiteral("agent-draft-text"));
        draft_->setWordWrap(true);
        draft_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // With this on, QLabel would open addresses itself and not emit linkActivated, and the
        // handler below, which goes through Nav, would not run.
        draft_->setOpenExternalLinks(false);
        connect(draft_, &QLabel::linkActivated, draft_,
                [](const QString &url) { framework::detach(Nav::openExternal(url), QStringLiteral("draft link")); });
        setDraft(first.text);
        row->addWidget(draft_, 1);
        // Bottom alignment keeps the dots beside the last line as the draft wraps onto more lines.
        row->addWidget(new TypingDots(QStringLiteral("writing"), frame), 0, Qt::AlignBottom);
        col->addWidget(frame);
        outer->addWidget(column, 0, Qt::AlignLeft | Qt::AlignTop);
        outer->addStretch(1);
        return;
    }

    auto *frame = new ActivityBubbleFrame(this);
    frame->setMaximumWidth(limit);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto *inner = new QWidget(frame);
    inner->setObjectName(QStringLiteral("activity-bubble"));
    auto *innerRow = new QHBoxLayout(inner);
    innerRow->setContentsMargins(0, 0, 0, 0);
    innerRow->setSpacing(8);
    // The faces take the whole list, but the dots know only the first activity's phase.
    innerRow->addWidget(new TypingFaces(activities_, 20, Qt::white, inner), 0, Qt::AlignVCenter);
    innerRow->addWidget(new TypingDots(first.phase, inner), 0, Qt::AlignVCenter);
    const bool one = activities_.size() == 1;
    const bool agent = one && first.isAgent;
    auto *text = new QWidget(inner);
    text->setObjectName(QStringLiteral("activity-bubble-label"));
    auto *textRow = new QHBoxLayout(text);
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(4);
    // A lone agent's name is a widget of its own, so the ticker below must leave the name out or
    // it would appear twice.
    if (agent) {
        const QString name = first.userName.trimmed().isEmpty() ? QStringLiteral("...") : first.userName.trimmed();
        textRow->addWidget(new AgentName(name, true, kitFont(14), kActBubbleLabel, text), 0, Qt::AlignVCenter);
    }
    // The closure keeps one and agent by value because the ticker may call it after this
    // constructor has returned. Several activities become one joined text, a lone agent gives the
    // activity text alone, and a lone person gives the name, a space and the activity text.
    auto *ticker = new ActivityTicker(activities_, [one, agent](const QList<Activity> &list) {
        if (!one) return activityListText(list, true);
        const QString name = list.first().userName.trimmed().isEmpty() ? QStringLiteral("...") : list.first().userName.trimmed();
        return agent ? activityText(list.first()) : name + QLatin1Char(' ') + activityText(list.first());
    }, text);
    ticker->setObjectName(QStringLiteral("activity-bubble-text"));
    ticker->setFont(kitFont(14));
    QPalette pal = ticker->palette();
    pal.setColor(QPalette::WindowText, kActBubbleLabel);
    ticker->setPalette(pal);
    textRow->addWidget(ticker, 1);
    innerRow->addWidget(text, 1);
    row->addWidget(inner);
    outer->addWidget(frame, 0, Qt::AlignLeft | Qt::AlignTop);
    outer->addStretch(1);
}

// Does nothing in the other two forms, where draft_ stays null. The text is stored before it is
// drawn, so that activities() matches the label and refresh() can tell whether anything is new.
void ActivityBubble::setDraft(const QString &text) {
    if (!draft_) return;
    activities_.first().text = text;
    if (drawDraft) {
        drawDraft(draft_, text);
        return;
    }
    // Set explicitly because QLabel's automatic mode guesses from the content, and a draft without
    // tags could then show its escapes literally.
    draft_->setTextFormat(Qt::RichText);
    draft_->setText(draftHtml(text));
}

QString ActivityBubble::draftHtml(const QString &text) {
    // The draft is drawn from the same spans as the message it becomes. Every
    // piece of text is escaped; only addresses the spans found become links.
    RichSpanOptions o;
    o.linkColor = QColor(0x0A, 0x58, 0xCA);
    QString html;
    for (const RichSpan &span : richSpans(blockMarkdown(text), o)) {
        // Escaping comes before the line breaks are replaced; the other way round, the inserted
        // tags would be escaped too. "a<b", a newline and "c" become "a&lt;b<br>c".
        QString piece = span.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        // An image shows its address in place of its text, and the next step makes that address a
        // link.
        if (span.role == RichSpan::Role::Image) piece = span.target.toHtmlEscaped();
        // Both values go into one arg() call, which doesn't search inserted text for markers, so
        // an address containing "%2" stays whole. Escaping also turns quotes into entities, which
        // keeps the address inside its attribute.
        if (span.role == RichSpan::Role::Link || span.role == RichSpan::Role::Image)
            piece = QStringLiteral("<a href=\"%1\" style=\"color:#0A58CA;\">%2</a>").arg(span.target.toHtmlEscaped(), piece);
        // The wrappers nest from the inside out: link, code, weight. A link of weight 600 becomes
        // a bold element around the anchor, while weights from 500 to 599 get a span with weight
        // 500.
        if (span.style.monospace) piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (span.style.weight >= 600) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        else if (span.style.weight >= 500) piece = QStringLiteral("<span style=\"font-weight:500;\">") + piece + QStringLiteral("</span>");
        html += piece;
    }
    return html;
}

// The listeners reach the host through a QPointer, so a late call after its destruction does
// nothing. The closing refresh() draws the state that already exists at construction.
ActivityBubbleHost::ActivityBubbleHost(qint64 conversationId, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId) {
    setObjectName(QStringLiteral("activity-bubble-host"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto &engine = ChatController::I();
    QPointer<ActivityBubbleHost> self(this);
    activitySub_ = engine.activities.listen([self](const auto &) {
        if (self) self->refresh();
    });
    messagesSub_ = engine.messagesFor(conversationId)->listen([self](const auto &) {
        if (self) self->refresh();
    });
    refresh();
}

// Can be called at any time and as often as wanted: it reads the engine's present state and
// changes the widget only where that differs from what is shown.
void ActivityBubbleHost::refresh() {
    auto &engine = ChatController::I();
    const QList<Message> &messages = engine.messagesFor(conversationId_)->value();
    const std::optional<Message> newest = messages.isEmpty() ? std::nullopt : std::optional<Message>(messages.last());
    const QList<Activity> shown = bubbleActivities(engine.activities.value().value(conversationId_), newest);
    if (shown.isEmpty()) {
        if (bubble_) {
            // deleteLater() waits for the event loop, so hide() is what removes the bubble from
            // view now. The pointer is cleared so that the next refresh doesn't use a dying
            // widget.
            bubble_->hide();
            bubble_->deleteLater();
            bubble_ = nullptr;
        }
        setVisible(false);
        return;
    }
    // Equal lists keep the widget, so a new message that changes nothing here doesn't restart the
    // dots or the ticker.
    if (bubble_ && bubble_->activities() == shown) return;
    // A draft that grows keeps its bubble.
    if (bubble_ && bubble_->form() == ActivityBubble::Form::Draft && ActivityBubble::formOf(shown) == ActivityBubble::Form::Draft &&
        bubble_->activities().first().userId == shown.first().userId) {
        // The old text is copied into the new activity to find out whether the text is the only
        // difference. "Hel" growing to "Hello" updates the label; a changed phase along with it
        // leads to a rebuild.
        Activity rest = shown.first(), was = bubble_->activities().first();
        rest.text = was.text;
        if (rest == was) {
            bubble_->setDraft(shown.first().text);
            return;
        }
    }
    if (bubble_) {
        bubble_->hide();
        bubble_->deleteLater();
    }
    // The limit is taken from the parent's width when there is one. Before the first layout a
    // width can be 0, in which case 600 stands in. A later resize alone doesn't recompute it.
    const double width = parentWidget() ? parentWidget()->width() : this->width();
    bubble_ = new ActivityBubble(shown, bubbleMaxWidth(width > 0 ? width : 600), this);
    layout()->addWidget(bubble_);
    setVisible(true);
}

} // namespace zelto
