#pragma once
// The signed-in user's own profile: the profile card as others see it, the
// custom status editor, the manual presence, the avatar decoration and the
// profile banner (a colour and an own image). Every change goes through the
// conversation engine, which shows it at once and puts the old value back
// when the server refuses; the screen only drafts, calls and reports. Which
// of the status, decoration and banner sections show is decided by the chat
// server's "user_profile" answer.
//
// ProfileState holds the drafts, the one action running and the actions
// themselves; ProfileScreen lays them out.
//
// Object names: "profile-screen", "profile-settings"; sections
// "profile-section-status", "profile-section-presence",
// "profile-section-decoration", "profile-section-banner",
// "profile-section-account"; the editor's "status-emoji", "status-text",
// "status-counter", "status-keep-until", "status-duration-<duration>",
// "status-clear", "status-save"; "presence-option-<value>";
// "decoration-option-<id or none>"; "banner-color-<colour without # or
// default>", "banner-upload", "banner-remove-image"; the emoji sheet's
// "status-emoji-picker".

#include "zelto/core/avatar_ring.h"
#include "zelto/core/models/json_read.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelto {

class ProfileState : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusLimit = 60;       // code points of the status text
    static constexpr int kBannerMaxSide = 1500;   // px, each side of a picked banner image
    static constexpr int kBannerQuality = 85;     // JPEG quality of a picked banner image

    struct PresenceOption {
        QString value;
        QString label;
        std::optional<QString> dot;  // none: the automatic option's icon instead
        QString description;         // may be empty
    };
    // The presence choices, in the order shown, in the current language.
    static QList<PresenceOption> _options();
    // The banner colours offered, the default (empty) first.
    static const QStringList &bannerColors();
    // "30m", "1h", "today", "never".
    static const QStringList &statusDurations();
    static QString _durationLabel(const QString &duration);
    // Local "HH:mm", preceded by "d/M " when `t` is not on today's date.
    static QString _untilLabel(const QDateTime &t);
    // Whether the server's profile holds `key`, whatever its value.
    static bool _supports(const std::optional<Json> &profile, const char *key);
    // The name a picked file is sent under: its last path part (cut at
    // either separator) as a ".jpg", "banner.jpg" when there is none.
    static QString bannerFileName(const QString &path);
    // The image at `path` upright, at most kBannerMaxSide on each side, as a
    // JPEG of kBannerQuality; none when it does not decode.
    static QCoro::Task<std::optional<QByteArray>> bannerJpeg(QString path);
    // The profile with the session user's own fields over it, the profile's
    // department, e-mail, phone, roles and handle winning where not empty.
    static Json mergedUser(const std::optional<Json> &profile);

    explicit ProfileState(QObject *parent = nullptr);

    qint64 userId() const;
    const std::optional<Json> &profile() const { return profile_; }
    bool supports(const char *key) const { return _supports(profile_, key); }
    const std::optional<QString> &busy() const { return busy_; }
    // The status editor is locked by the two status actions only.
    bool editorLocked() const;
    const QString &emojiDraft() const { return emojiDraft_; }
    const QString &statusText() const { return statusText_; }
    const QString &durationDraft() const { return durationDraft_; }
    bool dirty() const { return dirty_; }
    const std::optional<QDateTime> &keepUntil() const { return keepUntil_; }
    const std::optional<QByteArray> &bannerPreview() const { return bannerPreview_; }
    // The presence option shown as current.
    QString currentPresence() const;
    // The user's decoration id, empty when none.
    QString currentDecoration() const;
    std::optional<ProfileBanner> currentBanner() const;

    // The status the card shows while the user drafts one.
    std::optional<CustomStatus> _draftStatus() const;

    // Draft edits; each marks the draft dirty. The text is cut to kStatusLimit
    // code points (a surrogate pair is never split).
    void setStatusText(const QString &text);
    void setEmojiDraft(const QString &emoji);
    void setDurationDraft(const QString &duration);
    // The draft from the user's active status; not dirty.
    void _fillStatusDraft();
    // A status change from anywhere: refills an untouched draft while idle.
    void _onStatuses();

    QCoro::Task<void> _load();
    QCoro::Task<void> _saveStatus();
    QCoro::Task<void> _clearStatus();
    QCoro::Task<void> _pick(QString presence);
    QCoro::Task<void> _pickDecoration(QString id);
    QCoro::Task<void> _pickBannerColor(QString color);
    // Asks for an image (the file dialog over `dialogParent`) and uploads it.
    QCoro::Task<void> _uploadBanner(QWidget *dialogParent = nullptr);
    QCoro::Task<void> _removeBannerImage();

signals:
    // Anything shown changed (profile, busy, preview).
    void changed();
    // Only the draft changed (the card and the editor follow).
    void draftChanged();
    // The draft was refilled: the text field takes the new text.
    void draftRefilled();

private:
    // Runs one engine call under `busy` (set first, cleared when the call
    // throws, before the failure goes on): its answer, or none when this
    // state is gone. Busy stays set for the caller to clear.
    QCoro::Task<std::optional<bool>> engineCall(QString busy, std::function<QCoro::Task<bool>()> call);
    void setBusy(std::optional<QString> busy);
    void setPreview(std::optional<QByteArray> bytes);

    std::optional<Json> profile_;
    std::optional<QString> busy_;
    // Counts the changes started here: a profile answer asked for before one
    // of them holds the value from before it.
    quint64 changes_ = 0;
    QString emojiDraft_;
    QString statusText_;
    QString durationDraft_ = QStringLiteral("today");
    bool dirty_ = false;
    std::optional<QDateTime> keepUntil_;
    std::optional<QByteArray> bannerPreview_;
};

class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(QWidget *parent = nullptr);
    ProfileState *state() const { return state_; }

    // A modal sheet with the emoji picker; the picked emoji becomes the draft.
    QCoro::Task<void> _chooseEmoji();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *section(const QString &name, const QString &title, QWidget *body);
    QWidget *_statusEditor();
    QWidget *presenceCard();
    QWidget *_statusRow(const ProfileState::PresenceOption &option);
    QWidget *_decorationPicker();
    QWidget *_bannerPicker();
    QWidget *accountCard();
    void rebuild();
    void rebuildCard();
    void refreshEditor();
    void holdFocus();
    void place(QVBoxLayout *holder, QWidget *content);

    ProfileState *state_ = nullptr;
    bool started_ = false;
    // The user's own entries of the stores as last shown.
    std::optional<CustomStatus> shownStatus_;
    std::optional<ProfileBanner> shownBanner_;
    QString shownRing_;
    QVBoxLayout *cardHolder_ = nullptr;
    QVBoxLayout *presenceHolder_ = nullptr;
    QVBoxLayout *decorationHolder_ = nullptr;
    QVBoxLayout *bannerHolder_ = nullptr;
    QVBoxLayout *accountHolder_ = nullptr;
    QWidget *statusSection_ = nullptr;
    QWidget *presenceSection_ = nullptr;
    QWidget *decorationSection_ = nullptr;
    QWidget *bannerSection_ = nullptr;
    // The status editor's parts, refreshed in place (the text field keeps its focus).
    QPushButton *emojiButton_ = nullptr;
    QLineEdit *statusField_ = nullptr;
    QLabel *counter_ = nullptr;
    QLabel *keepUntilLabel_ = nullptr;
    QList<QPushButton *> durationChips_;
    QPushButton *clearButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QWidget *saveSpinner_ = nullptr;
};

} // namespace zelto
