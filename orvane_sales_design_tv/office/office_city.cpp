/*
 * Runs the conversation with one office agent: a model that loads and sends through the data
 * source, and a panel that slides in over the window and shows it. The model keeps the last
 * document, the typed text and the flags for loading and sending, and signals each change; the
 * panel then rebuilds its rows and footer from that state. Loading starts with open(), repeats by
 * timer and stops with close(). Requests are coroutines, so the object may be closed or gone when
 * one resumes, and each checks for that before it touches the state.
 */
#include "orvane_sales_design_tv/office/office_city.h"

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"
#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include "framework/task.h"
#include "platform/app_lifecycle.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// A map entry that is exactly true.
bool cityTrue(const Json &map, const char *key) {
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// A value as text; "" for null.
QString textOf(const Json &v) { return v.is_null() ? QString() : jsonText(v); }

// A message id as a whole number (0 when it is neither a number nor a numeral).
qint64 wholeId(const Json &v) {
    // Fractions are cut off. Numbers that are not finite or too large for the type give 0, because
    // converting them to an integer would be undefined. A text that is no numeral also gives 0.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? qint64(v.get<quint64>()) : qint64(v.get<std::int64_t>());
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// The office's dark look, kept by the kit itself.
const QString kPanelStyle = QStringLiteral(
    "#office-chat-panel { background: #1B1728; border-left: 1px solid #2E2942; }"
    "#office-chat-panel QLabel { color: #E2E8F0; background: transparent; }"
    "#office-chat-title { font-size: 15px; font-weight: 600; }"
    "#office-chat-list, #office-chat-rows, #office-chat-write { background: transparent; border: none; }"
    "#office-chat-card { background: #262238; border-radius: 8px; }"
    "#office-chat-card[own=\"true\"] { background: #3A3458; }"
    "QLabel#office-chat-sender { color: #A5B4CF; font-size: 11px; font-weight: 600; }"
    "QLabel#office-chat-file { color: #A5B4CF; font-size: 11px; }"
    "QLabel#office-chat-empty, QLabel#office-chat-receipt, QLabel#office-chat-footer-line { color: #94A3B8; }"
    "QLabel#office-chat-live { color: #14111F; background: #FFD166; border-radius: 6px; padding: 4px 8px; }"
    "QLabel#office-chat-turn { color: #8FD6FF; font-style: italic; }"
    "QLabel#office-chat-error { color: #FCA5A5; }"
    "#office-chat-panel QPushButton { color: #E2E8F0; background: #2E2942; border: 1px solid #3F3A5A;"
    " border-radius: 6px; padding: 4px 10px; }"
    "#office-chat-panel QPushButton:disabled { color: #6B6785; border-color: #2E2942; }"
    "#office-chat-panel QPushButton#office-chat-close { background: transparent; border: none; font-size: 16px; }"
    "#office-chat-panel QPushButton#office-chat-send { background: #4F46E5; border: none; font-size: 15px; }"
    "#office-chat-panel QPushButton#office-chat-send:disabled { background: #2E2942; }"
    "QPlainTextEdit#office-chat-input { color: #E2E8F0; background: #14111F; border: 1px solid #3F3A5A;"
    " border-radius: 6px; padding: 2px 4px; }");

const QColor kBarrier{0, 0, 0, 102};  // black at 40 %

// The label has no parent yet; the layout it is added to gives it one. The name decides which rule
// of the style sheet applies.
QLabel *plainLabel(const QString &text, const QString &name) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // Server texts are shown as they stand: never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Turns anything that is not an object into an empty one, so callers can use find() and value() on
// an answer of any shape without a type error.
Json cityMap(const Json &value) { return value.is_object() ? value : Json::object(); }

// Entries that are not objects are dropped and the rest keep their order, so an index into the
// result may differ from the index in the source.
std::vector<Json> cityList(const Json &value) {
    std::vector<Json> out;
    if (value.is_array())
        for (const Json &e : value)
            if (e.is_object())
                out.push_back(e);
    return out;
}

// Missing, null and empty all come back as "", so a caller that must tell them apart has to look
// in the map itself.
QString cityText(const Json &map, const char *key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : textOf(*it);
}

// ---------------------------------------------------------------------------

OfficeAgentChat::OfficeAgentChat(std::shared_ptr<OfficeDataSource> source, QString lang, Json item, Json copy,
                                 QObject *parent)
    : QObject(parent), source_(std::move(source)), lang_(std::move(lang)), item_(cityMap(item)),
      copy_(cityMap(copy)) {
    // The callback holds a bare this. That works because the destructor calls close(), which stops
    // the timer.
    s_.pollTimer.setCallback([this] { framework::detach(_load(), QStringLiteral("office chat poll")); });
}

OfficeAgentChat::~OfficeAgentChat() { close(); }

void OfficeAgentChat::open() {
    if (open_)
        return;
    // Set before the load starts, since _load() returns at once while open_ is false.
    open_ = true;
    lifecycle_ = platform::AppLifecycle::I().listen([this](bool resumed) { lifecycleChanged(resumed); });
    framework::detach(_load(), QStringLiteral("office chat load"));
}

// Stops the timer and the listening but does not cancel a request under way. That one ends by
// itself and finds the chat closed. Calling it twice does no harm, which the panel's closing and
// the destructor rely on.
void OfficeAgentChat::close() {
    open_ = false;
    s_.pollTimer.stop();
    lifecycle_.reset();
}

void OfficeAgentChat::lifecycleChanged(bool resumed) {
    if (!open_)
        return;
    // Leaving the foreground stops the polling; coming back loads at once, and the end of that
    // load starts the timer again. If an earlier load is still running on return, the new one
    // gives way and the earlier one schedules the next poll.
    if (!resumed) {
        s_.paused = true;
        s_.pollTimer.stop();
    } else if (s_.paused) {
        s_.paused = false;
        framework::detach(_load(), QStringLiteral("office chat load"));
    }
}

// Looks in the server's texts under "ov3_chat_" plus the key, then in the copy given at
// construction under the bare key, and falls back to the key itself. A null counts as missing; an
// empty text does not.
QString OfficeAgentChat::chatText(const QString &key) const {
    const auto server = s_.serverCopy.find((QStringLiteral("ov3_chat_") + key).toStdString());
    if (server != s_.serverCopy.end() && !server->is_null())
        return jsonText(*server);
    const auto own = copy_.find(key.toStdString());
    if (own != copy_.end() && !own->is_null())
        return jsonText(*own);
    return key;
}

QString OfficeAgentChat::title() const {
    const QString t = cityText(item_, "title");
    return t.isEmpty() ? chatText(QStringLiteral("conversation")) : t;
}

// A missing turn, an empty state and "done" all mean no turn is running. The result sets the
// polling pace, blocks the send button and adds the turn row.
bool OfficeAgentChat::_turnActive() const {
    const QString state = cityText(cityMap(s_.doc.value("turn", Json())), "state");
    return !state.isEmpty() && state != QLatin1String("done");
}

void OfficeAgentChat::setInput(const QString &text) {
    // The nonce belongs to one exact text. Setting the same text again keeps it, so a retry after
    // a failed send goes out with the same nonce, while an edit makes the next send take a new
    // one.
    if (text == s_.input)
        return;
    s_.input = text;
    s_.nonce.clear();
}

QString OfficeAgentChat::makeNonce() {
    // kNonceBytes has to be a multiple of 4: the byte array below reads that many bytes from whole
    // 32-bit words. Sixteen bytes, for example, would fill 4 words and give 32 hex digits.
    std::array<quint32, kNonceBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), kNonceBytes);
    return QString::fromLatin1(bytes.toHex());
}

