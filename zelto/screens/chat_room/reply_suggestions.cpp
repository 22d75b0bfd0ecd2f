/*
 * Offers ready-made replies to the latest incoming message of a conversation. ReplySuggestions
 * picks that message, asks the server and reads the answer; ReplySuggestionsBar listens to the
 * conversation's messages and shows the result. Each list change runs check, which calls load for
 * a new target; load answers from the shared cache or starts run, and render redraws the row from
 * messageId_, loading_, error_ and suggestions_. messageId_ also tells a late answer whether it is
 * still wanted, so it must be set before a request starts.
 */
#include "zelto/screens/chat_room/reply_suggestions.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace zelto {

// ---- the chat action and the message choice

QCoro::Task<QStringList> ReplySuggestions::fetch(qint64 conversationId, qint64 messageId) {
    Json params{{"conversation_id", conversationId},
                {"message_id", messageId},
                {"ui_lang", utf8(AppLang::apiLang())},
                {"n", kCount}};
    auto call = Api::I().chat(QStringLiteral("reply_suggestions"), std::move(params), framework::Duration(kTimeout));
    const Json reply = co_await std::move(call);
    // A refusal can arrive inside an answer that did not fail as a call. Throwing here sends it
    // down the same catch path as a failed request, with 200 as its status.
    if (answerRefused(reply)) throw ApiException(200, asStr(json_fields::at(reply, "message")), reply);
    co_return read(reply);
}

// Accepts entries that are objects with a "text" or plain strings: " Yes " becomes "Yes", while a
// number or a blank string is skipped. Skipped entries do not count towards kCount, and a reply
// without a list gives an empty result.
QStringList ReplySuggestions::read(const Json &reply) {
    QStringList out;
    const Json &list = json_fields::at(reply, "suggestions");
    if (!list.is_array()) return out;
    for (const Json &entry : list) {
        QString text;
        if (entry.is_object()) text = asStr(json_fields::at(entry, "text")).trimmed();
        else if (entry.is_string()) text = QString::fromStdString(entry.get<std::string>()).trimmed();
        if (text.isEmpty()) continue;
        out.push_back(text);
        if (out.size() == kCount) break;
    }
    return out;
}

// Returns 0 when there is nothing to answer. The test for the user's own message comes first, so
// even a deleted one ends the search: incoming 7 followed by own 8 gives 0, whereas incoming 7
// followed by a deleted incoming 8 gives 7.
qint64 ReplySuggestions::lastIncoming(const QList<Message> &messages) {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const Message &m = *it;
        if (m.isMine) return 0;
        if (m.id <= 0 || m.deleted) continue;
        if (m.isNotification() || m.isInternalNote() || m.isAutoToClient()) continue;
        return m.id;
    }
    return 0;
}

// ---- the bar

namespace {

// A chip: one line of text at most 260 pixels wide, cut with an ellipsis.
class SuggestionChip : public QPushButton {
public:
    // The button's own text may be elided, so full_ keeps the whole suggestion.
    SuggestionChip(const QString &text, int position, QWidget *parent) : QPushButton(parent), full_(text) {
        setObjectName(QStringLiteral("reply-suggestion-") + QString::number(position));
        setCursor(Qt::PointingHandCursor);
        setToolTip(text);
        const QFont font = kitFont(13);
        setFont(font);
        const QFontMetrics fm(font);
        setText(fm.elidedText(text, Qt::ElideRight, 260));
        setFlat(true);
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setStyleSheet(QStringLiteral("QPushButton { background: #EFF6FF; color: #1D4ED8; border: 1px solid #BFDBFE;"
                                     " border-radius: 14px; padding: 0 12px; %1 }"
                                     "QPushButton:hover { background: #DBEAFE; }")
                          .arg(fontCss(font)));
    }
    const QString &fullText() const { return full_; }

private:
    QString full_;
};

QString thinkingText() {
    return zelto::tr("TIVRA pensando em respostas…", "TIVRA が返信候補を考えています…", "TIVRA is thinking of replies…");
}

} // namespace

// run reaches the server through this static function, so assigning another one changes the source
// for all bars at once.
ReplySuggestionsBar::Fetch ReplySuggestionsBar::fetch = [](qint64 c, qint64 m) { return ReplySuggestions::fetch(c, m); };

// One map shared by the bars, so reopening a conversation can show earlier suggestions without
// asking again. It has no lock and must stay on one thread.
QHash<QString, QStringList> &ReplySuggestionsBar::cache() {
    static QHash<QString, QStringList> entries;
    return entries;
}

// The colon keeps pairs apart: without it, conversation 1 with message 23 and conversation 12 with
// message 3 would both be "123".
QString ReplySuggestionsBar::cacheKey(qint64 conversationId, qint64 messageId) {
    return QString::number(conversationId) + u':' + QString::number(messageId);
}

