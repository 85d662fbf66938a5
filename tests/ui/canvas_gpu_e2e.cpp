// The canvas through OpenGL (Mesa under Xvfb) against the canvas painted by
// the toolkit: the sample drawing must look the same both ways, and moving
// the view must change only uniforms, never the mesh.
#include <SDL.h>
#include <dlfcn.h>
#include <malloc.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../../bench/support/proc_status.hpp"
#include "commands/file/sample.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "geom/mat.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/gpu/canvas_gpu.hpp"

namespace kavrel::ui {
namespace {

constexpr int kW = 900, kH = 600;

struct Gl : ::testing::Test {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* ctx = nullptr;

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver keeps allocations to the end: keep it mapped so the leak
    // checker sees them reachable.
    (void)dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    window = SDL_CreateWindow("canvas", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl = SDL_GL_CreateContext(window);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window, gl);
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(kW, kH);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
  }
  void TearDown() override {
    if (ctx) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext(ctx);
    }
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // One frame of the canvas over the whole target; the pixels, top row first (RGB).
  // `width`: the canvas's, at most the target's.
  std::vector<std::uint8_t> frame(engine::Session& session, canvas::CanvasState& state, float width = kW) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, kH});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("c", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    canvas::show(session, state);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    std::vector<std::uint8_t> flipped(px.size());
    for (int y = 0; y < kH; ++y) {
      std::copy_n(px.begin() + (kH - 1 - y) * kW * 3, kW * 3, flipped.begin() + y * kW * 3);
    }
    return flipped;
  }
};

// Pixels of the drawing: far from the background and from the grid colours.
std::vector<bool> lit(const std::vector<std::uint8_t>& px) {
  std::vector<bool> out(px.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
    out[i] = std::abs(r - 0x22) + std::abs(g - 0x28) + std::abs(b - 0x2f) > 120;
  }
  return out;
}

// The share of lit pixels of `a` that have a lit pixel of `b` within one pixel.
double covered(const std::vector<bool>& a, const std::vector<bool>& b, long& count) {
  long hit = 0;
  count = 0;
  for (int y = 1; y + 1 < kH; ++y) {
    for (int x = 1; x + 1 < kW; ++x) {
      if (!a[y * kW + x]) continue;
      ++count;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) near = b[(y + dy) * kW + x + dx];
      }
      hit += near;
    }
  }
  return count ? static_cast<double>(hit) / count : 0;
}

// KAVREL_CANVAS_SHOTS names a folder that receives the pictures, to look at.
void keep(const std::vector<std::uint8_t>& px, const char* name) {
  if (const char* dir = std::getenv("KAVREL_CANVAS_SHOTS")) {
    stbi_write_png((std::string(dir) + "/" + name + ".png").c_str(), kW, kH, 3, px.data(), kW * 3);
  }
}

void expect_same_picture(const std::vector<std::uint8_t>& gpu, const std::vector<std::uint8_t>& soft) {
  const std::vector<bool> a = lit(gpu), b = lit(soft);
  long na = 0, nb = 0;
  const double ab = covered(a, b, na), ba = covered(b, a, nb);
  EXPECT_GT(na, 5000) << "the GPU picture shows the drawing";
  EXPECT_GT(nb, 5000) << "the painted picture shows the drawing";
  EXPECT_GT(ab, 0.97) << na << " lit GPU pixels";
  EXPECT_GT(ba, 0.97) << nb << " lit painted pixels";
}

TEST_F(Gl, GpuPictureOfTheSampleMatchesThePaintedOne) {
  engine::Session session;
  session.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
  canvas::CanvasState gpu_state;
  gpu_state.zoom_extents_next = true;
  canvas::CanvasState soft_state;
  soft_state.gpu_probed = true;  // never installs the renderer: the painter's path
  (void)frame(session, gpu_state);
  ASSERT_NE(gpu_state.renderer, nullptr) << "an OpenGL context is current";
  const auto gpu = frame(session, gpu_state);
  const auto soft = frame(session, soft_state);
  ASSERT_FALSE(soft_state.renderer);
  keep(gpu, "gpu");
  keep(soft, "painted");
  expect_same_picture(gpu, soft);

  // Pan and zoom: the mesh stays, the picture follows.
  const std::uint64_t key = *gpu_state.mesh_key;
  const std::uint64_t generation = gpu_state.list_generation;
  auto d = session.state_mut();
  ASSERT_TRUE(d);
  const engine::View v = (*d)->view();
  (*d)->set_view_quiet({{v.center.x + v.height * 0.2, v.center.y - v.height * 0.1}, v.height * 0.8});
  const auto gpu2 = frame(session, gpu_state);
  EXPECT_EQ(gpu_state.mesh_key, key) << "moving the view keeps the mesh";
  EXPECT_EQ(gpu_state.list_generation, generation);
  expect_same_picture(gpu2, frame(session, soft_state));
  EXPECT_NE(gpu2, gpu);
}

