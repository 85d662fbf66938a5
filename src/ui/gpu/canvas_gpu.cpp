// The OpenGL side of the canvas: shaders, the uploaded mesh in chunks, and
// the paint callback that draws it segment by segment between the marks.
#include "ui/gpu/canvas_gpu.hpp"

#include <SDL.h>
#include <sys/mman.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/log.hpp"
#include "base/memory.hpp"
#include "ui/canvas/paint.hpp"

namespace kavrel::ui::gpu {

namespace {

static_assert(Chunking{}.elements % 6 == 0, "no line and no triangle is split between two buffers");
// Primitives drawn between flushes. A software GPU bins all it is asked to
// draw in the process's own memory and rasterizes it at a flush (llvmpipe:
// up to 36 MB a scene, more with scenes in flight on several threads), and
// the freed bins stay in the heap: a 200,000-entity drawing's frames held
// some 30 MB beyond the drawing. Flushed this often the bins stay a few
// megabytes, and the frames were no slower; a hardware GPU only gets its
// work sooner.
constexpr std::uint64_t kFlushEvery = 32768;

constexpr const char* kCommon = R"(#version 330 core
uniform vec4 view_a;  // offset x, y (world units), scale (device px per unit), unused
uniform vec4 view_b;  // canvas centre x, y (device px), target width, height (device px)
uniform vec4 view_c;  // pixels per point
// Each primitive of the mesh is one colour: flat, a software GPU neither
// works out its gradients per primitive nor interpolates it per pixel.
flat out vec4 v_color;
vec2 to_px(vec2 p) {
  vec2 w = (p + view_a.xy) * view_a.z;
  return vec2(view_b.x + w.x, view_b.y - w.y);
}
vec4 px_to_clip(vec2 px) { return vec4(px.x / view_b.z * 2.0 - 1.0, 1.0 - px.y / view_b.w * 2.0, 0.0, 1.0); }
)";

// Thin lines and fills; a vertex of a selected path carries its distance
// along the path (below 0 elsewhere), by which its segments are dashed.
constexpr const char* kLineVs = R"(
layout(location = 0) in vec2 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in float along;
noperspective out float v_along;
void main() {
  gl_Position = px_to_clip(to_px(pos));
  v_color = color;
  v_along = along < 0.0 ? -1.0 : along * view_a.z / view_c.x;
}
)";

constexpr const char* kLineFs = R"(#version 330 core
flat in vec4 v_color;
noperspective in float v_along;
uniform vec4 dash_color;
out vec4 frag;
void main() {
  // Dashes of 6 points with gaps of 4, as the painter dashes a highlight;
  // the path's own colour shows between them.
  frag = v_along >= 0.0 && mod(v_along, 10.0) < 6.0 ? dash_color : v_color;
}
)";

constexpr const char* kQuadVs = R"(
layout(location = 0) in vec2 a;
layout(location = 1) in vec2 b;
layout(location = 2) in vec4 color;
layout(location = 3) in float width;
void main() {
  vec2 pa = to_px(a);
  vec2 pb = to_px(b);
  vec2 d = pb - pa;
  float len = length(d);
  vec2 dir = len > 0.0001 ? d / len : vec2(1.0, 0.0);
  vec2 n = vec2(-dir.y, dir.x);
  float hw = 0.5 * width * view_c.x;
  int vi = gl_VertexID;
  float t = (vi == 1 || vi == 4 || vi == 5) ? 1.0 : 0.0;
  float s = (vi == 2 || vi == 3 || vi == 5) ? 1.0 : -1.0;
  vec2 p = mix(pa - dir * hw, pb + dir * hw, t) + n * hw * s;
  gl_Position = px_to_clip(p);
  v_color = color;
}
)";

// The selection's outline: thin line strips, dashed by their distance
// along the path in points (solid where it is below 0).
constexpr const char* kOutlineVs = R"(
layout(location = 0) in vec2 pos;
layout(location = 1) in float along;
uniform vec4 outline_color;
noperspective out float v_along;
void main() {
  gl_Position = px_to_clip(to_px(pos));
  v_color = outline_color;
  v_along = along < 0.0 ? -1.0 : along * view_a.z / view_c.x;
}
)";

constexpr const char* kOutlineFs = R"(#version 330 core
flat in vec4 v_color;
noperspective in float v_along;
out vec4 frag;
void main() {
  // Dashes of 6 points with gaps of 4, as the painter dashes a highlight.
  if (v_along >= 0.0 && mod(v_along, 10.0) >= 6.0) discard;
  frag = v_color;
}
)";

// The canvas's image put back: one triangle over the whole target, cut to
// the canvas by the scissor; the image is the target's size, so each pixel
// reads its own texel.
constexpr const char* kFs = R"(#version 330 core
flat in vec4 v_color;
out vec4 frag;
void main() { frag = v_color; }
)";

