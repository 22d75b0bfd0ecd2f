/*
 * Shows a sheet with a preview of one message and who has read it. Opening it starts a request,
 * and the reply is parsed into one data object, with the message's own fields filling what the
 * reply lacks. The sheet moves between loading, loaded and failed, and each change rebuilds the
 * whole body instead of patching it. Below the preview comes a spinner, an error with a retry
 * button, a single read line for a direct chat, or reader lists for a group. A generation counter
 * ties each reply to the reload that asked for it, so late replies are dropped.
 */
#include "zelto/screens/chat_room/message_info.h"

#include "zelto/core/api.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/previews.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/clock.h"
#include "framework/task.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace zelto {
namespace {

using json_fields::at;

namespace info_glyph {
// Code points in the icon font: `infoGlyph` turns them into text with `lucideGlyph` and draws them
// with `lucideFont`, so they mean nothing in another font.
constexpr char32_t kCheck = 0xe06c;
constexpr char32_t kCheckCheck = 0xe38e;
constexpr char32_t kClock = 0xe087;
constexpr char32_t kFile = 0xe0c0;
constexpr char32_t kFileText = 0xe0cc;
constexpr char32_t kMapPin = 0xe111;
constexpr char32_t kPlay = 0xe13c;
constexpr char32_t kMusic = 0xe122;
constexpr char32_t kEyeOff = 0xe0bb;
} // namespace info_glyph

// The digits are alpha, red, green and blue. QColor ignores the alpha when built from such a
// number, so changing the leading FF would not make a colour translucent.
const QColor kInfoBlue(0xFF0D6EFD);
const QColor kInfoGrey(0xFF94A3B8);
const QColor kInfoInk(0xFF0F172A);
const QColor kInfoMuted(0xFF64748B);

// A time for sorting: readers without a readable time sort last.
qint64 readOrder(const MessageReader &r) {
    const auto t = parseTs(Json(utf8(r.readAt)));
    return t ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QList<MessageReader> readersOf(const Json &list) {
    QList<MessageReader> out;
    // A missing or malformed list becomes an empty one, and entries that are not objects are
    // skipped, so callers need no checks of their own.
    if (!list.is_array()) return out;
    for (const Json &item : list)
        if (item.is_object()) out << MessageReader::fromJson(item);
    return out;
}

QLabel *infoGlyph(char32_t code, const QColor &color, int size, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(code), parent);
    l->setFont(lucideFont(size));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QLabel *infoText(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    // Names and message bodies come from users. Plain text shows something like "<b>" as typed,
    // where QLabel's automatic detection could render it as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(kitFont(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The trimmed attachment name's extension in upper case, when it has at most 5 characters.
QString infoFileExt(const Message &m) {
    const QString name = m.attachmentName.trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {};
    const QString ext = name.mid(dot + 1);
    // Long endings are more likely part of the name than a type: "plan.docx" gives "DOCX", while
    // "notes.markdown" has eight characters after the dot and gives nothing. A name ending in a
    // dot gives an empty string too.
    if (ext.size() > 5) return {};
    return ext.toUpper();
}

QString infoKindLabel(const Message &m) {
    if (m.isLocation()) return zelto::tr("Localização", "位置情報", "Location");
    // Stickers and GIFs are asked about before images, since `thumbOf` looks for both inside its
    // image branch. With the image test first, they could be labelled as photos.
    if (m.isSticker()) return zelto::tr("Figurinha", "スタンプ", "Sticker");
    if (m.isGif()) return QStringLiteral("GIF");
    if (m.isImage()) return zelto::tr("Foto", "写真", "Photo");
    if (m.isVideo()) return zelto::tr("Vídeo", "動画", "Video");
    if (m.isAudio()) return zelto::tr("Áudio", "音声", "Audio");
    if (!m.hasAttachment()) return {};
    const QString ext = infoFileExt(m);
    if (ext == u"PDF") return QStringLiteral("PDF");
    if (!ext.isEmpty()) return zelto::tr("Arquivo", "ファイル", "File") + u' ' + ext;
    return zelto::tr("Anexo", "添付ファイル", "Attachment");
}

bool technicalName(const QString &base) {
    // Recognises names made by devices and upload tools rather than by people. The UUID may stand
    // anywhere, the other forms only at the start: "IMG_20240131" matches by its prefix and six
    // digits, "report-2024" does not. The expression is static, so it is built once.
    static const QRegularExpression re(
        QStringLiteral("^(scaled_|image_picker)|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|"
                       "^(img|vid|pxl|dsc|photo|screenshot)[_-]?[0-9]{6}|^[0-9]{10}|^[0-9a-f]{24}"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(base).hasMatch();
}

// A rounded tile of `size` with a glyph in the middle (and a line under it).
class InfoTile : public QWidget {
public:
    InfoTile(QColor fill, QWidget *parent) : QWidget(parent), fill_(fill) {
        // The same 64 is used for the picture box in `imageTile` and for the play glyph's geometry
        // in `thumbOf`, so the three have to change together.
        setFixedSize(64, 64);
        setObjectName(QStringLiteral("message-info-thumb"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(rect(), 10, 10);
    }

private:
    QColor fill_;
};

QWidget *glyphTile(QColor fill, char32_t glyph, QColor color, const QString &under, QWidget *parent) {
    auto *tile = new InfoTile(fill, parent);
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(2);
    auto *icon = infoGlyph(glyph, color, 24, tile);
    icon->setAlignment(Qt::AlignCenter);
    // The icon takes all the spare height. Without a line under it, it sits in the middle of the
    // tile, and with one it moves up to make room.
    col->addWidget(icon, 1);
    if (!under.isEmpty()) {
        auto *ext = infoText(under, 10, QFont::Bold, color, tile);
        ext->setObjectName(QStringLiteral("message-info-thumb-ext"));
        ext->setAlignment(Qt::AlignCenter);
        col->addWidget(ext);
    }
    return tile;
}

QWidget *imageTile(const QString &url, const QString &fallback, ImageFit fit, QWidget *parent) {
    auto *tile = new InfoTile(QColor(0xFFF1F5F9), parent);
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(0, 0, 0, 0);
    auto *img = new NetImage(tile);
    img->setBox(64, 64);
    img->setFit(fit);
    img->setWithAuth(true);
    img->setCacheWidth(128);
    col->addWidget(img);
    // The second address is tried only when it is a different one, since loading the same address
    // again would gain nothing.
    if (!fallback.isEmpty() && fallback != url) {
        QPointer<NetImage> guard(img);
        QObject::connect(img, &NetImage::stateChanged, img, [guard, fallback] {
            if (guard && guard->state() == NetImage::State::Failed) {
                const QString full = AppConfig::absChat(fallback);
                // The mark on the widget limits the fallback to one try. Without it, a fallback
                // that also fails would set the address again on each failure.
                if (guard->property("info-fell-back").toBool()) return;
                guard->setProperty("info-fell-back", true);
                guard->setUrl(full);
            }
        });
    }
    // The address is set after the signal is connected, so a failure reported during this very
    // call still reaches the fallback.
    img->setUrl(AppConfig::absChat(url));
    return tile;
}

// Chooses the tile by the kind of message and returns null for a message with nothing to picture,
// in which case `buildPreview` leaves the space out. An image without an address falls through to
// the later tests and may still get a file tile.
QWidget *thumbOf(const Message &m, QWidget *parent) {
    if (m.isImage() && !m.attachmentUrl.isEmpty()) {
        // Stickers and GIFs are fitted whole, because cropping could cut away part of the drawing.
        // Photos fill the square instead.
        const ImageFit fit = m.isSticker() || m.isGif() ? ImageFit::Contain : ImageFit::Cover;
        return imageTile(m.attachmentPreviewUrl(), m.attachmentUrl, fit, parent);
    }
    if (m.isVideo()) {
        const QString poster = asStr(at(m.attachmentMediaRaw, "poster_url"));
        // The cast holds because `imageTile` creates an InfoTile and returns it as a plain widget.
        // If that function ever returns another type, this line must change with it.
        auto *tile = poster.isEmpty() ? new InfoTile(QColor(0xFF1E293B), parent)
                                      : static_cast<InfoTile *>(imageTile(poster, {}, ImageFit::Cover, parent));
        auto *play = infoGlyph(info_glyph::kPlay, Qt::white, 22, tile);
        play->setAlignment(Qt::AlignCenter);
        // The glyph is placed by hand and not through the layout, so it lies over the poster
        // instead of beside it. `raise` then puts it above the image, which was created earlier.
        play->setGeometry(0, 0, 64, 64);
        play->raise();
        return tile;
    }
    if (m.isLocation()) return glyphTile(QColor(0xFFFEE2E2), info_glyph::kMapPin, QColor(0xFFDC2626), {}, parent);
    if (m.isAudio()) return glyphTile(QColor(0xFFEDE9FE), info_glyph::kMusic, QColor(0xFF7C3AED), {}, parent);
    if (m.hasAttachment()) {
        const QString ext = infoFileExt(m);
        if (ext == u"PDF") return glyphTile(QColor(0xFFFEE2E2), info_glyph::kFileText, QColor(0xFFDC2626), ext, parent);
        return glyphTile(QColor(0xFFDBEAFE), info_glyph::kFile, QColor(0xFF2563EB), ext, parent);
    }
    return nullptr;
}

Avatar *smallAvatar(const QString &url, const QString &name, qint64 userId, AvatarSize size, QWidget *parent) {
    Avatar::Fields f;
    // An empty address stays empty instead of being turned into an absolute one, so the avatar is
    // not given the address of nothing. The user id is passed on only when positive.
    f.url = url.isEmpty() ? QString() : AppConfig::absChat(url);
    f.name = name;
    f.size = size;
    if (userId > 0) f.userId = userId;
    return new Avatar(f, parent);
}

// A rounded box of one fill and border around its children.
class InfoCard : public QWidget {
public:
    InfoCard(QColor fill, QColor border, QWidget *parent) : QWidget(parent), fill_(fill), border_(border) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border_, 1));
        p.setBrush(fill_);
        // A one-pixel pen is centred on its path, so the box is drawn half a pixel inside. At a
        // width of 100 the path runs from 0.5 to 99.5 and the stroke covers exactly the first and
        // last pixel, with nothing cut off at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor fill_, border_;
};

// The read share of a group, as a rounded bar.
class ReadBar : public QWidget {
public:
    // The share is clamped here, so painting can rely on a value from 0 to 1 and the fill cannot
    // run past the track.
    ReadBar(double share, QWidget *parent) : QWidget(parent), share_(std::clamp(share, 0.0, 1.0)) {
        setObjectName(QStringLiteral("message-info-bar"));
        setFixedHeight(6);
    }
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFE2E8F0));
        p.drawRoundedRect(rect(), 3, 3);
        // At zero only the grey track is left. Otherwise the fill is a plain fraction of the
        // width: 0.75 of 200 pixels is 150, and a full share also turns the bar green.
        if (share_ <= 0) return;
        p.setBrush(share_ >= 1 ? QColor(0xFF16A34A) : kInfoBlue);
        p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 3, 3);
    }

private:
    double share_;
};

// Room for a medium avatar with the widest ring, so that the faces and the
// names of all rows line up, ringed or not.
int infoAvatarSlot() {
    const double d = avatarMetrics(AvatarSize::md).diameter;
    int overflow = AvatarRing::overflow(QStringLiteral("ocean"), d);
    for (const QString &ring : avatarDecorations()) overflow = std::max(overflow, AvatarRing::overflow(ring, d));
    // The overhang counts on both sides: a diameter of 40 with a widest ring reaching 6 beyond it
    // needs 52.
    return int(d) + 2 * overflow;
}

QWidget *personRow(const MessageReader &r, bool unread, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("message-info-reader-%1").arg(r.userId));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    auto *slot = new QWidget(row);
    slot->setObjectName(QStringLiteral("message-info-avatar"));
    // The slot has the same size in each row, and the avatar is centred in it, so names start at
    // one x position whatever ring the person has.
    slot->setFixedSize(infoAvatarSlot(), infoAvatarSlot());
    auto *centred = new QHBoxLayout(slot);
    centred->setContentsMargins(0, 0, 0, 0);
    auto *avatar = smallAvatar(r.avatarUrl, r.name, r.userId, AvatarSize::md, slot);
    centred->addWidget(avatar, 0, Qt::AlignCenter);
    if (unread) {
        // The effect is set on the avatar's slot and not on the row, so the face fades while the
        // name keeps its own muted colour at full opacity. The widget takes ownership of the
        // effect.
        auto *dim = new QGraphicsOpacityEffect(slot);
        dim->setOpacity(0.55);
        slot->setGraphicsEffect(dim);
    }
    line->addWidget(slot);
    auto *name = new ElidedLabel(r.name, row);
    name->setObjectName(QStringLiteral("message-info-reader-name"));
    name->setFont(kitFont(13, QFont::Medium));
    QPalette p = name->palette();
    p.setColor(QPalette::WindowText, unread ? kInfoMuted : kInfoInk);
    name->setPalette(p);
    line->addWidget(name, 1);
    // A person who has not read the message has no time to show. A reader whose time cannot be
    // parsed gets an empty stamp, and the label is then left out.
    const QString stamp = unread ? QString() : messageInfoStamp(Json(utf8(r.readAt)));
    if (!stamp.isEmpty()) {
        auto *when = infoText(stamp, 11, QFont::Normal, kInfoGrey, row);
        when->setObjectName(QStringLiteral("message-info-reader-stamp"));
        line->addWidget(when);
    }
    return row;
}

QWidget *sectionHeader(char32_t glyph, const QColor &color, const QString &title, qint64 count, const QString &name,
                       QWidget *parent) {
    auto *head = new QWidget(parent);
    head->setObjectName(name);
    auto *line = new QHBoxLayout(head);
    line->setContentsMargins(0, 10, 0, 2);
    line->setSpacing(6);
    line->addWidget(infoGlyph(glyph, color, 15, head));
    auto *t = infoText(title, 13, QFont::DemiBold, kInfoInk, head);
    // The title's object name is derived from the header's, so "message-info-unread" also yields
    // "message-info-unread-title".
    t->setObjectName(name + QStringLiteral("-title"));
    line->addWidget(t);
    line->addWidget(new Pill(QString::number(count), kInfoMuted, QColor(0xFFF1F5F9), false, {}, head));
    line->addStretch(1);
    return head;
}

QWidget *emptyLine(const QString &text, QWidget *parent) {
    auto *l = infoText(text, 12, QFont::Normal, kInfoGrey, parent);
    l->setObjectName(QStringLiteral("message-info-empty"));
    l->setContentsMargins(4, 6, 4, 6);
    return l;
}

} // namespace

// Turns the reply into data the builders can use without looking at JSON again. Missing or empty
// fields fall back to what the message itself carries, so a sparse reply still gives a sender and
// a sent time.
MessageInfoData MessageInfoData::parse(const Json &reply, const Message &m, std::optional<bool> group) {
    MessageInfoData d;
    const Json &sender = asMap(at(reply, "sender"));
    const qint64 sid = asInt(at(sender, "user_id"));
    d.senderId = sid >= 1 ? sid : m.senderId;
    // The readers may arrive under either of two keys. "read_by" wins whenever it is an array,
    // even an empty one.
    const Json &readList = at(reply, "read_by").is_array() ? at(reply, "read_by") : at(reply, "reads");
    for (const MessageReader &r : readersOf(readList))
        if (r.userId != d.senderId) d.readBy << r;
    // The latest reader comes first, and `buildDirect` depends on that when it takes the first
    // entry. The stable sort keeps readers with equal or unreadable times in the order the server
    // sent them.
    std::stable_sort(d.readBy.begin(), d.readBy.end(),
                     [](const MessageReader &a, const MessageReader &b) { return readOrder(a) > readOrder(b); });
    // Remembers whether the server sent the list at all. An empty list means everyone has read it,
    // a missing one means it is unknown, and `buildGroup` treats the two differently.
    d.unreadListed = at(reply, "unread").is_array();
    d.unread = readersOf(at(reply, "unread"));
    const Json &type = at(reply, "conversation_type");
    const QString typeText = type.is_string() ? asStr(type) : QString();
    // The reply's own type decides first, then what the caller said. With neither, the number of
    // readers is the only hint: four or more make it a group, three or fewer a direct chat.
    if (!typeText.isEmpty()) d.isGroup = typeText == u"group";
    else if (group) d.isGroup = *group;
    else d.isGroup = d.readBy.size() > 3;
    const QString name = asStr(at(sender, "name"));
    d.senderName = name.isEmpty() ? m.senderName : name;
    const QString avatar = asStr(at(sender, "avatar_url"));
    d.senderAvatarUrl = avatar.isEmpty() ? m.senderAvatarUrl : avatar;
    const QString sent = asStr(at(reply, "sent_at"));
    d.sentAt = sent.isEmpty() ? m.createdAt : sent;
    // With three readers and two unread the total is 5. Without an unread list the total cannot be
    // known, and 0 makes `buildGroup` leave out the summary and the bar.
    d.recipientTotal = d.unreadListed ? d.readBy.size() + d.unread.size() : 0;
    if (at(reply, "peer").is_object()) d.peer = MessageReader::fromJson(at(reply, "peer"));
    const Json &viewer = at(reply, "viewer_is_sender");
    d.viewerIsSender = viewer.is_boolean() ? viewer.get<bool>() : m.isMine;
    return d;
}

// Gives a local date and time for display, or an empty string when the value holds no readable
// time. Callers use the empty result to leave the label out.
QString messageInfoStamp(const Json &value) {
    const auto t = parseTs(value);
    if (!t) return {};
    const QDateTime when = t->toLocalTime();
    // The present comes from the framework's clock, so "Today" follows that clock even where it
    // differs from the system's. It counts microseconds, hence the division to milliseconds.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(framework::Clock::I().wallMicros() / 1000).toLocalTime();
    const QDate day = when.date();
    const QString lang = AppLang::current();
    QString date;
    if (day == now.date()) date = zelto::tr("Hoje", "今日", "Today");
    else if (day == now.addSecs(-24 * 3600).date()) date = zelto::tr("Ontem", "昨日", "Yesterday");
    else {
        // The year is written only when it differs from the current one.
        const bool thisYear = day.year() == now.date().year();
        if (lang == u"ja")
            date = formatPattern(when, QStringLiteral("ja"), thisYear ? QStringLiteral("M月d日") : QStringLiteral("y年M月d日"));
        else if (lang == u"pt") {
            // The dot of an abbreviated month is removed and the date put together by hand: "mai."
            // becomes "mai", giving "5 mai" this year and "5 mai 2023" for an earlier one.
            const QString month = formatPattern(when, QStringLiteral("pt_BR"), QStringLiteral("MMM")).remove(u'.');
            date = QString::number(day.day()) + u' ' + month;
            if (!thisYear) date += u' ' + QString::number(day.year());
        } else if (lang == u"en")
            date = formatSkeleton(when, QStringLiteral("en"), thisYear ? QStringLiteral("MMMd") : QStringLiteral("yMMMd"));
        else
            date = formatSkeleton(when, AppLang::intlLocale(), thisYear ? QStringLiteral("MMMd") : QStringLiteral("yMMMd"));
    }
    return date + (lang == u"ja" ? QStringLiteral(" ") : QStringLiteral(" · ")) + formatTime(when);
}

