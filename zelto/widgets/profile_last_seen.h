#pragma once
// The line of a profile that says where a user was last seen. It shows
// nothing until a source of last seen places is installed; it never makes
// one up. Object name "profile-last-seen".

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace zelto {

class ProfileLastSeen : public QWidget {
    Q_OBJECT
public:
    // The last seen place of a user as a line of text; empty when unknown.
    // Installed by the location sharing code; empty means no line.
    static inline std::function<QString(qint64 userId)> placeOf;

    explicit ProfileLastSeen(qint64 userId, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *label_ = nullptr;
};

} // namespace zelto
