#pragma once
// The composer field's text with the mentions the user picked: tokens that
// follow every edit (a change is found by its common prefix and suffix and
// re-anchored at the caret where that is ambiguous), go as a whole on
// backspace, turn into plain text when typed into, and are drawn highlighted.
// The message itself carries only the text and the mentioned user ids.

#include "framework/observable.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>

namespace zelto {

// The field's text, selection and the input method's composing range, as
// indices in UTF-16 code units; -1 where there is none.
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    static TextEditingValue withCaret(const QString &text, int caret) { return {text, caret, caret, -1, -1}; }
    bool selectionCollapsed() const { return selectionBase == selectionExtent; }
    bool composingValid() const { return composingStart >= 0 && composingEnd >= composingStart; }
    bool operator==(const TextEditingValue &) const = default;
};

struct MentionToken {
    int start = 0;  // index of the "@"
    QString text;   // "@" and the display name
    qint64 userId = 0;
    int end() const { return start + int(text.size()); }
    // The text holds exactly this token's text at its place.
    bool validFor(const QString &t) const;
    bool operator==(const MentionToken &) const = default;
};

// One piece of the styled text: [start, end) with its format.
struct TextPiece {
    int start = 0;
    int end = 0;
    QTextCharFormat format;
    bool operator==(const TextPiece &o) const { return start == o.start && end == o.end && format == o.format; }
};

class MentionEditingController {
public:
    MentionEditingController() = default;
    MentionEditingController(const MentionEditingController &) = delete;
    MentionEditingController &operator=(const MentionEditingController &) = delete;

    const TextEditingValue &value() const { return value_.value(); }
    QString text() const { return value_.value().text; }
    // Assigns a new value (every keystroke and every programmatic change),
    // keeping the tokens in step.
    void setValue(const TextEditingValue &next);
    // Tells `fn` of every new value while `context` lives.
    void listen(QObject *context, std::function<void(const TextEditingValue &)> fn) { value_.listen(context, std::move(fn)); }
    [[nodiscard]] framework::Subscription listen(std::function<void(const TextEditingValue &)> fn) {
        return value_.listen(std::move(fn));
    }

    const QList<MentionToken> &tokens() const { return tokens_; }
    bool rawUpdate() const { return rawUpdate_; }

    // Replaces [start, end) (the sign and the query being typed) by "@name "
    // and records the mention; the caret goes after the blank.
    void insertMention(int start, int end, const QString &name, qint64 userId);
    // A saved draft: its text with the caret at the end, and those of its
    // tokens that still fit the text.
    void restore(const QString &text, const QList<MentionToken> &saved);
    // Distinct user ids in the order of their first token.
    QList<qint64> mentionUserIds() const;
    // No tokens, no text.
    void clear();

    // The pieces of the styled text: mentions highlighted, the composing
    // range underlined (only `withComposing`).
    QList<TextPiece> buildTextSpan(bool withComposing) const;
    static QTextCharFormat mentionFormat();

private:
    void setRaw(const TextEditingValue &next);

    framework::Observable<TextEditingValue> value_{TextEditingValue::withCaret(QString(), -1)};
    QList<MentionToken> tokens_;
    bool rawUpdate_ = false;
};

} // namespace zelto
