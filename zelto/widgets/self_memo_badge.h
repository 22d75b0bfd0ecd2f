#pragma once
// The mark on the self-notes conversation's avatar: a blue circle with a
// white border and a white pen over the avatar's lower right corner, 2 pixels
// beyond its edges (16 across in the small form, 20 otherwise). Object name
// "self-memo-badge". Without `show` the avatar stands alone.

#include <QWidget>

class QPainter;

namespace zelto {

class SelfMemoAvatarBadge : public QWidget {
    Q_OBJECT
public:
    // Takes `avatar` in; the badge is laid over it.
    SelfMemoAvatarBadge(bool show, bool small, QWidget *avatar, QWidget *parent = nullptr);
    QWidget *avatar() const { return avatar_; }
    QWidget *badge() const { return badge_; }

    static int badgeSize(bool small) { return small ? 16 : 20; }
    // Draws the badge for an avatar occupying `avatarBox`.
    static void paint(QPainter &p, const QRectF &avatarBox, bool small);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The avatar may change its size later (a ring that arrives makes it
    // larger): the badge grows with it and tells its layout.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *avatar_;
    QWidget *badge_ = nullptr;
    bool small_;
};

} // namespace zelto
