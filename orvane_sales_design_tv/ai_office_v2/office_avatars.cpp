/*
 * Turns an office actor or a bare task key into the round picture and status line that the view
 * shows for it. officeAvatarScene gathers pointers into the view's state, and the look functions
 * read them at once into an OfficeAvatarLook that owns its colours, texts and cropped face. The
 * OfficeAvatar widget therefore stays valid when a later bake replaces the atlas. A widget with a
 * photo address but no sprite starts a detached load through the image cache and repaints when the
 * picture arrives. The view's methods at the end are thin wrappers over these functions.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_labels.h"
#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/image_cache.h"
#include "framework/task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <stdexcept>

namespace orvane_sales_design_tv {

namespace {

constexpr qint64 kMaxPhotoPixels = 16'000'000;  // refuse decoding bombs
constexpr int kPhotoTimeoutMs = 30000;

// Looks a key up without throwing or inserting: a non-object or a missing key gives a shared null
// value, so calls can be nested. The result refers into the map and is valid only as long as the
// map is.
const Json &avEntry(const Json &map, const char *key) {
    static const Json kNone;
    if (!map.is_object())
        return kNone;
    const auto it = map.find(key);
    return it == map.end() ? kNone : *it;
}

QString avText(const Json &v) { return v.is_string() ? jsonText(v) : QString(); }

// Without a translator in the scene the key itself is the text.
QString say(const OfficeAvatarScene &s, const QString &key, const OfficeParams &params = {}) {
    return s.tr ? s.tr(key, params) : key;
}

bool isWebAddress(const QString &url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QNetworkAccessManager *photoNetwork() {
    // The application owns the manager. The QPointer turns null when the application deletes it,
    // so a later call makes a new one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        // Setting a null jar also keeps Qt from creating its default one on first use.
        nam->setCookieJar(nullptr);
    }
    return nam;
}

// Downloads the bytes or throws. Throwing matters, since returned bytes go to the image cache as
// the photo, and an error page must not end up there. The address is taken by value because the
// coroutine outlives the caller's string.
QCoro::Task<QByteArray> fetchPhoto(QString url) {
    QNetworkRequest req{QUrl(url)};
    // A photo is public: no cookies, no stored credentials go with it.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(kPhotoTimeoutMs);
    // The coroutine may be resumed from inside the reply's own finished signal, so the reply is
    // released with deleteLater and not deleted on the spot.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(photoNetwork()->get(req),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
    // A reply that has already finished will not signal again, and waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Without an HTTP answer the attribute is empty and the status 0, which the range check below
    // turns into a failure too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        throw std::runtime_error("photo download failed");
    co_return reply->readAll();
}

QImage decodePhoto(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before any pixels are decoded. An unknown size is refused like one
    // that is too large.
    const QSize stored = reader.size();
    // Widened to 64 bits before multiplying, as 65536 x 65536 would overflow an int. 4000 x 4000
    // is exactly the limit and still passes, 4001 x 4000 does not.
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > kMaxPhotoPixels)
        return {};
    return reader.read();
}

// Cuts one named frame out of the atlas as an image of its own. Gives none before the first bake
// or when the atlas has no such name, and callers then fall back to the photo or the letter.
std::optional<QImage> atlasFace(const OfficeAvatarScene &s, const QString &name) {
    if (!s.baked || !s.atlas)
        return std::nullopt;
    const auto it = s.baked->rects.find(name);
    if (it == s.baked->rects.end())
        return std::nullopt;
    const BakeRect &r = it->second;
    return s.atlas->copy(r.x, r.y, r.w, r.h);
}

int avatarFrame() { return charPoseIndex(QStringLiteral("down"), QStringLiteral("stand"), 0, 0); }

} // namespace

// The scene holds raw pointers into the view's state and tr holds a reference to the view, so it
// is meant for use within one call and must not be kept across a bake or a rebuild of the world.
OfficeAvatarScene officeAvatarScene(const AiOfficeV2View &view) {
    const AiOfficeV2View::State &s = view.state();
    OfficeAvatarScene scene;
    scene.v3 = s.v3Layer.get();
    scene.baked = s.baked ? &*s.baked : nullptr;
    scene.atlas = s.atlasImage ? &*s.atlasImage : nullptr;
    scene.worldDoc = &s.v3State.worldDoc;
    scene.base = view.host().base;
    scene.tr = [&view](const QString &key, const OfficeParams &params) { return view.tr(key, params); };
    return scene;
}

// The low three bits of the hash pick one of eight entries: a hash ending in 13 picks 13 & 7 = 5.
// The same key gives the same colour each time.
QString officeTaskColour(const QString &key) { return QString::fromLatin1(kOV3Palette[ov3Fnv(key) & 7]); }

QString officeAbs(const QString &base, const QString &path) {
    if (path.isEmpty() || path.startsWith(QLatin1String("http")))
        return path;
    // Adds the slash only where the path lacks one: "a.png" and "/a.png" both become base +
    // "/a.png".
    return base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

std::optional<QString> officePhotoOf(const OfficeAvatarScene &s, const OActor *actor) {
    if (!actor)
        return std::nullopt;
    QString path;
    // An actor with a presence object is judged by that object alone. Hidden or without a photo
    // there, it does not fall back to the avatars table below.
    const Json &presence = avEntry(actor->data, "presence");
    if (presence.is_object()) {
        // Only a JSON true hides the photo; a missing key or another type does not.
        if (avEntry(presence, "anonymous") == Json(true))
            return std::nullopt;
        path = avText(avEntry(presence, "photo"));
    } else {
        std::optional<qint64> uid;
        if (s.v3 && actor->v3Data && actor->v3Data->kind == QLatin1String("ratt")) {
            const Json &u = avEntry(actor->v3Data->data, "uid");
            // Integers are read directly, since going through a double would round ids above 2^53.
            if (u.is_number())
                uid = qint64(u.is_number_integer() ? u.get<std::int64_t>() : qint64(jsonWhole(u.get<double>())));
        } else if (actor->kind == QLatin1String("agent") || actor->kind == QLatin1String("person")) {
            uid = actor->id;
        }
        if (!uid || !s.worldDoc)
            return std::nullopt;
        // The avatars table is keyed by the id in decimal text, so id 57 is looked up as "57". A
        // missing table, a missing id or a value that is not text all end as an empty path.
        path = avText(avEntry(avEntry(*s.worldDoc, "avatars"), QString::number(*uid).toStdString().c_str()));
    }
    if (path.isEmpty())
        return std::nullopt;
    return officeAbs(s.base, path);
}

// The checks run from the strongest to the weakest: presence wins over the task's line, which wins
// over the intent. A task without layer data goes on to the intent checks like the others.
QString officeStatusOf(const OfficeAvatarScene &s, const OActor &actor) {
    if (avEntry(actor.data, "presence").is_object())
        return say(s, QStringLiteral("ov3_p_online"));
    if (actor.kind == QLatin1String("task") && s.v3 && actor.v3Data)
        return s.v3->statusLine(actor);
    // Without an intent the kind is empty and matches none of the checks, so the intent is only
    // read again where it is known to exist.
    const QString kind = actor.intent ? actor.intent->kind : QString();
    if (kind == QLatin1String("work")) {
        const QString sub = actor.intent->activity.value_or(QString());
        return say(s, QStringLiteral("st_work")) + QStringLiteral(" · ") +
               say(s, sub == QLatin1String("report") ? QStringLiteral("work_report")
                      : sub == QLatin1String("ocr")  ? QStringLiteral("work_ocr")
                                                     : QStringLiteral("work_task"));
    }
    if (kind == QLatin1String("talk"))
        return say(s, QStringLiteral("st_talk"));
    if (kind == QLatin1String("recent"))
        return say(s, QStringLiteral("st_recent"), {{QStringLiteral("min"), QStringLiteral("≤15")}});
    if (kind == QLatin1String("fab"))
        return say(s, QStringLiteral("fab_kpi_inproc"));
    // Only agents are called idle; others without a matching intent get an empty line.
    if (actor.kind == QLatin1String("agent"))
        return say(s, QStringLiteral("st_idle"));
    return {};
}

// Gathers all the widget needs by value. Background, letter and ring are set for each actor, while
// photo and sprite are left empty when there is none.
OfficeAvatarLook officeAvatarLook(const OfficeAvatarScene &s, const OActor *actor) {
    OfficeAvatarLook look;
    if (!actor) {
        look.background = QColor::fromRgba(0xFF3A3150);
        look.letter = QStringLiteral("▣");
        look.ring = QColor::fromRgba(aiHex(QStringLiteral("#6b5e86")));
        return look;
    }
    const bool task = actor->kind == QLatin1String("task");
    if (task) {
        // Tasks known to the layer are coloured by their key, others by their id, so the disc
        // matches officeTaskColour for the same key.
        const QString key = s.v3 && actor->v3Data ? actor->v3Data->key : QString::number(actor->id);
        look.background = QColor::fromRgba(aiHex(officeTaskColour(key)));
    } else if (actor->kind == QLatin1String("agent")) {
        const QString colour = avText(avEntry(actor->data, "color"));
        look.background = QColor::fromRgba(aiHex(colour.isEmpty() ? QStringLiteral("#3a4152") : colour));
    } else {
        const Json &dept = avEntry(actor->data, "department_id");
        // A missing or non-numeric department counts as department 0.
        const qint64 id = dept.is_number() ? qint64(jsonWhole(dept.get<double>())) : 0;
        look.background = QColor::fromRgba(aiHex(oDeptColor(id)));
    }
    const QString name = actor->name.trimmed();
    if (name.isEmpty()) {
        look.letter = QStringLiteral("?");
    } else {
        // Taken as a whole code point, because the first QChar of an emoji or a rare script would
        // be only half a surrogate pair.
        const char32_t first = name.toUcs4().value(0);
        look.letter = QString::fromUcs4(&first, 1).toUpper();
    }
    look.photo = officePhotoOf(s, actor);
    // People and agents with a photo get no sprite, because the widget prefers a sprite and would
    // then never load the photo.
    if (task || !look.photo) {
        // Without a charId the name follows the prefixes used for baking: agent 12 becomes "a12"
        // and person 12 "p12". The atlas is searched for "ch:a12:" plus the frame number.
        const QString ch = actor->charId ? *actor->charId
                                         : (actor->kind == QLatin1String("agent") ? QStringLiteral("a") : QStringLiteral("p")) +
                                               QString::number(actor->id);
        look.sprite = atlasFace(s, QStringLiteral("ch:%1:%2").arg(ch).arg(avatarFrame()));
    }
    look.ring = QColor::fromRgba(aiHex(actor->color));
    return look;
}

OfficeAvatarLook officeTaskAvatarLook(const OfficeAvatarScene &s, const OActor *actor, const QString &taskKey) {
    if (actor)
        return officeAvatarLook(s, actor);
    OfficeAvatarLook look;
    // One index serves both the colour and the face, so they agree: index 5 takes palette entry 5
    // and the character "tk5". No letter or ring is set here, so a missing face leaves a plain
    // disc.
    const quint32 h = ov3Fnv(taskKey) & 7;
    look.background = QColor::fromRgba(aiHex(QString::fromLatin1(kOV3Palette[h])));
    look.sprite = atlasFace(s, QStringLiteral("ch:tk%1:%2").arg(h).arg(avatarFrame()));
    return look;
}

QCoro::Task<QImage> officeLoadPhoto(QString url) {
    if (!isWebAddress(url))
        co_return QImage();
    try {
        // The lambda owns a copy of the address, as the cache decides when to call it.
        framework::ImageCache::Fetch fetch = [url] { return fetchPhoto(url); };
        auto obtaining = framework::ImageCache::I().obtain(QStringLiteral("office-photo|") + url, std::move(fetch));
        const QString file = co_await std::move(obtaining);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            co_return QImage();
        co_return decodePhoto(f.readAll());
    } catch (const std::exception &) {
        co_return QImage();  // the letter stays
    }
}

OfficeAvatar::OfficeAvatar(OfficeAvatarLook look, double size, QWidget *parent) : QWidget(parent), look_(std::move(look)) {
    // Rounded to whole pixels and at least 1, so 39.6 gives 40 and 0.2 gives 1.
    const int side = std::max(1, int(std::lround(size)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // Nothing waits for the load. It gets a QPointer, since the widget may be deleted before the
    // photo arrives.
    if (!look_.sprite && look_.photo)
        framework::detach(loadInto(QPointer<OfficeAvatar>(this), *look_.photo), QStringLiteral("office photo"));
}

// Static, so that the code after the wait reaches the widget only through self, which is null once
// the widget is gone. An empty image changes nothing and the letter stays.
QCoro::Task<void> OfficeAvatar::loadInto(QPointer<OfficeAvatar> self, QString url) {
    const QImage image = co_await officeLoadPhoto(url);
    if (!self || image.isNull())
        co_return;
    self->photo_ = image;
    self->update();
}

// Both the painting and callers use this one order, so the reported name agrees with what is
// drawn.
QString OfficeAvatar::showing() const {
    if (look_.sprite)
        return QStringLiteral("sprite");
    if (!photo_.isNull())
        return QStringLiteral("photo");
    return look_.letter.isEmpty() ? QString() : QStringLiteral("letter");
}

void OfficeAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(0, 0, width(), height());
    QPainterPath circle;
    circle.addEllipse(box);
    p.save();
    p.setClipPath(circle);
    p.fillRect(box, look_.background);
    const QString shows = showing();
    if (shows == QLatin1String("sprite")) {
        officeSpriteFace(p, box.size(), *look_.sprite, BakeRect{0, 0, look_.sprite->width(), look_.sprite->height()});
    } else if (shows == QLatin1String("photo")) {
        // Scales the photo to cover the square and centres it, leaving the overhang to the clip. A
        // 200 x 100 photo in a 40 pixel avatar becomes 80 x 40 and is drawn from x = -20.
        const QSizeF scaled = QSizeF(photo_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                           scaled.height()),
                    photo_);
    } else if (shows == QLatin1String("letter")) {
        p.setFont(aiLabelFont(0.45 * box.height(), 900));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, look_.letter);
    }
    // Drops the circular clip before the ring, whose outer edge it would otherwise cut.
    p.restore();
    if (look_.ring) {
        p.setPen(QPen(*look_.ring, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 pixel pen reaches 1 pixel to each side of its path, so moving the path in by 1 keeps
        // the whole stroke inside the widget.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
}

OfficeAvatar *AiOfficeV2View::_v3Avatar(const OActor *actor, double size, QWidget *parent) const {
    return new OfficeAvatar(officeAvatarLook(officeAvatarScene(*this), actor), size, parent);
}

OfficeAvatar *AiOfficeV2View::_v3TaskAvatar(const OActor *actor, const QString &taskKey, double size,
                                            QWidget *parent) const {
    return new OfficeAvatar(officeTaskAvatarLook(officeAvatarScene(*this), actor, taskKey), size, parent);
}

QString AiOfficeV2View::_v3StatusOf(const OActor &actor) const { return officeStatusOf(officeAvatarScene(*this), actor); }

std::optional<QString> AiOfficeV2View::_v3PhotoOf(const OActor *actor) const {
    return officePhotoOf(officeAvatarScene(*this), actor);
}

QString AiOfficeV2View::_v3Abs(const QString &path) const { return officeAbs(host_.base, path); }

} // namespace orvane_sales_design_tv
