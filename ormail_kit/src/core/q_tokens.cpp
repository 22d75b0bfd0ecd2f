/*
 * Builds the tokens from the fixed embedded accent alone; the widget is ignored and dark stays
 * false.
 */
#include "ormail_kit/src/core/q_tokens.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/brand.h"

namespace ormail_kit {

QTokens QTokens::of(const QWidget *) {
    const Brand brand = Brand().withAccent(AppState::kEmbeddedAccent);
    return {brand.accent, brand.accentWeak, brand.accentInk, false};
}

} // namespace ormail_kit
