// The viewer's actions on the current story: a reply to its author, the
// viewers sheet, a report, and delete (or discard, for an upload that was
// never accepted) of my own story.

#include "zelto/screens/stories/story_viewer_screen.h"

#include "zelto/api/stories_api.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/location_time_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kEyeGlyph = 0xe0ba;
constexpr char32_t kFlagGlyph = 0xe0d1;

// A white sheet card with a drag handle, at most 560 px wide.
QWidget *sheetBody(const char *name, int maxHeight = 0) {
    // Made without a parent, for the caller to fill and pass to showAppSheet. Callers cast its
    // layout to QVBoxLayout, so that type has to stay. A maxHeight of 0 sets no limit.
    auto *body = new QWidget;
    body->setObjectName(QString::fromLatin1(name));
    body->setMaximumWidth(560);
    if (maxHeight > 0) body->setMaximumHeight(maxHeight);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    auto *handle = new QWidget(body);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    return body;
}

// One row of the viewers sheet, as read from the reply; viewedAt is empty when no time could be
// read.
struct ViewerEntry {
    qint64 userId = 0;
    QString name, avatarUrl;
    std::optional<QDateTime> viewedAt;
};

// Anything but a string becomes an empty text, and so does the word "null" sent as a string, so
// that it never shows up as a name or is used as an address.
QString plainText(const Json &v) {
    if (!v.is_string()) return {};
    const QString text = QString::fromStdString(v.get<std::string>());
    return text == u"null" ? QString() : text;
}

// Absent keys read as JSON null and end up as empty fields. An entry that is not an object makes
// value() throw, which viewersTask catches and shows as an error.
ViewerEntry viewerOf(const Json &m) {
    ViewerEntry e;
    e.userId = readStoryUserId(m.value("user_id", Json()));
    e.name = plainText(m.value("name", Json()));
    e.avatarUrl = plainText(m.value("avatar_url", Json()));
    e.viewedAt = readStoryTime(plainText(m.value("viewed_at", Json())));
    return e;
}

