// What a frame of the toolkit's draw data changes on the screen against the
// frame before it: the rectangle the shell draws again over its kept
// picture of the window, the rest of which is put back as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ImDrawData;

namespace kavrel::ui {

// Device pixels, rows from the top, half-open.
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
};

class FrameDamage {
 public:
  // The pixels `dd` may draw otherwise than the frame compared before it
  // (empty: none), and keeps `dd` for the next comparison; nothing stands
  // for the whole window (the first frame, another size or scale, lists
  // come or gone, a frame beyond the budget). Each list is compared triangle by triangle with the
  // same list of the frame before: where two frames' lists differ only
  // between a common beginning and a common end, a pixel none of the
  // differing triangles of either touches is composed of the same
  // triangles in the same order. A triangle sampling a texture other than
  // `stable_texture` (whose pixels never change) differs always; a paint
  // callback differs unless `callbacks_unchanged`, and is never cut: the
  // rectangle grows to hold every callback it touches.
  std::optional<PixelRect> compare(const ImDrawData& dd, bool callbacks_unchanged, std::uintptr_t stable_texture);

  // Triangles (and callbacks) of all lists a compared frame may hold: a
  // frame with more is whole, and the next one after it too.
  static constexpr std::size_t kKeptTriangles = std::size_t{1} << 18;

  // The next comparison finds no frame before it.
  void forget() noexcept { lists_.clear(); }

  // Cuts `dd`'s draws to `damage`: each clip rectangle to the pixels it
  // scissors within it, and paint callbacks outside it left out. Only
  // after `compare` has given `damage` for `dd`.
  static void limit(ImDrawData& dd, const PixelRect& damage);

  // One triangle, or one paint callback, as it lands on the screen.
  struct Vertex {
    float x = 0, y = 0, u = 0, v = 0;
    std::uint32_t colour = 0;
    bool operator==(const Vertex&) const = default;
  };
  struct Item {
    Vertex v[3]{};
    PixelRect scissor;
    std::uintptr_t texture = 0;
    std::uintptr_t callback = 0;  // 0 for a triangle
    std::uintptr_t callback_data = 0;
    bool operator==(const Item&) const = default;
  };

 private:
  std::vector<std::vector<Item>> lists_;
  int fb_w_ = 0;
  int fb_h_ = 0;
};

}  // namespace kavrel::ui
