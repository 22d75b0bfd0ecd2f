#pragma once
// Who sees my stories: the audience sheet ("all", "except", "only"), the
// people picker it opens for the two restricted modes, and the pill that
// shows the audience on the story composers and opens the sheet. The choice
// goes to the store at once and to the server after it.
//
// Children for tests: "story-privacy-all", "story-privacy-except",
// "story-privacy-only", "story-privacy-done"; the picker's "story-pick-<id>",
// "story-pick-search", "story-pick-count", "story-pick-clear",
// "story-pick-cancel", "story-pick-done", "story-pick-empty"; the pill
// "story-privacy".

#include "zelto/core/models/chat_user.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zelto {

// The picker's people: the contacts without ids below 1, me, bots and
// guests, by name (plain character order), those whose name or department
// contains the trimmed, lower-cased query.
QList<ChatUser> storyPickCandidates(const QList<ChatUser> &contacts, qint64 me, const QString &query);

// The subtitle of a restricted row while that mode is current.
QString storyAudienceCountText(const QString &mode, qsizetype count);

class StoryPeoplePicker : public QWidget {
    Q_OBJECT
public:
    StoryPeoplePicker(QString mode, QList<qint64> initial, QWidget *parent = nullptr);
    const QList<qint64> &selection() const { return sel_; }
    void setQuery(const QString &query);
    void toggle(qint64 id);
    // The picker is as tall as it is set and scrolls its list itself, so the
    // sheet around it neither shrinks it to its title's wrapped height nor
    // scrolls its buttons away.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

signals:
    // Save (the selection in insertion order) or cancel (none).
    void finished(std::optional<QList<qint64>> result);

private:
    void rebuildList();
    void updateCount();

    QString mode_;
    QList<qint64> sel_;
    QString query_;
    QLabel *count_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

// Opens the picker in a sheet; the ids on Save, none on Cancel or dismissal.
using StoryPeoplePick = std::function<QCoro::Task<std::optional<QList<qint64>>>(QString mode, QList<qint64> initial)>;
QCoro::Task<std::optional<QList<qint64>>> showStoryPeoplePicker(QWidget *context, QString mode, QList<qint64> initial);

// What a tap on a row of the sheet does: "all" at once; "except" and "only"
// through `pick`, starting from the saved ids when that mode is current.
// An empty "only" is refused with a toast; an empty "except" means "all".
QCoro::Task<void> chooseStoryAudience(QString mode, StoryPeoplePick pick);

// The sheet's content.
class StoryPrivacySheet : public QWidget {
    Q_OBJECT
public:
    explicit StoryPrivacySheet(QWidget *parent = nullptr);
    void redraw();

private:
    QCoro::Task<void> choose(QString mode);
    QWidget *rows_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
};

// Opens the audience sheet (at most 480 wide) and finishes when it closes.
QCoro::Task<void> showStoryPrivacy(QWidget *context);

// The audience pill for a dark background; follows the store.
class StoryPrivacyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StoryPrivacyButton(QWidget *parent = nullptr);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelto
