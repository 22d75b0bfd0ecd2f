/*
 * Lets the user edit the profile and the photo, which are saved by separate paths. The text fields
 * and the zone are compared with start_, the page's own copy of the settings, and save submits the
 * differences as one patch. The photo is posted at once by photoChange, which then refreshes the
 * shared state. localise has to run first, since it creates the fields and the two boxes that
 * buildZone and buildPhoto empty and fill again whenever their state changes. Work that waits on
 * the network holds the page by a QPointer, because it may close meanwhile.
 */
#include "ormail_kit/src/screens/settings/general_profile_page.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/general_page_parts.h"
#include "ormail_kit/src/widgets/common.h"

#include "platform/file_dialog.h"

#include "framework/image_cache.h"
#include "framework/flow_layout.h"
#include "framework/task.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace ormail_kit {

namespace rows = settings_rows;
using general_parts::clear;
using general_parts::outlined;

namespace {

// The longest side of an uploaded photo in pixels, and below it the JPEG quality on Qt's scale
// from 0 to 100.
constexpr int kAvatarSide = 512;
constexpr int kAvatarQuality = 85;

// For display alone: "America/New_York" reads "America/New York", while the picker's option keeps
// the real zone name as its value.
QString zoneLabel(QString zone) { return zone.replace(QLatin1Char('_'), QLatin1Char(' ')); }

// Upper-cases what is typed and keeps the cursor where it was.
void upperAsTyped(QLineEdit *field) {
    // textEdited fires for typing and not for setText, so the setText below does not start this
    // again. setText also moves the cursor to the end, which is why the position is read before
    // and restored after: typing b between A and C leaves the cursor at 2 in ABC, not at 3.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = field->cursorPosition();
        field->setText(upper);
        field->setCursorPosition(cursor);
    });
}

} // namespace

// ---- the pure parts

const QStringList &ProfilePage::zones() {
    static const QStringList list{QStringLiteral("Asia/Tokyo"),        QStringLiteral("Asia/Manila"),
                                  QStringLiteral("America/Sao_Paulo"), QStringLiteral("America/Manaus"),
                                  QStringLiteral("America/Recife"),    QStringLiteral("America/Rio_Branco"),
                                  QStringLiteral("America/New_York"),  QStringLiteral("Europe/Lisbon"),
                                  QStringLiteral("Europe/London"),     QStringLiteral("UTC")};
    return list;
}

// A stored zone made of blanks counts as none; another value comes back unchanged, not trimmed.
QString ProfilePage::startZone(const QString &stored) { return stored.trimmed().isEmpty() ? kDefaultZone : stored; }

// Makes sure the zone in use can be shown as selected. A stored "Europe/Paris" is not among the
// ten fixed zones and comes first in a list of eleven; a stored "UTC" leaves the ten as they are.
QStringList ProfilePage::zoneChoices(const QString &stored) {
    QStringList out = zones();
    const QString start = startZone(stored);
    if (!out.contains(start)) out.prepend(start);
    return out;
}

// Collects the fields whose cleaned-up form differs from the stored one; without a difference the
// result is an empty object. With "123" stored, typing " 123 " adds nothing, while clearing the
// field adds an empty string, which is how a value is removed.
Json ProfilePage::patchOf(const Settings &stored, const Form &form) {
    Json patch = Json::object();
    auto put = [&patch](const char *key, const QString &now, const QString &before) {
        if (now != before) patch[key] = now.toStdString();
    };
    put("displayName", form.displayName.trimmed(), stored.displayName);
    put("initials", form.initials.trimmed().toUpper(), stored.initials);
    put("phone", form.phone.trimmed(), stored.phone);
    put("jobTitle", form.jobTitle.trimmed(), stored.jobTitle);
    put("company", form.company.trimmed(), stored.company);
    // The picker starts on startZone, so the comparison does too. Otherwise an account without a
    // stored zone would get the default written by a save that changed something else.
    if (!form.zone.isEmpty() && form.zone != startZone(stored.timezone)) patch["timezone"] = form.zone.toStdString();
    return patch;
}

// Returns nothing when the file cannot be read as an image or cannot be encoded, and pickAvatar
// reports both with the same message.
std::optional<QByteArray> ProfilePage::avatarJpeg(const QString &path) {
    QImageReader reader(path);
    // Photos often carry their rotation as a tag beside the pixels. The new JPEG is made from the
    // pixels alone, so they have to be turned while reading or the photo could end up lying on its
    // side.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Scales down and not up, keeping the proportions: 1024 by 768 becomes 512 by 384, while 300
    // by 200 stays as it is.
    if (image.width() > kAvatarSide || image.height() > kAvatarSide)
        image = image.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the image is first brought into a format without one.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kAvatarQuality)) return std::nullopt;
    return bytes;
}

