#pragma once
// The unread badge drawn for the dock and the window icon: 32 by 32, a red
// disc with the count in white ("99+" from 100 on), transparent outside.

#include <QImage>

namespace runner {

// The badge of `count` (1 or more) as a premultiplied ARGB image.
QImage DrawBadgeIcon(int count);

} // namespace runner