// Pixels in the selection's colour.
std::vector<bool> highlighted(const std::vector<std::uint8_t>& px) {
  const canvas::CanvasColors colors;
  std::vector<bool> out(px.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = std::abs(px[3 * i] - colors.selection.r) + std::abs(px[3 * i + 1] - colors.selection.g) +
                 std::abs(px[3 * i + 2] - colors.selection.b) < 60;
  }
  return out;
}

// The selection's outline drawn by the GPU lies where the painter dashes
// it, follows the view without being made again, and goes with the
// selection.
TEST_F(Gl, SelectionOutlineMatchesThePaintedOneAndFollowsTheView) {
  engine::Session session;
  session.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
  session.set_selection(session.drawing()->space(doc::Space::model())->handles());
  ASSERT_FALSE(session.selection().empty());
  canvas::CanvasState gpu_state;
  gpu_state.zoom_extents_next = true;
  canvas::CanvasState soft_state;
  soft_state.gpu_probed = true;
  (void)frame(session, gpu_state);
  ASSERT_NE(gpu_state.renderer, nullptr) << "an OpenGL context is current";
  const auto gpu = frame(session, gpu_state);
  const auto soft = frame(session, soft_state);
  keep(gpu, "gpu_selected");
  keep(soft, "painted_selected");
  const std::vector<bool> a = highlighted(gpu), b = highlighted(soft);
  long na = 0, nb = 0;
  const double ab = covered(a, b, na), ba = covered(b, a, nb);
  EXPECT_GT(na, 1000) << "the GPU picture shows the outline";
  EXPECT_GT(ab, 0.9) << na << " GPU outline pixels near the painted ones";
  // The painter's dashes are half a point wider, and smoothed.
  EXPECT_GT(ba, 0.75) << nb << " painted outline pixels near the GPU's";
  ASSERT_NE(gpu_state.outline_key, 0u);

  const std::uint64_t key = gpu_state.outline_key;
  auto d = session.state_mut();
  ASSERT_TRUE(d);
  const engine::View v = (*d)->view();
  (*d)->set_view_quiet({{v.center.x + v.height * 0.1, v.center.y}, v.height * 0.9});
  const auto moved = frame(session, gpu_state);
  EXPECT_EQ(gpu_state.outline_key, key) << "moving the view keeps the outline";
  const std::vector<bool> c = highlighted(moved), e = highlighted(frame(session, soft_state));
  EXPECT_GT(covered(c, e, na), 0.9) << "the outline follows the view";

  session.set_selection({});
  const auto none = frame(session, gpu_state);
  EXPECT_EQ(gpu_state.outline_key, 0u);
  const std::vector<bool> left = highlighted(none);
  EXPECT_LT(std::count(left.begin(), left.end(), true), 50) << "the outline went with the selection";
}

// The canvas (its ground, grid and mesh) is drawn into its kept image only
// when something it shows changed, and put back otherwise; after each kind
// of change the picture is the one a canvas with nothing kept draws.
TEST_F(Gl, KeptImageIsDrawnAgainOnlyWhenWhatItShowsChanged) {
  engine::Session session;
  session.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
  canvas::CanvasState state;
  state.zoom_extents_next = true;
  (void)frame(session, state);
  ASSERT_NE(state.renderer, nullptr) << "an OpenGL context is current";
  const auto first = frame(session, state);
  const std::uint64_t drawn = gpu::image_draws(state);
  ASSERT_GT(drawn, 0u);
  EXPECT_EQ(frame(session, state), first) << "a frame that changes nothing shows the same";
  EXPECT_EQ(gpu::image_draws(state), drawn) << "... from the kept image";

  float width = kW;
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"content",
       [&] {
         auto d = session.doc_mut();
         ASSERT_TRUE(d);
         ASSERT_TRUE((*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {5, 3, 0}}));
       }},
      {"view",
       [&] {
         auto d = session.state_mut();
         ASSERT_TRUE(d);
         const engine::View v = (*d)->view();
         (*d)->set_view_quiet({{v.center.x + v.height * 0.05, v.center.y}, v.height});
       }},
      {"grid", [&] { session.settings.gridmode = !session.settings.gridmode; }},
      {"grid's colour", [&] { state.colors.grid_major = {0x60, 0x70, 0x20}; }},
      {"selection", [&] { session.set_selection(session.drawing()->space(doc::Space::model())->handles()); }},
      {"selection colour", [&] { state.colors.selection = {0xff, 0x60, 0x20}; }},
      {"theme's ground", [&] { state.colors.background = {0xf0, 0xf0, 0xf0}; }},
      {"lineweights", [&] { session.settings.lwdisplay = !session.settings.lwdisplay; }},
      {"canvas size", [&] { width = kW - 120; }},
      {"deselection", [&] { session.set_selection({}); }},
  };
  std::uint64_t before = gpu::image_draws(state);
  for (const Change& c : changes) {
    c.apply();
    const auto kept = frame(session, state, width);
    EXPECT_GT(gpu::image_draws(state), before) << c.what << " draws the image again";
    before = gpu::image_draws(state);
    canvas::CanvasState fresh;
    fresh.colors = state.colors;
    (void)frame(session, fresh, width);
    EXPECT_TRUE(frame(session, fresh, width) == kept) << "after a change of " << c.what << " the picture is stale";
    EXPECT_TRUE(frame(session, state, width) == kept) << c.what;
    EXPECT_EQ(gpu::image_draws(state), before) << "the frame after a change of " << c.what << " puts the image back";
  }
}