QUrl ProfilePage::googleLinkUrl() {
    QUrl url = SaasApi::url(QStringLiteral("auth/google/start.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("flow"), QStringLiteral("link_user"));
    q.addQueryItem(QStringLiteral("return_to"), QStringLiteral("mail"));
    url.setQuery(q);
    return url;
}

QUrl ProfilePage::googleManageUrl() {
    QUrl url = SaasApi::url(QStringLiteral("modules/profile/index.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("tab"), QStringLiteral("credentials"));
    url.setQuery(q);
    return url;
}

// ---- the page

ProfilePage::ProfilePage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : rows::SubPage(QStringLiteral("settings-profile"), QString(), {},
                    [this] { framework::detach(save(), QStringLiteral("mail profile save")); }, parent),
      ctl_(std::move(ctl)) {
    // A copy, so that later changes in the controller do not move the values patchOf compares
    // with.
    if (ctl_ && ctl_->settings()) start_ = *ctl_->settings();
    zone_ = startZone(start_.timezone);
}

// Before localise has created the fields this returns the starting values, which give no text
// differences; afterwards it returns what the fields hold, still untrimmed.
ProfilePage::Form ProfilePage::form() const {
    if (!name_) return Form{start_.displayName, start_.phone, start_.initials, start_.jobTitle, start_.company, zone_};
    return Form{name_->text(), phone_->text(), initials_->text(), jobTitle_->text(), company_->text(), zone_};
}

void ProfilePage::localise(const L &l) {
    rows::SubPage::localise(l);
    setTitle(l.t("set_tab_conta"));
    QList<QWidget *> children;
    children << rows::hint(l.t("set_profile_hint"), 4);

    // The Google card.
    auto *google = new QWidget;
    google->setObjectName(QStringLiteral("pf-google"));
    google->setAttribute(Qt::WA_StyledBackground);
    // The selector by name keeps the border on the card itself; a bare declaration would pass it
    // on to the labels and buttons inside.
    google->setStyleSheet(QStringLiteral("#pf-google { border: 1px solid #DADCE0; border-radius: 12px; }"));
    auto *gcol = new QVBoxLayout(google);
    gcol->setContentsMargins(14, 12, 14, 12);
    gcol->setSpacing(6);
    auto *ghead = new QHBoxLayout;
    ghead->addWidget(rows::plainLabel(l.t("set_google_title"), QStringLiteral("pf-google-title"),
                                      QStringLiteral("font-size: 14px; font-weight: 600;")),
                     1);
    ghead->addWidget(rows::pill(l.t("set_google_managed")));
    gcol->addLayout(ghead);
    gcol->addWidget(rows::plainLabel(l.t("set_google_hint"), QStringLiteral("pf-google-hint"), QStringLiteral("font-size: 13px; color: #5F6368;")));
    auto *gbuttonBox = new QWidget;
    auto *gbuttons = new framework::FlowLayout(gbuttonBox, 8);
    auto *link = outlined(QStringLiteral("pf-google-link"), l.t("set_google_action"));
    auto *manage = outlined(QStringLiteral("pf-google-manage"), l.t("set_google_manage"));
    connect(link, &QPushButton::clicked, this, [this] { rows::openWeb(this, googleLinkUrl()); });
    connect(manage, &QPushButton::clicked, this, [this] { rows::openWeb(this, googleManageUrl()); });
    gbuttons->addWidget(link);
    gbuttons->addWidget(manage);
    gcol->addWidget(gbuttonBox);
    auto *googleBox = new QWidget;
    auto *gb = new QVBoxLayout(googleBox);
    gb->setContentsMargins(0, 14, 0, 0);
    gb->addWidget(google);
    children << googleBox;

    // The photo row, rebuilt with the settings.
    auto *photo = new QWidget;
    photoBox_ = new QVBoxLayout(photo);
    photoBox_->setContentsMargins(0, 14, 0, 0);
    children << photo;

    auto field = [](const char *name, const QString &value) {
        auto *f = new QLineEdit(value);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    name_ = field("pf-name", start_.displayName);
    phone_ = field("pf-phone", start_.phone);
    initials_ = field("pf-initials", start_.initials);
    jobTitle_ = field("pf-jobtitle", start_.jobTitle);
    company_ = field("pf-company", start_.company);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    upperAsTyped(initials_);
    children << rows::text(l.t("pf_display_name"), name_, {.hintText = l.t("pf_name_ph")});
    children << rows::text(l.t("set_phone"), phone_, {.hintText = l.t("ct_phone_ph")});
    children << rows::text(l.t("set_initials"), initials_, {.hintText = l.t("set_initials_ph"), .maxLength = 4});
    children << rows::text(l.t("set_jobtitle"), jobTitle_, {.hintText = l.t("set_jobtitle_ph")});
    children << rows::text(l.t("set_company"), company_, {.hintText = l.t("ct_company_ph")});

    auto *zone = new QWidget;
    zoneBox_ = new QVBoxLayout(zone);
    zoneBox_->setContentsMargins(0, 0, 0, 0);
    children << zone;
    children << rows::hint(l.t("set_lang_hint"), 10);

    // Counting up with each insert keeps the order of the list and pushes the stretch down, so it
    // stays last.
    int at = column()->count() - 1;  // before the closing stretch
    for (QWidget *w : children) column()->insertWidget(at++, w);
    // Both calls fill boxes created above and return without doing anything while those are null,
    // so they come after them.
    buildZone();
    buildPhoto();
    // A change in the controller rebuilds the photo row alone. Rebuilding the fields as well would
    // throw away what the user has typed but not yet saved.
    if (ctl_) connect(ctl_, &SettingsScreen::Ctl::changed, this, [this] { buildPhoto(); });
}

// The picker is made anew after each choice, so that it shows the zone just picked. The choice
// stays in zone_ until save puts it into a patch.
void ProfilePage::buildZone() {
    if (!zoneBox_) return;
    clear(zoneBox_);
    std::vector<rows::Option> options;
    // The choices come from start_ and not from zone_, so a stored zone outside the fixed list
    // stays on offer after another one was picked.
    for (const QString &z : zoneChoices(start_.timezone)) options.emplace_back(z, zoneLabel(z));
    QPointer<ProfilePage> self(this);
    auto *picker = new rows::PickerField(L::of(this).t("set_timezone"), zone_, std::move(options), [self](QVariant v) {
        if (!self) return;
        self->zone_ = v.toString();
        self->buildZone();
    });
    picker->setObjectName(QStringLiteral("pf-zone"));
    zoneBox_->addWidget(picker);
}

// Draws the row from photoBusy_ and the settings, and has to be called again after either changes.
// While busy, a ring takes the place of the photo and the buttons are disabled.
void ProfilePage::buildPhoto() {
    if (!photoBox_) return;
    clear(photoBox_);
    const L l = L::of(this);
    // The photo follows the controller's current settings, unlike the fields, and falls back to
    // the copy in start_ when there are none.
    const Settings s = ctl_ && ctl_->settings() ? *ctl_->settings() : start_;
    auto *rowBox = new QWidget;
    auto *row = new framework::FlowLayout(rowBox, 12);
    if (photoBusy_) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("pf-photo-busy"));
        box->setFixedSize(64, 64);
        auto *c = new QVBoxLayout(box);
        c->addWidget(new QBusyRing({}, 26), 0, Qt::AlignCenter);
        row->addWidget(box);
    } else {
        // Built anew for each change, so a new photo is fetched.
        auto *avatar = new QAvatar(s.displayName.isEmpty() ? s.email : s.displayName, s.hasAvatar ? s.email : QString(), 64, {}, {},
                                   s.hasAvatar);
        avatar->setObjectName(QStringLiteral("pf-avatar"));
        // The value names the state of the photo: "av00" at first without one, "av11" after one
        // successful upload.
        avatar->setProperty("identity", QStringLiteral("av%1%2").arg(photoChanges_).arg(s.hasAvatar ? 1 : 0));
        row->addWidget(avatar);
    }
    auto *change = outlined(QStringLiteral("pf-change-photo"), l.t("set_change_photo"), QStringLiteral("edit"));
    change->setEnabled(!photoBusy_);
    connect(change, &QPushButton::clicked, this, [this] { framework::detach(pickAvatar(), QStringLiteral("mail avatar upload")); });
    row->addWidget(change);
    if (s.hasAvatar) {
        auto *remove = outlined(QStringLiteral("pf-remove-photo"), l.t("remove"), QStringLiteral("trash"), QColor::fromRgba(rows::kRed));
        remove->setEnabled(!photoBusy_);
        connect(remove, &QPushButton::clicked, this, [this] { framework::detach(removeAvatar(), QStringLiteral("mail avatar remove")); });
        row->addWidget(remove);
    }
    photoBox_->addWidget(rowBox);
}

// Does nothing without a controller or while an earlier save is running. When the submit fails
// start_ is left alone, so the next save compares with the same values and sends the differences
// again.
QCoro::Task<void> ProfilePage::save() {
    if (!ctl_ || saving_) co_return;
    QPointer<ProfilePage> self(this);
    const Json patch = patchOf(start_, form());
    saving_ = true;
    setBusy(true);
    auto submitting = SettingsScreen::submit(this, ctl_, patch, true);
    const bool ok = co_await std::move(submitting);
    // The page may have closed during the wait. From here on its members may be touched only if it
    // still exists.
    if (!self) co_return;
    if (ok) {
        // What was saved is the new starting point of the next patch.
        const Form f = form();
        start_.displayName = f.displayName.trimmed();
        start_.initials = f.initials.trimmed().toUpper();
        start_.phone = f.phone.trimmed();
        start_.jobTitle = f.jobTitle.trimmed();
        start_.company = f.company.trimmed();
        if (patch.contains("timezone")) start_.timezone = zone_;
    }
    saving_ = false;
    setBusy(false);
}

QCoro::Task<void> ProfilePage::pickAvatar() {
    if (photoBusy_) co_return;
    const QList<platform::PickedFile> picked = platform::FileDialog::I().pickFiles(this, platform::FileKind::Image);
    // An empty list means that no file was chosen, so the method ends without a message.
    if (picked.isEmpty() || picked.first().path.isEmpty()) co_return;
    const std::optional<QByteArray> jpeg = avatarJpeg(picked.first().path);
    // An unusable file is reported before photoChange starts, so the row does not turn busy and
    // nothing is sent.
    if (!jpeg) {
        toast(this, L::of(this).t("pf_invalid_img"), {}, true);
        co_return;
    }
    co_await photoChange(true, *jpeg);
}

QCoro::Task<void> ProfilePage::removeAvatar() {
    if (photoBusy_) co_return;
    co_await photoChange(false, {});
}

// Uploads or removes the photo and then brings the shown state up to date. The bytes are taken by
// value, so the coroutine owns them across its waits.
QCoro::Task<void> ProfilePage::photoChange(bool upload, QByteArray jpeg) {
    QPointer<ProfilePage> self(this);
    // A separate pointer to the controller, because ctl_ belongs to the page and cannot be read
    // once the page is gone.
    QPointer<SettingsScreen::Ctl> ctl = ctl_;
    // Set before the first wait, so that a second change is turned away by the checks in
    // pickAvatar and removeAvatar.
    photoBusy_ = true;
    buildPhoto();
    try {
        PostOptions options;
        if (upload) {
            platform::MultipartForm form;
            form.addFile(QStringLiteral("avatar"), jpeg, QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg"));
            options.form = std::move(form);
        }
        auto posting = AppState::I().api().post(upload ? QStringLiteral("avatar") : QStringLiteral("avatar/remove"), std::move(options));
        co_await std::move(posting);
        // The old photo must not come back from the cache.
        QFile::remove(framework::ImageCache::I().pathFor(AuthImage::cacheKey(QStringLiteral("avatar"), Json::object())));
        // Both refreshes come after the post, so they read the state with the change in it. They
        // do not depend on the page and go on when it has closed meanwhile; the second needs just
        // the controller.
        auto reading = AppState::I().refreshMe();
        co_await std::move(reading);
        if (ctl) {
            auto refreshing = ctl->refresh();
            co_await std::move(refreshing);
        }
        if (self) {
            // Counted before the final buildPhoto, so the new avatar gets a new identity even when
            // one photo replaces another and hasAvatar stays true.
            ++self->photoChanges_;
            toast(self, L::of(self).t(upload ? "pf_photo_updated" : "pf_photo_removed"));
        }
    } catch (...) {
        // A failure of the post or of either refresh ends here, with photoChanges_ left as it was.
        // Without a page there is nowhere to show the message.
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    // Reached after success and failure alike, so the buttons come back in both cases. The flag is
    // cleared first, because buildPhoto reads it.
    photoBusy_ = false;
    buildPhoto();
}

} // namespace ormail_kit
