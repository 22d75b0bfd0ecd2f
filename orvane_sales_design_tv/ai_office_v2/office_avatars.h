#pragma once
// The round avatars and one-line statuses of the office's agents, people and
// tasks, as the selection card, the room panel's header and its lists show
// them. The helpers read the actor and the view's parts as they are at the
// call and keep nothing, so a rebuild shows the latest status, photo and
// sprite.
//
// An avatar shows, first that applies: the character's face from the atlas
// (always for tasks, for others only without a photo), the photo loaded over
// the network (the letter while it loads and when it fails), or the letter.
// Photos go through the shared image file cache without credentials; only
// http(s) addresses are fetched.

#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvane_sales_design_tv {

class AiOfficeV2View;
class OV3Layer;

// What the helpers read of the view.
struct OfficeAvatarScene {
    const OV3Layer *v3 = nullptr;
    const OBaked *baked = nullptr;
    const QImage *atlas = nullptr;
    const Json *worldDoc = nullptr;  // the last "world" answer
    QString base;                    // the back office's address, no trailing slash
    std::function<QString(const QString &key, const OfficeParams &params)> tr;
};
OfficeAvatarScene officeAvatarScene(const AiOfficeV2View &view);

// The eight task colours (and the generic task agents' shirts).
QString officeTaskColour(const QString &key);

// An address as it stands when empty or beginning with "http", else the
// base's path.
QString officeAbs(const QString &base, const QString &path);
// The absolute address of the actor's photo, or none.
std::optional<QString> officePhotoOf(const OfficeAvatarScene &scene, const OActor *actor);
// The actor's one-line status by its role and intent (may be empty).
QString officeStatusOf(const OfficeAvatarScene &scene, const OActor &actor);

// What an avatar shows.
struct OfficeAvatarLook {
    QColor background;
    QString letter;                // empty: no letter (a task disc)
    std::optional<QString> photo;  // tried when there is no sprite
    std::optional<QImage> sprite;  // the character frame cut from the atlas
    std::optional<QColor> ring;    // none: no ring
};
OfficeAvatarLook officeAvatarLook(const OfficeAvatarScene &scene, const OActor *actor);
// A task's avatar: the actor's when there is one, else a disc of the task's
// colour with its generic task agent's face.
OfficeAvatarLook officeTaskAvatarLook(const OfficeAvatarScene &scene, const OActor *actor, const QString &taskKey);

// A photo's image: the cached file, or the download stored in the cache.
// An empty image when the address is not http(s), the download fails or the
// bytes are no image.
QCoro::Task<QImage> officeLoadPhoto(QString url);

// The avatar as a widget of `size` by `size` logical pixels.
class OfficeAvatar : public QWidget {
    Q_OBJECT
public:
    OfficeAvatar(OfficeAvatarLook look, double size, QWidget *parent = nullptr);
    const OfficeAvatarLook &look() const { return look_; }
    // "sprite", "photo", "letter" or "" (an empty disc), as painted now.
    QString showing() const;
    // The photo arrived (also for tests).
    bool hasPhoto() const { return !photo_.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<void> loadInto(QPointer<OfficeAvatar> self, QString url);
    OfficeAvatarLook look_;
    QImage photo_;
};

} // namespace orvane_sales_design_tv