void OfficeAgentChat::schedulePoll() {
    s_.pollTimer.stop();
    s_.pollTimer.start(_turnActive() ? kTurnPoll : kIdlePoll);
}

QCoro::Task<void> OfficeAgentChat::_load() {
    // Only one load runs at a time. A call that comes during a load, a pause or after closing does
    // nothing.
    if (s_.loading || s_.paused || !open_)
        co_return;
    // Asked before the request, because the new rows will change the scroll range. A reader who
    // has scrolled up is not pulled down by a poll.
    const bool toEnd = atBottom ? atBottom() : true;
    s_.loading = true;
    QPointer<OfficeAgentChat> self(this);
    // Copies kept in the coroutine, so the source outlives this object if it goes away during a
    // wait.
    const std::shared_ptr<OfficeDataSource> source = source_;
    const QString lang = lang_;
    try {
        // The first load asks for access before it fetches any messages: this gives the server's
        // texts, the kind of conversation and the thread. As long as the server's texts are empty,
        // later loads ask again.
        if (s_.serverCopy.empty()) {
            auto asked = source->get(QStringLiteral("access"), lang);
            const Json accessed = co_await std::move(asked);
            const Json access = cityMap(accessed);
            if (!alive(self)) {
                // The object can still exist though alive() says no. The flag must then be
                // cleared, or later loads would be turned away at the first check.
                if (self)
                    s_.loading = false;
                co_return;
            }
            s_.serverCopy = cityMap(access.value("copy", Json()));
            const auto version = access.find("talk_version");
            s_.talkV2 = version != access.end() && version->is_number() && *version == 2;
            // A thread given with the item wins. Otherwise it is made from the key, so an item
            // with the key "a7" gets the thread "task:a7".
            const auto thread = item_.find("thread");
            s_.thread = thread != item_.end() && !thread->is_null()
                            ? jsonText(*thread)
                            : QStringLiteral("task:") + cityText(item_, "key");
        }
        Json extra = Json::object();
        QString call;
        if (s_.talkV2) {
            call = QStringLiteral("talk");
            extra["thread"] = s_.thread.toStdString();
        } else {
            call = QStringLiteral("chat");
            extra["key"] = cityText(item_, "key").toStdString();
            // The last receipt goes along with the request, so the answer can report what became
            // of that note.
            if (!s_.receipt.isEmpty())
                extra["receipt"] = s_.receipt.toStdString();
        }
        auto fetched = source->get(call, lang, extra);
        const Json fetchedDoc = co_await std::move(fetched);
        const Json answer = cityMap(fetchedDoc);
        if (alive(self)) {
            s_.doc = answer;
            const auto thread = answer.find("thread");
            // The server may answer with another thread name; later loads and sends then use that
            // one.
            if (s_.talkV2 && thread != answer.end() && thread->is_string())
                s_.thread = QString::fromStdString(thread->get<std::string>());
            s_.error.clear();
            const auto receipt = answer.find("receipt");
            if (receipt != answer.end() && receipt->is_object()) {
                const QString status = cityText(*receipt, "status");
                // A receipt without a status reads as pending. An answer with no receipt leaves
                // the last known status as it was.
                s_.receiptStatus = status.isEmpty() ? QStringLiteral("pending") : status;
            }
            // The rows must be rebuilt before the jump, or it would go to the end of the old list.
            emit changed();
            if (toEnd)
                emit jumpToEnd();
        }
    } catch (...) {
        if (alive(self)) {
            // The old document stays on show with the error below it. Polling goes on, and the
            // next load that succeeds clears the error.
            s_.error = chatText(QStringLiteral("unavailable"));
            emit changed();
        }
    }
    if (!self)
        co_return;
    // Cleared before the next load is started below, which would otherwise return at once. A pause
    // or a close during the request leaves no timer behind.
    s_.loading = false;
    if (open_ && !s_.paused) {
        if (reloadWanted_) {
            // A send or an answer landed while this load was under way: its
            // document may predate them, so the next load runs at once.
            reloadWanted_ = false;
            s_.pollTimer.stop();
            framework::detach(_load(), QStringLiteral("office chat load"));
        } else {
            schedulePoll();
        }
    }
}

