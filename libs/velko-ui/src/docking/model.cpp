// The dock layout's error texts.
#include "velko/docking/model.hpp"

namespace velko {

// Turns an error code into fixed text. Each view points at a string literal, so callers may keep
// it without copying. The switch has no default, which lets a compiler warn when a new enumerator
// has no text.
std::string_view message(DockError e) noexcept {
  switch (e) {
    case DockError::LimitExceeded: return "docking layout exceeds its size or depth limit";
    case DockError::DuplicatePanel: return "panel occurs in more than one docking location";
    case DockError::MissingSource: return "source panel is not present in the docking layout";
    case DockError::MissingDestination: return "docking destination is no longer present";
    case DockError::ActiveOutOfBounds: return "active docking tab is out of bounds";
    case DockError::InvalidGeometry: return "docking geometry is not finite and bounded";
    case DockError::UnsupportedPlacement: return "docking destination does not support this placement";
    case DockError::NotPermitted: return "this panel does not allow the requested docking operation";
  }
  // Reached only by a value outside the listed enumerators.
  return "";
}

}  // namespace velko