QString friendlyAttachmentName(const Message &m) {
    const QString name = m.attachmentName.trimmed();
    // Pictures, videos and audio are already described by their tile or kind label, so their file
    // names are not shown.
    if (name.isEmpty() || m.isImage() || m.isVideo() || m.isAudio()) return {};
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot >= 0 ? name.left(dot) : name;
    // Only the part before the last dot is tested, but the full name is returned: "contrato.pdf"
    // stays as it is, while "scaled_123.pdf" gives an empty string and no file line.
    return technicalName(base) ? QString() : name;
}

// Turns an exception into a sentence for the user by rethrowing it and catching it by type. A null
// pointer gives an empty text.
QString messageInfoErrorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
        return {};
    } catch (const ApiException &e) {
        const QString code = e.code();
        // The codes are tested before the status, because they say more. The exception that `load`
        // throws itself for an unsent message has status 422 and would otherwise end at the
        // general branch below.
        if (code == u"forbidden")
            return zelto::tr("Você não participa mais desta conversa, então não pode ver quem leu.",
                             "この会話のメンバーではないため、既読を表示できません。",
                             "You are no longer in this conversation, so read receipts are hidden.");
        if (code == u"invalid_message")
            return zelto::tr("Esta mensagem ainda não chegou ao servidor (enviando ou falhou).",
                             "このメッセージはまだサーバーに届いていません（送信中または失敗）。",
                             "This message has not reached the server yet (sending or failed).");
        if (code == u"guest_forbidden")
            return zelto::tr("Contas convidadas não veem confirmações de leitura.", "ゲストアカウントは既読情報を表示できません。",
                             "Guest accounts cannot see read receipts.");
        // Status 0 stands for no answer from the server. It has to be caught before the test for
        // values under 500, which it would also pass.
        if (e.status == 0)
            return zelto::tr("Sem conexão com o servidor. Verifique a internet e tente de novo.",
                             "サーバーに接続できません。通信状況を確認して再度お試しください。",
                             "No connection to the server. Check your internet and try again.");
        if (e.status == 401 || e.authFailure)
            return zelto::tr("Sua sessão expirou. Entre de novo.", "セッションの有効期限が切れました。再ログインしてください。",
                             "Your session expired. Please sign in again.");
        // For the remaining client errors the server's own message is shown. From 500 up a general
        // text with the status number is used instead.
        if (e.status < 500) return e.message;
        return zelto::tr("O servidor teve um erro ao buscar as leituras (HTTP {status}).",
                         "既読情報の取得中にサーバーエラーが発生しました（HTTP {status}）。",
                         "The server failed while loading read receipts (HTTP {status}).")
            .replace(QStringLiteral("{status}"), QString::number(e.status));
    } catch (...) {
        return framework::describeError(std::current_exception());
    }
}