// While a load is running this only leaves a mark and returns without waiting; the running load
// sees it at its end and starts another. The caller therefore cannot take it that fresh data is in
// when this returns.
QCoro::Task<void> OfficeAgentChat::reloadAfterRequest() {
    if (s_.loading) {
        reloadWanted_ = true;
        co_return;
    }
    auto reload = _load();
    co_await std::move(reload);
}

// The shared path of sending and answering a proposal. The arguments are taken by value so that
// they live as long as the coroutine. The flag is set before the first wait, so a second press is
// refused while the request is out.
QCoro::Task<void> OfficeAgentChat::postWhileSending(QString call, Json body, std::function<void(const Json &)> apply) {
    s_.sending = true;
    emit changed();
    QPointer<OfficeAgentChat> self(this);
    const std::shared_ptr<OfficeDataSource> source = source_;
    try {
        auto posted = source->post(call, lang_, body);
        const Json postedAnswer = co_await std::move(posted);
        if (alive(self)) {
            // Runs only after the post succeeded and the chat is still alive, so apply may use
            // this. On failure it is skipped, which leaves the typed text and its nonce in place
            // for a retry.
            if (apply)
                apply(cityMap(postedAnswer));
            auto reload = reloadAfterRequest();
            co_await std::move(reload);
        }
    } catch (...) {
        if (alive(self)) {
            s_.error = chatText(QStringLiteral("unavailable"));
            emit changed();
        }
    }
    // Checked again, because the chat may have been closed during the reload as well.
    if (alive(self)) {
        s_.sending = false;
        emit changed();
    }
}

