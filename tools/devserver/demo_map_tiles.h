#pragma once
// Map tiles for the demo, generated on request so the maps work offline: a
// grid with the tile's z/x/y written on it (panning shows), for the standard
// and the pale base map, and light line overlays for the two back-office layers.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

class DemoMapTiles {
public:
    // A PNG tile for "/z/x/y.png", "/xyz/pale/z/x/y.png", "api/maps/parcels.php"
    // or "api/maps/ormap.php"; none for any other request.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);
};

} // namespace devserver