MessageInfoSheet::MessageInfoSheet(Message message, std::optional<bool> group, QWidget *parent)
    : QWidget(parent), message_(std::move(message)), group_(group) {
    setObjectName(QStringLiteral("message-info-sheet"));
    setMinimumWidth(340);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 12, 16);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *title = infoText(zelto::tr("Dados da mensagem", "メッセージ情報", "Message info"), 16, QFont::DemiBold, kInfoInk, this);
    title->setObjectName(QStringLiteral("message-info-title"));
    head->addWidget(title, 1);
    // The button's callback may outlive the sheet, so it holds a guarded pointer that turns null
    // when the sheet is destroyed.
    QPointer<MessageInfoSheet> self(this);
    auto *close = new IconBtn(lucide::kX, [self] {
        if (self) closeDialog(self);
    }, zelto::tr("Fechar", "閉じる", "Close"), 36, 18, false, {}, this);
    close->setObjectName(QStringLiteral("message-info-close"));
    close->setAccessibleName(zelto::tr("Fechar", "閉じる", "Close"));
    head->addWidget(close);
    col->addLayout(head);

    auto *scroll = new QScrollArea(this);
    // Kept because `sizeHint` measures the sheet through its scroll area.
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    body_ = new QVBoxLayout(inner);
    body_->setContentsMargins(0, 0, 4, 0);
    body_->setSpacing(10);
    scroll->setWidget(inner);
    // The sheet's white, not the scroll area's grey, behind the body.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setMinimumHeight(260);
    col->addWidget(scroll, 1);
    // This has to come last: it rebuilds the body at once and needs `body_` to exist.
    reload();
}

