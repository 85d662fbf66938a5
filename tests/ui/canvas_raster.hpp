// A small rasteriser of the toolkit's draw lists for tests: solid triangles
// without antialiasing; a pixel takes a triangle's colour when at least two
// of its four sample points (a 2 x 2 grid) lie inside, so a one-point line
// on a pixel row is one pixel wide whatever its rounding.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel::ui::test {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // 0xAABBGGRR as the toolkit packs colours
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

// Each command's indices count from its own vertex offset, as a renderer
// with vertex offsets reads them (lists past 65,536 vertices need them).
inline void raster(Picture& pic, const ImDrawList& dl) {
  const auto edge = [](ImVec2 a, ImVec2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
  std::vector<unsigned> base(static_cast<std::size_t>(dl.IdxBuffer.Size), 0);
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount && k < base.size(); ++k) base[k] = cmd.VtxOffset;
  }
  for (int i = 0; i + 2 < dl.IdxBuffer.Size; i += 3) {
    const auto vertex = [&](int k) -> const ImDrawVert& { return dl.VtxBuffer[static_cast<int>(base[k] + dl.IdxBuffer[k])]; };
    const ImDrawVert& v0 = vertex(i);
    const ImDrawVert& v1 = vertex(i + 1);
    const ImDrawVert& v2 = vertex(i + 2);
    const float area = edge(v0.pos, v1.pos, v2.pos.x, v2.pos.y);
    if (area == 0 || (v0.col >> 24) == 0) continue;
    // Only the pixels around the triangle can have a sample point in it.
    const float lx = std::min({v0.pos.x, v1.pos.x, v2.pos.x}), hx = std::max({v0.pos.x, v1.pos.x, v2.pos.x});
    const float ly = std::min({v0.pos.y, v1.pos.y, v2.pos.y}), hy = std::max({v0.pos.y, v1.pos.y, v2.pos.y});
    const bool finite = std::isfinite(lx) && std::isfinite(hx) && std::isfinite(ly) && std::isfinite(hy);
    const auto clamp = [](float v, int hi) { return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(hi))); };
    const int x0 = finite ? std::max(0, clamp(std::floor(lx) - 1, pic.width)) : 0;
    const int x1 = finite ? std::min(pic.width, clamp(std::ceil(hx) + 1, pic.width)) : pic.width;
    const int y0 = finite ? std::max(0, clamp(std::floor(ly) - 1, pic.height)) : 0;
    const int y1 = finite ? std::min(pic.height, clamp(std::ceil(hy) + 1, pic.height)) : pic.height;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int inside = 0;
        for (float sy : {0.25f, 0.75f}) {
          for (float sx : {0.25f, 0.75f}) {
            const float cx = x + sx, cy = y + sy;
            float e0 = edge(v1.pos, v2.pos, cx, cy), e1 = edge(v2.pos, v0.pos, cx, cy), e2 = edge(v0.pos, v1.pos, cx, cy);
            if (area < 0) e0 = -e0, e1 = -e1, e2 = -e2;
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) ++inside;
          }
        }
        if (inside >= 2) pic.px[static_cast<std::size_t>(y) * pic.width + x] = v0.col;
      }
    }
  }
}

}  // namespace kavrel::ui::test
