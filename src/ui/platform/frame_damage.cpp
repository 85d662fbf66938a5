// The comparison of two frames' draw data, triangle by triangle per list.
#include "ui/platform/frame_damage.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/saturate.hpp"

namespace kavrel::ui {

namespace {

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect meet(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? PixelRect{} : r;
}

// The pixels the OpenGL renderer of the toolkit scissors for `clip` (its
// own arithmetic, truncations and all); empty where it draws nothing.
PixelRect scissor_of(const ImVec4& clip, ImVec2 off, int fb_h) {
  const float x0 = clip.x - off.x, y0 = clip.y - off.y, x1 = clip.z - off.x, y1 = clip.w - off.y;
  if (!(x1 > x0) || !(y1 > y0)) return {};
  const int left = saturating_cast<int>(x0), width = saturating_cast<int>(x1 - x0);
  const int bottom = saturating_cast<int>(static_cast<float>(fb_h) - y1), height = saturating_cast<int>(y1 - y0);
  const PixelRect r{left, fb_h - bottom - height, left + width, fb_h - bottom};
  return r.empty() ? PixelRect{} : r;
}

// The pixels whose centres a triangle of the item may cover.
PixelRect reach(const FrameDamage::Item& it, ImVec2 off) {
  if (it.callback != 0) return it.scissor;
  float lx = it.v[0].x, hx = lx, ly = it.v[0].y, hy = ly;
  for (const auto& v : it.v) {
    lx = std::min(lx, v.x);
    hx = std::max(hx, v.x);
    ly = std::min(ly, v.y);
    hy = std::max(hy, v.y);
  }
  // A vertex that is not a number reaches anywhere.
  if (!std::isfinite(lx) || !std::isfinite(hx) || !std::isfinite(ly) || !std::isfinite(hy)) return it.scissor;
  const PixelRect box{saturating_cast<int>(std::floor(lx - off.x)) - 1, saturating_cast<int>(std::floor(ly - off.y)) - 1,
                      saturating_cast<int>(std::ceil(hx - off.x)) + 1, saturating_cast<int>(std::ceil(hy - off.y)) + 1};
  return meet(box, it.scissor);
}

bool is_reset(std::uintptr_t callback) {
  return callback == reinterpret_cast<std::uintptr_t>(ImDrawCallback_ResetRenderState);
}

void skip_paint(const ImDrawList*, const ImDrawCmd*) {}

std::vector<FrameDamage::Item> items_of(const ImDrawList& dl, ImVec2 off, int fb_h) {
  std::vector<FrameDamage::Item> out;
  out.reserve(static_cast<std::size_t>(dl.IdxBuffer.Size / 3 + dl.CmdBuffer.Size));
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    const PixelRect scissor = scissor_of(cmd.ClipRect, off, fb_h);
    if (cmd.UserCallback != nullptr) {
      FrameDamage::Item it;
      it.scissor = scissor;
      it.callback = reinterpret_cast<std::uintptr_t>(cmd.UserCallback);
      it.callback_data = reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData);
      out.push_back(it);
      continue;
    }
    if (scissor.empty()) continue;  // the renderer skips it
    const auto texture = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      FrameDamage::Item it;
      it.scissor = scissor;
      it.texture = texture;
      for (int k = 0; k < 3; ++k) {
        const int at = static_cast<int>(cmd.VtxOffset) + dl.IdxBuffer[static_cast<int>(cmd.IdxOffset + i) + k];
        const ImDrawVert& v = dl.VtxBuffer[at];
        it.v[k] = {v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col};
      }
      out.push_back(it);
    }
  }
  return out;
}

}  // namespace

