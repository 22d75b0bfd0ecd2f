/*
 * Shows a user's avatar, with a story ring around it while the stories store has an author for
 * that user, and turns a left click into a callback. The store's signal leads to follow, which
 * compares the author with what is shown and calls build when the ring or avatar must be made
 * anew. storyAvatarTap is a separate flow for such a tap: it offers the story or the user's
 * information.
 */
#include "zelto/widgets/story_aware_avatar.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/avatar.h"

#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace zelto {

namespace {
// One flag for each story in order, so a new story changes the list as much as a newly seen one
// does. No author gives an empty list.
QList<bool> seenFlagsOf(const StoryAuthorPtr &author) {
    QList<bool> flags;
    if (author)
        for (const StoryItemPtr &s : author->stories) flags << s->seen;
    return flags;
}
} // namespace

StoryAwareAvatar::StoryAwareAvatar(qint64 userId, double size, Builder builder, std::function<void()> onTap,
                                   QWidget *parent)
    : QWidget(parent), userId_(userId), size_(size), builder_(std::move(builder)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("story-aware-avatar"));
    const int side = static_cast<int>(std::ceil(size_));
    setFixedSize(side, side);
    StoriesStore::I().enabled().listen(this, [this](bool) { follow(); });
    // The first call creates the content; later ones come from the store.
    follow();
}

void StoryAwareAvatar::follow() {
    StoryAuthorPtr author = userId_ >= 1 ? StoriesStore::I().authorOf(userId_) : nullptr;
    const QList<bool> seen = seenFlagsOf(author);
    // Must be worked out before author_ is replaced. `shownSeen_` is a separate copy, so a flag
    // changed inside the same author object is noticed: true, false becoming true, true causes a
    // rebuild.
    const bool same = content_ && bool(author) == bool(author_) && seen == shownSeen_ &&
                      (!author || (author->name == author_->name && author->avatarUrl == author_->avatarUrl));
    author_ = std::move(author);
    if (same) return;
    shownSeen_ = seen;
    build();
}

void StoryAwareAvatar::build() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    if (author_) content_ = new StoryAvatarRing(*author_, size_, builder_, this);
    else content_ = builder_ ? builder_(size_) : new QWidget;
    content_->setParent(this);
    // A plain avatar may paint a decoration beyond its diameter: the view
    // grows to hold it.
    const int side = static_cast<int>(std::ceil(size_));
    // Content of fixed size keeps that size, other content is asked for its hint, and the view is
    // never smaller than the diameter. For a size of 40.5 the side is 41: fixed content of 44
    // widens the view to 44, while content of 30 sits 5 pixels in.
    QSize need = content_->minimumSize() == content_->maximumSize() ? content_->minimumSize() : content_->sizeHint();
    need = need.expandedTo(QSize(side, side));
    setFixedSize(need);
    content_->resize(content_->minimumSize() == content_->maximumSize() ? content_->minimumSize() : need);
    content_->move((width() - content_->width()) / 2, (height() - content_->height()) / 2);
    content_->show();
    if (tappable()) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

void StoryAwareAvatar::mousePressEvent(QMouseEvent *event) {
    if (!tappable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void StoryAwareAvatar::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs both the press and the release on the avatar; dragging off before letting go
    // cancels it.
    const bool tap = pressed_ && tappable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!tap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Comes last, so no member is used after the callback returns.
    onTap_();
}

// Without a story there is nothing to choose, so `info` runs at once and no menu opens.
QCoro::Task<void> storyAvatarTap(QWidget *context, qint64 userId, QString title, std::function<void()> info) {
    const StoryAuthorPtr author = StoriesStore::I().authorOf(userId);
    if (!author) {
        if (info) info();
        co_return;
    }
    QPointer<QWidget> guard(context);
    QList<MenuEntry> entries;
    MenuEntry story;
    story.value = QStringLiteral("story");
    story.label = zelto::tr("Ver story", "ストーリーを見る", "View story");
    MenuEntry about;
    about.value = QStringLiteral("info");
    about.label = zelto::tr("Ver informações", "情報を見る", "View info");
    entries << story << about;
    MenuOptions options;
    options.title = title.isEmpty() ? author->name : title;
    auto menu = showAdaptiveMenu(context, std::move(entries), std::move(options));
    const std::optional<QString> chosen = co_await std::move(menu);
    // Ends quietly when the menu was dismissed or `context` was deleted while it was open.
    if (!chosen || !guard) co_return;
    if (*chosen == u"story") {
        auto viewing = openStoryViewer(guard.data(), StoryAuthorList{author}, 0);
        co_await std::move(viewing);
    } else if (*chosen == u"info" && info) {
        info();
    }
}

} // namespace zelto