ReplySuggestionsBar::ReplySuggestionsBar(qint64 conversationId, std::function<void(const QString &)> onPick,
                                         QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("reply-suggestions"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 4);
    outer->setSpacing(8);
    auto *sparkle = new QLabel(lucideGlyph(0xe412), this);
    sparkle->setObjectName(QStringLiteral("reply-suggestions-sparkle"));
    sparkle->setFont(lucideFont(16));
    sparkle->setStyleSheet(QStringLiteral("color: #0A58CA;"));
    outer->addWidget(sparkle);
    // The chips keep their width and scroll sideways when the row is short.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(32);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row_ = new QWidget(scroll);
    area_ = new QHBoxLayout(row_);
    area_->setContentsMargins(0, 2, 0, 2);
    area_->setSpacing(6);
    scroll->setWidget(row_);
    outer->addWidget(scroll, 1);
    refresh_ = new IconBtn(0xe145, [this] { refresh(); }, zelto::tr("Outras sugestões", "別の候補", "Other suggestions"), 30, 16,
                           false, std::nullopt, this);
    refresh_->setObjectName(QStringLiteral("reply-suggestions-refresh"));
    outer->addWidget(refresh_);

    ChatController::I().messagesFor(conversationId_)->listen(this, [this](const QList<Message> &) { check(); });
    // Drawn once before check, because check returns without drawing when there is no target; this
    // first pass is what hides the new bar.
    render();
    check();
}

void ReplySuggestionsBar::check() {
    const qint64 target = ReplySuggestions::lastIncoming(ChatController::I().messagesFor(conversationId_)->value());
    if (target == 0) {
        // Clears and redraws just once; later changes that still have no target fall through.
        // Setting messageId_ to 0 also makes a pending answer stale.
        if (!suggestions_.isEmpty() || messageId_ != 0) {
            suggestions_.clear();
            messageId_ = 0;
            error_.clear();
            loading_ = false;
            render();
        }
        return;
    }
    // An unchanged target is left alone, so a failed request is not repeated with each list
    // change; the refresh button is the way to retry.
    if (target != messageId_) load(target, false);
}

void ReplySuggestionsBar::refresh() {
    // Refusing while loading keeps repeated presses from starting parallel requests.
    if (loading_ || messageId_ == 0) return;
    load(messageId_, true);
}

// Being in the cache is what counts, not having suggestions: a cached empty list shows the "no
// suggestions" line without a new request. With force the cached entry is ignored but not removed,
// so it survives if the new request fails.
void ReplySuggestionsBar::load(qint64 messageId, bool force) {
    const QString key = cacheKey(conversationId_, messageId);
    const auto cached = cache().constFind(key);
    messageId_ = messageId;
    error_.clear();
    suggestions_ = force || cached == cache().constEnd() ? QStringList{} : *cached;
    loading_ = force || cached == cache().constEnd();
    render();
    if (loading_) framework::detach(run(messageId, key), QStringLiteral("reply_suggestions"));
}

QCoro::Task<void> ReplySuggestionsBar::run(qint64 messageId, QString key) {
    // The bar may be gone when the answer comes: only the cache is touched then.
    const QPointer<ReplySuggestionsBar> self(this);
    const qint64 conversationId = conversationId_;
    try {
        auto call = fetch(conversationId, messageId);
        QStringList texts = co_await std::move(call);
        // Stored before the staleness test, so an answer that arrives after the target has moved
        // on, or after the bar is gone, is still there for the next visit.
        cache().insert(key, texts);
        if (!self || self->messageId_ != messageId) co_return;
        self->suggestions_ = std::move(texts);
        self->loading_ = false;
        self->render();
    } catch (...) {
        // Failures are not cached, so a later load of this message asks again. One that belongs to
        // an earlier target is dropped, leaving the present row untouched.
        if (!self || self->messageId_ != messageId) co_return;
        self->loading_ = false;
        self->error_ = zelto::tr("Sugestões indisponíveis agora", "現在、返信候補を利用できません", "Suggestions unavailable right now");
        self->render();
    }
}

// Rebuilds the row from scratch. Loading wins over an error, and an error over an empty list;
// chips appear when none of these holds.
void ReplySuggestionsBar::render() {
    setVisible(messageId_ != 0);
    discardLayoutItems(area_);
    refresh_->setEnabled(!loading_);
    const auto status = [this](const QString &text, bool spinner) {
        if (spinner) area_->addWidget(new Spinner(14, {}, row_));
        auto *label = new QLabel(text, row_);
        label->setObjectName(QStringLiteral("reply-suggestions-status"));
        label->setFont(kitFont(12));
        label->setStyleSheet(QStringLiteral("color: #64748B;"));
        area_->addWidget(label, 1);
    };
    if (loading_) {
        status(thinkingText(), true);
    } else if (!error_.isEmpty() || suggestions_.isEmpty()) {
        status(!error_.isEmpty() ? error_
                                 : zelto::tr("Sem sugestões para esta mensagem", "このメッセージへの返信候補はありません",
                                      "No suggestions for this message"),
               false);
    } else {
        for (int i = 0; i < suggestions_.size(); ++i) {
            auto *chip = new SuggestionChip(suggestions_[i], i, row_);
            // Copied into the click handler, so a pick passes on the whole text even when the chip
            // shows an ellipsis.
            const QString text = suggestions_[i];
            connect(chip, &QPushButton::clicked, this, [this, text] {
                if (onPick_) onPick_(text);
                emit suggestionChosen(text);
            });
            area_->addWidget(chip);
        }
        // Takes the spare width, keeping the chips together at the start of the row.
        area_->addStretch(1);
    }
}

} // namespace zelto
