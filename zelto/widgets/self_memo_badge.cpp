/*
 * Wraps an avatar widget and can lay a small pen badge over its bottom right corner. The wrapper
 * takes the avatar as its child and follows its size through an event filter, while resizeEvent
 * places both children. The static paint draws the badge for a given avatar box, so it also works
 * without the wrapper.
 */
#include "zelto/widgets/self_memo_badge.h"

#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QEvent>
#include <QPainter>

namespace zelto {

namespace {
constexpr char32_t kMemoPenGlyph = 0xe4f0;  // Lucide "pencil-line"

class MemoBadgeDot : public QWidget {
public:
    MemoBadgeDot(bool small, QWidget *parent) : QWidget(parent), small_(small) {
        setObjectName(QStringLiteral("self-memo-badge"));
        // Clicks on the badge reach the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int s = SelfMemoAvatarBadge::badgeSize(small);
        setFixedSize(s, s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const int s = SelfMemoAvatarBadge::badgeSize(small_);
        SelfMemoAvatarBadge::paint(p, QRectF(s + 2 - 44, s + 2 - 44, 44, 44), small_);
    }

private:
    bool small_;
};
} // namespace

SelfMemoAvatarBadge::SelfMemoAvatarBadge(bool show, bool small, QWidget *avatar, QWidget *parent)
    : QWidget(parent), avatar_(avatar), small_(small) {
    setObjectName(QStringLiteral("self-memo-avatar"));
    // Reparenting gives the wrapper ownership and also hides the avatar, hence the show() below.
    // The pointer is used unchecked, so it must not be null.
    avatar_->setParent(this);
    avatar_->move(0, 0);
    avatar_->show();
    if (show) badge_ = new MemoBadgeDot(small, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    avatar_->installEventFilter(this);
}

bool SelfMemoAvatarBadge::eventFilter(QObject *watched, QEvent *event) {
    // The size comparison stops the wrapper from resizing again once it already matches its hint.
    if (watched == avatar_ && event->type() == QEvent::Resize && size() != sizeHint()) {
        updateGeometry();
        resize(sizeHint());
    }
    return QWidget::eventFilter(watched, event);
}

QSize SelfMemoAvatarBadge::sizeHint() const {
    // A widget with no hint of its own reports an invalid one; its current size is used then.
    const QSize a = avatar_->sizeHint().isValid() ? avatar_->sizeHint() : avatar_->size();
    return badge_ ? a + QSize(2, 2) : a;
}

void SelfMemoAvatarBadge::resizeEvent(QResizeEvent *) {
    const QSize a = avatar_->sizeHint().isValid() ? avatar_->sizeHint() : avatar_->size();
    avatar_->setGeometry(QRect(QPoint(0, 0), a));
    if (badge_) {
        const int s = badgeSize(small_);
        // The badge sticks out 2 pixels: with a 44 pixel avatar it ends at 46, the width sizeHint
        // asks for.
        badge_->move(a.width() + 2 - s, a.height() + 2 - s);
        badge_->raise();
    }
}

void SelfMemoAvatarBadge::paint(QPainter &p, const QRectF &avatarBox, bool small) {
    const int s = badgeSize(small);
    const QRectF box(avatarBox.right() + 2 - s, avatarBox.bottom() + 2 - s, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(palette::kPrimaryBright);
    // Half of the 2 pixel pen falls outside the ellipse, so the inset of 1 keeps the white rim
    // within the box.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    p.setFont(lucideFont(small ? 8 : 10));
    p.drawText(box, Qt::AlignCenter, lucideGlyph(kMemoPenGlyph));
    p.restore();
}

} // namespace zelto