QCoro::Task<void> OfficeAgentChat::_send() {
    if (s_.sending || !open_)
        co_return;
    const QString text = s_.input.trimmed();
    if (text.isEmpty())
        co_return;
    // A nonce left from a failed attempt with the same text is used again; only a new or edited
    // text gets a fresh one.
    if (s_.nonce.isEmpty())
        s_.nonce = makeNonce();
    // Kept untrimmed, as it is later compared with the field's raw text. talkV2 is kept too, so
    // the answer is read by the same protocol the message was sent with.
    const QString sentInput = s_.input;
    const bool talkV2 = s_.talkV2;
    Json body;
    if (talkV2)
        body = Json{{"op", "talk"},
                    {"thread", s_.thread.toStdString()},
                    {"lang", lang_.toStdString()},
                    {"text", text.toStdString()},
                    {"nonce", s_.nonce.toStdString()}};
    else
        body = Json{{"op", "note"},
                    {"key", item_.value("key", Json())},
                    {"lang", lang_.toStdString()},
                    {"text", text.toStdString()},
                    {"nonce", s_.nonce.toStdString()}};
    auto posting = postWhileSending(talkV2 ? QStringLiteral("talk") : QStringLiteral("chat"), std::move(body),
                                    [this, talkV2, sentInput](const Json &answer) {
                                        s_.receipt = cityText(answer, "receipt");
                                        if (talkV2) {
                                            // The turn from the answer goes into the document at
                                            // once. Its row appears and the send button stays
                                            // blocked without waiting for the reload.
                                            Json doc = s_.doc;
                                            const auto turn = answer.find("turn");
                                            if (turn != answer.end())
                                                doc["turn"] = *turn;
                                            else
                                                doc.erase("turn");
                                            s_.doc = std::move(doc);
                                        }
                                        // What the user typed while the message was on its way stays.
                                        if (s_.input == sentInput)
                                            s_.input.clear();
                                        // The message has been accepted, so whatever remains in
                                        // the field is a new message and needs its own nonce.
                                        s_.nonce.clear();
                                        emit changed();
                                    });
    co_await std::move(posting);
}

QCoro::Task<void> OfficeAgentChat::_proposal(Json message, QString mode) {
    if (s_.sending || !open_)
        co_return;
    const qint64 id = wholeId(cityMap(message).value("id", Json()));
    // "dismiss" is an operation of its own; any other mode is sent as a confirmation that names
    // the mode. The buttons made in _talkMessage() use "note" and "task".
    Json body = mode == QLatin1String("dismiss")
                    ? Json{{"op", "dismiss"}, {"message_id", id}, {"lang", lang_.toStdString()}}
                    : Json{{"op", "confirm"}, {"mode", mode.toStdString()}, {"message_id", id}, {"lang", lang_.toStdString()}};
    auto posting = postWhileSending(QStringLiteral("talk"), std::move(body), {});
    co_await std::move(posting);
}

// Both the user's right to delegate and an available bridge are needed. Each must be exactly true,
// so a missing entry or a 1 counts as no.
bool OfficeAgentChat::canAct() const {
    const Json caps = capabilities();
    return cityTrue(caps, "can_delegate") && cityTrue(cityMap(caps.value("bridge", Json())), "available");
}

OfficeAgentChat::Footer OfficeAgentChat::footer() const {
    const Json caps = capabilities();
    Footer f;
    f.canWrite = s_.talkV2 ? cityTrue(caps, "can_talk") : canAct();
    // Explains why nothing can be written: a user who may delegate sees the "host" text, anyone
    // else the "permission" text.
    if (!f.canWrite)
        f.line = chatText(cityTrue(caps, "can_delegate") ? QStringLiteral("host") : QStringLiteral("permission"));
    f.sendEnabled = !s_.sending && !_turnActive();
    f.maxChars = s_.talkV2 ? kMaxThreadChars : kMaxNoteChars;
    return f;
}

