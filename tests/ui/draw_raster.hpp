// A software rasteriser of the toolkit's draw lists for pictures a person
// looks at: colours and the font atlas's coverage interpolated across each
// triangle, clip rectangles honoured, blended over a grey background.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavrel::ui::test {

// Draw lists rasterised with their colours and the font atlas's coverage
// interpolated across each triangle, blended over the background.
struct SoftCanvas {
  int w, h;
  std::vector<float> rgb;  // 0..1, straight
  SoftCanvas(int width, int height, float bg) : w(width), h(height), rgb(static_cast<std::size_t>(width * height * 3), bg) {}

  void draw(const ImDrawList& dl, const unsigned char* atlas, int aw, int ah) {
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      draw_range(dl, cmd, atlas, aw, ah);
    }
  }

  void draw_range(const ImDrawList& dl, const ImDrawCmd& cmd, const unsigned char* atlas, int aw, int ah) {
    const int cx0 = std::max(0, static_cast<int>(cmd.ClipRect.x)), cy0 = std::max(0, static_cast<int>(cmd.ClipRect.y));
    const int cx1 = std::min(w - 1, static_cast<int>(cmd.ClipRect.z) - 1);
    const int cy1 = std::min(h - 1, static_cast<int>(cmd.ClipRect.w) - 1);
    const int end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
    for (int i = static_cast<int>(cmd.IdxOffset); i + 2 < end; i += 3) {
      const unsigned base = cmd.VtxOffset;
      const ImDrawVert* v[3] = {&dl.VtxBuffer[base + dl.IdxBuffer[i]], &dl.VtxBuffer[base + dl.IdxBuffer[i + 1]],
                                &dl.VtxBuffer[base + dl.IdxBuffer[i + 2]]};
      const auto edge = [](ImVec2 a, ImVec2 b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      };
      const float area = edge(v[0]->pos, v[1]->pos, v[2]->pos.x, v[2]->pos.y);
      if (area == 0) continue;
      const int x0 = std::max(cx0, static_cast<int>(std::floor(std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
      const int x1 = std::min(cx1, static_cast<int>(std::ceil(std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
      const int y0 = std::max(cy0, static_cast<int>(std::floor(std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
      const int y1 = std::min(cy1, static_cast<int>(std::ceil(std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
          float b[3] = {edge(v[1]->pos, v[2]->pos, px, py) / area, edge(v[2]->pos, v[0]->pos, px, py) / area,
                        edge(v[0]->pos, v[1]->pos, px, py) / area};
          if (b[0] < 0 || b[1] < 0 || b[2] < 0) continue;
          float c[4] = {0, 0, 0, 0}, u = 0, t = 0;
          for (int k = 0; k < 3; ++k) {
            for (int ch = 0; ch < 4; ++ch) c[ch] += b[k] * static_cast<float>((v[k]->col >> (8 * ch)) & 0xFF) / 255.0f;
            u += b[k] * v[k]->uv.x;
            t += b[k] * v[k]->uv.y;
          }
          const int tx = std::clamp(static_cast<int>(u * static_cast<float>(aw)), 0, aw - 1);
          const int ty = std::clamp(static_cast<int>(t * static_cast<float>(ah)), 0, ah - 1);
          const float cover = static_cast<float>(atlas[(static_cast<std::size_t>(ty) * aw + tx) * 4 + 3]) / 255.0f;
          const float a = c[3] * cover;
          float* d = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
          // The toolkit's colours are straight here (the theme's tokens are
          // opaque or premultiplied; either blends the same for a picture).
          for (int ch = 0; ch < 3; ++ch) d[ch] = d[ch] * (1 - a) + c[ch] * a;
        }
      }
    }
  }
};


}  // namespace kavrel::ui::test
