// The own profile's drafts and actions (see profile_screen.h).

#include "zelto/screens/settings/profile_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/memory_sticker_errors.h"
#include "zelto/core/message_split.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/widgets/toast.h"

#include "framework/clock.h"
#include "framework/task.h"
#include "framework/workers.h"
#include "platform/file_dialog.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QtConcurrent>

namespace zelto {

// Holds what the user edits on the own profile and sends the changes through ChatController. An
// action first leaves if busy_ is set, then runs its call through engineCall(), which counts the
// change in changes_ and puts the action's name in busy_; the action clears busy_ once it has
// dealt with the answer. The stored status, decoration and banner are read from AvatarRings, while
// an unsaved status lives in the draft fields, and dirty_ tells which of the two counts. _load()
// fetches the profile and uses changes_ and busy_ to notice that a local change has overtaken its
// answer.
Q_LOGGING_CATEGORY(lcOwnProfile, "zelto-own-profile")

namespace {

// Shared by saving and clearing the status, so both report a refusal in the same words.
QString statusFailure() {
    return zelto::tr("Não foi possível salvar o status. Tente de novo.", "ステータスを保存できませんでした。もう一度お試しください。",
                     "Couldn't save the status. Try again.");
}

QString bannerFailure() {
    return zelto::tr("Não foi possível salvar o banner. Tente de novo.", "バナーを保存できませんでした。もう一度お試しください。",
                     "Couldn't save the banner. Try again.");
}

// Whether a profile value counts as given: a non-blank text, a non-empty map
// or list, any other non-null value.
bool given(const Json &v) {
    if (v.is_null()) return false;
    // Text made of spaces counts as not given, so it can't replace the session's value in
    // mergedUser().
    if (v.is_string()) return !asStr(v).trimmed().isEmpty();
    if (v.is_object() || v.is_array()) return !v.empty();
    // Numbers and booleans count even when they are 0 or false.
    return true;
}

// Finishes with true without asking the engine. It gives _clearStatus() a task of the same type as
// the real call when no status is stored.
QCoro::Task<bool> acceptedAtOnce() { co_return true; }

// The presence change answers nothing: the engine keeps the choice and says so itself.
QCoro::Task<bool> presenceChange(QString presence) {
    auto call = ChatController::I().updatePresence(presence);
    co_await std::move(call);
    // Reached only if the call didn't throw; a failure travels up through engineCall(), which
    // clears busy_ on the way.
    co_return true;
}

} // namespace

// The key "auto" is also what currentPresence() falls back to when no manual presence is set, so
// the two spellings must stay alike. It is the one option with no fixed presence beside its label,
// since activity decides it.
QList<ProfileState::PresenceOption> ProfileState::_options() {
    return {
        {QStringLiteral("available"), zelto::tr("Disponível", "オンライン", "Available"), QStringLiteral("online"), {}},
        {QStringLiteral("away"), zelto::tr("Ausente", "離席中", "Away"), QStringLiteral("away"), {}},
        {QStringLiteral("busy"), zelto::tr("Não perturbe", "取り込み中", "Do not disturb"), QStringLiteral("busy"),
         zelto::tr("Os outros veem que você está ocupado.", "相手には取り込み中と表示されます。", "Others see that you are busy.")},
        {QStringLiteral("invisible"), zelto::tr("Invisível", "非表示", "Invisible"), QStringLiteral("offline"),
         zelto::tr("Aparece offline para os outros.", "他の人にはオフラインとして表示されます。", "You appear offline to others.")},
        {QStringLiteral("auto"), zelto::tr("Automático", "自動", "Automatic"), std::nullopt,
         zelto::tr("Detectado pela atividade.", "アクティビティから自動判定します。", "Detected from activity.")},
    };
}

const QStringList &ProfileState::bannerColors() {
    static const QStringList colors{QString(),           QStringLiteral("#CBD5E1"), QStringLiteral("#475569"),
                                    QStringLiteral("#1E293B"), QStringLiteral("#0D6EFD"), QStringLiteral("#124E7A"),
                                    QStringLiteral("#4F46E5"), QStringLiteral("#7C3AED"), QStringLiteral("#0891B2"),
                                    QStringLiteral("#059669"), QStringLiteral("#B45309"), QStringLiteral("#BE123C"),
                                    QStringLiteral("#DB2777")};
    return colors;
}

// The choices offered for a new status. _fillStatusDraft() can also put "keep" in the draft, which
// is left out here because it stands for the expiry a stored status already has.
const QStringList &ProfileState::statusDurations() {
    static const QStringList durations{QStringLiteral("30m"), QStringLiteral("1h"), QStringLiteral("today"),
                                       QStringLiteral("never")};
    return durations;
}

QString ProfileState::_durationLabel(const QString &duration) {
    if (duration == QLatin1String("30m")) return zelto::tr("30 minutos", "30分", "30 minutes");
    if (duration == QLatin1String("1h")) return zelto::tr("1 hora", "1時間", "1 hour");
    if (duration == QLatin1String("today")) return zelto::tr("Hoje", "今日", "Today");
    // Serves "never" and also any value not matched above, "keep" included.
    return zelto::tr("Não limpar", "クリアしない", "Don't clear");
}

// Gives the time alone for a moment today, otherwise day/month before it, without a year or
// leading zeros in the date: 9:07 on 5 March reads "09:07" on that day and "5/3 09:07" on any
// other. Both sides are compared in local time, as a UTC date could already be tomorrow's.
QString ProfileState::_untilLabel(const QDateTime &t) {
    const QDateTime local = t.toLocalTime();
    const QDate today = framework::Clock::I().wallNow().toLocalTime().date();
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    if (local.date() == today) return time;
    return QStringLiteral("%1/%2 %3").arg(local.date().day()).arg(local.date().month()).arg(time);
}

bool ProfileState::_supports(const std::optional<Json> &profile, const char *key) {
    // A profile not loaded yet supports nothing; the first test also keeps the empty optional from
    // being dereferenced.
    return profile && json_fields::has(*profile, key);
}

QString ProfileState::bannerFileName(const QString &path) {
    // Cut at either separator: a Linux path would otherwise go whole, with
    // the home folder's name in it.
    const QFileInfo file(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Empty when the path is empty or ends in a separator.
    QString name = file.fileName();
    if (name.isEmpty()) return QStringLiteral("banner.jpg");
    // What is sent is the JPEG made of the picked image.
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return name;
    // Cuts the last suffix only: "trip.old.png" becomes "trip.old.jpg". A name such as ".png" has
    // nothing before its suffix and becomes "banner.jpg".
    const QString base = file.completeBaseName();
    return (base.isEmpty() ? QStringLiteral("banner") : base) + QStringLiteral(".jpg");
}

// Reads, shrinks and encodes the image on a worker thread, so a large picture doesn't hold up the
// interface. The answer is nullopt when the file can't be read as an image or the JPEG can't be
// written. No member is used, so the work may outlast the object.
QCoro::Task<std::optional<QByteArray>> ProfileState::bannerJpeg(QString path) {
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(framework::workers(), [path]() {
        QImageReader reader(path);
        // Applies the orientation stored in the file to the pixels. The new JPEG doesn't carry
        // that note, so without this a photo taken sideways would stay sideways.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) return std::optional<QByteArray>();
        // Only shrinks, never enlarges. The longer side becomes kBannerMaxSide and the other
        // follows: an image twice as wide as it is tall ends up half as tall as that limit.
        if (image.width() > kBannerMaxSide || image.height() > kBannerMaxSide)
            image = image.scaled(kBannerMaxSide, kBannerMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // JPEG has no transparency, so the image is painted over white; otherwise clear areas
        // would take whatever colour their hidden pixels hold.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        // The painter has to let go of the image before it is encoded.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a memory buffer has no file suffix to tell it from.
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kBannerQuality);
        if (!writer.write(flat)) return std::optional<QByteArray>();
        return std::optional<QByteArray>(bytes);
    });
    co_return co_await work;
}

// Joins the loaded profile with the session's user in three layers: the profile, then the
// session's fields over it, then six profile fields put back where they are given. With the phone
// "123" in the profile and a blank one in the session, "123" stays; with the blank one in the
// profile, the session's wins.
Json ProfileState::mergedUser(const std::optional<Json> &profile) {
    Json merged = profile && profile->is_object() ? *profile : Json::object();
    const std::optional<ChatUser> &user = Session::I().user();
    if (user) {
        const Json own = user->toJson();
        for (auto it = own.begin(); it != own.end(); ++it) merged[it.key()] = it.value();
    }
    // Has to run after the session's fields are copied, since it undoes that copy for these keys.
    if (profile && profile->is_object())
        for (const char *key : {"department_names", "department_name", "email", "phone", "role_labels", "contact_handle"})
            if (given(json_fields::at(*profile, key))) merged[key] = json_fields::at(*profile, key);
    return merged;
}

ProfileState::ProfileState(QObject *parent) : QObject(parent) {}

qint64 ProfileState::userId() const { return Session::I().userId(); }

// Only saving or clearing the status locks its editor; a running change of presence, decoration or
// banner doesn't.
bool ProfileState::editorLocked() const {
    return busy_ && (*busy_ == QLatin1String("status") || *busy_ == QLatin1String("status-clear"));
}

QString ProfileState::currentPresence() const {
    const std::optional<ChatUser> &user = Session::I().user();
    const QString manual = user ? user->manualPresence.trimmed() : QString();
    // With nobody signed in, or a blank choice, the answer is "auto".
    return manual.isEmpty() ? QStringLiteral("auto") : manual;
}

QString ProfileState::currentDecoration() const { return AvatarRings::I().styleFor(userId()); }

std::optional<ProfileBanner> ProfileState::currentBanner() const { return AvatarRings::I().bannerFor(userId()); }

// While nothing has been edited this is the stored status. Afterwards it is the draft, without an
// expiry because the chosen duration is still a code such as "30m" and not a moment.
std::optional<CustomStatus> ProfileState::_draftStatus() const {
    if (!dirty_) return AvatarRings::I().statusFor(userId());
    const CustomStatus draft{emojiDraft_, statusText_.trimmed(), std::nullopt};
    if (draft.isEmpty()) return std::nullopt;
    return draft;
}

void ProfileState::setStatusText(const QString &text) {
    const QString cut = store_codes::leadingCodePoints(text, kStatusLimit);
    // Equal text is skipped only once the draft is dirty. With "Lunch" stored and the draft clean,
    // setting "Lunch" still marks it as edited; setting it a second time does nothing.
    if (cut == statusText_ && dirty_) return;
    statusText_ = cut;
    dirty_ = true;
    emit draftChanged();
}

void ProfileState::setEmojiDraft(const QString &emoji) {
    emojiDraft_ = emoji;
    // From here on _onStatuses() and _load() leave the draft alone until it is saved or cleared.
    dirty_ = true;
    emit draftChanged();
}

void ProfileState::setDurationDraft(const QString &duration) {
    durationDraft_ = duration;
    dirty_ = true;
    emit draftChanged();
}

// Replaces the whole draft with the stored status, so callers first make sure no unsaved edit is
// lost.
void ProfileState::_fillStatusDraft() {
    const std::optional<CustomStatus> status = AvatarRings::I().statusFor(userId());
    emojiDraft_ = status ? status->emoji : QString();
    statusText_ = status ? status->text : QString();
    keepUntil_ = status ? status->expiresAt : std::nullopt;
    // No status starts at "today"; a status without expiry gives "never"; one with an expiry gives
    // "keep", and keepUntil_ holds the moment itself for the save.
    durationDraft_ = !status               ? QStringLiteral("today")
                     : !status->expiresAt ? QStringLiteral("never")
                                          : QStringLiteral("keep");
    // Cleared before the signals, so a listener that asks _draftStatus() gets the stored status.
    dirty_ = false;
    // Tells that the code, not the user, wrote the draft; plain edits emit just draftChanged.
    emit draftRefilled();
    emit draftChanged();
}

void ProfileState::_onStatuses() {
    // Neither an unsaved edit nor the draft of a running action may be overwritten from outside; a
    // successful save refills the draft itself.
    if (dirty_ || busy_) {
        emit draftChanged();  // the card's stored status may have changed
        return;
    }
    _fillStatusDraft();
}

// The value names the running action. It must return to nullopt on every way out, because the
// actions refuse to start while it is set.
void ProfileState::setBusy(std::optional<QString> busy) {
    busy_ = std::move(busy);
    emit changed();
}

void ProfileState::setPreview(std::optional<QByteArray> bytes) {
    bannerPreview_ = std::move(bytes);
    emit changed();
}

QCoro::Task<void> ProfileState::_load() {
    const qint64 uid = userId();
    if (uid <= 0) co_return;
    // The object may be destroyed while a coroutine waits, so members are touched afterwards only
    // through this pointer.
    QPointer<ProfileState> self(this);
    // Taken before the question. If it is 4 here and a save starts meanwhile, changes_ is 5 when
    // the answer comes, and the answer counts as older.
    const quint64 changes = changes_;
    Json user;
    try {
        auto call = Api::I().chat(QStringLiteral("user_profile"), Json{{"user_id", uid}});
        const Json answer = co_await std::move(call);
        user = asMap(json_fields::at(requireOk(answer), "user"));
    } catch (...) {
        qCDebug(lcOwnProfile) << "profile not loaded:" << framework::describeError(std::current_exception());
        co_return;
    }
    // A change made here since the question (or still on its way) is newer
    // than this answer: its status, banner and decoration stay as they are.
    const bool older = self && (self->changes_ != changes || self->busy_);
    // Runs even when the object is gone, as AvatarRings doesn't belong to it. It must come before
    // _fillStatusDraft(), which reads the status from there.
    if (!older) AvatarRings::I().noteJson(uid, user);
    if (!self || user.empty()) co_return;
    // An older answer is still taken here; just the AvatarRings update and the draft refill are
    // skipped for it.
    self->profile_ = user;
    if (!self->dirty_ && !older) self->_fillStatusDraft();
    emit self->changed();
}

// Runs one action's call and gives three answers: true for accepted, false for refused, nullopt
// when this object is gone and the caller must not touch its members. After a normal answer busy_
// stays set, so the caller can update its fields before releasing it.
QCoro::Task<std::optional<bool>> ProfileState::engineCall(QString busy, std::function<QCoro::Task<bool>()> call) {
    QPointer<ProfileState> self(this);
    // QCoro tasks start at the call, so the count and busy_ are already set when the caller
    // reaches its co_await, and a second click finds the action running.
    ++changes_;
    setBusy(std::move(busy));
    bool accepted = false;
    try {
        // The function is a by-value parameter and lives in this coroutine's frame, so what it
        // captured lasts until the call ends.
        auto running = call();
        accepted = co_await std::move(running);
    } catch (...) {
        // The exception skips the caller's own setBusy(), so busy_ is released here before it goes
        // on.
        if (self) self->setBusy(std::nullopt);
        throw;
    }
    if (!self) co_return std::nullopt;
    co_return accepted;
}

QCoro::Task<void> ProfileState::_saveStatus() {
    if (busy_) co_return;
    // Copies, so that what is sent is the draft as it was when the save began.
    const QString emoji = emojiDraft_, text = statusText_, duration = durationDraft_;
    const std::optional<QDateTime> until = keepUntil_;
    auto call = engineCall(QStringLiteral("status"),
                           [=] { return ChatController::I().setCustomStatus(emoji, text, duration, until); });
    const std::optional<bool> saved = co_await std::move(call);
    if (!saved) co_return;  // the screen is gone
    if (*saved) {
        // Leaves the draft clean. After a refusal it is kept as typed, ready for another try.
        _fillStatusDraft();
        toast(zelto::tr("Status salvo", "ステータスを保存しました", "Status saved"));
    } else {
        toast(statusFailure());
    }
    setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_clearStatus() {
    if (busy_) co_return;
    const bool active = AvatarRings::I().statusFor(userId()).has_value();
    auto call = engineCall(QStringLiteral("status-clear"), [active]() -> QCoro::Task<bool> {
        // With no stored status only the draft has to be emptied, so the engine isn't asked.
        if (!active) return acceptedAtOnce();
        return ChatController::I().clearCustomStatus();
    });
    const std::optional<bool> cleared = co_await std::move(call);
    if (!cleared) co_return;
    if (*cleared) {
        emojiDraft_.clear();
        statusText_.clear();
        dirty_ = false;
        emit draftRefilled();
        emit draftChanged();
    } else {
        toast(statusFailure());
    }
    setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_pick(QString presence) {
    if (busy_) co_return;
    auto call = engineCall(presence, [presence] { return presenceChange(presence); });
    // Tests the optional, not the bool inside: a value of either kind means the object is still
    // there and busy_ can be released.
    if (co_await std::move(call)) setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_pickDecoration(QString id) {
    if (busy_) co_return;
    // The prefix and id together show which decoration is being saved; the banner colours do the
    // same with "banner:".
    auto call = engineCall(QStringLiteral("deco:") + id, [id] { return ChatController::I().setAvatarDecoration(id); });
    const std::optional<bool> saved = co_await std::move(call);
    if (!saved) co_return;
    if (!*saved)
        toast(zelto::tr("Não foi possível salvar a decoração. Tente de novo.",
                        "デコレーションを保存できませんでした。もう一度お試しください。", "Couldn't save the decoration. Try again."));
    setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_pickBannerColor(QString color) {
    if (busy_) co_return;
    auto call = engineCall(QStringLiteral("banner:") + color, [color] { return ChatController::I().setBanner(color); });
    const std::optional<bool> saved = co_await std::move(call);
    if (!saved) co_return;
    if (!*saved) toast(bannerFailure());
    setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_uploadBanner(QWidget *dialogParent) {
    if (busy_) co_return;
    QPointer<ProfileState> self(this);
    QString path;
    try {
        const QList<platform::PickedFile> files = platform::FileDialog::I().pickFiles(dialogParent, platform::FileKind::Image);
        // Closing the dialog without a choice ends here silently.
        if (files.isEmpty() || files.first().path.isEmpty()) co_return;
        path = files.first().path;
    } catch (...) {
        qCDebug(lcOwnProfile) << "no image picked:" << framework::describeError(std::current_exception());
        co_return;
    }
    auto read = bannerJpeg(path);
    const std::optional<QByteArray> bytes = co_await std::move(read);
    // Another action may have started while the image was being read.
    if (!self || !bytes || self->busy_) co_return;
    // Emits nothing itself; the setBusy() inside engineCall() announces it, so it has to be set
    // before that call.
    bannerPreview_ = *bytes;  // the card shows it at once
    const QByteArray jpeg = *bytes;
    const QString name = bannerFileName(path);
    std::optional<bool> uploaded;
    try {
        auto call = engineCall(QStringLiteral("banner-image"), [jpeg, name] { return ChatController::I().uploadBanner(jpeg, name); });
        uploaded = co_await std::move(call);
    } catch (...) {
        // engineCall() has already released busy_, so only the preview of the failed upload is
        // left to drop.
        if (self) self->setPreview(std::nullopt);
        throw;
    }
    if (!uploaded) co_return;
    if (!*uploaded) {
        toast(zelto::tr("Não foi possível enviar a imagem. Tente de novo.", "画像を送信できませんでした。もう一度お試しください。",
                        "Couldn't upload the image. Try again."));
        // Reset without a signal because the setBusy() below emits changed. After a success the
        // preview stays.
        bannerPreview_.reset();
    }
    setBusy(std::nullopt);
}

QCoro::Task<void> ProfileState::_removeBannerImage() {
    if (busy_) co_return;
    auto call = engineCall(QStringLiteral("banner-remove"), [] { return ChatController::I().setBanner(std::nullopt, true); });
    const std::optional<bool> saved = co_await std::move(call);
    if (!saved) co_return;
    // Otherwise the picture uploaded earlier would still be held as the preview after its removal.
    if (*saved) bannerPreview_.reset();
    else toast(bannerFailure());
    setBusy(std::nullopt);
}

} // namespace zelto