OfficeAgentChat::Card OfficeAgentChat::_talkMessage(const Json &message, bool canAct) const {
    Card c;
    c.own = cityText(message, "role") == QLatin1String("user");
    if (c.own) {
        c.sender = chatText(QStringLiteral("write"));
    } else {
        // The name of the other side comes from the document's subject, then from the item's
        // title, then from a general text, so the card has a heading in the usual cases.
        c.sender = cityText(cityMap(s_.doc.value("subject", Json())), "name");
        if (c.sender.isEmpty())
            c.sender = cityText(item_, "title");
        if (c.sender.isEmpty())
            c.sender = chatText(QStringLiteral("conversation"));
    }
    c.text = cityText(message, "text");
    for (const Json &file : cityList(message.value("files", Json())))
        c.files << cityText(file, "name") + QStringLiteral(" · ") + cityText(file, "size") + QStringLiteral(" B");
    const Json proposal = cityMap(message.value("proposal", Json()));
    // Only an open proposal has buttons. A user who can act gets note, new task and dismiss when a
    // note is possible, and otherwise task and dismiss. A user who cannot act gets dismiss alone.
    if (cityText(proposal, "status") == QLatin1String("open")) {
        const bool canNote = cityTrue(proposal, "can_note");
        const bool enabled = !s_.sending;
        if (canAct) {
            if (canNote)
                c.buttons.push_back({chatText(QStringLiteral("send_note")), QStringLiteral("note"),
                                     QStringLiteral("office-chat-note"), enabled});
            else
                c.buttons.push_back({chatText(QStringLiteral("open_task")), QStringLiteral("task"),
                                     QStringLiteral("office-chat-task"), enabled});
        }
        if (canAct && canNote)
            c.buttons.push_back({chatText(QStringLiteral("new_task_alt")), QStringLiteral("task"),
                                 QStringLiteral("office-chat-task-alt"), enabled});
        c.buttons.push_back(
            {chatText(QStringLiteral("dismiss")), QStringLiteral("dismiss"), QStringLiteral("office-chat-dismiss"), enabled});
    }
    return c;
}

// Rebuilds the full list from the state on each call. Order matters to the reader: messages first,
// then the live line and the running turn, and last the error and the receipt, which both kinds of
// conversation share.
std::vector<OfficeAgentChat::Row> OfficeAgentChat::rows() const {
    std::vector<Row> out;
    const auto line = [&out](Row::Kind kind, const char *key, QString text) {
        Row r;
        r.kind = kind;
        r.key = QString::fromLatin1(key);
        r.text = std::move(text);
        out.push_back(std::move(r));
    };
    if (s_.talkV2) {
        const std::vector<Json> messages = cityList(s_.doc.value("messages", Json()));
        const bool active = _turnActive();
        if (messages.empty() && !active)
            line(Row::Kind::Empty, "empty", chatText(QStringLiteral("thread_empty")));
        const bool act = canAct();
        // Shows the newest messages only. With a limit of 50 and 53 messages it starts at index 3.
        // The comparison comes first because the sizes are unsigned and a shorter list would wrap
        // round.
        const std::size_t first = messages.size() > std::size_t(kShownMessages) ? messages.size() - kShownMessages : 0;
        for (std::size_t i = first; i < messages.size(); ++i) {
            Row r;
            // An id keeps its key when older messages drop out. The fallback is the position,
            // which shifts in that case. The prefixes keep the two from meeting.
            r.key = messages[i].contains("id") ? QStringLiteral("m") + cityText(messages[i], "id")
                                               : QStringLiteral("i%1").arg(i);
            r.card = _talkMessage(messages[i], act);
            r.message = messages[i];
            out.push_back(std::move(r));
        }
        const QString live = cityText(cityMap(s_.doc.value("live", Json())), "label");
        if (!live.isEmpty())
            line(Row::Kind::Live, "live", live);
        if (active) {
            const Json turn = cityMap(s_.doc.value("turn", Json()));
            QString text = cityText(turn, "text");
            // A turn without text shows a text for its state: the state "x" is looked up under
            // "st_x".
            if (text.isEmpty())
                text = chatText(QStringLiteral("st_") + cityText(turn, "state"));
            line(Row::Kind::Turn, "turn", text);
        }
    } else {
        // In the older form the entries are plain values without sender or files. If the answer
        // has no such list, the item's progress stands in, or its title when there is no progress.
        const Json agent = cityMap(s_.doc.value("agent", Json()));
        const auto messages = agent.find("messages");
        if (messages != agent.end() && messages->is_array()) {
            int i = 0;
            for (const Json &entry : *messages) {
                Row r;
                r.key = QStringLiteral("n%1").arg(i++);
                r.card.text = textOf(entry);
                out.push_back(std::move(r));
            }
        } else {
            Row r;
            r.key = QStringLiteral("item");
            r.card.text = cityText(item_, "progress");
            if (r.card.text.isEmpty())
                r.card.text = cityText(item_, "title");
            out.push_back(std::move(r));
        }
    }
    if (!s_.error.isEmpty())
        line(Row::Kind::Error, "error", s_.error);
    // receiptStatus is a key, not a finished text, so a status the texts do not know is shown as
    // it came.
    if (!s_.receipt.isEmpty())
        line(Row::Kind::Receipt, "receipt", chatText(s_.receiptStatus));
    return out;
}