GLuint compile(GLenum kind, std::initializer_list<const char*> parts) {
  const GLuint s = glCreateShader(kind);
  std::vector<const char*> texts(parts);
  glShaderSource(s, static_cast<GLsizei>(texts.size()), texts.data(), nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::array<char, 1024> log{};
    glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log_error("canvas", "shader did not compile: {}", log.data());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(GLuint vs, GLuint fs) {
  if (!vs || !fs) return 0;
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// A mesh stream as the source of uploads, taken in rising order. Spent, its
// memory is given back a huge page at a time as soon as the uploads are past
// it: the driver's buffers are fresh memory too, and a page the process has
// just given back is the next one the kernel hands out, already backed,
// where a new one costs far more on its first touch.
struct Source {
  const std::uint8_t* data = nullptr;
  bool spent = false;  // the mesh is held by nothing else and the stream has a mapping of its own

  template <class Stream>
  static Source of(const Stream& stream, bool sole) {
    using T = typename Stream::value_type;
    Source out;
    out.data = reinterpret_cast<const std::uint8_t*>(stream.data());
#ifdef MADV_HUGEPAGE
    // Streams this large are mappings of whole huge pages aligned to one
    // (LeftUnset); elsewhere they come from the heap and are not given back.
    out.spent = sole && stream.capacity() >= kOwnMappingFrom / sizeof(T) &&
                reinterpret_cast<std::uintptr_t>(out.data) % kHugePage == 0;
#else
    (void)sole;
#endif
    return out;
  }

  // Fills the buffer bound at `target` with bytes [from, to), the buffer
  // made without contents first. Spent, each huge page below `keep_from`
  // (where the next upload of the stream begins) goes back once copied.
  void fill(GLenum target, std::size_t from, std::size_t to, std::size_t keep_from) const {
    glBufferData(target, static_cast<GLsizeiptr>(to - from), spent ? nullptr : data + from, GL_STATIC_DRAW);
    if (!spent) return;
    for (std::size_t at = from; at < to;) {
      const std::size_t page = at & ~(kHugePage - 1);
      const std::size_t next = std::min(to, page + kHugePage);
      glBufferSubData(target, static_cast<GLintptr>(at - from), static_cast<GLsizeiptr>(next - at), data + at);
      // The mapping is ours alone and about to go: giving back only clears it.
      if (next == page + kHugePage && next <= keep_from) {
        (void)madvise(const_cast<std::uint8_t*>(data) + page, kHugePage, MADV_DONTNEED);
      }
      at = next;
    }
  }
};

// [SECTION] Edits of uploaded streams

// A buffer holding a stream's bytes [from, to) from its start.
struct HeldBuffer {
  GLuint buffer = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

struct ByteRange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

bool same_length(const StreamEdit& e) noexcept { return e.bytes.size() == e.to - e.from; }

// Whether the edited stream's bytes [from, to) are the old stream's there.
bool untouched(std::uint64_t from, std::uint64_t to, const StreamEdit& e) noexcept {
  return to <= e.from || (same_length(e) && from >= e.from + e.bytes.size());
}

// Copies the old stream's bytes [from, to) from the buffers holding them
// (in order; neighbours may hold a byte both) to the buffer bound at
// GL_COPY_WRITE_BUFFER, from `at` on.
void copy_old(std::uint64_t at, std::uint64_t from, std::uint64_t to, std::span<const HeldBuffer> old) {
  std::uint64_t next = from;
  for (const HeldBuffer& h : old) {
    const std::uint64_t a = std::max(next, h.from), b = std::min(to, h.to);
    if (a >= b) continue;
    glBindBuffer(GL_COPY_READ_BUFFER, h.buffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(a - h.from),
                        static_cast<GLintptr>(at + (a - from)), static_cast<GLsizeiptr>(b - a));
    next = b;
    if (next >= to) break;
  }
}

// A new buffer of the edited stream's bytes [from, to): the old stream's
// where the edit left them (moved on past it by what it grew or shrank
// by), the edit's where it wrote.
GLuint compose(std::uint64_t from, std::uint64_t to, std::span<const HeldBuffer> old, const StreamEdit& e) {
  GLuint b = 0;
  glGenBuffers(1, &b);
  glBindBuffer(GL_COPY_WRITE_BUFFER, b);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(to - from), nullptr, GL_STATIC_DRAW);
  const std::uint64_t written_end = e.from + e.bytes.size();
  if (from < std::min(to, e.from)) copy_old(0, from, std::min(to, e.from), old);
  const std::uint64_t a = std::max(from, e.from), c = std::min(to, written_end);
  if (a < c) {
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(a - from), static_cast<GLsizeiptr>(c - a),
                    e.bytes.data() + (a - e.from));
  }
  const std::uint64_t past = std::max(from, written_end);
  if (past < to) copy_old(past - from, past - written_end + e.to, to - written_end + e.to, old);
  return b;
}

// The buffers of an edited stream laid out as `wanted` (byte ranges in
// order): a buffer that holds the same range stays, written over where the
// edit wrote in place; any other range is a new buffer made from the old
// ones. The old buffers no range keeps go to `dropped`.
std::vector<GLuint> update_pieces(std::span<const HeldBuffer> old, std::span<const ByteRange> wanted, const StreamEdit& e,
                                  std::vector<GLuint>& dropped) {
  std::vector<GLuint> out(wanted.size(), 0);
  std::vector<bool> kept(old.size(), false);
  std::vector<std::size_t> written;  // kept ones to write over, once every new one has read the old bytes
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    const ByteRange w = wanted[k];
    if (k < old.size() && old[k].from == w.from && old[k].to == w.to && (untouched(w.from, w.to, e) || same_length(e))) {
      out[k] = old[k].buffer;
      kept[k] = true;
      if (!untouched(w.from, w.to, e)) written.push_back(k);
      continue;
    }
    out[k] = compose(w.from, w.to, old, e);
  }
  for (const std::size_t k : written) {
    const std::uint64_t a = std::max(wanted[k].from, e.from), c = std::min(wanted[k].to, e.from + e.bytes.size());
    if (a >= c) continue;
    glBindBuffer(GL_COPY_WRITE_BUFFER, out[k]);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(a - wanted[k].from), static_cast<GLsizeiptr>(c - a),
                    e.bytes.data() + (a - e.from));
  }
  for (std::size_t k = 0; k < old.size(); ++k) {
    if (!kept[k]) dropped.push_back(old[k].buffer);
  }
  return out;
}

void append_le(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

}  // namespace

class Renderer {
  // One uploaded vertex buffer. Declared here, not in the file's private
  // namespace: the renderer is visible outside the file, so its members'
  // types must be too.
  struct Batch {
    GLuint buffer = 0;
    std::uint32_t count = 0;
  };
  // The thin lines of some runs: their vertices (with the one past them
  // their last segment may end on) and their indices.
  struct LineChunk {
    GLuint vertices = 0;
    GLuint indices = 0;
    std::size_t first_run = 0;
    std::size_t end_run = 0;
    std::uint64_t first_vertex = 0;  // of the stream, at the start of `vertices`
    std::uint64_t first_index = 0;   // of the stream, at the start of `indices`
  };

 public:
  ~Renderer() {
    // After the window's context is gone its objects went with it.
    if (SDL_GL_GetCurrentContext() == nullptr) return;
    release_batches();
    release_outline();
    if (line_prog_) glDeleteProgram(line_prog_);
    if (quad_prog_) glDeleteProgram(quad_prog_);
    if (outline_prog_) glDeleteProgram(outline_prog_);
    release_image();
    if (vao_) glDeleteVertexArrays(1, &vao_);
  }

