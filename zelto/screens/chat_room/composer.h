#pragma once
// The input area at the bottom of a room. Top to bottom: the mention
// candidates while an "@" query is open, the send-time translation strip,
// the AI agent banner, the reply suggestions, the reply chip, the input row
// (emoji, attach, reply mode, translate, the field growing from one to six
// lines, then send or the hold-to-record microphone) or the recording bar,
// and the character counter. Enter sends the trimmed text with the ids of its
// mentions; the draft and its mentions outlive the composer (the engine keeps
// the text, mentionDrafts() the mentions), for the conversation they were
// typed in.
//
// Object names: "composer", "composer-input-row", "composer-field"
// (MentionEdit), "emoji-button", "attach-button", "reply-mode-button",
// "translate-button", "send-button", "mic-hold", "composer-count",
// "reply-chip" with "reply-chip-title", "reply-chip-body", "reply-chip-close";
// "mention-list" with "mention-hint", "mention-section-people",
// "mention-section-agents" and rows "mention-" + user id; "emoji-popover"
// (in the window); "voice-recording-bar"; "auto-send-strip";
// "agent-mode-banner"; "reply-suggestions".

#include "zelto/core/composer_state.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/screens/chat_room/attach_menu.h"
#include "zelto/screens/chat_room/composer_text.h"
#include "zelto/widgets/mention_edit_controller.h"

#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace zelto {

class AutoSendController;
class AutoSendStrip;
class IconBtn;
class MentionEdit;
class MicHoldButton;
class VoiceRecorderController;
class VoiceRecordingBar;

class Composer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1144;
    static constexpr int kCompactBelow = 560;
    static constexpr int kMaxLines = 6;
    static constexpr int kPopoverWidth = 440;
    static constexpr int kPopoverHeight = 460;
    static constexpr int kMentionListMaxHeight = 220;

    Composer(qint64 conversationId, bool enabled, bool autofocus, QWidget *parent = nullptr);
    ~Composer() override;

    // The state the room reaches (focus, attachFiles).
    ComposerState &state() { return state_; }
    qint64 conversationId() const { return state_.conversationId(); }
    // Writes to another conversation: the old one keeps its draft and
    // mentions, the new one's are loaded.
    void setConversationId(qint64 id);
    bool writable() const { return enabled_; }
    void setWritable(bool enabled);

    MentionEdit *field() const { return field_; }
    MentionEditingController &controller();

    // Replaces the selection (or appends) and puts the caret after the text.
    void insertText(const QString &text);
    // Files or a picture on the clipboard go to attachFiles, else its text is
    // inserted. A failure reading the clipboard reaches the caller.
    QCoro::Task<void> pasteSmart();
    // Sends the trimmed text; `skipTranslation` sends it as typed.
    QCoro::Task<void> send(bool skipTranslation = false);
    void togglePanel();
    void closePanel();
    bool panelOpen() const { return panelOpen_; }
    // A suggestion replaces the whole text (not sent).
    void useSuggestion(const QString &text);
    // The translate button: the sheet's text replaces the draft.
    QCoro::Task<void> translateDraft();

    // The attach button: the attach menu, the file dialog, then the attach preview.
    std::function<void()> onAttach;
    // What the attach doorway borrows of this composer (the field's text,
    // clearing it, the focus, whether it takes files, the preview seam).
    AttachComposer attachComposer();

    // Reads files or a picture from the clipboard; ClipboardAttachments::read unless a test replaced it.
    static std::function<QCoro::Task<QList<PendingAttachment>>()> readClipboard;
    // The compose-translate sheet; showComposeTranslate unless a test replaced it.
    static std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString target, QString text)> composeTranslate;
    // The mentions kept per conversation for the program run.
    static QHash<qint64, QList<MentionToken>> &mentionDrafts();

    // The open mention query and its candidates (people first).
    const std::optional<MentionQuery> &mentionQuery() const { return query_; }
    QList<ChatUser> candidates() const;
    bool pasting() const { return pasting_; }
    bool sendResolving() const { return resolving_; }
    VoiceRecorderController *voice() const { return voice_; }
    AutoSendController *autoSend() const { return autoSend_; }
    bool compact() const { return compact_; }
    // Whether send-time translation is on here, and its language.
    bool sendAutoOn() const;
    QString sendLang() const;
    // "pt" under a Japanese interface, "ja" under any other.
    static QString defaultTranslateTarget();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRow();
    bool desktopKey(QKeyEvent *event);
    void pasteFromKey();
    void onChanged();
    void detectMention();
    void loadMentionCandidates();
    void applyMention(const ChatUser &user);
    void saveMentionDraft(qint64 conversationId);
    void restoreDraft();
    void makeVoice();
    void rebuild();
    void rebuildMentionList();
    void rebuildReplyChip();
    void rebuildAiWidgets();
    void updateRow();
    void updateVoice();
    void updateCounter();
    void updateFieldHeight();
    void placePopover();
    QMenu *contextMenu(QTextEdit *field);
    bool showReplyMode() const;
    bool selfMemo() const;
    bool recording() const;
    QString hint() const;

    ComposerState state_;
    bool enabled_;
    bool autofocus_;
    bool panelOpen_ = false;
    bool pasting_ = false;
    bool resolving_ = false;
    bool restoring_ = false;
    bool compact_ = false;
    std::optional<MentionQuery> query_;
    QList<ChatUser> people_;
    QList<ChatUser> agents_;
    int mentionSeq_ = 0;

    QVBoxLayout *col_ = nullptr;
    QWidget *mentionList_ = nullptr;
    QVBoxLayout *mentionRows_ = nullptr;
    QScrollArea *mentionScroll_ = nullptr;
    AutoSendStrip *strip_ = nullptr;
    QWidget *aiSlot_ = nullptr;
    QVBoxLayout *aiLayout_ = nullptr;
    QPointer<QWidget> banner_;
    QPointer<QWidget> suggestions_;
    QPointer<QWidget> replyModeButton_;
    QWidget *replyChip_ = nullptr;
    QLabel *replyTitle_ = nullptr;
    QLabel *replyBody_ = nullptr;
    QWidget *row_ = nullptr;
    QHBoxLayout *rowLayout_ = nullptr;
    QWidget *leftArea_ = nullptr;
    QHBoxLayout *leftLayout_ = nullptr;
    IconBtn *emojiButton_ = nullptr;
    IconBtn *attachButton_ = nullptr;
    IconBtn *translateButton_ = nullptr;
    QWidget *fieldBox_ = nullptr;
    MentionEdit *field_ = nullptr;
    QAbstractButton *sendButton_ = nullptr;
    MicHoldButton *mic_ = nullptr;
    QWidget *barSlot_ = nullptr;
    VoiceRecordingBar *bar_ = nullptr;
    QLabel *counter_ = nullptr;
    QPointer<QWidget> popover_;
    VoiceRecorderController *voice_ = nullptr;
    AutoSendController *autoSend_ = nullptr;
    framework::Subscription translationSub_;
    framework::Subscription replyModeSub_;
};

} // namespace zelto
