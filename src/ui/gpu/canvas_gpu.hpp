// The canvas's GPU path: an OpenGL renderer installed once per window that
// draws the cached mesh from a paint callback of the toolkit's draw list,
// with pan and zoom only changing its uniforms.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ui/canvas/canvas_state.hpp"
#include "ui/gpu/mesh.hpp"

struct ImDrawList;

namespace kavrel::ui::gpu {

// How the renderer lays a mesh out in buffers: elements per vertex buffer
// (a multiple of 2 and 3, so no line and no triangle is split between two
// buffers) and runs of thin lines per pair of line buffers (about as many
// vertices).
struct Chunking {
  std::size_t elements = 4'194'300;
  std::size_t runs = 128;
};

// Creates the renderer when an OpenGL context is current on this thread;
// null otherwise (the canvas then paints with the toolkit). Tests lay a
// small mesh out over many buffers with a small `chunking`.
std::shared_ptr<Renderer> install(Chunking chunking = {});

// The key of the mesh for a list stamp, origin, background and lineweight
// flag; a list rebuilt under the same stamp has another generation.
std::uint64_t mesh_key(const canvas::ListStamp& stamp, geom::Vec2 origin, color::Rgb background, Wide wide,
                       std::uint64_t generation = 0);

// Rebuilds the mesh of the cached list when its key changed and sets what
// this frame's callback draws; `under` names what the toolkit draws beneath
// the mesh (the ground, the grid or the sheet): the kept image holds it too.
void prepare_frame(canvas::CanvasState& state, const canvas::ScreenView& view, Wide wide, std::uint64_t under);

// True when the kept image already holds this frame's canvas (after
// `prepare_frame` and `refresh_outline`) over the painter's clip rectangle:
// nothing beneath the mesh needs drawing then, the callback puts it all back.
bool image_holds_frame(const ImDrawList& painter, const canvas::CanvasState& state);

// Adds the paint callback over the canvas's clip rectangle; `put_back`: the
// answer of `image_holds_frame` for this frame.
void add_paint(ImDrawList& painter, canvas::CanvasState& state, bool put_back);

// Rebuilds and hands over the mesh when its key changed; true when it did.
bool refresh_mesh(canvas::CanvasState& state, const canvas::ScreenView& view, Wide wide);

// Hands the renderer the outline of the selection's primitives
// (`state.selected`, found for the current list) over the mesh, made again
// only when the selection, the list or the mesh changed; the primitives it
// leaves to the screen's painter (points, rays, construction lines).
std::span<const std::uint32_t> refresh_outline(canvas::CanvasState& state, color::Rgb color);

// How many times the renderer has drawn the canvas into its kept image (0
// without a renderer): a frame that changed nothing the canvas shows puts
// the image back instead.
std::uint64_t image_draws(const canvas::CanvasState& state);

// Drops the mesh: the one waiting in the slot and, with the window's context
// current, the buffers uploaded from it.
void release_mesh(canvas::CanvasState& state);

}  // namespace kavrel::ui::gpu