  explicit Renderer(Chunking chunking) : chunking_(chunking) {}

  bool create() {
    const GLuint fs = compile(GL_FRAGMENT_SHADER, {kFs});
    const GLuint lvs = compile(GL_VERTEX_SHADER, {kCommon, kLineVs});
    const GLuint qvs = compile(GL_VERTEX_SHADER, {kCommon, kQuadVs});
    const GLuint ovs = compile(GL_VERTEX_SHADER, {kCommon, kOutlineVs});
    const GLuint ofs = compile(GL_FRAGMENT_SHADER, {kOutlineFs});
    const GLuint lfs = compile(GL_FRAGMENT_SHADER, {kLineFs});
    line_prog_ = link(lvs, lfs);
    quad_prog_ = link(qvs, fs);
    outline_prog_ = link(ovs, ofs);
    for (GLuint s : {fs, lvs, lfs, qvs, ovs, ofs}) {
      if (s) glDeleteShader(s);
    }
    if (!line_prog_ || !quad_prog_ || !outline_prog_) return false;
    glGenVertexArrays(1, &vao_);
    return true;
  }

  // What this frame's callback draws.
  struct Frame {
    std::shared_ptr<canvas::MeshSlot> slot;
    std::uint64_t key = 0;
    std::array<float, 2> offset{};
    std::array<float, 2> centre{};
    float scale = 1;
    // The selection's outline, drawn over the mesh: handed over once per
    // change of its key (none: no outline).
    std::shared_ptr<const OutlineMesh> outline;
    std::uint64_t outline_key = 0;
    std::array<float, 4> outline_color{};
    // What the toolkit draws beneath the mesh (0: nothing kept), and the
    // ground's colour.
    std::uint64_t under = 0;
    std::array<float, 3> ground{};
    bool put_back = false;  // nothing was drawn beneath: the image holds it
  } frame;

  static void callback(const ImDrawList*, const ImDrawCmd* cmd) {
    static_cast<Renderer*>(cmd->UserCallbackData)->paint(*cmd);
  }

  // Forgets the uploaded mesh; its buffers go when the context is current.
  void drop() {
    if (SDL_GL_GetCurrentContext() != nullptr) {
      release_batches();
      release_outline();
      release_image();
    }
    image_key_.reset();
    marks_.clear();
    marks_.shrink_to_fit();
    present_ = false;
    uploaded_key_ = 0;
    uploaded_outline_key_ = 0;
    frame.slot.reset();
    frame.outline.reset();
    frame.outline_key = 0;
  }

 private:
  void release_batches() {
    // A deleted buffer stays alive while an unbound vertex array still
    // points at it (the last batch drawn, tens of MB on a large drawing):
    // deleted with ours bound, it is detached from it too.
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    if (vao_) glBindVertexArray(vao_);
    for (auto* list : {&fills_, &quads_}) {
      for (const Batch& b : *list) glDeleteBuffers(1, &b.buffer);
      list->clear();
    }
    for (const LineChunk& c : line_chunks_) {
      glDeleteBuffers(1, &c.vertices);
      glDeleteBuffers(1, &c.indices);
    }
    line_chunks_.clear();
    line_runs_.clear();
    glBindVertexArray(static_cast<GLuint>(bound));
  }

  // As release_batches(), for the outline's.
  void release_outline() {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    if (vao_) glBindVertexArray(vao_);
    for (GLuint* b : {&outline_vertices_, &outline_indices_, &along_buffer_}) {
      if (*b) glDeleteBuffers(1, b);
      *b = 0;
    }
    outline_count_ = 0;
    along_count_ = 0;
    glBindVertexArray(static_cast<GLuint>(bound));
  }