// ---------------------------------------------------------------------------

OfficeAgentChatPanel::OfficeAgentChatPanel(QWidget *window, std::shared_ptr<OfficeDataSource> source, QString lang,
                                           Json item, Json copy)
    : QWidget(window), closedJob_(std::make_shared<framework::SharedJob<bool>>()),
      slideTween_([this](double v) {
          // place() uses panel_, so no animation may be started before the panel has been built
          // further down.
          slide_ = v;
          place();
      }),
      keyboardTween_([this](double v) {
          keyboardInset_ = v;
          place();
      }) {
    setObjectName(QStringLiteral("office-chat-barrier"));
    // Read here because copy is moved into the chat a few lines below.
    const QString closeLabel = [&] {
        const Json c = cityMap(copy);
        const auto it = c.find("close");
        return it != c.end() && !it->is_null() ? jsonText(*it) : QStringLiteral("Close");
    }();
    setAccessibleName(closeLabel);
    setStyleSheet(kPanelStyle);
    chat_ = new OfficeAgentChat(std::move(source), std::move(lang), std::move(item), std::move(copy), this);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("office-chat-panel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    title_ = plainLabel(QString(), QStringLiteral("office-chat-title"));
    header->addWidget(title_, 1);
    auto *closeButton = new QPushButton(QStringLiteral("✕"));
    closeButton->setObjectName(QStringLiteral("office-chat-close"));
    closeButton->setAccessibleName(closeLabel);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, &OfficeAgentChatPanel::closePanel);
    header->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("office-chat-list"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("office-chat-rows"));
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 4, 0);
    rowsLayout_->setSpacing(8);
    // The stretch stays last, behind the rows inserted later, and keeps a short list at the top.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rows);
    column->addWidget(scroll_, 1);
    // New rows widen the scroll range only once the layout has run, after the jump was asked for.
    // The waiting jump is carried out here, once, against the new maximum.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (!pendingJump_)
            return;
        pendingJump_ = false;
        scroll_->verticalScrollBar()->setValue(max);
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Scrolled away from the end: a jump that still waits for the list to
        // grow belongs to an earlier load and is dropped.
        if (value < scroll_->verticalScrollBar()->maximum() - OfficeAgentChat::kBottomSlack)
            pendingJump_ = false;
    });

    writeRow_ = new QWidget;
    writeRow_->setObjectName(QStringLiteral("office-chat-write"));
    auto *write = new QHBoxLayout(writeRow_);
    write->setContentsMargins(0, 0, 0, 0);
    write->setSpacing(8);
    input_ = new QPlainTextEdit;
    input_->setObjectName(QStringLiteral("office-chat-input"));
    input_->setTabChangesFocus(true);
    input_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    write->addWidget(input_, 1);
    send_ = new QPushButton(QStringLiteral("➤"));
    send_->setObjectName(QStringLiteral("office-chat-send"));
    send_->setCursor(Qt::PointingHandCursor);
    write->addWidget(send_, 0, Qt::AlignBottom);
    column->addWidget(writeRow_);
    footerLine_ = plainLabel(QString(), QStringLiteral("office-chat-footer-line"));
    column->addWidget(footerLine_);

    connect(input_->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        // The cap is kept by hand: what goes over it is cut from what came in.
        const int excess = input_->document()->characterCount() - 1 - chat_->footer().maxChars;
        // Pure deletions pass, even when the text is still over the cap.
        if (excess <= 0 || added <= 0)
            return;
        const QString all = input_->toPlainText();
        const int end = std::min(position + added, int(all.size()));
        // Cuts from the end of what was inserted and leaves the text around it. With a cap of 10,
        // 8 characters present and 5 pasted at position 2, the excess is 3 and the end 7, so 4 to
        // 7 is removed. The end is held within the text because the document may count its closing
        // mark as added.
        int from = std::max(std::min(position, end), end - excess);
        // Starting at the second half of a surrogate pair would leave the first half behind, so
        // the cut takes the whole character.
        if (from > 0 && from < all.size() && all.at(from).isLowSurrogate())
            --from;
        QTextCursor cut(input_->document());
        cut.setPosition(from);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    });
    connect(input_, &QPlainTextEdit::textChanged, this, &OfficeAgentChatPanel::inputChanged);
    connect(send_, &QPushButton::clicked, this, [this] {
        framework::detach(chat_->_send(), QStringLiteral("office chat send"));
    });

    // The model has no view of its own and asks through this before a load. Being within the slack
    // counts as the end.
    chat_->atBottom = [this] {
        const QScrollBar *bar = scroll_->verticalScrollBar();
        return bar->value() >= bar->maximum() - OfficeAgentChat::kBottomSlack;
    };
    connect(chat_, &OfficeAgentChat::changed, this, &OfficeAgentChatPanel::refresh);
    connect(chat_, &OfficeAgentChat::jumpToEnd, this, [this] {
        // Jumps right away for the range as it is and leaves a mark for the growth still to come.
        // The mark must be set first, as the handlers above may clear it while the bar moves.
        pendingJump_ = true;
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    });
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            keyboardTween_.animateTo(im->isVisible() ? im->keyboardRectangle().height() : 0, kSlide);
        });

    // The overlay is a child of the window but in no layout, so it follows the window's size by
    // watching its events.
    window->installEventFilter(this);
    setGeometry(window->rect());
    fitInput();
    refresh();
    slideTween_.animateTo(1, kSlide);
    place();
    // Comes last: the load it starts emits signals that need the connections and widgets above.
    chat_->open();
}

