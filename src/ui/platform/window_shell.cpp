// The SDL + OpenGL window shell and its runner loop.
#include "ui/platform/window_shell.hpp"
#include "ui/platform/frame_damage.hpp"
#include "ui/theme/system.hpp"
#include "ui/theme/theme.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <stb_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <utility>

#include "base/log.hpp"
#include "base/utf8.hpp"

namespace kavrel::ui {

namespace {

constexpr std::string_view kShellTarget = "kavrel::ui";
constexpr auto kSaveInterval = std::chrono::seconds(30);

// The sleep until `until`, rounded up to whole milliseconds so the wait never
// ends just before its deadline and spins.
int wait_ms(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point until) {
  if (until <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<long long>(left, INT_MAX));
}

Key key_from_sdl(SDL_Keycode k) {
  switch (k) {
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Enter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    default: break;  // an open set: letters, digits and function keys below, the rest none
  }
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  return Key::None;
}

Modifiers mods_from_sdl(Uint16 m) {
  return {(m & KMOD_CTRL) != 0, (m & KMOD_SHIFT) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

int button_from_sdl(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

class Shell final : public ShellControl {
 public:
  void close() override { closing_ = true; }
  void repaint_after(std::chrono::milliseconds delay) override {
    const auto at = std::chrono::steady_clock::now() + delay;
    if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
  }
  bool close_requested() const override { return close_requested_; }
  std::vector<std::string> take_dropped_files() override { return std::exchange(dropped_, {}); }
  void focus() override { SDL_RaiseWindow(window_); }
  void resize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }
  std::optional<bool> system_dark() const override { return scheme_ ? scheme_->dark() : std::nullopt; }
  std::optional<bool> maximized() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
  }
  void set_maximized(bool on) override {
    if (on) {
      SDL_MaximizeWindow(window_);
    } else {
      SDL_RestoreWindow(window_);
    }
  }
  void capture_next_frame(std::uint64_t number) override { capture_numbers_.push_back(number); }
  std::vector<Capture> take_captures() override { return std::exchange(captures_, {}); }
  void set_clear_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) override {
    clear_ = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
  }
  void paint_callbacks_unchanged() override { callbacks_unchanged_ = true; }

  SDL_Window* window_ = nullptr;
  // The desktop's light or dark preference; a change wakes the window.
  std::unique_ptr<theme::SystemScheme> scheme_;
  std::array<float, 3> clear_{0.13f, 0.16f, 0.18f};
  bool callbacks_unchanged_ = false;  // this frame's
  std::vector<std::uint64_t> capture_numbers_;
  std::vector<Capture> captures_;
  bool closing_ = false;
  std::vector<std::string> dropped_;
  bool close_requested_ = false;
  std::optional<std::chrono::steady_clock::time_point> repaint_at_;
};

// Translates one SDL event into the input layer; false when it is not input.
void translate(const SDL_Event& ev, InputLayer& input, float scale) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      input.push(InputEvent::key_event(key_from_sdl(ev.key.keysym.sym), ev.type == SDL_KEYDOWN,
                                       mods_from_sdl(ev.key.keysym.mod)));
      break;
    case SDL_TEXTINPUT:
      input.push(InputEvent::text_event(ev.text.text));
      break;
    case SDL_MOUSEMOTION:
      input.push(InputEvent::pointer_move(static_cast<float>(ev.motion.x) * scale,
                                          static_cast<float>(ev.motion.y) * scale));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = button_from_sdl(ev.button.button);
      if (b >= 0) {
        input.push(InputEvent::pointer_button(b, ev.type == SDL_MOUSEBUTTONDOWN,
                                              static_cast<float>(ev.button.x) * scale,
                                              static_cast<float>(ev.button.y) * scale,
                                              mods_from_sdl(static_cast<Uint16>(SDL_GetModState()))));
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      input.push(InputEvent::wheel(ev.wheel.preciseX, ev.wheel.preciseY));
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.push(InputEvent::focus(true));
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.push(InputEvent::focus(false));
      if (ev.window.event == SDL_WINDOWEVENT_LEAVE) input.push(InputEvent::pointer_move(-FLT_MAX, -FLT_MAX));
      break;
    default:
      break;
  }
}

// The frame just drawn, top row first, opaque.
Capture read_frame(int w, int h) {
  Capture c;
  c.width = w;
  c.height = h;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL rows run bottom-up.
  c.rgba.resize(rows.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    std::copy_n(rows.data() + static_cast<std::size_t>(h - 1 - y) * row, row,
                c.rgba.data() + static_cast<std::size_t>(y) * row);
  }
  for (std::size_t i = 3; i < c.rgba.size(); i += 4) c.rgba[i] = 255;
  return c;
}

// The window's last picture, kept in a texture behind a framebuffer: a
// frame draws again only what changed over it, then copies it to the
// window's back buffer (whose pixels after a swap are the driver's).
struct KeptFrame {
  GLuint fbo = 0;
  GLuint texture = 0;
  int w = 0;
  int h = 0;
  // What it was cleared to: shown where the toolkit draws nothing, which
  // no comparison of draw lists sees change.
  std::array<float, 3> ground{};