  // The thin lines in chunks of `chunking_.runs` runs. Index buffers are bound
  // with our vertex array current: the binding is part of whichever array
  // is bound.
  void upload_lines(const MeshData& m, bool sole) {
    line_runs_ = m.line_runs;
    line_vertex_count_ = m.line_vertices.size() / kVertexBytes;
    const Source vertex_source = Source::of(m.line_vertices, sole);
    const Source index_source = Source::of(m.line_indices, sole);
    const std::size_t runs = line_runs_.empty() ? 0 : line_runs_.size() - 1;
    const std::size_t vertices = m.line_vertices.size() / kVertexBytes;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    glBindVertexArray(vao_);
    for (std::size_t first = 0; first < runs; first += chunking_.runs) {
      LineChunk c;
      c.first_run = first;
      c.end_run = std::min(runs, first + chunking_.runs);
      c.first_vertex = std::uint64_t{first} << kLineRunShift;
      c.first_index = line_runs_[first];
      const std::uint64_t end_vertex = std::min<std::uint64_t>(vertices, (std::uint64_t{c.end_run} << kLineRunShift) + 1);
      const std::uint64_t end_index = line_runs_[c.end_run];
      // The next chunk's vertices begin at the last one of this chunk's
      // runs: its last segment may end on it.
      const std::uint64_t next_vertex = std::min<std::uint64_t>(vertices, std::uint64_t{c.end_run} << kLineRunShift);
      glGenBuffers(1, &c.vertices);
      glBindBuffer(GL_ARRAY_BUFFER, c.vertices);
      vertex_source.fill(GL_ARRAY_BUFFER, c.first_vertex * kVertexBytes, end_vertex * kVertexBytes,
                         next_vertex * kVertexBytes);
      glGenBuffers(1, &c.indices);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.indices);
      index_source.fill(GL_ELEMENT_ARRAY_BUFFER, c.first_index * sizeof(std::uint16_t), end_index * sizeof(std::uint16_t),
                        end_index * sizeof(std::uint16_t));
      line_chunks_.push_back(c);
    }
    glBindVertexArray(static_cast<GLuint>(bound));
  }

  // Draws the thin segments whose indices lie in [from, to), run by run,
  // with the vertex array bound.
  template <class Layout>
  void draw_lines(std::uint64_t from, std::uint64_t to, Layout layout) {
    for (const LineChunk& c : line_chunks_) {
      const std::uint64_t lo = std::max<std::uint64_t>(from, c.first_index);
      const std::uint64_t hi = std::min<std::uint64_t>(to, line_runs_[c.end_run]);
      if (lo >= hi) continue;
      glBindBuffer(GL_ARRAY_BUFFER, c.vertices);
      layout(0);
      // The selection's distances along, for the mesh these vertices are of.
      if (along_count_ > 0 && along_count_ == line_vertex_count_) {
        glBindBuffer(GL_ARRAY_BUFFER, along_buffer_);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.first_vertex * sizeof(float))));
        glVertexAttribDivisor(2, 0);
      }
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.indices);
      for (std::size_t k = c.first_run; k < c.end_run; ++k) {
        const std::uint64_t a = std::max<std::uint64_t>(lo, line_runs_[k]);
        const std::uint64_t b = std::min<std::uint64_t>(hi, line_runs_[k + 1]);
        if (a >= b) continue;
        const auto offset = static_cast<std::uintptr_t>((a - c.first_index) * sizeof(std::uint16_t));
        glDrawElementsBaseVertex(GL_LINES, static_cast<GLsizei>(b - a), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void*>(offset),
                                 static_cast<GLint>((std::uint64_t{k} << kLineRunShift) - c.first_vertex));
        drawn((b - a) / 2);
      }
    }
  }

  // Counts primitives drawn and flushes once kFlushEvery have been since the
  // last flush.
  void drawn(std::uint64_t primitives) {
    unflushed_ += primitives;
    if (unflushed_ < kFlushEvery) return;
    glFlush();
    unflushed_ = 0;
  }

  std::vector<Batch> upload(const Stream& bytes, std::size_t element, bool sole) const {
    std::vector<Batch> out;
    const Source source = Source::of(bytes, sole);
    const std::size_t chunk = chunking_.elements * element;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const std::size_t n = std::min(chunk, bytes.size() - at);
      if (n < element) continue;
      Batch b;
      glGenBuffers(1, &b.buffer);
      glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
      source.fill(GL_ARRAY_BUFFER, at, at + n, at + n);
      b.count = static_cast<std::uint32_t>(n / element);
      out.push_back(b);
    }
    return out;
  }

  // Uploads the outline handed over since the last one, or drops the last
  // one when none is wanted.
  void prepare_outline() {
    if (uploaded_outline_key_ == frame.outline_key) return;
    release_outline();
    const std::shared_ptr<const OutlineMesh> mesh = std::move(frame.outline);
    frame.outline.reset();
    uploaded_outline_key_ = frame.outline_key;
    if (!mesh) return;
    if (!mesh->line_along.empty()) {
      glGenBuffers(1, &along_buffer_);
      glBindBuffer(GL_ARRAY_BUFFER, along_buffer_);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->line_along.size() * sizeof(float)),
                   mesh->line_along.data(), GL_STATIC_DRAW);
      along_count_ = mesh->line_along.size();
    }
    if (mesh->indices.empty()) return;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    glBindVertexArray(vao_);
    glGenBuffers(1, &outline_vertices_);
    glBindBuffer(GL_ARRAY_BUFFER, outline_vertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices.size()), mesh->vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &outline_indices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outline_indices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    outline_count_ = mesh->indices.size();
    glBindVertexArray(static_cast<GLuint>(bound));
  }

  void prepare() {
    prepare_outline();
    if (present_ && uploaded_key_ == frame.key) return;
    std::shared_ptr<const MeshData> mesh;
    std::vector<canvas::MeshSlot::Edit> edits;
    if (frame.slot) {
      std::lock_guard lock(frame.slot->mutex);
      mesh = std::move(frame.slot->mesh);
      frame.slot->mesh.reset();
      edits = std::move(frame.slot->edits);
      frame.slot->edits.clear();
    }
    if (mesh) {
      release_batches();
      // HeldBuffer by nothing else, the mesh goes once it is uploaded: its streams
      // can go part by part as they are.
      const bool sole = mesh.use_count() == 1;
      upload_lines(*mesh, sole);
      fills_ = upload(mesh->fills, kVertexBytes, sole);
      quads_ = upload(mesh->quads, kInstanceBytes, sole);
      marks_ = mesh->marks;
      uploaded_key_ = frame.key;
      present_ = true;
    }
    // The canvas hands over edits only of the mesh uploaded last.
    for (const canvas::MeshSlot::Edit& e : edits) {
      if (!present_ || e.from != uploaded_key_) break;
      apply(*e.edit);
      uploaded_key_ = e.to;
    }
  }

  // The uploaded mesh's buffers brought up to date by `e`: those the edit
  // did not reach stay, those it wrote in place are written over, the rest
  // are made anew from the old ones and the edit's bytes.
  void apply(const MeshEdit& e) {
    const MeshShape& shape = e.lines->shape;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    glBindVertexArray(vao_);
    std::vector<GLuint> dropped;
    fills_ = update_batches(fills_, kVertexBytes, e.fills, shape.fills, dropped);
    quads_ = update_batches(quads_, kInstanceBytes, e.quads, shape.quads, dropped);
    update_lines(e, dropped);
    // Deleted with ours bound: see release_batches.
    for (const GLuint b : dropped) glDeleteBuffers(1, &b);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    marks_ = shape.marks;
    glBindVertexArray(static_cast<GLuint>(bound));
  }

  std::vector<Batch> update_batches(const std::vector<Batch>& old, std::size_t element, const StreamEdit& e,
                                    std::size_t total, std::vector<GLuint>& dropped) const {
    std::vector<HeldBuffer> held;
    std::uint64_t at = 0;
    for (const Batch& b : old) {
      held.push_back({b.buffer, at, at + std::uint64_t{b.count} * element});
      at = held.back().to;
    }
    std::vector<ByteRange> wanted;
    const std::uint64_t chunk = chunking_.elements * element, bytes = std::uint64_t{total} * element;
    for (std::uint64_t from = 0; from < bytes; from += chunk) wanted.push_back({from, std::min(bytes, from + chunk)});
    const std::vector<GLuint> made = update_pieces(held, wanted, e, dropped);
    std::vector<Batch> out;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      out.push_back({made[k], static_cast<std::uint32_t>((wanted[k].to - wanted[k].from) / element)});
    }
    return out;
  }

  // The thin lines' chunks of runs laid out again for the edited mesh, as
  // upload_lines lays them out.
  void update_lines(const MeshEdit& e, std::vector<GLuint>& dropped) {
    const MeshShape& shape = e.lines->shape;
    std::vector<HeldBuffer> vertices_held, indices_held;
    for (const LineChunk& c : line_chunks_) {
      const std::uint64_t end_vertex =
          std::min<std::uint64_t>(line_vertex_count_, (std::uint64_t{c.end_run} << kLineRunShift) + 1);
      vertices_held.push_back({c.vertices, c.first_vertex * kVertexBytes, end_vertex * kVertexBytes});
      indices_held.push_back({c.indices, c.first_index * sizeof(std::uint16_t), line_runs_[c.end_run] * sizeof(std::uint16_t)});
    }
    const std::size_t runs = shape.line_runs.empty() ? 0 : shape.line_runs.size() - 1;
    const std::uint64_t vertices = shape.line_vertices;
    std::vector<LineChunk> chunks;
    std::vector<ByteRange> vertices_wanted, indices_wanted;
    for (std::size_t first = 0; first < runs; first += chunking_.runs) {
      LineChunk c;
      c.first_run = first;
      c.end_run = std::min(runs, first + chunking_.runs);
      c.first_vertex = std::uint64_t{first} << kLineRunShift;
      c.first_index = shape.line_runs[first];
      const std::uint64_t end_vertex = std::min<std::uint64_t>(vertices, (std::uint64_t{c.end_run} << kLineRunShift) + 1);
      vertices_wanted.push_back({c.first_vertex * kVertexBytes, end_vertex * kVertexBytes});
      indices_wanted.push_back({c.first_index * sizeof(std::uint16_t), shape.line_runs[c.end_run] * sizeof(std::uint16_t)});
      chunks.push_back(c);
    }
    const std::vector<GLuint> v = update_pieces(vertices_held, vertices_wanted, e.line_vertices, dropped);
    const std::vector<GLuint> i = update_pieces(indices_held, indices_wanted, e.line_indices, dropped);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      chunks[k].vertices = v[k];
      chunks[k].indices = i[k];
    }
    line_chunks_ = std::move(chunks);
    line_runs_ = shape.line_runs;
    line_vertex_count_ = shape.line_vertices;
  }

 public:
  // Whether the mesh of `key` is the one uploaded.
  bool holds_mesh(std::uint64_t key) const noexcept { return present_ && uploaded_key_ == key; }

 private:

  void set_view(GLuint prog, float ppp, float target_w, float target_h) {
    glUseProgram(prog);
    glUniform4f(glGetUniformLocation(prog, "view_a"), frame.offset[0], frame.offset[1], frame.scale * ppp, 0.0f);
    glUniform4f(glGetUniformLocation(prog, "view_b"), frame.centre[0] * ppp, frame.centre[1] * ppp, target_w,
                target_h);
    glUniform4f(glGetUniformLocation(prog, "view_c"), ppp, 0, 0, 0);
  }

  // Draws elements [from, to) of a stream laid out over its batches.
  template <class Draw>
  static void each_part(const std::vector<Batch>& batches, std::uint64_t from, std::uint64_t to, Draw draw) {
    std::uint64_t base = 0;
    for (const Batch& b : batches) {
      const std::uint64_t lo = std::max(from, base), hi = std::min(to, base + b.count);
      if (lo < hi) draw(b, static_cast<GLint>(lo - base), static_cast<GLsizei>(hi - lo));
      base += b.count;
    }
  }

  void paint(const ImDrawCmd& cmd) {
    prepare();
    if (!present_ || uploaded_key_ != frame.key) return;
    const ImDrawData* dd = ImGui::GetDrawData();
    if (!dd) return;
    const float ppp = dd->FramebufferScale.x;
    const int fb_w = static_cast<int>(dd->DisplaySize.x * dd->FramebufferScale.x);
    const int fb_h = static_cast<int>(dd->DisplaySize.y * dd->FramebufferScale.y);
    if (fb_w <= 0 || fb_h <= 0) return;
    glViewport(0, 0, fb_w, fb_h);
    const float x0 = (cmd.ClipRect.x - dd->DisplayPos.x) * dd->FramebufferScale.x;
    const float y0 = (cmd.ClipRect.y - dd->DisplayPos.y) * dd->FramebufferScale.y;
    const float x1 = (cmd.ClipRect.z - dd->DisplayPos.x) * dd->FramebufferScale.x;
    const float y1 = (cmd.ClipRect.w - dd->DisplayPos.y) * dd->FramebufferScale.y;
    if (x1 <= x0 || y1 <= y0) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(fb_h - y1), static_cast<GLsizei>(x1 - x0),
              static_cast<GLsizei>(y1 - y0));
    // Every colour in the mesh is opaque, so blending would give each
    // fragment its own colour anyway: left off, a software GPU skips
    // reading and mixing the target for each of millions of fragments.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(vao_);

    // The canvas (what the toolkit drew beneath, then the mesh) is kept as
    // an image when drawn; a frame that changes only the interface around
    // it (a caret, a hover, a menu, a control request) draws nothing beneath
    // and copies the image back: a copy, where drawing the ground alone
    // costs a software GPU a blended, sampled pass over the whole canvas.
    const ImageKey key = image_key(uploaded_outline_key_, ppp, fb_w, fb_h, {x0, y0, x1, y1});
    const Rect px{static_cast<GLint>(x0), static_cast<GLint>(fb_h - y1), static_cast<GLint>(x1 - x0),
                  static_cast<GLint>(y1 - y0)};
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (frame.put_back) {
      if (image_key_ == key && image_tex_) {
        copy(image_fbo_, static_cast<GLuint>(target), px);
        return;
      }
      // Not held after all: nothing was drawn beneath, so the ground is
      // laid here (the grid waits for the next frame that draws it).
      glClearColor(frame.ground[0], frame.ground[1], frame.ground[2], 1);
      glClear(GL_COLOR_BUFFER_BIT);
      image_key_.reset();
      draw_mesh(ppp, fb_w, fb_h);
      return;
    }
    draw_mesh(ppp, fb_w, fb_h);
    if (!make_image(fb_w, fb_h)) {
      // No image to be had: drawn straight to the target every frame.
      image_key_.reset();
      return;
    }
    copy(static_cast<GLuint>(target), image_fbo_, px);
    image_key_ = key;
    ++image_draws_;
  }

  // Everything the image shows depends on; equal keys, the same pixels.
 public:
  struct ImageKey {
    std::uint64_t mesh = 0;
    std::uint64_t outline = 0;
    std::array<float, 4> outline_color{};
    std::array<float, 2> offset{};
    std::array<float, 2> centre{};
    float scale = 0;
    float ppp = 0;
    int fb_w = 0;
    int fb_h = 0;
    std::array<float, 4> clip{};
    std::uint64_t under = 0;
    bool operator==(const ImageKey&) const = default;
  };

  std::uint64_t image_draws() const noexcept { return image_draws_; }

  // What the callback would find for this frame's settings with the
  // outline `outline` uploaded.
  ImageKey image_key(std::uint64_t outline, float ppp, int fb_w, int fb_h, std::array<float, 4> clip) const {
    return {frame.key, outline, frame.outline_color, frame.offset, frame.centre, frame.scale, ppp, fb_w, fb_h, clip,
            frame.under};
  }

  // True when a callback of this frame's settings over `clip` (device
  // pixels) will find the image holding it: the mesh is the uploaded one
  // (its upload takes nothing), the outline the one handed over.
  bool holds(float ppp, int fb_w, int fb_h, std::array<float, 4> clip) const {
    return present_ && uploaded_key_ == frame.key && image_tex_ && image_key_ &&
           *image_key_ == image_key(frame.outline_key, ppp, fb_w, fb_h, clip);
  }

 private:
  // The image: a texture of the target's size behind a framebuffer; false
  // when the driver gives none.
  bool make_image(int w, int h) {
    if (image_tex_ && image_w_ == w && image_h_ == h) return true;
    release_image();
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGenTextures(1, &image_tex_);
    glBindTexture(GL_TEXTURE_2D, image_tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glGenFramebuffers(1, &image_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, image_fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image_tex_, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    if (!complete) {
      release_image();
      return false;
    }
    image_w_ = w;
    image_h_ = h;
    return true;
  }

  void release_image() {
    if (image_fbo_) glDeleteFramebuffers(1, &image_fbo_);
    if (image_tex_) glDeleteTextures(1, &image_tex_);
    image_fbo_ = 0;
    image_tex_ = 0;
    image_w_ = image_h_ = 0;
    image_key_.reset();
  }

  struct Rect {
    GLint x, y, w, h;
  };

  // The canvas's pixels from one framebuffer to the other, as they are.
  static void copy(GLuint from, GLuint to, const Rect& r) {
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  }

  // The mesh and the outline, with the scissor and vertex array set.
  void draw_mesh(float ppp, int fb_w, int fb_h) {
    const auto total = [](const std::vector<Batch>& bs) {
      std::uint64_t n = 0;
      for (const Batch& b : bs) n += b.count;
      return n;
    };
    std::vector<std::array<std::uint64_t, 3>> bounds;
    for (const auto& m : marks_) bounds.push_back({m[0], m[1], m[2]});
    bounds.push_back({total(fills_), line_runs_.empty() ? 0 : line_runs_.back(), total(quads_)});
    std::array<std::uint64_t, 3> start{0, 0, 0};
    const auto line_layout = [](GLint first) {
      const auto off = static_cast<std::uintptr_t>(first) * kVertexBytes;
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kVertexBytes, reinterpret_cast<void*>(off));
      glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexBytes, reinterpret_cast<void*>(off + 8));
      glVertexAttribDivisor(0, 0);
      glVertexAttribDivisor(1, 0);
      glDisableVertexAttribArray(2);
      glVertexAttrib1f(2, -1.0f);  // not selected
    };
    for (const auto& end : bounds) {
      const auto draw_vertices = [&](GLenum mode) {
        return [&, mode](const Batch& b, GLint first, GLsizei count) {
          glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
          line_layout(0);
          glDrawArrays(mode, first, count);
          drawn(static_cast<std::uint64_t>(count) / 3);
        };
      };
      if (end[0] > start[0] || end[1] > start[1]) {
        set_view(line_prog_, ppp, static_cast<float>(fb_w), static_cast<float>(fb_h));
        const auto& c = frame.outline_color;
        glUniform4f(glGetUniformLocation(line_prog_, "dash_color"), c[0], c[1], c[2], c[3]);
        each_part(fills_, start[0], end[0], draw_vertices(GL_TRIANGLES));
        draw_lines(start[1], end[1], line_layout);
      }
      if (end[2] > start[2]) {
        set_view(quad_prog_, ppp, static_cast<float>(fb_w), static_cast<float>(fb_h));
        each_part(quads_, start[2], end[2], [&](const Batch& b, GLint first, GLsizei count) {
          glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
          const auto off = static_cast<std::uintptr_t>(first) * kInstanceBytes;
          for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
          glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kInstanceBytes, reinterpret_cast<void*>(off));
          glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kInstanceBytes, reinterpret_cast<void*>(off + 8));
          glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kInstanceBytes, reinterpret_cast<void*>(off + 16));
          glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, kInstanceBytes, reinterpret_cast<void*>(off + 20));
          for (GLuint i = 0; i < 4; ++i) glVertexAttribDivisor(i, 1);
          glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
          drawn(2 * static_cast<std::uint64_t>(count));
          for (GLuint i = 0; i < 4; ++i) glVertexAttribDivisor(i, 0);
        });
      }
      start = end;
    }
    if (outline_count_ > 0) {
      set_view(outline_prog_, ppp, static_cast<float>(fb_w), static_cast<float>(fb_h));
      const auto& c = frame.outline_color;
      glUniform4f(glGetUniformLocation(outline_prog_, "outline_color"), c[0], c[1], c[2], c[3]);
      glBindBuffer(GL_ARRAY_BUFFER, outline_vertices_);
      glEnableVertexAttribArray(0);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kOutlineVertexBytes, reinterpret_cast<void*>(0));
      glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, kOutlineVertexBytes, reinterpret_cast<void*>(8));
      glVertexAttribDivisor(0, 0);
      glVertexAttribDivisor(1, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, outline_indices_);
      glEnable(GL_PRIMITIVE_RESTART);
      glPrimitiveRestartIndex(kOutlineRestart);
      glDrawElements(GL_LINE_STRIP, static_cast<GLsizei>(outline_count_), GL_UNSIGNED_INT, nullptr);
      glDisable(GL_PRIMITIVE_RESTART);
      drawn(outline_count_);
    }
    for (GLuint i = 0; i < 4; ++i) glDisableVertexAttribArray(i);
  }

  Chunking chunking_;
  GLuint line_prog_ = 0, quad_prog_ = 0, outline_prog_ = 0, vao_ = 0;
  GLuint image_fbo_ = 0, image_tex_ = 0;
  int image_w_ = 0, image_h_ = 0;
  std::optional<ImageKey> image_key_;  // what the image shows, when it holds anything
  std::uint64_t image_draws_ = 0;
  std::vector<LineChunk> line_chunks_;
  std::vector<std::uint32_t> line_runs_;
  std::vector<Batch> fills_, quads_;
  GLuint outline_vertices_ = 0, outline_indices_ = 0;
  std::size_t outline_count_ = 0;  // indices, restarts included
  GLuint along_buffer_ = 0;        // the selection's distances along, one per thin-line vertex
  std::size_t along_count_ = 0;
  std::size_t line_vertex_count_ = 0;  // of the uploaded mesh
  std::uint64_t uploaded_outline_key_ = 0;
  std::vector<std::array<std::uint32_t, 3>> marks_;
  std::uint64_t uploaded_key_ = 0;
  std::uint64_t unflushed_ = 0;  // primitives drawn since the last flush
  bool present_ = false;
};

