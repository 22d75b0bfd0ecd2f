#pragma once
// The demo room's 3D models, made in code at start: a small mesh in several
// colours, one whose primitives have no material, one whose buffer views are
// meshopt-compressed, and one over the viewer's triangle limit.

#include <QByteArray>
#include <QString>

#include <optional>

namespace devserver {

// The model file served under `name` ("part.glb", "plain.glb", "packed.glb", "huge.glb"), or none.
std::optional<QByteArray> demoModel(const QString &name);

} // namespace devserver