  ~KeptFrame() { release(); }

  // False when the driver gives none of this size. `fresh`: made anew, so
  // holding nothing yet.
  bool make(int width, int height, bool& fresh) {
    fresh = false;
    if (fbo != 0 && w == width && h == height) return true;
    release();
    fresh = true;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      release();
      return false;
    }
    w = width;
    h = height;
    return true;
  }

  void release() {
    if (fbo != 0) glDeleteFramebuffers(1, &fbo);
    if (texture != 0) glDeleteTextures(1, &texture);
    fbo = texture = 0;
    w = h = 0;
  }
};

Uint32 wake_event_type() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

}  // namespace

std::expected<WindowIcon, std::string> decode_icon(std::span<const std::uint8_t> png) {
  if (png.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("icon too large"));
  int w = 0;
  int h = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (!pixels) return std::unexpected(std::string(stbi_failure_reason()));
  WindowIcon icon{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  return icon;
}

std::pair<int, int> first_window_size(const WindowOptions& options, int screen_w, int screen_h) {
  const auto fit = [](int want, int screen) { return screen > 0 ? std::min(want, screen) : want; };
  return {fit(options.width, screen_w), fit(options.height, screen_h)};
}

std::expected<void, std::string> run_window(const WindowOptions& options,
                                            std::optional<std::filesystem::path> storage_file,
                                            const CreateApp& create) {
#if defined(__GLIBC__)
  // Memory freed on worker threads (display lists built in parts, spatial
  // indexes, tag lists read in pieces) goes back to the system once a
  // thread's heap has a megabyte free at its end beyond the top padding:
  // with the allocator's sliding thresholds each thread's heap kept up to
  // 64 MB. The padding itself (the main heap's step) is given back by the
  // trims after a drawing opens or closes. Buffers below 32 MB still come
  // from the heaps (given their own mappings, each would be backed afresh,
  // which measured slower for the reader's pieces).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  // Each thread that allocates would get a heap of its own, reserving 64 MB
  // of address space: 33 of them (the renderer's threads and ours) took
  // 2.1 GB of a 4 GB address-space limit before any drawing was open. Eight
  // serve the threads that allocate much (opening a large drawing measured
  // the same).
  mallopt(M_ARENA_MAX, 8);
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    return std::unexpected(std::string(SDL_GetError()));
  }
  struct SdlQuit {
    ~SdlQuit() { SDL_Quit(); }
  } sdl_quit;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  // The first size fits the screen the window opens on: a canvas larger than
  // the screen opens cut off.
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  const auto [first_w, first_h] = first_window_size(options, usable.w, usable.h);
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        first_w, first_h,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return std::unexpected(std::string(SDL_GetError()));
  struct WindowGone {
    SDL_Window* w;
    ~WindowGone() { SDL_DestroyWindow(w); }
  } window_gone{window};
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  if (options.icon) {
    std::vector<std::uint8_t> pixels = options.icon->rgba;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), options.icon->width,
                                                              options.icon->height, 32, options.icon->width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface) {
      SDL_SetWindowIcon(window, surface);
      SDL_FreeSurface(surface);
    }
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) return std::unexpected(std::string(SDL_GetError()));
  struct GlGone {
    SDL_GLContext c;
    ~GlGone() { SDL_GL_DeleteContext(c); }
  } gl_gone{gl};
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  log_info(kShellTarget, "OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
           reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  IMGUI_CHECKVERSION();
  ImGuiContext* imgui = ImGui::CreateContext();
  struct ImGuiGone {
    ImGuiContext* c;
    ~ImGuiGone() { ImGui::DestroyContext(c); }
  } imgui_gone{imgui};
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "kavrel";
  install_key_map(io);
  ImGui::StyleColorsDark();
  (void)theme::install_fonts(*imgui);
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) return std::unexpected(std::string("no OpenGL 3.3 renderer"));
  struct RendererGone {
    ~RendererGone() { ImGui_ImplOpenGL3_Shutdown(); }
  } renderer_gone;
  // Before the context goes (declared after it).
  KeptFrame kept;
  FrameDamage damage;

  std::optional<KeyValueStore> storage;
  if (storage_file) storage = KeyValueStore::open(*storage_file);
  CreationContext ctx{imgui, storage ? &*storage : nullptr, /*has_gpu=*/true};
  std::unique_ptr<ShellApp> app = create(ctx);
  if (!app) return std::unexpected(std::string("the application could not be created"));

  int frames = 0;

  Shell shell;
  shell.window_ = window;
  shell.scheme_ = std::make_unique<theme::SystemScheme>(theme::session_bus_address(), [] { wake_window(); });
  (void)wake_event_type();
  InputLayer input;
  theme::PopupShadows shadows;
  auto last_frame = std::chrono::steady_clock::now();
  auto last_save = last_frame;
  bool text_focused = false;
  SDL_StartTextInput();
  const auto save = [&] {
    if (!storage) return;
    app->save(*storage);
    if (auto ok = storage->flush(); !ok) log_warn(kShellTarget, "settings not saved: {}", ok.error());
  };

  while (!shell.closing_) {
    // Sleep until an event or the next deadline: a repaint the application
    // asked for, or the settings save that frames drawn since the last one
    // are owed. With neither the sleep has no end, so an idle window draws
    // nothing. The first frames run at once so the window shows its content
    // promptly.
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    std::optional<Clock::time_point> repaint_at = shell.repaint_at_;
    if (frames < 3 || input.has_pending()) repaint_at = now;
    const std::optional<Clock::time_point> save_at =
        last_frame > last_save ? std::optional(last_save + kSaveInterval) : std::nullopt;
    std::optional<Clock::time_point> until = repaint_at;
    if (save_at && (!until || *save_at < *until)) until = save_at;
    SDL_Event ev;
    bool woken = false;
    if (!until) {
      woken = SDL_WaitEvent(&ev) != 0;
    } else {
      woken = SDL_WaitEventTimeout(&ev, wait_ms(now, *until)) != 0;
    }
    if (woken) {
      do {
        if (ev.type == SDL_QUIT) shell.close_requested_ = true;
        if (ev.type == SDL_DROPFILE && ev.drop.file) {
          shell.dropped_.push_back(utf8_lossy(ev.drop.file));
          SDL_free(ev.drop.file);
        }
        translate(ev, input, 1.0f);  // events arrive in window points
      } while (SDL_PollEvent(&ev) != 0);
    } else {
      const auto woke = Clock::now();
      if (save_at && woke >= *save_at) {
        save();
        last_save = woke;
      }
      // Only the save was due: no frame.
      if (!repaint_at || woke < *repaint_at) continue;
    }
    int window_w = 0;
    int window_h = 0;
    SDL_GetWindowSize(window, &window_w, &window_h);
    int fb_w = 0;
    int fb_h = 0;
    SDL_GL_GetDrawableSize(window, &fb_w, &fb_h);
    shell.repaint_at_.reset();

    std::vector<InputEvent> events = input.take_frame();
    app->raw_input_hook(events, text_focused);
    input.defer_undos(events);
    app->frame_input(events);
    apply_events(io, events);

    const auto frame_start = std::chrono::steady_clock::now();
    io.DeltaTime = std::max(1e-4f, std::chrono::duration<float>(frame_start - last_frame).count());
    last_frame = frame_start;
    io.DisplaySize = ImVec2(static_cast<float>(window_w), static_cast<float>(window_h));
    if (window_w > 0 && window_h > 0) {
      io.DisplayFramebufferScale = ImVec2(static_cast<float>(fb_w) / static_cast<float>(window_w),
                                          static_cast<float>(fb_h) / static_cast<float>(window_h));
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    app->logic(shell);
    app->ui(shell);
    text_focused = io.WantTextInput;
    ImGui::Render();
    shadows.add(*ImGui::GetDrawData());
    glViewport(0, 0, fb_w, fb_h);
    glClearColor(shell.clear_[0], shell.clear_[1], shell.clear_[2], 1.0f);
    ImDrawData& drawn = *ImGui::GetDrawData();
    const bool unchanged = std::exchange(shell.callbacks_unchanged_, false);
    bool fresh = false;
    if (fb_w > 0 && fb_h > 0 && kept.make(fb_w, fb_h, fresh)) {
      // A frame that changes only a status bar's hover or a caret draws
      // those pixels, not the whole window: a software GPU's frame is
      // nearly all pixels.
      const auto changed =
          damage.compare(drawn, unchanged, reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID));
      glBindFramebuffer(GL_FRAMEBUFFER, kept.fbo);
      if (!changed || fresh || kept.ground != shell.clear_) {
        kept.ground = shell.clear_;
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&drawn);
      } else if (!changed->empty()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(changed->x0, fb_h - changed->y1, changed->x1 - changed->x0, changed->y1 - changed->y0);
        glClear(GL_COLOR_BUFFER_BIT);
        FrameDamage::limit(drawn, *changed);
        ImGui_ImplOpenGL3_RenderDrawData(&drawn);
      }
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, kept.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, fb_w, fb_h, 0, 0, fb_w, fb_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      damage.forget();
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(&drawn);
    }
    ++frames;
    if (!shell.capture_numbers_.empty()) {
      const Capture frame = read_frame(fb_w, fb_h);
      for (std::uint64_t number : std::exchange(shell.capture_numbers_, {})) {
        shell.captures_.push_back(frame);
        shell.captures_.back().number = number;
      }
      // The application collects them in the next frame.
      shell.repaint_after(std::chrono::milliseconds(0));
    }
    SDL_GL_SwapWindow(window);

    // The toolkit needs a few frames to settle after input (hover, focus).
    if (!events.empty()) shell.repaint_after(std::chrono::milliseconds(16));
    if (frame_start - last_save >= kSaveInterval) {
      save();
      last_save = frame_start;
    }
    // A close request the application did not act on is dropped.
    shell.close_requested_ = false;
  }
  SDL_StopTextInput();
  save();
  app->on_exit();
  app.reset();
  return {};
}

void wake_window() {
  SDL_Event ev{};
  ev.type = wake_event_type();
  if (ev.type != static_cast<Uint32>(-1)) SDL_PushEvent(&ev);
}

}  // namespace kavrel::ui