OfficeAgentChatPanel::~OfficeAgentChatPanel() {
    if (chat_)
        chat_->close();
    // Reached without closePanel() when the window is destroyed around the panel. Whoever waits on
    // closed() must still be woken, or that coroutine would hang.
    if (!closedJob_->done) {
        closedJob_->value = true;
        closedJob_->finish();
    }
}

namespace {
// A free function that takes the job by value, so the waiting coroutine owns a share of it and
// does not depend on the panel, which is deleted while others may still wait.
QCoro::Task<void> waitForClose(std::shared_ptr<framework::SharedJob<bool>> job) {
    framework::SharedJob<bool>::Waiter waiter(job);
    co_await waiter;
}
} // namespace

QCoro::Task<void> OfficeAgentChatPanel::closed() { return waitForClose(closedJob_); }

// The cross, a press on the barrier or another caller may ask for this; only the first call has an
// effect.
void OfficeAgentChatPanel::closePanel() {
    if (closing_)
        return;
    closing_ = true;
    chat_->close();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    // Deletion is put off because the call may come from a button inside the panel. The object
    // therefore still exists when finish() wakes the waiting code.
    deleteLater();
    closedJob_->value = true;
    closedJob_->finish();
}

bool OfficeAgentChatPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void OfficeAgentChatPanel::place() {
    // slide_ moves the panel in from the right: at 0 its left edge is at the window's right edge,
    // at 1 it is fully in. With a width of 400 in a window of 1000, 0.5 puts it at x 800. The
    // keyboard shortens the panel from below, down to no less than 0.
    const int w = std::min(width(), kMaxWidth);
    const int x = width() - int(std::lround(w * slide_));
    const int h = std::max(0, height() - int(std::lround(keyboardInset_)));
    panel_->setGeometry(x, 0, w, h);
}

void OfficeAgentChatPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kBarrier);
}

void OfficeAgentChatPanel::mousePressEvent(QMouseEvent *event) {
    // Only presses on the barrier reach here: the panel takes its own.
    if (!panel_->geometry().contains(event->position().toPoint()))
        closePanel();
}

void OfficeAgentChatPanel::refresh() {
    title_->setText(chat_->title());
    refreshRows();
    refreshFooter();
}

// Rows that equal one already shown keep their widget, so a poll without news leaves text
// selections alone. Only new or changed rows are built.
void OfficeAgentChatPanel::refreshRows() {
    const std::vector<OfficeAgentChat::Row> rows = chat_->rows();
    std::vector<Shown> next;
    next.reserve(rows.size());
    for (const OfficeAgentChat::Row &row : rows) {
        auto same = std::find_if(shown_.begin(), shown_.end(),
                                 [&](const Shown &s) { return s.widget && s.row == row; });
        if (same != shown_.end()) {
            next.push_back({row, same->widget});
            // Taken out of the old list, so that two equal rows do not claim the same widget. What
            // is left there afterwards is no longer needed.
            same->widget = nullptr;
        } else {
            next.push_back({row, makeRow(row)});
        }
    }
    for (Shown &old : shown_)
        if (old.widget) {
            // Later: the press that changed the state may come from this row.
            old.widget->hide();
            old.widget->deleteLater();
        }
    shown_ = std::move(next);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        // Puts the widgets into the order of the new list from index 0 on. Old ones that are
        // hidden but not yet deleted are pushed behind them, as is the stretch.
        rowsLayout_->removeWidget(shown_[i].widget);
        rowsLayout_->insertWidget(int(i), shown_[i].widget);
    }
}

