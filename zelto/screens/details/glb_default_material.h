#pragma once
// GLB files from the chat often carry primitives without a material, which
// would show in plain grey: this gives them the client's orange default.

#include <QByteArray>

namespace zelto {

// The file with a material "zelto-default" added and set on every primitive
// that has none; the bytes unchanged when none lacks one, when the file is
// not a GLB whose first chunk is JSON, or on any failure.
QByteArray glbWithDefaultMaterial(const QByteArray &glb);

} // namespace zelto
