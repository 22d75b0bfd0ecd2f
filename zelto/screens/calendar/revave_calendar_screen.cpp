#include "zelto/screens/calendar/revave_calendar_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

RevaveCalendarScreen::RevaveCalendarScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("revave-calendar"), QString(),
                        zelto::tr("O calendário de trabalho.", "業務カレンダー。", "The work calendar."), false, parent) {}

} // namespace zelto