std::optional<PixelRect> FrameDamage::compare(const ImDrawData& dd, bool callbacks_unchanged,
                                              std::uintptr_t stable_texture) {
  const int fb_w = saturating_cast<int>(dd.DisplaySize.x * dd.FramebufferScale.x);
  const int fb_h = saturating_cast<int>(dd.DisplaySize.y * dd.FramebufferScale.y);
  const ImVec2 off = dd.DisplayPos;
  // Cut clip rectangles are given back in the toolkit's units: exact only
  // at one pixel a unit from a whole origin.
  const bool exact = dd.FramebufferScale.x == 1.0f && dd.FramebufferScale.y == 1.0f && off.x == std::floor(off.x) &&
                     off.y == std::floor(off.y);
  // Beyond the budget a frame is drawn whole and nothing of it kept: its
  // copy would cost more memory than the draw data itself, and comparing
  // it as long as drawing it.
  std::size_t triangles = 0;
  for (int l = 0; l < dd.CmdListsCount; ++l) {
    triangles += static_cast<std::size_t>(dd.CmdLists[l]->IdxBuffer.Size / 3 + dd.CmdLists[l]->CmdBuffer.Size);
  }
  if (triangles > kKeptTriangles) {
    std::vector<std::vector<Item>>().swap(lists_);
    return std::nullopt;
  }
  std::vector<std::vector<Item>> now;
  now.reserve(static_cast<std::size_t>(std::max(dd.CmdListsCount, 0)));
  for (int l = 0; l < dd.CmdListsCount; ++l) now.push_back(items_of(*dd.CmdLists[l], off, fb_h));
  std::vector<std::vector<Item>> before = std::exchange(lists_, std::move(now));
  const bool whole = !exact || fb_w != fb_w_ || fb_h != fb_h_ || before.size() != lists_.size();
  fb_w_ = fb_w;
  fb_h_ = fb_h;
  if (whole) return std::nullopt;
  const auto same = [&](const Item& a, const Item& b) {
    if (!(a == b)) return false;
    if (a.callback != 0) return callbacks_unchanged || is_reset(a.callback);
    return a.texture == stable_texture;
  };
  PixelRect damage;
  for (std::size_t l = 0; l < lists_.size(); ++l) {
    const std::vector<Item>& a = before[l];
    const std::vector<Item>& b = lists_[l];
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && same(a[head], b[head])) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && same(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
      ++tail;
    }
    for (std::size_t i = head; i < a.size() - tail; ++i) damage = unite(damage, reach(a[i], off));
    for (std::size_t i = head; i < b.size() - tail; ++i) damage = unite(damage, reach(b[i], off));
  }
  // A callback draws over all of its clip rectangle: one the damage touches
  // is drawn whole, and whatever lies over it drawn again with it.
  for (bool grew = !damage.empty(); grew;) {
    grew = false;
    for (const auto& list : lists_) {
      for (const Item& it : list) {
        if (it.callback == 0 || is_reset(it.callback) || meet(it.scissor, damage).empty()) continue;
        const PixelRect wider = unite(damage, it.scissor);
        grew = grew || wider != damage;
        damage = wider;
      }
    }
  }
  const PixelRect screen{0, 0, fb_w, fb_h};
  return meet(damage, screen);
}

void FrameDamage::limit(ImDrawData& dd, const PixelRect& damage) {
  const ImVec2 off = dd.DisplayPos;
  const int fb_h = static_cast<int>(dd.DisplaySize.y * dd.FramebufferScale.y);
  for (int l = 0; l < dd.CmdListsCount; ++l) {
    for (ImDrawCmd& cmd : dd.CmdLists[l]->CmdBuffer) {
      const PixelRect scissor = scissor_of(cmd.ClipRect, off, fb_h);
      const PixelRect kept = meet(scissor, damage);
      if (cmd.UserCallback != nullptr) {
        // Never cut: outside the damage, or holding all of it.
        if (!is_reset(reinterpret_cast<std::uintptr_t>(cmd.UserCallback)) && kept.empty()) cmd.UserCallback = &skip_paint;
        continue;
      }
      if (kept.empty()) {
        cmd.ClipRect = ImVec4(0, 0, 0, 0);
        continue;
      }
      cmd.ClipRect = ImVec4(static_cast<float>(kept.x0) + off.x, static_cast<float>(kept.y0) + off.y,
                            static_cast<float>(kept.x1) + off.x, static_cast<float>(kept.y1) + off.y);
    }
  }
}

}  // namespace kavrel::ui