// Thin lines of more vertices than one run of indices names (a long
// polyline across several runs, then short lines) are drawn where the
// painter draws them.
TEST_F(Gl, ThinLinesOfSeveralIndexRunsMatchThePaintedOnes) {
  doc::Drawing d = doc::Drawing::new_metric();
  doc::LwPolyline saw;
  for (int i = 0; i < 90'000; ++i) saw.vertices.push_back({{i * 0.01, (i % 9'000) * 0.03}});
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, saw));
  for (int i = 0; i < 15'000; ++i) {
    const double x = (i % 150) * 6.0, y = -20.0 - (i / 150) * 3.0;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{x, y, 0}, {x + 3 + (i % 3), y, 0}}));
  }
  engine::Session session;
  session.open_drawing(std::move(d), "Runs", std::nullopt);
  canvas::CanvasState gpu_state;
  gpu_state.zoom_extents_next = true;
  canvas::CanvasState soft_state;
  soft_state.gpu_probed = true;
  (void)frame(session, gpu_state);
  ASSERT_NE(gpu_state.renderer, nullptr) << "an OpenGL context is current";
  const auto gpu = frame(session, gpu_state);
  const auto soft = frame(session, soft_state);
  keep(gpu, "gpu_runs");
  keep(soft, "painted_runs");
  expect_same_picture(gpu, soft);
}

// A mesh whose streams have mappings of their own is handed to the driver a
// huge page at a time, each page given back once copied when nothing else
// holds the mesh: the picture is the one uploaded from a mesh still held.
TEST_F(Gl, StreamsGivenBackWhileUploadedDrawTheSamePicture) {
  doc::Drawing d = doc::Drawing::new_metric();
  // Over a million vertices (13 MB of them) and over two million indices
  // (4 MB): both streams are large enough for mappings of their own, and
  // each huge page of them lies in a place of the picture of its own. Each
  // vertex lies far from the one before it: the mesh keeps them all.
  for (int k = 0; k < 4; ++k) {
    doc::LwPolyline saw;
    for (int i = 0; i < 280'000; ++i) saw.vertices.push_back({{i * 0.003, k * 300.0 + (i % 2) * 250.0}});
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, saw));
  }
  engine::Session session;
  session.open_drawing(std::move(d), "Pages", std::nullopt);
  canvas::CanvasState given_back;
  given_back.zoom_extents_next = true;
  (void)frame(session, given_back);
  ASSERT_NE(given_back.renderer, nullptr) << "an OpenGL context is current";
  const auto spent = frame(session, given_back);

  canvas::CanvasState kept;
  kept.zoom_extents_next = true;
  (void)frame(session, kept);
  ASSERT_TRUE(kept.view.has_value());
  // The same mesh made again and held here while the renderer uploads it.
  gpu::release_mesh(kept);
  ASSERT_TRUE(gpu::refresh_mesh(kept, *kept.view, gpu::Wide::Off));
  std::shared_ptr<const gpu::MeshData> held;
  {
    std::lock_guard lock(kept.mesh_slot->mutex);
    held = kept.mesh_slot->mesh;
  }
  ASSERT_NE(held, nullptr);
  ASSERT_GT(held->line_vertices.size(), std::size_t{12} << 20);
  ASSERT_GT(held->line_indices.size() * sizeof(std::uint16_t), std::size_t{4} << 20);
  const auto whole = frame(session, kept);
  keep(spent, "gpu_given_back");
  keep(whole, "gpu_kept");
  const std::vector<bool> lit_pixels = lit(spent);
  EXPECT_GT(std::count(lit_pixels.begin(), lit_pixels.end(), true), 20'000) << "the picture shows the drawing";
  EXPECT_TRUE(spent == whole) << "a page given back was drawn from after it went";
}

