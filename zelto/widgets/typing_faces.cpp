/*
 * Lays out up to three overlapping circles in two ways: as Avatar children over outlines painted
 * by the widget, or drawn whole by the static paint() with initials on a colour. Both place a face
 * 0.62 of its size after the one before it and work from the last to the first, so earlier faces
 * cover later ones. setActivities() sets count_, which the size hint and the outlines follow.
 */
#include "zelto/widgets/typing_faces.h"

#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"

#include <QPainter>

#include <cmath>

namespace zelto {

namespace {
constexpr int kTfMaxFaces = 3;
constexpr double kTfFaceStep = 0.62;
} // namespace

TypingFaces::TypingFaces(const QList<Activity> &activities, int size, QColor outline, QWidget *parent)
    : QWidget(parent), size_(size), outline_(std::move(outline)) {
    setObjectName(QStringLiteral("typing-faces"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setActivities(activities);
}

QSize TypingFaces::sizeFor(int count, int size) {
    // With nobody active the room of one face is still taken: size 20 gives 22 × 22, and three
    // faces give 25 + 20 + 2 = 47 wide.
    const int n = std::max(1, count);
    return {static_cast<int>(std::ceil((n - 1) * kTfFaceStep * size)) + size + 2, size + 2};
}

void TypingFaces::setActivities(const QList<Activity> &activities) {
    // The same people (phases and drafts do not show): nothing to redo.
    QList<Face> shown;
    for (const Activity &a : activities.mid(0, kTfMaxFaces)) shown << Face{a.userId, a.userName, a.userAvatarUrl};
    if (!faces_.isEmpty() && shown == shown_) return;
    shown_ = shown;
    // The list holds plain pointers, so it is cleared right after its widgets are deleted.
    qDeleteAll(faces_);
    faces_.clear();
    count_ = static_cast<int>(std::min<qsizetype>(kTfMaxFaces, activities.size()));
    // Built from the last to the first, so that the first face is on top.
    for (int i = count_ - 1; i >= 0; --i) {
        const Activity &a = activities[i];
        Avatar::Fields f;
        f.url = a.userAvatarUrl;
        f.name = a.userName;
        f.seed = Json(a.userId);
        f.size = AvatarSize::md;
        f.dimension = size_;
        auto *face = new Avatar(f, this);
        face->setObjectName(QStringLiteral("typing-face-%1").arg(i));
        // One pixel in from the outline's corner and with the same rounding as paintEvent(), so
        // each outline stays centred on its face.
        face->setGeometry(static_cast<int>(std::round(i * kTfFaceStep * size_)) + 1, 1, size_, size_);
        // A child added to a widget already on screen stays hidden until it is shown.
        face->show();
        faces_.prepend(face);
    }
    updateGeometry();
    update();
}

void TypingFaces::paintEvent(QPaintEvent *) {
    // The outlines behind the faces.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(outline_);
    for (int i = count_ - 1; i >= 0; --i)
        p.drawEllipse(QRectF(std::round(i * kTfFaceStep * size_), 0, size_ + 2, size_ + 2));
}

void TypingFaces::paint(QPainter &p, QPointF topLeft, const QList<Activity> &activities, int size, const QColor &outline) {
    const int count = static_cast<int>(std::min<qsizetype>(kTfMaxFaces, activities.size()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Size 20 gives 8; size 16 would give 6 and is raised to 7.
    QFont font = kitFont(std::max(7, size * 2 / 5), QFont::DemiBold);
    p.setFont(font);
    // Each outline is painted over the face drawn before it, which leaves a visible edge between
    // the two.
    for (int i = count - 1; i >= 0; --i) {
        const QRectF box(topLeft.x() + std::round(i * kTfFaceStep * size), topLeft.y(), size + 2, size + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(outline);
        p.drawEllipse(box);
        const QRectF face = box.adjusted(1, 1, -1, -1);
        p.setBrush(Q::colorFor(activities[i].userId));
        p.drawEllipse(face);
        p.setPen(Qt::white);
        p.drawText(face, Qt::AlignCenter, initials(activities[i].userName));
    }
    p.restore();
}

} // namespace zelto
