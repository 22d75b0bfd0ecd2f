#pragma once
// The composer's controls of the AI reply modes (ReplyModePrefs): the
// button that shows a conversation's effective mode, the picker it opens (a
// popover above the button on a wide window, after the conversation's modes
// were reloaded; a sheet at once on a narrow one, filling in as the data
// arrives), and the banner shown while the AI agent answers, with its
// "Take over". A refused change is rolled back by the store and its text shown.
//
// Object names: "reply-mode-button", "reply-mode-choices" (the picker's
// column; "reply-mode-sheet" in its sheet form), rows "reply-mode-" + id
// ("global", "manual", "suggest", "agent"), "reply-mode-error" with its
// "reply-mode-error-ok", "agent-mode-banner", "agent-mode-takeover".

#include "zelto/core/reply_mode_prefs.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelto {

// The mode's colour and its Lucide glyph.
QColor replyModeColor(ReplyMode mode);
char32_t replyModeGlyph(ReplyMode mode);
// The picker's id for a choice: a mode's name, or "global" for none.
QString replyModeChoiceId(std::optional<ReplyMode> mode);
// The mode of a chosen id: "manual", "suggest", "agent"; none for "global" and any other id.
std::optional<ReplyMode> replyModeOfChoice(const QString &id);
// The line naming who set a conversation's own mode and when; empty when the
// conversation follows the default or no name is known.
QString replyModeSetByLine(const ConvReplyMode &own);
// The window width from which the button shows its label.
inline constexpr int kReplyModeLabelMinWidth = 720;

class ReplyModeButton : public QAbstractButton {
    Q_OBJECT
public:
    ReplyModeButton(qint64 conversationId, int size = 36, bool compact = false, QWidget *parent = nullptr);
    ReplyMode shownMode() const { return mode_; }
    // Whether the label and chevron are shown now.
    bool showsLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    qint64 conversationId_;
    int size_;
    bool compact_;
    ReplyMode mode_ = ReplyMode::manual;
    QPointer<QWidget> watchedWindow_;
};

// Reloads the conversation's modes and lets the user choose one; applies the
// choice. Finishes when it was applied or dismissed.
QCoro::Task<void> showReplyModePicker(QWidget *context, qint64 conversationId);

// The rows of the picker. The sheet form adds the title, the conversation's
// name and the note; both follow the store (and the conversation list).
class ReplyModeChoices : public QWidget {
    Q_OBJECT
public:
    ReplyModeChoices(qint64 conversationId, bool sheet, std::function<void(const QString &id)> choose,
                     QWidget *parent = nullptr);

private:
    void rebuild();

    qint64 conversationId_;
    bool sheet_;
    std::function<void(const QString &)> choose_;
    QVBoxLayout *column_ = nullptr;
};

// Shows itself only while the conversation's effective mode is agent.
class AgentModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit AgentModeBanner(qint64 conversationId, QWidget *parent = nullptr);
    // "Take over": the conversation's own mode becomes manual; a refusal is a toast.
    void takeOver();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 conversationId_;
};

} // namespace zelto