std::shared_ptr<Renderer> install(Chunking chunking) {
  if (SDL_GL_GetCurrentContext() == nullptr) return nullptr;
  if (chunking.elements == 0 || chunking.elements % 6 != 0 || chunking.runs == 0) return nullptr;
  auto r = std::make_shared<Renderer>(chunking);
  if (!r->create()) {
    log_warn("canvas", "the GPU canvas could not be set up; painting without it");
    return nullptr;
  }
  return r;
}

std::uint64_t mesh_key(const canvas::ListStamp& stamp, geom::Vec2 origin, color::Rgb background, Wide wide,
                       std::uint64_t generation) {
  std::vector<std::uint8_t> b;
  append_le(b, &stamp.doc_uid, 8);
  append_le(b, &stamp.revision, 8);
  append_le(b, &stamp.zoom_level, 4);
  append_le(b, &stamp.lwdisplay, 1);
  append_le(b, &stamp.drawing_id, 8);
  append_le(b, &origin.x, 8);
  append_le(b, &origin.y, 8);
  b.push_back(background.r);
  b.push_back(background.g);
  b.push_back(background.b);
  b.push_back(wide == Wide::On ? 1 : 0);
  if (stamp.layout) {
    b.push_back(1);
    b.insert(b.end(), stamp.layout->begin(), stamp.layout->end());
  }
  append_le(b, &generation, 8);
  return siphash13(b);
}

