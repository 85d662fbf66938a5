// A small rasteriser of the toolkit's draw lists for tests: solid triangles
// without antialiasing; a pixel takes a triangle's colour when at least two
// of its four sample points (a 2 x 2 grid) lie inside, so a one-point line
// on a pixel row is one pixel wide whatever its rounding.
#pragma once

#include <imgui.h>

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
    for (int y = 0; y < pic.height; ++y) {
      for (int x = 0; x < pic.width; ++x) {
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