// A plain widget that acts as a button, so it can hold the avatar strip, the icon and the label in
// a layout of its own.
class ViewersPill : public QWidget {
public:
    explicit ViewersPill(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release, and only with the pointer still inside, so a press can be called off by
        // dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

// Builds the pill under footer_ with up to five overlapping avatars, the eye and the count. The
// count is the story's own views(), not the number of previews, and a tap opens the full list
// through viewers().
QWidget *StoryViewerScreen::publicViewersPill(const StoryItemPtr &story) {
    auto *pill = new ViewersPill([this] { viewers(); }, footer_);
    pill->setObjectName(QStringLiteral("story-public-viewers"));
    // A QWidget subclass paints its sheet's background only with this attribute.
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(QStringLiteral("#story-public-viewers { background: rgba(255,255,255,61); border-radius: 18px; }"));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(6, 3, 12, 3);
    row->setSpacing(0);
    const QList<StoryViewerPreview> preview = story->viewersPreview().mid(0, 5);
    if (!preview.isEmpty()) {
        auto *strip = new QWidget(pill);
        const int ring = 31;
        // Each ring starts 20 px after the one before and is 31 wide, so neighbours overlap by 11.
        // Five of them need 31 + 20 * 4 = 111 px. The check for an empty preview keeps the width
        // from falling below one ring.
        strip->setFixedSize(ring + 20 * int(preview.size() - 1), ring);
        for (int i = 0; i < preview.size(); ++i) {
            auto *frame = new FilledDot(QColor(0x0F, 0x17, 0x2A), strip);  // the avatar's dark ring
            frame->setObjectName(QStringLiteral("story-viewer-ring"));
            // Later siblings are painted above earlier ones, so each ring covers the right edge of
            // the one before it.
            frame->setGeometry(i * 20, 0, ring, ring);
            const StoryViewerPreview &v = preview[i];
            auto *avatar = new Avatar({.url = v.avatarUrl, .name = v.name, .size = AvatarSize::sm, .userId = v.userId}, frame);
            avatar->move((ring - avatar->width()) / 2, (ring - avatar->height()) / 2);
        }
        row->addWidget(strip);
        row->addSpacing(8);
    }
    auto *icon = new QLabel(pill);
    icon->setPixmap(lucideIcon(kEyeGlyph, Qt::white, 16).pixmap(16, 16));
    row->addWidget(icon);
    row->addSpacing(6);
    auto *label = new QLabel(storySeenByText(story->views()), pill);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    row->addWidget(label);
    return pill;
}

// Starts the request without waiting for it. A text of blanks only does nothing, and the author's
// name is taken now because playback may have moved on by the time the answer comes.
void StoryViewerScreen::sendReply() {
    const StoryItemPtr s = playback_->story();
    const StoryAuthorPtr author = playback_->author();
    if (!s || !reply_) return;
    const QString text = reply_->text().trimmed();
    if (text.isEmpty()) return;
    framework::detach(sendReplyTask(text, s->id(), author ? author->name : QString()), QStringLiteral("story reply"));
}

// The parameters are taken by value because they have to outlive sendReply, which returns while
// the request is still running. The typed text is cleared only after success, so a reply that
// failed can be sent again.
QCoro::Task<void> StoryViewerScreen::sendReplyTask(QString text, qint64 storyId, QString name) {
    // The screen may be closed during an await. This pointer turns null then, and it has to be
    // checked before a member is used again.
    QPointer<StoryViewerScreen> self(this);
    std::optional<QString> refused;
    bool sent = false;
    try {
        auto sending = StoriesApi::reply(storyId, text);
        co_await std::move(sending);
        sent = true;
    } catch (const ApiException &e) {
        refused = e.message;
    } catch (const std::exception &) {
    }
    // Shown before the check of self, so a refusal is reported even if the viewer has been closed.
    if (refused) toast(*refused);
    if (!sent || !self) co_return;
    if (self->reply_) {
        self->reply_->clear();
        // The draft goes with the field's text, or the sent reply would remain stored. Focus then
        // returns to the screen, so that keys reach it instead of the field.
        self->replyDraft_.clear();
        self->reply_->clearFocus();
        self->setFocus(Qt::OtherFocusReason);
    }
    toast(zelto::tr(QStringLiteral("Resposta enviada para ") + name + QStringLiteral(" no chat."),
                    name + QStringLiteral("さんにチャットで返信しました。"), QStringLiteral("Reply sent to ") + name + QStringLiteral(" in the chat.")));
}

void StoryViewerScreen::viewers() {
    const StoryItemPtr s = playback_->story();
    // An id below 1 belongs to an upload that was not accepted yet (remove discards it on the same
    // test), so there are no viewers to ask for.
    if (!s || s->id() < 1) return;
    framework::detach(viewersTask(s->id()), QStringLiteral("story viewers"));
}

// Loads the list first and shows the sheet afterwards, with either the rows, a line saying that
// nobody has looked, or the error. The sheet flag is set for the whole time and cleared only when
// the sheet has closed.
QCoro::Task<void> StoryViewerScreen::viewersTask(qint64 storyId) {
    QPointer<StoryViewerScreen> self(this);
    // Set before the request, so the story is already held while the list loads and does not
    // change under the sheet.
    playback_->setSheetOpen(true);
    QList<ViewerEntry> entries;
    QString error;
    try {
        auto loading = StoriesApi::viewers(storyId);
        for (const Json &m : co_await std::move(loading)) entries << viewerOf(m);
    } catch (...) {
        error = apiErrorText(std::current_exception());
    }
    // Playback belongs to the screen, so with the screen gone there is no flag left to clear.
    if (!self) co_return;
    const int screenHeight = self->window() ? self->window()->height() : 800;
    // At most 60 % of the window: 900 px give a sheet of up to 540. Without a window, 800 is
    // assumed and the limit is 480.
    QWidget *body = sheetBody("story-viewers-sheet", int(screenHeight * 0.6));
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel(body);
    icon->setPixmap(lucideIcon(kEyeGlyph, palette::kInk, 18).pixmap(18, 18));
    // Counts the entries loaded just now, which can differ from the number on the pill.
    auto *title = new QLabel(storySeenByText(entries.size()), body);
    title->setObjectName(QStringLiteral("story-viewers-title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(palette::kInk.name()));
    heading->addWidget(icon);
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    // The error is tested first: a failed load leaves the list empty too, and must not be shown as
    // a story nobody has seen.
    if (!error.isEmpty()) {
        auto *red = new QLabel(error, body);
        red->setObjectName(QStringLiteral("story-viewers-error"));
        red->setWordWrap(true);
        red->setStyleSheet(QStringLiteral("color: #DC2626;"));
        layout->addWidget(red);
    } else if (entries.isEmpty()) {
        auto *none = new QLabel(zelto::tr("Ninguém viu ainda.", "まだ誰も見ていません。", "Nobody has seen it yet."), body);
        none->setObjectName(QStringLiteral("story-viewers-empty"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
        layout->addWidget(none);
    }
    // Only the rows are inside the scroll area, so the heading stays in place when a long list
    // reaches the sheet's height limit.
    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const ViewerEntry &e : entries) {
        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("story-viewer-row"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->addWidget(new Avatar({.url = e.avatarUrl, .name = e.name, .size = AvatarSize::md, .userId = e.userId}, row));
        auto *name = new QLabel(e.name, row);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(palette::kInk.name()));
        h->addWidget(name, 1);
        auto *when = new QLabel(whenText(e.viewedAt), row);
        when->setObjectName(QStringLiteral("story-viewer-when"));
        when->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(palette::kSlateLight.name()));
        h->addWidget(when);
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    DialogOptions options;
    options.navigator = framework::Navigator::of(self);
    auto showing = showAppSheet(body, options);
    co_await std::move(showing);
    // Reached when the sheet has closed, in whatever way; the screen may have gone along with it.
    if (self) self->playback_->setSheetOpen(false);
}

// Does nothing on my own stories, for which remove is the action.
void StoryViewerScreen::report() {
    const StoryItemPtr s = playback_->story();
    if (!s || playback_->ownAuthor()) return;
    framework::detach(reportTask(s->id()), QStringLiteral("story report"));
}

// Asks for a reason, sends it and then drops the story from playback. Each way out that leaves the
// screen alive clears the sheet flag; missing one would keep the story paused.
QCoro::Task<void> StoryViewerScreen::reportTask(qint64 storyId) {
    QPointer<StoryViewerScreen> self(this);
    playback_->setSheetOpen(true);
    QWidget *body = sheetBody("story-report-sheet");
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    auto *title = new QLabel(zelto::tr("Denunciar story", "ストーリーを報告", "Report story"), body);
    title->setObjectName(QStringLiteral("story-report-title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(palette::kInk.name()));
    layout->addWidget(title);
    int i = 0;
    for (const QString &reason : reportReasons()) {
        auto *row = new QPushButton(lucideIcon(kFlagGlyph, QColor(0xDC, 0x26, 0x26), 18), reason, body);
        // Numbered from 1, in the order of reportReasons(): the first row is
        // "story-report-reason-1".
        row->setObjectName(QStringLiteral("story-report-reason-%1").arg(++i));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; background: transparent; border: none; "
                                          "padding: 10px 4px; font-size: 14px; } QPushButton:hover { background: #F1F5F9; }")
                               .arg(palette::kInk.name()));
        // The handler keeps its own copy of the reason, as the loop's reference is gone by the
        // time of a click.
        QObject::connect(row, &QPushButton::clicked, row, [row, reason] { closeDialog(row, reason); });
        layout->addWidget(row);
    }
    DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    auto showing = showAppSheet(body, options);
    const QVariant chosen = co_await std::move(showing);
    if (!self) co_return;
    // Only a reason row closes the sheet with a string. Any other answer means that nothing was
    // chosen, and no report is sent.
    if (chosen.typeId() != QMetaType::QString) {
        playback_->setSheetOpen(false);
        co_return;
    }
    QString message;
    std::optional<QString> failure;
    try {
        auto sending = StoriesApi::report(storyId, chosen.toString());
        const Json reply = co_await std::move(sending);
        // contains() has to come first: on a const object, operator[] with an absent key is
        // undefined behaviour.
        message = reply.is_object() && reply.contains("message") ? asStr(reply["message"]) : QString();
    } catch (...) {
        failure = apiErrorText(std::current_exception());
    }
    if (failure) {
        toast(*failure);
        // The story stays in place after a failure and simply plays on.
        if (self) self->playback_->setSheetOpen(false);
        co_return;
    }
    if (!message.isEmpty()) toast(message);
    if (!self) co_return;
    // The next story plays: the pause was the sheet's.
    self->playback_->setSheetOpen(false);
    // Removed by the id the report was sent for, not by whichever story is current after the
    // await.
    self->playback_->removeStory(storyId);
}

// Two ways to remove my own story: one with an id of at least 1 is deleted through the API after a
// confirmation, while an upload without such an id is only discarded from the store, at once and
// without asking.
void StoryViewerScreen::remove() {
    const StoryItemPtr s = playback_->story();
    if (!s || !(playback_->ownAuthor() || s->mine())) return;
    if (s->id() < 1) {
        StoriesStore::I().discard(s);
        afterOwnRemoval();
        return;
    }
    framework::detach(deleteTask(s), QStringLiteral("story delete"));
}

// Call this after the store has dropped the story, since it decides by what the store still holds:
// with no stories of mine left the viewer closes, otherwise playback shows what remains.
void StoryViewerScreen::afterOwnRemoval() {
    const StoryAuthorPtr me = StoriesStore::I().me();
    if (!me || me->stories.isEmpty()) {
        close();
        return;
    }
    playback_->reshow();
}

// Asks first, then deletes on the server, and only then in the store, so a failed request leaves
// the story where it was. The pointer is held by value, which keeps the item alive through both
// awaits.
QCoro::Task<void> StoryViewerScreen::deleteTask(StoryItemPtr story) {
    QPointer<StoryViewerScreen> self(this);
    playback_->setSheetOpen(true);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("story-delete-dialog"));
    body->setFixedWidth(340);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(zelto::tr("Apagar este story?", "このストーリーを削除しますか？", "Delete this story?"), body);
    title->setObjectName(QStringLiteral("story-delete-title"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(palette::kInk.name()));
    auto *text = new QLabel(zelto::tr("Ele some agora para todos e é apagado do servidor.", "全員から今すぐ消え、サーバーからも削除されます。",
                                      "It disappears for everyone now and is erased from the server."),
                            body);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(text);
    layout->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), body);
    cancel->setObjectName(QStringLiteral("story-delete-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *confirm = new QPushButton(zelto::tr("Apagar", "削除", "Delete"), body);
    confirm->setObjectName(QStringLiteral("story-delete-confirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                                          "padding: 10px 16px; font-weight: 600; }")
                               .arg(QColor::fromRgba(kConfirmDangerFill).name()));
    // Each button passes itself to closeDialog together with the answer that the co_await below
    // receives.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { closeDialog(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    DialogOptions options;
    options.navigator = framework::Navigator::of(this);
    auto asking = showAppDialog(body, options);
    const QVariant answer = co_await std::move(asking);
    if (!self) co_return;
    // Only an explicit true deletes. Closing the dialog in another way may give a value that is no
    // bool, and that counts as a cancel.
    if (!(answer.typeId() == QMetaType::Bool && answer.toBool())) {
        playback_->setSheetOpen(false);
        co_return;
    }
    std::optional<QString> failure;
    try {
        auto deleting = StoriesApi::remove(story->id());
        co_await std::move(deleting);
    } catch (...) {
        failure = apiErrorText(std::current_exception());
    }
    if (failure) {
        // Reported even when the screen is gone; only the sheet flag needs it.
        toast(*failure);
        if (self) self->playback_->setSheetOpen(false);
        co_return;
    }
    // Done before the check of self: the server has deleted the story, so the store must drop it
    // even if the viewer was closed meanwhile.
    StoriesStore::I().removeMine(story->id());
    toast(zelto::tr("Story apagado.", "ストーリーを削除しました。", "Story deleted."));
    if (!self) co_return;
    // Cleared before afterOwnRemoval, so the next story is not shown while still held by the
    // dialog's pause.
    self->playback_->setSheetOpen(false);
    self->afterOwnRemoval();
}

} // namespace zelto
