#pragma once
// Drawings and 3D models among the attachments: which kind a file is, and the
// address of the server's rendered preview picture at the size shown.

#include <QString>

namespace zelto {

// "dxf" for a name (lower case, without its query) ending in ".dxf" or the
// MIME type "image/vnd.dxf" or "application/dxf"; else "glb" for ".glb" or
// "model/gltf-binary"; else "".
QString cadKind(const QString &nameOrUrl, const QString &mime);

// `url` with its first "preview" query parameter set to 1280, or with
// "preview=1280" appended after "?" (after "&" when it has a query already);
// "" for "".
QString cadPreviewUrl(const QString &url);

} // namespace zelto