namespace {

// The mesh the slot holds when nothing else holds it (no renderer took it
// yet): it is about to be replaced, and its streams are memory the process
// has backed already, where a new mesh's would be fresh pages. Meshes are
// made as writable objects and only shared as read-only ones.
MeshData take_unread(canvas::CanvasState& state) {
  std::shared_ptr<const MeshData> old;
  {
    std::lock_guard lock(state.mesh_slot->mutex);
    if (state.mesh_slot->mesh.use_count() != 1) return {};
    old = std::move(state.mesh_slot->mesh);
  }
  // Pairs with the release of the last other holder, as in make_mut.
  std::atomic_thread_fence(std::memory_order_acquire);
  return std::move(*std::const_pointer_cast<MeshData>(old));
}

// The rays and construction lines among the list's primitives: the
// painter clips them to the view each frame.
void find_infinite(canvas::CanvasState& state) {
  state.infinite_prims.clear();
  for (std::size_t i = 0; i < state.list->prims.size(); ++i) {
    const render::PrimKind k = state.list->prims[i].kind;
    if (k == render::PrimKind::XLine || k == render::PrimKind::Ray) state.infinite_prims.push_back(static_cast<std::uint32_t>(i));
  }
}

// The mesh handed over last brought up to the patched list: its stretch
// that the list's patches changed written anew, as an edit of the mesh the
// renderer holds (or of the one waiting in the slot). False, nothing
// changed, where the mesh is not the one the patches started from or was
// made for another origin, ground, flag or tolerance: it is built whole.
bool patch_mesh_of(canvas::CanvasState& state, geom::Vec2 origin, color::Rgb ground, Wide wide, std::uint64_t key) {
  const std::optional<canvas::ListEdit>& changed = state.list_edit;
  if (!changed || !state.mesh_key || !state.mesh_lines || changed->to != state.list_generation ||
      changed->from != state.mesh_generation) {
    return false;
  }
  const LineTable& made = *state.mesh_lines;
  if (!(origin == state.mesh_origin) || !(made.shape.origin == origin) || !(made.shape.background == ground) ||
      made.shape.wide != wide || made.tolerance != canvas::list_tolerance(state.list_stamp->zoom_level)) {
    return false;
  }
  std::optional<MeshEdit> edit = patch_mesh(made, *state.list, changed->first, changed->was, changed->now);
  if (!edit) return false;
  auto shared = std::make_shared<const MeshEdit>(std::move(*edit));
  {
    std::lock_guard lock(state.mesh_slot->mutex);
    canvas::MeshSlot& slot = *state.mesh_slot;
    if (slot.mesh) {
      // Not taken yet: edited where it waits, when nothing else holds it.
      if (slot.mesh.use_count() != 1) return false;
      std::atomic_thread_fence(std::memory_order_acquire);
      apply_edit(*std::const_pointer_cast<MeshData>(slot.mesh), *shared);
    } else {
      const bool follows = slot.edits.empty() ? state.renderer && state.renderer->holds_mesh(*state.mesh_key)
                                              : slot.edits.back().to == *state.mesh_key;
      if (!follows) return false;
      slot.edits.push_back({*state.mesh_key, key, shared});
    }
  }
  state.mesh_lines = shared->lines;
  return true;
}

}  // namespace

