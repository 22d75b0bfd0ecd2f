#include "zelto/screens/location/team_location_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

TeamLocationScreen::TeamLocationScreen(bool embedded, const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("team-location"),
                        label.isEmpty() ? zelto::tr("Visto pela última vez", "最終確認位置", "Last seen") : label,
                        zelto::tr("As localizações da equipe.", "チームの位置情報。", "Your team's locations."), !embedded,
                        parent),
      embedded_(embedded) {}

} // namespace zelto
