#pragma once
// Talking to an agent from the office: a panel at the right edge of the
// window with the conversation of one agent or task. It speaks one of two
// protocols of the office endpoint, picked by the "access" call: the thread
// protocol ("talk_version" 2: a thread of messages with the agent's running
// turn and its proposals) or the note protocol (a message becomes a note with
// a receipt). Every request goes through the office's data source.
//
// `OfficeAgentChat` holds the conversation's state, its requests and its
// poll, and says what the screen shows; `OfficeAgentChatPanel` lays that out
// and forwards the user's input. Tests drive either.
//
// Children for widget tests: "office-chat-barrier", "office-chat-panel",
// "office-chat-title", "office-chat-close", "office-chat-list" and its rows
// ("office-chat-card" with "office-chat-sender", "office-chat-text",
// "office-chat-file" and the proposal buttons "office-chat-note",
// "office-chat-task", "office-chat-task-alt", "office-chat-dismiss";
// "office-chat-empty", "office-chat-live", "office-chat-turn",
// "office-chat-error", "office-chat-receipt"), and the footer
// ("office-chat-input", "office-chat-send" or "office-chat-footer-line").

#include "orvane_sales_design_tv/source/office_data_source.h"

#include "framework/clock.h"
#include "framework/shared_job.h"
#include "framework/subscription.h"
#include "framework/tween.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane_sales_design_tv {

class AiOfficeV2View;

// A copy of `value` when it is a map, else an empty map.
Json cityMap(const Json &value);
// The map entries of `value` when it is a list (others skipped), else none.
std::vector<Json> cityList(const Json &value);
// The text of `map`[key]: "" when the key is absent or null.
QString cityText(const Json &map, const char *key);

class OfficeAgentChat : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kTurnPoll{500};
    static constexpr framework::Duration kIdlePoll{4000};
    static constexpr int kShownMessages = 80;
    static constexpr int kMaxThreadChars = 4000;
    static constexpr int kMaxNoteChars = 6000;
    static constexpr int kMinInputLines = 1;
    static constexpr int kMaxInputLines = 4;
    // The list counts as at its end this close to it (logical pixels).
    static constexpr int kBottomSlack = 80;
    static constexpr int kNonceBytes = 16;

    // `item`: what is talked to ("thread", "key", "title", "progress");
    // `copy`: the opener's fallback texts by plain key; `lang`: the language
    // of every call ("jp" for Japanese).
    OfficeAgentChat(std::shared_ptr<OfficeDataSource> source, QString lang, Json item, Json copy,
                    QObject *parent = nullptr);
    ~OfficeAgentChat() override;

    struct State {
        bool paused = false;
        framework::Timer pollTimer;
        bool loading = false;
        bool sending = false;
        Json doc = Json::object();
        QString error;
        QString receipt;
        QString nonce;
        QString receiptStatus = QStringLiteral("pending");
        bool talkV2 = false;
        QString thread;
        Json serverCopy = Json::object();
        QString input;
    };
    const State &state() const { return s_; }
    const QString &lang() const { return lang_; }
    const Json &item() const { return item_; }
    const Json &copy() const { return copy_; }

    // Registers for the application's state and runs the first load.
    void open();
    // Stops the poll and the lifecycle registration; answers that come later
    // change nothing.
    void close();
    bool isOpen() const { return open_; }

    // The dialog's text of `key`: the access texts' "ov3_chat_" + key, else
    // the opener's copy, else the key itself.
    QString chatText(const QString &key) const;
    // The header's title: the item's title, else "conversation".
    QString title() const;

    // The agent has a turn running (its state neither empty nor "done").
    bool _turnActive() const;
    QCoro::Task<void> _load();
    // Sends the input, trimmed; a retry of the same text sends the same nonce.
    QCoro::Task<void> _send();
    // Answers the proposal of `message` with "note", "task" or "dismiss".
    QCoro::Task<void> _proposal(Json message, QString mode);

    // The text being written changed (the nonce goes with any change).
    void setInput(const QString &text);
    // Asked at the start of every load: whether the list stands at its end
    // (the list then jumps to its end after the answer). Unset: at its end.
    std::function<bool()> atBottom;

    struct Button {
        QString label;
        QString mode;  // "note", "task" or "dismiss"
        QString name;  // the button's object name
        bool enabled = true;
        bool operator==(const Button &) const = default;
    };
    // One message card.
    struct Card {
        QString sender;  // empty: no sender line
        QString text;
        QStringList files;
        bool own = false;
        std::vector<Button> buttons;
        bool operator==(const Card &) const = default;
    };
    // One row of the list: a card or a line of some kind.
    struct Row {
        enum class Kind { Empty, Card, Live, Turn, Error, Receipt };
        Kind kind = Kind::Card;
        QString key;   // stable across loads (a card's message id)
        QString text;  // the line's text
        Card card;
        Json message;  // the card's message (thread protocol)
        bool operator==(const Row &) const = default;
    };
    // The rows of the list, top to bottom.
    std::vector<Row> rows() const;
    // The card of one thread message; `canAct`: the user may hand work over.
    Card _talkMessage(const Json &message, bool canAct) const;
    // The user may hand work to the agent (delegating allowed, host reachable).
    bool canAct() const;

    struct Footer {
        bool canWrite = false;
        QString line;  // shown instead of the input when the user cannot write
        bool sendEnabled = false;
        int maxChars = kMaxThreadChars;
    };
    Footer footer() const;

