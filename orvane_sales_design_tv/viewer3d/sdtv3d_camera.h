#pragma once
// The orbit camera of the 3D viewer: an immutable value in degrees. Every
// change of view makes a new camera; the viewer repaints when the camera
// object changes (identity, not equal values).

#include <algorithm>
#include <optional>

namespace orvane_sales_design_tv {

class Sdtv3dCamera {
public:
    static constexpr double kMinZoom = 0.35;
    static constexpr double kMaxZoom = 12;

    // Stores the values as given, unchecked.
    constexpr Sdtv3dCamera(double theta, double phi, double zoom) : theta(theta), phi(phi), zoom(zoom) {}

    // The viewer's first view.
    static constexpr Sdtv3dCamera standard() { return {-35, 62, 1}; }

    // A camera with the given values replaced; phi clamped to 0..180, zoom to 0.35..12, theta as it is.
    Sdtv3dCamera copyWith(std::optional<double> newPhi, std::optional<double> newTheta = std::nullopt,
                          std::optional<double> newZoom = std::nullopt) const {
        return {newTheta.value_or(theta), std::clamp(newPhi.value_or(phi), 0.0, 180.0),
                std::clamp(newZoom.value_or(zoom), kMinZoom, kMaxZoom)};
    }
    Sdtv3dCamera withZoom(double newZoom) const { return copyWith(std::nullopt, std::nullopt, newZoom); }

    double theta; // azimuth about +y; 0 puts the eye on +z, 90 on +x
    double phi;   // polar angle from +y; 0 looks straight down
    double zoom;  // 1 fits the model to the view
};

} // namespace orvane_sales_design_tv