// Mesa's software GPU rasterizing on the drawing thread: what it bins is
// then the frames' only memory of the driver, whatever the processors (with
// rasterizing threads, flushed scenes wait in a queue as long as they lag).
struct GlOnOneThread : Gl {
  void SetUp() override {
    setenv("LP_NUM_THREADS", "0", 1);
    Gl::SetUp();
  }
  void TearDown() override {
    Gl::TearDown();
    unsetenv("LP_NUM_THREADS");
  }
};

// The frames of a drawing of half a million thin segments, all in view,
// take the driver little memory beyond the drawing's own: a software GPU
// bins what it is asked to draw until a flush, and binned whole a frame
// took a scene of some 25 MB more, which the heap then kept.
TEST_F(GlOnOneThread, FramesOfManySegmentsAreBinnedInParts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator holds freed memory back: resident sizes say nothing here";
#endif
  {
    // The canvas's shaders are compiled for the first drawing shown; their
    // compilation's memory is not the frames'.
    engine::Session small;
    small.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
    canvas::CanvasState state;
    state.zoom_extents_next = true;
    (void)frame(small, state);
    (void)frame(small, state);
    ASSERT_NE(state.renderer, nullptr) << "an OpenGL context is current";
  }
  doc::Drawing d = doc::Drawing::new_metric();
  for (int k = 0; k < 5; ++k) {
    doc::LwPolyline saw;
    for (int i = 0; i < 100'000; ++i) {
      saw.vertices.push_back({{(i % 1'000) * 1.0, k * 100.0 + (i / 1'000) + (i % 2) * 0.5}});
    }
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, saw));
  }
  engine::Session session;
  session.open_drawing(std::move(d), "Segments", std::nullopt);
  canvas::CanvasState state;
  state.zoom_extents_next = true;
  malloc_trim(0);
  bench::reset_peak();
  const long before = bench::status_kb("VmRSS:");
  ASSERT_GT(before, 0);
  (void)frame(session, state);
  const auto px = frame(session, state);
  const long peak = bench::status_kb("VmHWM:");
  const std::vector<bool> lit_pixels = lit(px);
  EXPECT_GT(std::count(lit_pixels.begin(), lit_pixels.end(), true), 100'000) << "the picture shows the drawing";
  // The list, the mesh and its uploaded copy take some 27 MB; binned whole,
  // the frames took 52 MB.
  EXPECT_LT(peak - before, 40 * 1024) << "KiB the drawing's first frames took at their peak";
}

