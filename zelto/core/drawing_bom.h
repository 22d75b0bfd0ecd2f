#pragma once
// Links to a drawing's bill-of-materials page on the back-office server. Such
// a link carries an action ("plandra": open the drawing in the CAD product,
// "case": make it a case of the business back office) and must not open as a
// plain web address: message texts draw it as an action button.

#include <QString>

#include <optional>

namespace zelto {

// "plandra" or "case" for a drawing-list link: https, no user information and
// no explicit port, on the back-office host or the operator's root domain, the path
// "/api/ai/drawing_bom.php" or "/system/api/ai/drawing_bom.php", an "id" of
// 32 hexadecimal digits and an "action" of "plandra" or "case"; none otherwise.
std::optional<QString> drawingBomAction(const QString &address);

// The fixed (untranslated) label of a button for `action`; empty for another action.
QString drawingBomLabel(const QString &action);

// The relative address a browser ticket leads to for a drawing-list link:
// its path with only "id" and "action", in that order; empty for any other
// address.
QString drawingBomTicketTarget(const QString &address);

} // namespace zelto
