#pragma once
// How the detail screens leave: a pushed screen pops its route with a
// result; a screen shown in the desktop side panel closes the panel. The
// screens that lead to a conversation then hand its id to their callback.

#include "zelto/widgets/placeholder_screen.h"

#include <QVariant>

class QWidget;

namespace zelto {

// Pops `screen` with `result` when it is the top page of its navigator, or
// closes the side panel when `screen` is its view. False when neither holds
// (the screen is not shown where it could be closed).
bool closeDetailScreen(QWidget *screen, const QVariant &result = {});

// Closes `screen` with `conversationId`, then calls `open` with it (when given).
void closeAndOpenConversation(QWidget *screen, const OpenConversationFn &open, qint64 conversationId);

// Takes the navigator that holds `screen` back to its first route; closes the
// side panel when `screen` is shown there.
void backToFirstRoute(QWidget *screen);

} // namespace zelto
