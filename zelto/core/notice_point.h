#pragma once
// One bullet of a notice the user must acknowledge.

#include <QString>

namespace zelto {

struct NoticePoint {
    QString icon;  // a Material icon name ("lock", "schedule")
    QString text;
};

} // namespace zelto