// An edit of one entity patches the uploaded mesh instead of building it
// whole; its buffers are laid out here in many small pieces, so edits land
// across their ends. After each edit of a table the picture is the one a
// canvas that builds its mesh whole draws.
TEST_F(Gl, APatchedMeshDrawsThePictureOfAWholeOne) {
  doc::Drawing d = doc::Drawing::new_metric();
  const auto common = [](int i) {
    doc::Common c;
    c.color = color::Color::from_index(1 + i % 6);
    if (i % 5 == 0) c.lineweight = doc::Lineweight::mm100(70);
    return c;
  };
  for (int i = 0; i < 2400; ++i) {
    const double x = (i % 60) * 10.0, y = (i / 60) * 10.0;
    doc::EntityKind k = doc::Line{{x, y, 0}, {x + 6, y + 4, 0}};
    switch (i % 5) {
      case 0: k = doc::Circle{{x + 4, y + 4, 0}, 3.5}; break;
      case 1: {
        doc::Text t;
        t.insert = {x, y, 0};
        t.height = 2.5;
        t.value = "R" + std::to_string(i);
        k = t;
        break;
      }
      case 2: k = doc::Wipeout{{{x, y}, {x + 5, y}, {x + 5, y + 3}, {x, y + 3}}}; break;
      case 3: k = doc::Arc{{x + 4, y + 4, 0}, 4, 0.2, 2.8}; break;
      default: break;
    }
    ASSERT_TRUE(d.add(doc::Space::model(), common(i), k));
    // A frame round everything, in the middle of the draw order: the edits
    // below keep the extents, and so the mesh's origin.
    if (i == 1200) {
      ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Circle{{300, 200, 0}, 420}));
    }
  }
  engine::Session session;
  session.settings.lwdisplay = true;
  session.open_drawing(std::move(d), "Patched", std::nullopt);
  canvas::CanvasState state;
  state.gpu_probed = true;
  state.renderer = gpu::install({600, 1});
  ASSERT_NE(state.renderer, nullptr) << "an OpenGL context is current";
  state.zoom_extents_next = true;
  (void)frame(session, state);
  auto before = frame(session, state);
  const std::size_t n = session.drawing()->model->size();
  const auto handle = [&](std::size_t at) { return session.drawing()->model->handles().at(at); };
  const auto replace = [&](std::size_t at, const std::function<void(doc::Entity&)>& change) {
    auto w = session.doc_mut();
    ASSERT_TRUE(w);
    doc::Entity e = *(*w)->entity(handle(at));
    change(e);
    ASSERT_TRUE((*w)->space_mut(doc::Space::model())->replace(std::move(e)));
  };
  const auto moved = [](doc::Entity& e) { e.kind.transform(geom::Mat3::translate(3, -2)); };
  struct Edit {
    const char* what;
    std::function<void()> apply;
  } const edits[] = {
      {"the first entity moved", [&] { replace(0, moved); }},
      {"the last entity moved", [&] { replace(n - 1, moved); }},
      // (The 1212th entity is the 1211th drawn in the loop, past the frame.)
      {"a text in the middle moved", [&] { replace(1212, moved); }},
      {"a wipeout moved", [&] { replace(1213, moved); }},
      {"a circle grown", [&] { replace(n / 3 + 10, [](doc::Entity& e) { e.kind = doc::Circle{{200, 100, 0}, 90}; }); }},
      {"an entity erased", [&] {
         auto w = session.doc_mut();
         ASSERT_TRUE(w);
         (void)(*w)->remove_entity(handle(n / 4));
       }},
      {"an entity added", [&] {
         auto w = session.doc_mut();
         ASSERT_TRUE(w);
         ASSERT_TRUE((*w)->add(doc::Space::model(), common(0), doc::Circle{{50, 60, 0}, 30}));
       }},
  };
  for (const Edit& e : edits) {
    e.apply();
    const std::uint64_t patched = state.meshes_patched;
    const auto after = frame(session, state);
    EXPECT_EQ(state.meshes_patched, patched + 1) << e.what << ": the mesh is patched, not built whole";
    EXPECT_NE(after, before) << e.what << " shows";
    canvas::CanvasState whole;
    whole.colors = state.colors;
    (void)frame(session, whole);
    const auto built = frame(session, whole);
    keep(after, "gpu_patched");
    keep(built, "gpu_whole");
    EXPECT_TRUE(after == built) << "after " << e.what << " the patched mesh draws another picture";
    before = after;
  }
}

// Closing the drawing deletes its uploaded batches, and no vertex array may
// keep pointing at one: a deleted buffer still attached to an unbound vertex
// array stays alive in the driver (tens of MB on a large drawing).
TEST_F(Gl, ClosingTheDrawingLeavesNoBufferAttached) {
  engine::Session session;
  session.open_drawing(commands::file::sample::bracket(), "Bracket", std::nullopt);
  canvas::CanvasState state;
  state.zoom_extents_next = true;
  (void)frame(session, state);
  (void)frame(session, state);
  ASSERT_NE(state.renderer, nullptr) << "an OpenGL context is current";
  ASSERT_TRUE(state.mesh_key.has_value());
  // The vertex arrays alive now, and the buffers their attributes point at.
  const auto attached = [] {
    int count = 0;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    for (GLuint vao = 1; vao < 256; ++vao) {
      if (!glIsVertexArray(vao)) continue;
      glBindVertexArray(vao);
      for (GLuint a = 0; a < 4; ++a) {
        GLint buffer = 0;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        count += buffer != 0;
      }
      GLint indices = 0;
      glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indices);
      count += indices != 0;
    }
    glBindVertexArray(static_cast<GLuint>(bound));
    return count;
  };
  EXPECT_GT(attached(), 0) << "the drawn mesh is attached while it shows";
  session.documents.clear();
  (void)frame(session, state);
  EXPECT_FALSE(state.mesh_key.has_value());
  EXPECT_EQ(attached(), 0) << "a closed drawing's buffer is still attached";
}

}  // namespace
}  // namespace kavrel::ui
