// The preview texture on the window's OpenGL context.
#include "ui/exchange/preview_texture.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdint>

namespace kavrel::ui::exchange {

// Turns a block of RGBA pixels into an OpenGL texture owned through a shared pointer, giving null
// without a current context, for a non-positive size or for too few bytes.
std::shared_ptr<PreviewTexture> PreviewTexture::upload(std::span<const std::uint8_t> rgba, int width, int height) {
  if (SDL_GL_GetCurrentContext() == nullptr || width <= 0 || height <= 0) return nullptr;
  if (rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return nullptr;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return nullptr;
  // The caller's 2D texture binding is remembered and put back after the upload, so other drawing
  // on this context keeps its state.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Zero means rows follow each other without gaps, matching the size check above.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<PreviewTexture>(new PreviewTexture(name));
}

PreviewTexture::~PreviewTexture() {
  // The context may be gone at exit; a name is only deleted while one is current.
  if (name_ != 0 && SDL_GL_GetCurrentContext() != nullptr) {
    const GLuint n = name_;
    glDeleteTextures(1, &n);
  }
}

// Widened to pointer size first, as the name is a 32-bit number.
void* PreviewTexture::id() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(name_)); }

}  // namespace kavrel::ui::exchange
