#include "platform/reduced_motion.h"

#ifndef Q_OS_WIN

#include "platform/preferences.h"

namespace platform::detail {

// No desktop setting is read here: the user's own preference decides.
bool systemReducedMotion() { return Preferences::I().getBool(QStringLiteral("reduce_motion")).value_or(false); }

} // namespace platform::detail

#endif