MessageInfoSheet::~MessageInfoSheet() = default;

QSize MessageInfoSheet::sizeHint() const { return scrolledSheetSize(this, scroll_, kWidth); }

// Starts a fresh request and shows the spinner right away. It serves both the first load and the
// retry button. Earlier data is not cleared, so after a successful load the preview would keep the
// server's sender and time while a new request runs.
void MessageInfoSheet::reload() {
    // Each reload takes a new number. If reload 2 starts while 1 is still waiting, the reply to 1
    // finds the counter at 2 and is ignored.
    const int generation = ++generation_;
    phase_ = Phase::loading;
    error_.clear();
    rebuild();
    framework::detach(load(generation), QStringLiteral("message reads"));
}

QCoro::Task<void> MessageInfoSheet::load(int generation) {
    // The sheet can be closed during the wait. The guarded pointer and the copies of the message
    // and group flag live in the coroutine, so nothing after the wait has to touch `this`.
    QPointer<MessageInfoSheet> self(this);
    const Message m = message_;
    const std::optional<bool> group = group_;
    std::optional<MessageInfoData> parsed;
    QString failure;
    try {
        // A message without a positive id is not known to the server, so no request is made.
        // Throwing here sends it through the same error path as a refusal from the server.
        if (m.id <= 0) throw ApiException(422, QStringLiteral("invalid_message"), Json{{"error", "invalid_message"}});
        auto call = Api::I().chat(QStringLiteral("message_reads"),
                                  Json{{"message_id", m.id}, {"ui_lang", utf8(AppLang::apiLang())}});
        const Json reply = co_await std::move(call);
        parsed = MessageInfoData::parse(reply, m, group);
    } catch (...) {
        failure = messageInfoErrorText(std::current_exception());
    }
    // The pointer is tested first, since reading the counter of a destroyed sheet would be
    // invalid. Both tests come before any member is written.
    if (!self || self->generation_ != generation) co_return;
    if (parsed) {
        self->data_ = std::move(parsed);
        self->phase_ = Phase::loaded;
    } else {
        self->error_ = failure;
        self->phase_ = Phase::failed;
    }
    self->rebuild();
}

void MessageInfoSheet::rebuild() {
    // This can run inside the click of the retry button, which is itself a child of the old
    // content. The old content is therefore handed to `retireWidget` and not deleted on the spot.
    if (content_) retireWidget(content_);
    auto *content = new QWidget(body_->parentWidget());
    content_ = content;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    QWidget *preview = buildPreview();
    preview->setParent(content);
    col->addWidget(preview);
    QWidget *below = nullptr;
    switch (phase_) {
    case Phase::failed:
        below = buildError();
        break;
    case Phase::loading: {
        below = new QWidget;
        below->setObjectName(QStringLiteral("message-info-spinner"));
        auto *line = new QHBoxLayout(below);
        line->setContentsMargins(0, 16, 0, 16);
        line->addStretch(1);
        line->addWidget(new Spinner(22, kInfoBlue, below));
        line->addStretch(1);
        break;
    }
    case Phase::loaded:
        // `load` sets the loaded phase only after storing the data, so the optional has a value
        // here. In a direct chat where the viewer is not the sender, nothing is added and the
        // preview stands alone.
        if (data_->isGroup) below = buildGroup(*data_);
        else if (data_->viewerIsSender) below = buildDirect(*data_);
        break;
    }
    if (below) {
        below->setParent(content);
        col->addWidget(below);
    }
    col->addStretch(1);
    body_->addWidget(content);
    content->show();  // at once, not on the next pass of the event loop: no frame without the sheet's body
    // The body lives in a scroll area, whose changes stop there: tell the sheet
    // and the dialog around it that the size they fit changed.
    updateGeometry();
    if (layout()) layout()->invalidate();
}