signals:
    // The state changed: the screen updates.
    void changed();
    // After this answer the list shows its end.
    void jumpToEnd();

private:
    static bool alive(const QPointer<OfficeAgentChat> &self) { return self && self->open_; }
    Json capabilities() const { return cityMap(s_.doc.value("capabilities", Json())); }
    void schedulePoll();
    // Posts `body` to `call` with `sending` set; `apply` takes a successful
    // answer while the dialog is open, before the load that follows.
    QCoro::Task<void> postWhileSending(QString call, Json body, std::function<void(const Json &)> apply);
    // The load after a send or an answer; one that finds a load under way
    // has the next load run as soon as that one ends.
    QCoro::Task<void> reloadAfterRequest();
    void lifecycleChanged(bool resumed);
    static QString makeNonce();

    const std::shared_ptr<OfficeDataSource> source_;
    const QString lang_;
    const Json item_;
    const Json copy_;
    State s_;
    bool open_ = false;
    bool reloadWanted_ = false;
    framework::Subscription lifecycle_;
};

// The panel over its barrier, an overlay child of the window. It closes by
// its close button or a tap on the barrier, and deletes itself then.
class OfficeAgentChatPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 430;
    static constexpr framework::Duration kSlide{180};

    OfficeAgentChatPanel(QWidget *window, std::shared_ptr<OfficeDataSource> source, QString lang, Json item,
                         Json copy);
    ~OfficeAgentChatPanel() override;

    OfficeAgentChat &chat() { return *chat_; }
    // Ends when the panel closes (also when it is destroyed without closing).
    QCoro::Task<void> closed();
    void closePanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();
    void refresh();
    void refreshRows();
    void refreshFooter();
    QWidget *makeRow(const OfficeAgentChat::Row &row);
    QWidget *makeCard(const OfficeAgentChat::Row &row);
    void inputChanged();
    void fitInput();

    OfficeAgentChat *chat_ = nullptr;
    std::shared_ptr<framework::SharedJob<bool>> closedJob_;
    QWidget *panel_ = nullptr;
    QLabel *title_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QWidget *writeRow_ = nullptr;
    QPlainTextEdit *input_ = nullptr;
    QPushButton *send_ = nullptr;
    QLabel *footerLine_ = nullptr;
    struct Shown {
        OfficeAgentChat::Row row;
        QWidget *widget = nullptr;
    };
    std::vector<Shown> shown_;
    bool pendingJump_ = false;
    bool closing_ = false;
    double slide_ = 0;         // 0: out of sight at the right, 1: in place
    double keyboardInset_ = 0; // the on-screen keyboard's height
    framework::Tween slideTween_;
    framework::Tween keyboardTween_;
};

// Opens the conversation panel over the window of `context` and ends when it
// closes. `copy` holds the fallback texts (and "close", the barrier's label).
QCoro::Task<void> showOfficeAgentConversation(QWidget *context, Json copy, QString lang,
                                              std::shared_ptr<OfficeDataSource> source, Json item);

} // namespace orvane_sales_design_tv
