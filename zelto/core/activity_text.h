#pragma once
// The one-line texts of live activity, shared by the room header, the
// conversation tiles and the bubble at the newest end of a room: the phase of
// one person or agent ("is thinking…"), the minutes left until an agent
// expects to finish (counting down on framework::Clock), and the line for
// everyone active in a conversation ("A and B are typing…").
//
// Server maps of labels are read under activityLangKey(): "jp" while the app
// speaks Japanese, else the app's own code.

#include "zelto/core/chat_types.h"

#include <QList>
#include <QString>

namespace zelto {

// "jp" for Japanese, else the current language code.
QString activityLangKey();
// The built-in text of a phase, which follows the name ("is thinking…");
// unknown phases read as typing.
QString phaseLabel(const QString &phase);
// The server's label for the current language when it gives one, else phaseLabel.
QString activityPhaseText(const Activity &activity);
// The expected-time text at `nowMs`: minutes left (rounded up, at least 1)
// in the eta label, or the late label once the time has passed; empty without one.
QString activityEtaText(const Activity &activity, qint64 nowMs);
QString activityEtaText(const Activity &activity);
// The phase text, then " · " and the eta text when there is one.
QString activityText(const Activity &activity, qint64 nowMs);
QString activityText(const Activity &activity);
// Everyone active in a conversation in one line; empty for nobody.
QString activityListText(const QList<Activity> &activities, bool isGroup, qint64 nowMs);
QString activityListText(const QList<Activity> &activities, bool isGroup);

// Whether any activity has an expected finishing time (a ticker must refresh).
bool activitiesHaveEta(const QList<Activity> &activities);
// Wall time in milliseconds since the epoch, on framework::Clock.
qint64 activityNowMs();

} // namespace zelto
