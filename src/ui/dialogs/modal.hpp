// The frame's modal windows, nested in the order they opened. The toolkit
// closes every popup above the level at which another one opens, so two
// modals opened side by side at the top level would close each other on
// alternate frames; nested, a later one opens over the earlier one and
// closing it returns to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavrel::ui::dialogs {

class ModalStack {
 public:
  using Step = std::function<void()>;
  // Shows the modal `id` this frame: `before` runs ahead of the window
  // (placement, size limits), `body` inside it.
  void want(std::string id, int window_flags, Step before, Step body);
  // Draws every modal wanted this frame, nested in opening order, and
  // forgets the ones not wanted.
  void draw();
  // The modals shown, bottom first.
  const std::vector<std::string>& order() const noexcept { return order_; }

 private:
  struct Wanted {
    std::string id;
    int flags = 0;
    Step before;
    Step body;
  };
  std::vector<Wanted> wanted_;
  std::vector<std::string> order_;
};

}  // namespace kavrel::ui::dialogs
