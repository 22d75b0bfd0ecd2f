#pragma once
// The circular picture of a user, group or agent: the photo when there is
// one, else (and when it fails) the initials on the seed's colour; an
// optional presence dot over the bottom-right corner and an optional avatar
// ring. An avatar with a user id and no explicit ring follows that user's
// ring in AvatarRings while it is shown.
//
// Object names for widget tests: "avatar", "avatar-initials",
// "avatar-ring-<ring id>", "presence-dot-<presence>".

#include "framework/subscription.h"
#include "zelto/core/models/json_read.h"
#include "zelto/api/stories_store.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

enum class AvatarSize { xs, sm, md, lg, xl };

struct AvatarMetrics {
    int diameter;
    int fontSize;
    int dotSize;
};
AvatarMetrics avatarMetrics(AvatarSize size);

// The presence badge of an avatar: "online" (green), "away" (amber
// crescent), "busy" (red with a bar); anything else, or none, offline (grey
// with a white centre). Named "presence-dot-" + the presence, or "none".
class PresenceDot : public QWidget {
    Q_OBJECT
public:
    PresenceDot(std::optional<QString> presence, int size, QColor outline = Qt::white, QWidget *parent = nullptr);
    // The presence painted ("offline" when none was given).
    QString state() const { return state_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString state_;
    QColor outline_;
};

// A user's ring drawn around `child` (the avatar, `size` across): a colour
// ring or an animated decoration, never over the photo. The widget is larger
// than the child by overflow() on every side, which holds the ring, its glow
// and its sparkles; the child sits at (overflow, overflow). Named
// "avatar-ring-" + the ring id. It animates while it is visible in a shown,
// not minimised window and motion is not reduced; each tick repaints only
// the ring around the child.
class AvatarRing : public QWidget {
    Q_OBJECT
public:
    AvatarRing(QString style, double size, QWidget *child, QWidget *parent = nullptr);
    ~AvatarRing() override;

    static double stroke(double size);
    static double gap(double size);
    static double decorStroke(double size);
    static double decorGap(double size);
    // How far the ring of `style` paints beyond an avatar of `size`, in whole pixels.
    static int overflow(const QString &style, double size);

    QString style() const { return style_; }
    QString ringId() const { return style_; }
    double ringSize() const { return size_; }
    QWidget *child() const { return child_; }
    bool animating() const { return animating_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool wants() const;
    void sync();
    void watchWindow();
    void repaintRing();
    void paintTick();

    QString style_;
    double size_;
    int margin_;
    QWidget *child_;
    bool decorated_;
    qint64 stillAtMs_;  // the phase shown while not animating
    bool animating_ = false;
    QRegion ringRegion_;
    QPointer<QWidget> watchedWindow_;
    QMetaObject::Connection tickConnection_;
};

// The story ring around a user who has stories: `builder` makes the avatar
// for the inner size. `size` by `size`, named "story-ring-" + the user id.
class StoryAvatarRing : public QWidget {
    Q_OBJECT
public:
    StoryAvatarRing(StoryAuthor author, double size, const std::function<QWidget *(double)> &builder,
                    QWidget *parent = nullptr);
    // The ring's line width for a box of `size`.
    static double lineWidth(double size) { return 0.05 * size + 0.8; }
    const StoryAuthor &author() const { return author_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StoryAuthor author_;
};

class Avatar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString url{};
        QString name{};
        std::optional<Json> seed{};
        AvatarSize size = AvatarSize::md;
        std::optional<QString> presence{};
        std::optional<double> dimension{};
        std::optional<qint64> userId{};
        std::optional<QString> ring{};
        // A plain coloured circle with no letters (a person nobody named).
        bool noInitials = false;
    };

    explicit Avatar(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return fields_; }
    // The diameter: `dimension` when given, else the diameter of `size`.
    double dim() const;
    // The ring id shown now (empty: none).
    QString shownRing() const { return shownRing_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool followsRings() const;
    void build(const QString &ring);
    // The photo or initials in their circle. Alone, each layer draws itself
    // round with a smooth edge. In a ring (`inRing`) the layers stay square
    // and opaque under a mask that cuts the circle out in whole pixels: a
    // ring's ticks repaint the box without that circle, and nothing under the
    // photo may show through its edge between two full paints.
    QWidget *plain(bool inRing);
    QWidget *initialsView(QWidget *parent, bool round) const;

    Fields fields_;
    QWidget *content_ = nullptr;
    QString shownRing_;
    std::optional<framework::Subscription> ringSubscription_;
};

// `avatar` centred in a square that holds the widest ring any avatar of its
// size can have: in a column of rows, names beside ringed and plain avatars
// then start at one line.
QWidget *inRingRoom(Avatar *avatar);

} // namespace zelto