bool refresh_mesh(canvas::CanvasState& state, const canvas::ScreenView& view, Wide wide) {
  if (!state.list || !state.list_stamp) return false;
  const double v = view.rect.height() / std::max(view.scale, 1e-300);
  const geom::Vec2 origin = mesh_origin(state.list->extents, v, view.center);
  // A layout's sheet is the ground its contrast ink stands on.
  const color::Rgb ground = canvas::ink_ground(state);
  // A list rebuilt under the same stamp (a new part of a large drawing, or
  // one dropped to be built again) is another list: its generation counts.
  const std::uint64_t key = mesh_key(*state.list_stamp, origin, ground, wide, state.list_generation);
  if (state.mesh_key == key) return false;
  const auto started = std::chrono::steady_clock::now();
  const bool patched = patch_mesh_of(state, origin, ground, wide, key);
  state.list_edit.reset();
  state.mesh_generation = state.list_generation;
  if (patched) {
    ++state.meshes_patched;
    state.mesh_key = key;
    state.premade_mesh.reset();
    find_infinite(state);
    state.mesh_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return true;
  }
  // A mesh the worker made beside this very list, for this origin, ground
  // and flag, is taken as it is.
  std::shared_ptr<const MeshData> mesh;
  double worker_ms = 0;  // a premade mesh's making is its build time
  if (state.premade_mesh && state.premade_generation == state.list_generation && state.premade_origin == origin &&
      state.premade_ground == ground && state.premade_wide == (wide == Wide::On)) {
    mesh = std::move(state.premade_mesh);
    worker_ms = state.premade_mesh_ms;
  } else {
    mesh = std::make_shared<MeshData>(
        build_mesh(*state.list, ground, wide, origin, kMeshParallelFrom, take_unread(state),
                   canvas::list_tolerance(state.list_stamp->zoom_level)));
  }
  state.premade_mesh.reset();
  state.mesh_lines = mesh->lines;
  {
    std::lock_guard lock(state.mesh_slot->mutex);
    state.mesh_slot->mesh = std::move(mesh);
    state.mesh_slot->edits.clear();  // of the mesh this one replaces
  }
  state.mesh_key = key;
  state.mesh_origin = origin;
  find_infinite(state);
  state.mesh_ms =
      worker_ms + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return true;
}

