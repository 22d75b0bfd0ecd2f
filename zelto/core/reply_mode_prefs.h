#pragma once
// How the AI assistant takes part in the user's replies: the global mode,
// the modes single conversations set for themselves, and which modes the
// server allows in a conversation. The client of the chat actions
// "reply_mode" and "reply_mode_set". Saves show at once and are taken back
// when the server refuses them.

#include "framework/observable.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

namespace zelto {

struct Conversation;
class ApiException;

enum class ReplyMode { manual, suggest, agent };

// The wire name ("manual", "suggest", "agent").
QString replyModeName(ReplyMode mode);
// The mode of a wire name; none for anything else.
std::optional<ReplyMode> replyModeFromName(const QString &name);
QString replyModeLabel(ReplyMode mode);
QString replyModeDescription(ReplyMode mode);
// The trimmed server message when it is not blank, else the text of the reason code.
QString replyModeReasonText(const QString &reason, const QString &message = {});

// A conversation's own setting; all empty when it follows the global mode.
struct ConvReplyMode {
    QString mode;  // "manual", "suggest", "agent" or empty
    QString setByName;
    QString setAt;  // as the server sent it
    static ConvReplyMode fromJson(const Json &json);
    bool operator==(const ConvReplyMode &) const = default;
};

// Whether one mode can be chosen in one conversation.
struct ReplyModeOption {
    bool available = false;
    QString reason;
    QString message;
    // Empty when available.
    QString reasonText() const;
    bool operator==(const ReplyModeOption &) const = default;
};

class ReplyModePrefs {
public:
    using Options = QMap<ReplyMode, ReplyModeOption>;
    // The time limit of loadConversation.
    static constexpr std::chrono::milliseconds kLoadTimeout{8000};

    static ReplyModePrefs &I();
    ReplyModePrefs(const ReplyModePrefs &) = delete;
    ReplyModePrefs &operator=(const ReplyModePrefs &) = delete;

    // Tells its listeners after every change.
    framework::Observable<std::uint64_t> &changes() { return changes_; }

    ReplyMode globalMode() const { return globalMode_; }  // never agent
    // Replaced as a whole on every change: a reader may keep the map it got.
    const QMap<qint64, ConvReplyMode> &conversations() const { return conversations_; }
    const QMap<qint64, Options> &options() const { return options_; }
    bool serverReady() const { return serverReady_; }

    // The summary of the bootstrap or of a reply: none resets (and tells the
    // listeners), an empty map is ignored.
    void apply(const std::optional<Json> &summary);
    // Back to the defaults, without telling anyone.
    void reset();
    // Asks for the summary again; failures are ignored.
    QCoro::Task<void> reload();
    // Asks for the summary and for the options of one conversation.
    QCoro::Task<void> loadConversation(qint64 id);

    ConvReplyMode of(qint64 id) const;
    ReplyMode effective(qint64 id) const;
    bool followsGlobal(qint64 id) const;
    // Whether the composer offers the selector (none: no conversation).
    static bool showSelector(const Conversation *conversation);
    // The reason code that rules a mode out before asking the server, or empty.
    static QString localBlock(ReplyMode mode, const Conversation *conversation);
    ReplyModeOption option(ReplyMode mode, const Conversation *conversation) const;

    // Saves; each gives a text for the user when the server refused.
    QCoro::Task<std::optional<QString>> setGlobal(ReplyMode mode);
    // None: the conversation follows the global mode again.
    QCoro::Task<std::optional<QString>> setConversation(qint64 id, std::optional<ReplyMode> mode);

    // Whether a failure says that the server lacks these actions.
    static bool unsupported(const ApiException &failure);
    // The user text for a failed save.
    static QString errorText(std::exception_ptr failure);

private:
    ReplyModePrefs() = default;
    void notify() { changes_.set(changes_.value() + 1); }
    void applyOptions(qint64 id, const Json &raw);
    // Sends "reply_mode_set" and applies the summary (and the options of
    // `optionsOf`) it answers with; the user text of the failure, if any.
    static QCoro::Task<std::optional<QString>> save(Json params, std::optional<qint64> optionsOf);

    ReplyMode globalMode_ = ReplyMode::manual;
    QMap<qint64, ConvReplyMode> conversations_;
    QMap<qint64, Options> options_;
    bool serverReady_ = false;
    // Counts the summaries applied: a failed save puts its old value back
    // only while no summary came in after it.
    std::uint64_t summaries_ = 0;
    framework::Observable<std::uint64_t> changes_;
};

} // namespace zelto
