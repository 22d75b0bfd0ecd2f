#pragma once
// The circular picture of a user, group or agent: the photo when there is
// one, else (and when it fails) the initials on the seed's colour; an
// optional presence dot over the bottom-right corner and an optional avatar
// ring. An avatar with a user id and no explicit ring follows that user's
// ring in AvatarRings while it is shown.
//
// Object names for widget tests: "avatar", "avatar-initials", "avatar-ring",
// "presence-dot".

#include "framework/subscription.h"
#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace zelto {

enum class AvatarSize { xs, sm, md, lg, xl };

struct AvatarMetrics {
    int diameter;
    int fontSize;
    int dotSize;
};
AvatarMetrics avatarMetrics(AvatarSize size);

// A circular dot that shows a presence state ("online", "away", "busy";
// anything else, or none, as offline) with a border.
class PresenceDot : public QWidget {
    Q_OBJECT
public:
    PresenceDot(QString state, int size, QColor border, QWidget *parent = nullptr);
    QString state() const { return state_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString state_;
    QColor border_;
};

// The ring named by a ring id drawn around a child of the given diameter.
class AvatarRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 2;
    AvatarRing(QString ringId, int diameter, QWidget *child, QWidget *parent = nullptr);
    QString ringId() const { return ringId_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString ringId_;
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
    QWidget *plain();
    QWidget *initialsView(QWidget *parent) const;

    Fields fields_;
    QWidget *content_ = nullptr;
    QString shownRing_;
    std::optional<framework::Subscription> ringSubscription_;
};

} // namespace zelto
