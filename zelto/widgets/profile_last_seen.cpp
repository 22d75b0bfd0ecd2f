#include "zelto/widgets/profile_last_seen.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zelto {

ProfileLastSeen::ProfileLastSeen(qint64 userId, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-last-seen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(placeOf ? placeOf(userId) : QString());
    label_->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
    label_->setWordWrap(true);
    row->addWidget(label_);
    setVisible(!label_->text().isEmpty());
}

QString ProfileLastSeen::text() const { return label_->text(); }

} // namespace zelto
