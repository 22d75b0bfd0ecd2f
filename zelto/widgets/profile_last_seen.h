#pragma once
// The line under another person's profile header with the place and time
// they were last seen ("Last seen near Shibuya · 09:05"), from one
// "location_user" fetch when first shown. Shows nothing (zero size) for the
// signed-in user, a user id of 0 or less, a person never recorded, or a
// failed request.
//
// Object names: "profile-last-seen", its text "profile-last-seen-text".

#include "zelto/widgets/location_log.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace zelto {

class ProfileLastSeen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileLastSeen(qint64 userId, QWidget *parent = nullptr);
    const std::optional<LocationLogItem> &last() const { return last_; }
    // The one request has been answered (or failed, or was never needed).
    bool settled() const { return settled_; }
    // The line's text for a record.
    static QString lineText(const LocationLogItem &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> fetch();
    void build();

    qint64 userId_;
    bool started_ = false;
    bool settled_ = false;
    std::optional<LocationLogItem> last_;
    QWidget *chip_ = nullptr;
    QLabel *text_ = nullptr;
};

} // namespace zelto
