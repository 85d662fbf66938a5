// A record name every entity carries (its layer, its linetype): one pointer
// to a text held once for the whole process, shared by every name spelled
// the same. Nearly every entity of a drawing names one of a few layers, so a
// drawing pays for each spelling once instead of a string per entity.
// Reads as the text it stands for (`const std::string&`, `std::string_view`)
// and compares by its bytes, like the string it replaces.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kavrel::doc {

class SharedName {
 public:
  // One held text. Names that are always in use ("0", "ByLayer", the empty
  // text, ...) are never counted or freed, so the entities new objects start
  // from and most of a file's entities share them without touching a count.
  struct Entry {
    std::string text;
    mutable std::atomic<std::size_t> refs{0};
    bool fixed = false;  // one of the names always in use
  };

  // The empty text.
  SharedName() noexcept;
  SharedName(std::string_view text) : e_(intern(text)) {}  // NOLINT: implicit, reads as a string
  SharedName(const char* text) : SharedName(std::string_view(text)) {}  // NOLINT: implicit
  SharedName(const SharedName& o) noexcept : e_(o.e_) { retain(e_); }
  SharedName(SharedName&& o) noexcept;
  SharedName& operator=(const SharedName& o) noexcept;
  SharedName& operator=(SharedName&& o) noexcept;
  SharedName& operator=(std::string_view text);
  SharedName& operator=(const char* text) { return *this = std::string_view(text); }
  SharedName& operator=(const std::string& text) { return *this = std::string_view(text); }
  SharedName& assign(std::string_view text) { return *this = text; }
  ~SharedName() { release(e_); }

  const std::string& str() const noexcept { return e_->text; }
  operator const std::string&() const noexcept { return e_->text; }  // NOLINT: implicit
  operator std::string_view() const noexcept { return e_->text; }    // NOLINT: implicit

  const char* c_str() const noexcept { return e_->text.c_str(); }
  const char* data() const noexcept { return e_->text.data(); }
  std::size_t size() const noexcept { return e_->text.size(); }
  std::size_t length() const noexcept { return e_->text.size(); }
  bool empty() const noexcept { return e_->text.empty(); }
  char operator[](std::size_t i) const noexcept { return e_->text[i]; }
  std::string::const_iterator begin() const noexcept { return e_->text.begin(); }
  std::string::const_iterator end() const noexcept { return e_->text.end(); }

  // One spelling has one entry among the live ones, so equal texts are one
  // pointer.
  friend bool operator==(const SharedName& a, const SharedName& b) noexcept { return a.e_ == b.e_; }
  friend bool operator==(const SharedName& a, std::string_view b) noexcept { return a.e_->text == b; }
  friend bool operator==(const SharedName& a, const char* b) noexcept { return a.e_->text == b; }
  friend bool operator==(const SharedName& a, const std::string& b) noexcept { return a.e_->text == b; }
  friend auto operator<=>(const SharedName& a, const SharedName& b) noexcept { return a.e_->text <=> b.e_->text; }
  friend auto operator<=>(const SharedName& a, std::string_view b) noexcept {
    return std::string_view(a.e_->text) <=> b;
  }

  friend std::string operator+(std::string a, const SharedName& b) { return a.append(b.e_->text); }
  friend std::string operator+(const char* a, const SharedName& b) { return std::string(a).append(b.e_->text); }
  friend std::string operator+(const SharedName& a, std::string_view b) { return std::string(a.e_->text).append(b); }
  friend std::string operator+(const SharedName& a, const char* b) { return std::string(a.e_->text).append(b); }
  friend std::string operator+(const SharedName& a, char b) { return a.e_->text + b; }

  friend void swap(SharedName& a, SharedName& b) noexcept { std::swap(a.e_, b.e_); }

  // How many spellings are held now (the fixed ones included).
  static std::size_t held_count();

 private:
  struct Recent;

  // The entry of `text`, counted once for the caller.
  static const Entry* intern(std::string_view text);
  static const Entry* empty_entry() noexcept;
  static void retain(const Entry* e) noexcept {
    if (!e->fixed) e->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(const Entry* e) noexcept {
    if (!e->fixed && e->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) drop(e);
  }
  // Frees an entry whose last name went.
  static void drop(const Entry* e) noexcept;

  const Entry* e_;
};

}  // namespace kavrel::doc

template <>
struct std::hash<kavrel::doc::SharedName> {
  std::size_t operator()(const kavrel::doc::SharedName& n) const noexcept {
    return std::hash<std::string_view>{}(n);
  }
};