QWidget *MessageInfoSheet::buildPreview() {
    const Message &m = message_;
    // Until a reply has been parsed this is null, and the sender and time come from the message.
    // That lets the preview appear during loading and after a failure.
    const MessageInfoData *d = data_ ? &*data_ : nullptr;
    auto *card = new InfoCard(QColor(0xFFF8FAFC), QColor(0xFFE2E8F0), nullptr);
    card->setObjectName(QStringLiteral("message-info-preview"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    const QString senderName = d ? d->senderName : m.senderName;
    head->addWidget(smallAvatar(d ? d->senderAvatarUrl : m.senderAvatarUrl, senderName, d ? d->senderId : m.senderId,
                                AvatarSize::xs, card));
    // The viewer's own message reads "You · " followed by the sender's name, so the name stays
    // visible.
    const QString shownName = m.isMine ? zelto::tr("Você", "あなた", "You") + QStringLiteral(" · ") + senderName : senderName;
    auto *who = infoText(shownName, 12, QFont::DemiBold, kInfoMuted, card);
    who->setObjectName(QStringLiteral("message-info-sender"));
    head->addWidget(who, 1);
    col->addLayout(head);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(10);
    if (QWidget *thumb = thumbOf(m, card)) middle->addWidget(thumb, 0, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    right->setSpacing(3);
    const QString preview = usefulPreviewLine(m.body, 240);
    // The kind is named only when the body has no useful text. A photo with a caption shows the
    // caption, a bare photo shows "Photo".
    const QString kind = preview.isEmpty() ? infoKindLabel(m) : QString();
    const auto addLine = [&](const QString &text, const QString &name, int size, QFont::Weight weight, QColor color, int lines) {
        auto *l = infoText(text, size, weight, color, card);
        l->setObjectName(name);
        l->setWordWrap(true);
        // Long text is cut by height and not by characters. Four lines with a spacing of 17 allow
        // 70 pixels, the last two being slack for the font's edges. A limit of 0 would leave the
        // label free to grow.
        if (lines > 0) l->setMaximumHeight(l->fontMetrics().lineSpacing() * lines + 2);
        right->addWidget(l);
    };
    if (!kind.isEmpty()) addLine(kind, QStringLiteral("message-info-kind"), 13, QFont::Bold, kInfoInk, 1);
    const QString file = friendlyAttachmentName(m);
    if (!file.isEmpty()) addLine(file, QStringLiteral("message-info-file"), 13, QFont::Medium, kInfoInk, 2);
    // The size is shown for attachments such as videos and files, but not for pictures, and only
    // when it is known to be above zero.
    if (m.hasAttachment() && m.attachmentSize > 0 && !m.isImage())
        addLine(formatBytes(m.attachmentSize), QStringLiteral("message-info-size"), 11, QFont::Normal, kInfoMuted, 1);
    if (!preview.isEmpty()) addLine(preview, QStringLiteral("message-info-text"), 13, QFont::Normal, kInfoInk, 4);
    // A deleted message may have neither text nor kind left. The general preview text then fills
    // the card, which would otherwise hold only the sender and the time.
    if (m.deleted && preview.isEmpty() && kind.isEmpty())
        addLine(messagePreview(m), QStringLiteral("message-info-text"), 13, QFont::Normal, kInfoGrey, 2);
    right->addStretch(1);
    middle->addLayout(right, 1);
    col->addLayout(middle);

    const QString stamp = messageInfoStamp(Json(utf8(d ? d->sentAt : m.createdAt)));
    if (!stamp.isEmpty()) {
        auto *foot = new QHBoxLayout;
        foot->setSpacing(5);
        foot->addWidget(infoGlyph(info_glyph::kClock, kInfoGrey, 12, card));
        auto *sent = infoText(zelto::tr("Enviada", "送信", "Sent") + QStringLiteral(" · ") + stamp, 11, QFont::Normal, kInfoMuted, card);
        sent->setObjectName(QStringLiteral("message-info-sent"));
        foot->addWidget(sent, 1);
        col->addLayout(foot);
    }
    return card;
}

QWidget *MessageInfoSheet::buildError() {
    auto *box = new InfoCard(QColor(0xFFFEF2F2), QColor(0xFFFECACA), nullptr);
    box->setObjectName(QStringLiteral("message-info-error"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    auto *text = infoText(error_, 12, QFont::Normal, QColor(0xFFB91C1C), box);
    text->setObjectName(QStringLiteral("message-info-error-text"));
    text->setWordWrap(true);
    col->addWidget(text);
    auto *retry = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"), box);
    retry->setObjectName(QStringLiteral("message-info-retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFlat(true);
    retry->setStyleSheet(QStringLiteral("color: #0D6EFD; font-weight: 600; border: none; text-align: left;"));
    QPointer<MessageInfoSheet> self(this);
    // The click runs `reload`, which replaces the content this button belongs to. The connection
    // is bound to the sheet and so ends with it.
    QObject::connect(retry, &QPushButton::clicked, this, [self] {
        if (self) self->reload();
    });
    col->addWidget(retry, 0, Qt::AlignLeft);
    return box;
}

QWidget *MessageInfoSheet::buildDirect(const MessageInfoData &d) {
    // `parse` sorts the readers newest first and drops the sender, so the first entry is the
    // latest read by someone else. In a direct chat that is normally the other person.
    const std::optional<MessageReader> reader = d.readBy.isEmpty() ? std::nullopt : std::optional(d.readBy.first());
    auto *card = reader ? new InfoCard(QColor(0xFFEFF6FF), QColor(0xFFBFDBFE), nullptr)
                        : new InfoCard(Qt::white, QColor(0xFFE2E8F0), nullptr);
    card->setObjectName(QStringLiteral("message-info-direct"));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(10);
    line->addWidget(infoGlyph(reader ? info_glyph::kCheckCheck : info_glyph::kCheck, reader ? kInfoBlue : kInfoGrey, 20, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = infoText(reader ? zelto::tr("Lida", "既読", "Read") : zelto::tr("Entregue", "配信済み", "Delivered"), 14,
                           QFont::DemiBold, kInfoInk, card);
    title->setObjectName(QStringLiteral("message-info-direct-title"));
    texts->addWidget(title);
    // If the read time cannot be parsed this line is empty, while the title still says the message
    // was read.
    auto *under = infoText(reader ? messageInfoStamp(Json(utf8(reader->readAt)))
                                  : zelto::tr("Ainda não lida", "まだ読まれていません", "Not read yet"),
                           12, QFont::Normal, kInfoMuted, card);
    under->setObjectName(QStringLiteral("message-info-direct-line"));
    texts->addWidget(under);
    line->addLayout(texts, 1);
    std::optional<MessageReader> person = reader;
    // The face shown is the reader's if there is one, then the peer named in the reply, then the
    // first person on the unread list. With none of them the card has no avatar.
    if (!person) person = d.peer;
    if (!person && !d.unread.isEmpty()) person = d.unread.first();
    if (person) line->addWidget(smallAvatar(person->avatarUrl, person->name, person->userId, AvatarSize::md, card));
    return card;
}

QWidget *MessageInfoSheet::buildGroup(const MessageInfoData &d) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("message-info-group"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const qint64 n = d.readBy.size();
    const qint64 total = d.recipientTotal;
    // The summary needs a known total, and the test above zero also protects the division below.
    // With three readers and one unread it shows "3/4 read" and a bar filled to 0.75.
    if (d.unreadListed && total > 0) {
        auto *summary = new QWidget(box);
        summary->setObjectName(QStringLiteral("message-info-summary"));
        auto *line = new QHBoxLayout(summary);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(infoGlyph(info_glyph::kCheckCheck, n >= total ? kInfoBlue : kInfoGrey, 16, summary));
        auto *count = infoText(zelto::tr("{n}/{total} leram", "{n}/{total}人が既読", "{n}/{total} read")
                                   .replace(QStringLiteral("{n}"), QString::number(n))
                                   .replace(QStringLiteral("{total}"), QString::number(total)),
                               13, QFont::DemiBold, kInfoInk, summary);
        count->setObjectName(QStringLiteral("message-info-count"));
        line->addWidget(count);
        line->addStretch(1);
        // The total is readers plus unread, so this is true exactly when the unread list is empty.
        if (n >= total) {
            auto *all = infoText(zelto::tr("Todos leram", "全員既読", "Everyone read"), 12, QFont::DemiBold, QColor(0xFF16A34A), summary);
            all->setObjectName(QStringLiteral("message-info-everyone"));
            line->addWidget(all);
        }
        col->addWidget(summary);
        col->addSpacing(6);
        col->addWidget(new ReadBar(double(n) / double(total), box));
    }
    col->addWidget(sectionHeader(info_glyph::kCheckCheck, kInfoBlue, zelto::tr("Lida por", "既読", "Read by"), n,
                                 QStringLiteral("message-info-read-by"), box));
    for (const MessageReader &r : d.readBy) col->addWidget(personRow(r, false, box));
    if (d.readBy.isEmpty()) col->addWidget(emptyLine(zelto::tr("Ninguém leu ainda.", "まだ誰も読んでいません。", "Nobody has read it yet."), box));
    // The section is left out when the server sent no unread list. An empty list is different: it
    // shows a count of 0 and the line saying everyone has read the message.
    if (d.unreadListed) {
        col->addWidget(sectionHeader(info_glyph::kEyeOff, kInfoGrey, zelto::tr("Ainda não leu", "未読", "Not read yet"),
                                     d.unread.size(), QStringLiteral("message-info-unread"), box));
        for (const MessageReader &r : d.unread) col->addWidget(personRow(r, true, box));
        if (d.unread.isEmpty()) col->addWidget(emptyLine(zelto::tr("Todos já leram.", "全員が既読です。", "Everyone has read it."), box));
    }
    return box;
}

QCoro::Task<void> showMessageInfo(QWidget *context, Message message, std::optional<bool> group) {
    // Without a widget to open over there is nothing to show, and the task ends at once.
    if (!context) co_return;
    // The factory captures copies of the message and the flag, so it does not depend on the
    // caller's variables when the sheet is created. It passes no parent, leaving the placing of
    // the widget to `showAdaptiveSheet`.
    auto shown = showAdaptiveSheet(context, [message, group] { return new MessageInfoSheet(message, group); },
                                    MessageInfoSheet::kWidth);
    co_await std::move(shown);
}

} // namespace zelto