std::span<const std::uint32_t> refresh_outline(canvas::CanvasState& state, color::Rgb color) {
  if (!state.renderer) return {};
  Renderer::Frame& f = state.renderer->frame;
  f.outline_color = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
  std::uint64_t key = 0;
  if (state.list && state.list_stamp && state.mesh_key && !state.selected.prims.empty()) {
    std::uint8_t b[24];
    std::memcpy(b, &*state.mesh_key, 8);
    std::memcpy(b + 8, &state.selected.version, 8);
    std::memcpy(b + 16, &state.list_generation, 8);
    key = siphash13(b) | 1;  // never 0, which stands for no outline
  }
  if (state.outline_key == key) return state.outline_on_screen;
  state.outline_key = key;
  state.outline_on_screen.clear();
  f.outline.reset();
  f.outline_key = key;
  if (key == 0) return {};
  // Dashes over the lines the mesh draws: within twice the list's
  // tolerance (a point or less where it is built) of them they lie on the
  // same pixels or the next, and a view of a whole plan has half the
  // segments to set up.
  const double tolerance = 2 * canvas::list_tolerance(state.list_stamp->zoom_level);
  OutlineMesh mesh =
      build_outline(*state.list, state.selected.prims, state.mesh_origin, tolerance, state.mesh_lines.get());
  state.outline_on_screen = std::move(mesh.on_screen);
  f.outline = std::make_shared<const OutlineMesh>(std::move(mesh));
  return state.outline_on_screen;
}

std::uint64_t image_draws(const canvas::CanvasState& state) {
  return state.renderer ? state.renderer->image_draws() : 0;
}

void release_mesh(canvas::CanvasState& state) {
  state.premade_mesh.reset();
  {
    std::lock_guard lock(state.mesh_slot->mutex);
    state.mesh_slot->mesh.reset();
    state.mesh_slot->edits.clear();
    state.mesh_slot->edits.shrink_to_fit();
  }
  if (state.renderer) state.renderer->drop();
  state.mesh_key.reset();
  state.list_edit.reset();
  state.infinite_prims.clear();
  state.infinite_prims.shrink_to_fit();
  state.outline_key = 0;
  state.outline_on_screen.clear();
  state.outline_on_screen.shrink_to_fit();
  state.mesh_lines.reset();
}

void prepare_frame(canvas::CanvasState& state, const canvas::ScreenView& view, Wide wide, std::uint64_t under) {
  if (!state.renderer) return;
  refresh_mesh(state, view, wide);
  Renderer::Frame& f = state.renderer->frame;
  f.under = under;
  const color::Rgb g = canvas::ink_ground(state);
  f.ground = {g.r / 255.0f, g.g / 255.0f, g.b / 255.0f};
  f.slot = state.mesh_slot;
  f.key = state.mesh_key.value_or(0);
  f.offset = {static_cast<float>(state.mesh_origin.x - view.center.x),
              static_cast<float>(state.mesh_origin.y - view.center.y)};
  const canvas::ScreenPt c = view.rect.center();
  f.centre = {c.x, c.y};
  f.scale = static_cast<float>(view.scale);
}

bool image_holds_frame(const ImDrawList& painter, const canvas::CanvasState& state) {
  if (!state.renderer || state.renderer->frame.under == 0) return false;
  // As the callback finds them in the draw data of this frame.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 scale = io.DisplayFramebufferScale;
  const ImVec2 pos = ImGui::GetMainViewport()->Pos;
  const ImVec2 lo = painter.GetClipRectMin(), hi = painter.GetClipRectMax();
  return state.renderer->holds(scale.x, static_cast<int>(io.DisplaySize.x * scale.x),
                               static_cast<int>(io.DisplaySize.y * scale.y),
                               {(lo.x - pos.x) * scale.x, (lo.y - pos.y) * scale.y, (hi.x - pos.x) * scale.x,
                                (hi.y - pos.y) * scale.y});
}

void add_paint(ImDrawList& painter, canvas::CanvasState& state, bool put_back) {
  if (!state.renderer) return;
  state.renderer->frame.put_back = put_back;
  painter.AddCallback(&Renderer::callback, state.renderer.get());
  painter.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace kavrel::ui::gpu
