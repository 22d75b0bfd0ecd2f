#include "zelto/calls/calls_screen.h"

#include "zelto/l10n/tr.h"
#include "zelto/l10n/call_history_strings.h"

namespace zelto {

CallsScreen::CallsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("calls-screen"), ch(QStringLiteral("calls")),
                        zelto::tr("O histórico de ligações.", "通話履歴。", "The call history."), true, parent) {}

} // namespace zelto
