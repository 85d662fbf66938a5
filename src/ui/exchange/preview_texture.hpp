// The preview's picture as a GPU texture for the toolkit to draw; released
// when the last holder lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kavrel::ui::exchange {

class PreviewTexture {
 public:
  // Uploads 8-bit RGBA rows (top row first) with linear filtering; none when
  // no OpenGL context is current (a window without one, or a test).
  static std::shared_ptr<PreviewTexture> upload(std::span<const std::uint8_t> rgba, int width, int height);
  ~PreviewTexture();
  PreviewTexture(const PreviewTexture&) = delete;
  PreviewTexture& operator=(const PreviewTexture&) = delete;

  // The toolkit's texture id (the OpenGL name).
  void* id() const noexcept;

 private:
  explicit PreviewTexture(unsigned name) : name_(name) {}
  unsigned name_ = 0;
};

}  // namespace kavrel::ui::exchange