QWidget *OfficeAgentChatPanel::makeRow(const OfficeAgentChat::Row &row) {
    using Kind = OfficeAgentChat::Row::Kind;
    switch (row.kind) {
    case Kind::Card:
        return makeCard(row);
    case Kind::Empty:
        return plainLabel(row.text, QStringLiteral("office-chat-empty"));
    case Kind::Live:
        return plainLabel(row.text, QStringLiteral("office-chat-live"));
    case Kind::Turn:
        return plainLabel(row.text, QStringLiteral("office-chat-turn"));
    case Kind::Error:
        return plainLabel(row.text, QStringLiteral("office-chat-error"));
    case Kind::Receipt:
        return plainLabel(row.text, QStringLiteral("office-chat-receipt"));
    }
    // Reached only by a value outside the enumeration.
    return plainLabel(row.text, QString());
}

QWidget *OfficeAgentChatPanel::makeCard(const OfficeAgentChat::Row &row) {
    const OfficeAgentChat::Card &card = row.card;
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("office-chat-card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    // The style sheet picks the colour of the user's own cards by this property, so it is set
    // before the card is first shown.
    frame->setProperty("own", card.own);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    if (!card.sender.isEmpty())
        column->addWidget(plainLabel(card.sender, QStringLiteral("office-chat-sender")));
    column->addWidget(plainLabel(card.text, QStringLiteral("office-chat-text")));
    for (const QString &file : card.files)
        column->addWidget(plainLabel(file, QStringLiteral("office-chat-file")));
    if (!card.buttons.empty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        for (const OfficeAgentChat::Button &b : card.buttons) {
            auto *button = new QPushButton(b.label);
            button->setObjectName(b.name);
            button->setEnabled(b.enabled);
            button->setCursor(Qt::PointingHandCursor);
            // Message and mode are captured as copies, because the next refresh may delete this
            // card while the request is still running.
            connect(button, &QPushButton::clicked, this, [this, message = row.message, mode = b.mode] {
                framework::detach(chat_->_proposal(message, mode), QStringLiteral("office chat proposal"));
            });
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    return frame;
}

void OfficeAgentChatPanel::refreshFooter() {
    const OfficeAgentChat::Footer f = chat_->footer();
    // When the field first appears (after the first load), typing goes into it.
    const bool appears = f.canWrite && writeRow_->isHidden();
    writeRow_->setVisible(f.canWrite);
    if (appears) input_->setFocus(Qt::OtherFocusReason);
    footerLine_->setVisible(!f.canWrite);
    footerLine_->setText(f.line);
    send_->setEnabled(f.sendEnabled);
    input_->setPlaceholderText(chat_->chatText(QStringLiteral("write")));
    // Brings the field in line after a send has cleared the text. The comparison matters:
    // setPlainText() resets the cursor and the undo history, which must not happen on each poll
    // while someone is typing.
    if (input_->toPlainText() != chat_->state().input)
        input_->setPlainText(chat_->state().input);
}

void OfficeAgentChatPanel::inputChanged() {
    // When the text came from refreshFooter(), the model already holds it and setInput() returns
    // early, so the two do not chase each other.
    chat_->setInput(input_->toPlainText());
    fitInput();
}

void OfficeAgentChatPanel::fitInput() {
    // One to four lines high, as many as the text takes.
    int lines = 0;
    // Wrapped lines count, not just paragraphs: one paragraph that wraps onto two lines plus a
    // short one makes 3. A paragraph not laid out yet counts as one line.
    for (QTextBlock b = input_->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, OfficeAgentChat::kMinInputLines, OfficeAgentChat::kMaxInputLines);
    const int margins = int(input_->document()->documentMargin() * 2) + input_->contentsMargins().top() +
                        input_->contentsMargins().bottom() + 4;
    input_->setFixedHeight(lines * input_->fontMetrics().lineSpacing() + margins);
}

// ---------------------------------------------------------------------------

QCoro::Task<void> showOfficeAgentConversation(QWidget *context, Json copy, QString lang,
                                              std::shared_ptr<OfficeDataSource> source, Json item) {
    // Without a widget or window there is nothing to lay the panel over, and the caller goes on at
    // once as if it had been closed.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return;
    // The window is the parent, and the panel deletes itself on closing. The pointer must not be
    // used after the wait below.
    auto *panel = new OfficeAgentChatPanel(window, std::move(source), std::move(lang), std::move(item), std::move(copy));
    panel->show();
    panel->raise();
    auto closed = panel->closed();
    co_await std::move(closed);
}


} // namespace orvane_sales_design_tv
