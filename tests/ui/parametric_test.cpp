// The parametric overlay, its records and glyphs, the Parameters Manager and
// the Constraint Settings window, in headless frames of the application with
// the overlay's recorded labels, bars and glyph cells; and a contact sheet of
// every glyph written as a PNG for a person to look at.
#include "ui/parametric/overlay.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "draw_raster.hpp"
#include "headless_app.hpp"
#include "io/plot/raster.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/parameters.hpp"
#include "ui/parametric/glyphs.hpp"
#include "ui/parametric/records.hpp"
#include "support/paths.hpp"

namespace kavrel::ui::parametric {
namespace {
namespace KAVREL_UNITY_ID {

using canvas::ScreenPt;
using canvas::ScreenRect;

// [SECTION] Records and helpers

TEST(ParametricRecords, ReadAsAWholeOrNotAtAll) {
  // Only the id is given here. The missing kind, handles and satisfied members read as empty or
  // false instead of failing the record.
  const auto glyph = read_glyph(*parse_json(R"({"id": 7})"));
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->id, 7u);
  EXPECT_TRUE(glyph->kind.empty());
  EXPECT_TRUE(glyph->handles.empty());
  EXPECT_FALSE(glyph->satisfied);
  // One malformed element rejects the whole list: id 1 is good, but the text "2" in the next
  // element leaves no result at all. A glyphs member that is not an array, or an answer that is
  // not an object, is refused the same way.
  EXPECT_FALSE(read_glyphs(*parse_json(R"({"glyphs": [{"id": 1}, {"id": "2"}]})")));
  EXPECT_FALSE(read_glyphs(*parse_json(R"({"glyphs": {}})")));
  EXPECT_FALSE(read_glyphs(*parse_json(R"([1])")));
  // An unknown key such as "extra" is ignored, and a null value reads as no value rather than as
  // zero.
  const auto full = read_glyph(*parse_json(
      R"({"id": 3, "kind": "Parallel", "handles": ["1A", "2B"], "anchors": [{"x": 1, "y": 2}, {"x": 3, "y": 4}],
          "value": null, "satisfied": true, "extra": [1]})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->handles, (std::vector<std::string>{"1A", "2B"}));
  EXPECT_EQ(full->anchors.size(), 2u);
  EXPECT_EQ(full->anchors[1].y, 4);
  EXPECT_FALSE(full->value);

  const auto dof = read_dof(*parse_json(R"({"dof": 3, "status": "under", "objects": [{"handle": "1A", "dof": 2,
      "status": "under", "type": "Line"}], "message": "x"})"));
  ASSERT_TRUE(dof);
  EXPECT_EQ(dof->dof, 3u);
  ASSERT_EQ(dof->objects.size(), 1u);
  EXPECT_EQ(dof->objects[0].handle, "1A");
  // Counts must be whole numbers, so 1.5 is refused. A wrongly typed handle inside one object
  // again loses the whole answer, not just that object.
  EXPECT_FALSE(read_dof(*parse_json(R"({"dof": 1.5})")));
  EXPECT_FALSE(read_dof(*parse_json(R"({"objects": [{"handle": 5}]})")));

  const auto rows = read_rows(*parse_json(
      R"({"parameters": [{"name": "a", "expr": "b+1", "value": null, "error": "unknown name b", "kind": "user"}]})"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].error, "unknown name b");
  EXPECT_FALSE(read_rows(*parse_json(R"({"parameters": [{"name": 1}]})")));
}

TEST(ParametricRecords, TrimNumAndFreedomText) {
  // Each case is a value, the number of decimals and the text wanted. The value is rounded to that
  // many decimals and then loses its trailing zeros and a bare point: 3.0 at 2 decimals goes from
  // 3.00 to 3. The sign survives rounding to zero, hence "-0", and the zeros of 1200 stay because
  // they stand before the point.
  const std::tuple<double, int, const char*> cases[] = {
      {2.5, 4, "2.5"}, {3.0, 2, "3"}, {45.0, 0, "45"}, {-0.0001, 2, "-0"}, {1200, 4, "1200"}, {2.50000, 4, "2.5"},
      {-0.00001, 4, "-0"}, {12.345678, 4, "12.3457"},
  };
  for (const auto& [v, d, want] : cases) EXPECT_EQ(trim_num(v, d), want) << v;
  // "under" needs a count to say anything, and the status is matched with its case. "fully" reads
  // as 0 without a count, and "over" gives its own text whatever the count is.
  EXPECT_FALSE(dof_text("under", std::nullopt));
  EXPECT_FALSE(dof_text("Under", 3));
  EXPECT_FALSE(dof_text("", 3));
  EXPECT_EQ(dof_text("under", 3), (std::pair<std::string, std::uint32_t>{"Degrees of freedom: 3", 0x9fb6d6}));
  EXPECT_EQ(dof_text("fully", std::nullopt), (std::pair<std::string, std::uint32_t>{"Degrees of freedom: 0", 0x4caf50}));
  EXPECT_EQ(dof_text("over", 2), (std::pair<std::string, std::uint32_t>{"Over-constrained", 0xff8a6a}));
}

TEST(ParametricOverlay, PlainNumbersOnly) {
  // A sign, surrounding blanks, an exponent and a point with digits on only one side all count as
  // a plain number.
  for (const char* yes : {"25", " 25 ", "-2.5", "+.5", "3.", "1e3", "2.5E-2"}) EXPECT_TRUE(plain_number(yes)) << yes;
  // Names, formulas, hexadecimal, a doubled sign, an exponent lacking its digits or its mantissa,
  // and two numbers in a row do not.
  for (const char* no : {"", ".", "d1", "d1*2", "2*3", "1e", "e3", "--1", "0x10", "1 2"}) {
    EXPECT_FALSE(plain_number(no)) << no;
  }
}

// [SECTION] Glyphs

// A toolkit frame with one window whose draw list the glyphs go into.
struct GlyphFrame {
  // Fetching the texture data builds the font atlas, which has to happen before NewFrame.
  // CreateContext leaves an already current context in place, so two of these must not be alive at
  // once: the second would set up and draw into the first one's context.
  GlyphFrame() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 400);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->GetTexDataAsRGBA32(&atlas, &atlas_w, &atlas_h);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // Without decoration and background the window adds no vertices of its own, so the draw list
    // holds just what a test puts into it.
    ImGui::Begin("glyphs", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    dl = ImGui::GetWindowDrawList();
  }
  // The frame is ended without being rendered, as the tests read the draw list directly.
  // Destroying the context also frees that list and the atlas pixels, so dl and atlas must not be
  // used after this object.
  ~GlyphFrame() {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx);
  }
  ImGuiContext* ctx;
  ImDrawList* dl = nullptr;
  unsigned char* atlas = nullptr;
  int atlas_w = 0, atlas_h = 0;
};

// Draws one icon in a frame of its own and returns how many vertices it added. The count serves as
// a cheap fingerprint of the icon.
int vertices_of(std::string_view kind) {
  GlyphFrame f;
  const int before = f.dl->VtxBuffer.Size;
  paint_glyph(*f.dl, {10, 10, 24, 24}, kind, IM_COL32(38, 43, 51, 255));
  return f.dl->VtxBuffer.Size - before;
}

TEST(ParametricGlyphs, EveryKindDrawsItsOwnIcon) {
  // Radius stands for the fallback icon: an empty kind and one in the wrong case must give the
  // same vertex count. The loop then asks that each listed kind draws something and, Concentric
  // aside, differs in count from that fallback.
  const int circle = vertices_of("Radius");
  EXPECT_GT(circle, 0);
  EXPECT_EQ(vertices_of(""), circle);
  EXPECT_EQ(vertices_of("parallel"), circle) << "kinds match case-sensitively";
  for (std::string_view kind : kGlyphKinds) {
    EXPECT_GT(vertices_of(kind), 0) << kind;
    if (kind != "Concentric") {
      EXPECT_NE(vertices_of(kind), circle) << kind;
    }
  }
  // Fix shares its picture with the label lock. The lambda returns the size of the whole buffer,
  // with nothing subtracted, so the two sides agree only while the window itself draws nothing.
  EXPECT_EQ(vertices_of("Fix"), [] {
    GlyphFrame f;
    lock(*f.dl, {10, 10, 24, 24}, IM_COL32(38, 43, 51, 255));
    return f.dl->VtxBuffer.Size;
  }());
}

TEST(ParametricGlyphs, ShackleFollowsTheIconSize) {
  // The width is 0.0875 of the icon size: 14 gives 1.225 and 13 gives 1.1375. Size 10 would give
  // 0.875 but 1.12 is expected, so the stroke stops thinning in proportion for small icons.
  EXPECT_FLOAT_EQ(lock_shackle_width(14), 1.225f);
  EXPECT_FLOAT_EQ(lock_shackle_width(13), 1.1375f);
  EXPECT_FLOAT_EQ(lock_shackle_width(10), 1.12f);
}

TEST(ParametricGlyphs, ContactSheet) {
  namespace fs = std::filesystem;
  constexpr int kCell = 80;
  // The two extra columns, after the listed kinds, show the fallback icon (drawn as Radius) and
  // the label lock.
  const int count = static_cast<int>(std::size(kGlyphKinds)) + 2;
  const int width = count * kCell, height = 3 * kCell;
  GlyphFrame f;
  // Assigning the flags, rather than adding to them, also drops the toolkit's textured lines.
  // Strokes then reach the software canvas as plain geometry instead of samples from the font
  // atlas.
  f.dl->Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
  for (int i = 0; i < count; ++i) {
    const std::string_view kind = i < count - 2 ? kGlyphKinds[i] : (i == count - 2 ? "Radius" : "lock");
    const float x = static_cast<float>(i * kCell);
    // Large on light grey, bar size on the bar's colour, and the label lock.
    f.dl->AddRectFilled({x + 4, 4}, {x + kCell - 4, kCell - 4}, IM_COL32(0xb9, 0xbe, 0xc6, 255), 4);
    // The lock has a function of its own and is not a kind that paint_glyph is given here, so the
    // column's name picks the call.
    const auto paint = [&](IconRect r, std::uint32_t c) {
      if (kind == "lock") {
        lock(*f.dl, r, c);
      } else {
        paint_glyph(*f.dl, r, kind, c);
      }
    };
    paint({x + 8, 8, x + kCell - 8, kCell - 8}, IM_COL32(0x26, 0x2b, 0x33, 255));
    f.dl->AddRectFilled({x + 4, kCell + 4}, {x + 26, kCell + 26}, IM_COL32(0xb9, 0xbe, 0xc6, 255), 4);
    paint({x + 8, kCell + 8, x + 22, kCell + 22}, IM_COL32(0x26, 0x2b, 0x33, 255));
    f.dl->AddRectFilled({x + 4, 2 * kCell + 4}, {x + 40, 2 * kCell + 40}, IM_COL32(0x22, 0x28, 0x2f, 255), 2);
    paint({x + 8, 2 * kCell + 8, x + 36, 2 * kCell + 36}, IM_COL32(0x9f, 0xb6, 0xd6, 255));
  }
  test::SoftCanvas c(width, height, 0.16f);
  c.draw(*f.dl, f.atlas, f.atlas_w, f.atlas_h);
  raster::Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  std::size_t dark = 0;
  // The canvas keeps three floats per pixel and the image four bytes. Each channel is clamped
  // before scaling, because a float outside the byte range must not be cast; adding 0.5 rounds to
  // nearest, so 0.5 becomes 128.
  for (std::size_t i = 0; i < c.rgb.size(); i += 3) {
    for (int ch = 0; ch < 3; ++ch) img.rgba.push_back(static_cast<std::uint8_t>(std::clamp(c.rgb[i + ch], 0.0f, 1.0f) * 255 + 0.5f));
    img.rgba.push_back(255);
    if (c.rgb[i] < 0.25f && c.rgb[i + 2] > 0.15f && c.rgb[i + 2] < 0.3f) ++dark;
  }
  EXPECT_GT(dark, 5000u) << "the glyphs leave ink on their backgrounds";
  const std::optional<std::string> png = raster::encode_png(img);
  ASSERT_TRUE(png);
  // The picture is written only when a directory is provided. Otherwise the test ends with the
  // encoding having been checked.
  if (const char* dir = kavrel::test::pictures_dir()) {
    const fs::path out = fs::path(dir) / "kavrel_constraint_glyphs.png";
    std::ofstream(out, std::ios::binary) << *png;
    std::cout << "glyph sheet: " << out.string() << "\n";
  }
}

// [SECTION] The overlay in application frames

struct Parametric {
  HeadlessApp h;
  doc::Handle a, b;

  // Leaves line a horizontal with d1 = 10 and line b with d2 = 5. Line b is drawn about 5.83 long,
  // the root of 25 + 9, so its constraint really changes the drawing. The frames at the end let
  // the overlay record its first output, with both lines zoomed into view; the tests start from
  // that state.
  Parametric() {
    // The Tool Sets' buttons share names with the dialogs' controls
    // ("Tangent"); collapsed, the palette shows only its group headers.
    h.app.ui_state.collapsed_groups = {"Draw", "Hatch", "Block",  "Modify",    "Text",
                                       "Dimension", "Leader", "Table", "Parametric"};
    a = add(doc::Line{{0, 0, 0}, {10, 0, 0}});
    b = add(doc::Line{{0, 5, 0}, {5, 8, 0}});
    ok("gchorizontal", R"({"h1": ")" + a.hex() + R"("})");
    ok("dcaligned", R"({"h1": ")" + a.hex() + R"(", "value": 10})");
    ok("dcaligned", R"({"h1": ")" + b.hex() + R"(", "value": 5})");
    h.app.canvas.zoom_extents_next = true;
    h.frames(3);
  }
  // A failure is reported without stopping the test, and the null handle returned keeps the
  // following code running.
  doc::Handle add(doc::EntityKind k) {
    auto r = h.app.session.add_entity(std::move(k));
    EXPECT_TRUE(r);
    return r.value_or(doc::Handle{});
  }
  // Runs a command that is expected to succeed. A refusal is reported with the command's id and
  // error, and a null value comes back so the test can go on.
  JsonValue ok(std::string_view id, const std::string& params) {
    auto r = h.app.session.execute(id, *parse_json(params));
    EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // Dereferenced without a check, which relies on the constructor having run frames already.
  Cache& cache() { return *h.app.canvas.parametric; }
  const Painted& painted() { return cache().painted; }
  const engine::DocState& doc() { return *h.app.session.state(); }
  // Measures the entity as it stands in the current drawing. The handle must name an existing
  // line, as neither lookup is checked.
  double length(doc::Handle e) {
    const doc::Line* l = h.app.session.drawing()->entity(e)->kind.get_if<doc::Line>();
    return std::hypot(l->b.x - l->a.x, l->b.y - l->a.y);
  }
  // Include the equals sign in the prefix, so that "d1=" cannot match d10. The pointer leads into
  // the records of the last frame; look the label up again after running more frames.
  const Painted::Label* label(std::string_view prefix) {
    for (const Painted::Label& l : painted().labels) {
      if (l.text.starts_with(prefix)) return &l;
    }
    return nullptr;
  }
  // Returns null when the entity has no bar, which several tests use as the sign that a bar is
  // hidden. Like label(), it points into the last frame's records.
  const Painted::Bar* bar(doc::Handle e) {
    for (const Painted::Bar& b : painted().bars) {
      if (b.handle == e.hex()) return &b;
    }
    return nullptr;
  }
  void move(ScreenPt p) { h.layer.push(InputEvent::pointer_move(p.x, p.y)); }
  // The events are only queued by push; the frames afterwards let the application take in the
  // move, the press and the release and act on them.
  void click(ScreenPt p, int button = 0) {
    move(p);
    h.layer.push(InputEvent::pointer_button(button, true, p.x, p.y));
    h.layer.push(InputEvent::pointer_button(button, false, p.x, p.y));
    h.frames(4);
  }
  // Unlike click(), this runs no frames, so several keys can be queued in a row. The caller must
  // run frames before checking the effect.
  void key(Key k) {
    h.layer.push(InputEvent::key_event(k, true));
    h.layer.push(InputEvent::key_event(k, false));
  }
};

ScreenPt centre(const ScreenRect& r) { return r.center(); }

TEST(ParametricOverlay, LabelsBarsAndStripFromTheCachedAnswers) {
  Parametric p;
  ASSERT_TRUE(p.h.app.canvas.parametric);
  const Painted::Label* d1 = p.label("d1=");
  ASSERT_NE(d1, nullptr);
  // The label pads the number to four decimals, while the tooltip shows it trimmed as 10.
  EXPECT_EQ(d1->text, "d1=10.0000");
  EXPECT_EQ(d1->colour, IM_COL32(0x9f, 0xb6, 0xd6, 255));
  EXPECT_EQ(d1->tooltip, "Aligned constraint d1 = 10  (double-click to edit)");
  ASSERT_NE(p.label("d2="), nullptr);
  // Two arrows for each of the two distances.
  EXPECT_EQ(p.painted().arrows, 4u);
  const Painted::Bar* bar = p.bar(p.a);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->cells.size(), 1u);
  EXPECT_EQ(bar->cells[0].kind, "Horizontal");
  EXPECT_EQ(bar->cells[0].tooltip, "Horizontal (constraint " + std::to_string(bar->cells[0].id) + ")");
  EXPECT_FLOAT_EQ(bar->rect.height(), 22);
  EXPECT_FLOAT_EQ(bar->rect.width(), 4 + 18 + 6) << "one cell and the strip";
  // Line a keeps one freedom (it may slide sideways with its length fixed);
  // transparency 50 % fades the bar to 0.625 and the strip keeps it.
  ASSERT_TRUE(bar->strip_text);
  EXPECT_EQ(*bar->strip_text, "Degrees of freedom: 2");
  // 0.625 of 255 is 159.4, which gives the alpha of 159 for both the strip and the fill.
  EXPECT_EQ(bar->strip_colour, IM_COL32(0x9f, 0xb6, 0xd6, 159));
  EXPECT_EQ(bar->fill, IM_COL32(0xb9, 0xbe, 0xc6, 159));
  EXPECT_TRUE(p.painted().summary);
  EXPECT_EQ(p.bar(p.b), nullptr) << "a line with only a dimensional constraint has no bar";
}

// The chips, the bar cells and the freedom strip are interactive areas the
// element list names, each over the rectangle it is painted in.
TEST(ParametricOverlay, ChipsCellsAndStripAreListedAsElements) {
  Parametric p;
  const Painted::Label* d1 = p.label("d1=");
  const Painted::Bar* bar = p.bar(p.a);
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->cells.size(), 1u);
  ASSERT_TRUE(bar->strip_text);
  // Looks for a button with this label and compares its area with the painted rectangle, within a
  // hundredth of a point. The first match decides, so a later button with the same label is not
  // considered.
  const auto listed = [](std::string_view label, const ScreenRect& r) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label != label || w.role != "button") continue;
      EXPECT_NE(w.id, 0u) << label;
      return std::abs(w.x - r.min.x) < 0.01f && std::abs(w.y - r.min.y) < 0.01f &&
             std::abs(w.width - r.width()) < 0.01f && std::abs(w.height - r.height()) < 0.01f;
    }
    return false;
  };
  EXPECT_TRUE(listed(d1->text, d1->chip)) << d1->text;
  EXPECT_TRUE(listed(bar->cells[0].tooltip, bar->cells[0].rect)) << bar->cells[0].tooltip;
  // The strip has no rectangle of its own in the records, so it is worked out from the bar: the
  // rightmost 9 points, inset by 1 at the top and bottom, which is 20 high in a bar of 22.
  const ScreenRect strip{{bar->rect.max.x - 9, bar->rect.min.y + 1}, {bar->rect.max.x, bar->rect.max.y - 1}};
  EXPECT_TRUE(listed(*bar->strip_text, strip)) << *bar->strip_text;
}

TEST(ParametricOverlay, NoRequestOnAFrameWithoutAChange) {
  Parametric p;
  // The constructor's frames have already fetched the first answers, so anything added to this
  // count later is a new request.
  const std::uint64_t asked = p.cache().requests;
  const std::uint64_t revision = p.doc().revision;
  const std::size_t steps = p.doc().undo.size();
  p.move({300, 300});
  p.h.frames(10);
  EXPECT_EQ(p.cache().requests, asked);
  EXPECT_EQ(p.doc().revision, revision);
  EXPECT_EQ(p.doc().undo.size(), steps);
  // The new geometric constraint changes the drawing, and it also gives line b its first bar.
  p.ok("gcvertical", R"({"h1": ")" + p.b.hex() + R"("})");
  p.h.frames(2);
  EXPECT_EQ(p.cache().requests, asked + 2) << "a change asks once for the glyphs and once for the freedom";
  ASSERT_NE(p.bar(p.b), nullptr);
}

TEST(ParametricOverlay, DoubleClickAndTypeAnExpressionIsOneUndoStep) {
  Parametric p;
  const Painted::Label* d2 = p.label("d2=");
  ASSERT_NE(d2, nullptr);
  // The position is copied out, because the frames that follow replace the label it came from.
  const ScreenPt at = centre(d2->chip);
  const std::size_t steps = p.doc().undo.size();
  p.move(at);
  p.h.frames(1);
  // Both clicks are queued with no frame between them, so they fall close enough together in time
  // and place to count as a double click.
  for (int i = 0; i < 2; ++i) {
    p.h.layer.push(InputEvent::pointer_button(0, true, at.x, at.y));
    p.h.layer.push(InputEvent::pointer_button(0, false, at.x, at.y));
  }
  p.h.frames(6);
  ASSERT_TRUE(p.cache().act);
  EXPECT_EQ(p.cache().act->name, "d2");
  EXPECT_EQ(p.cache().act->expr, "5");
  // The field opens holding "5", and the result below is d1*2, not 5d1*2: typing straight after
  // opening replaces the old expression.
  p.h.layer.push(InputEvent::text_event("d1*2"));
  p.h.frames(2);
  p.key(Key::Enter);
  p.h.frames(4);
  EXPECT_FALSE(p.cache().act);
  // d1 is 10, so d1*2 makes line b 20 long. The expression and the geometry it moves share a
  // single undo step.
  EXPECT_NEAR(p.length(p.b), 20, 1e-6);
  EXPECT_EQ(p.doc().undo.size(), steps + 1);
  ASSERT_NE(p.label("d2="), nullptr);
  EXPECT_EQ(p.label("d2=")->text, "d2=d1*2") << "a formula is shown as typed";
}

TEST(ParametricOverlay, EscapeDiscardsTheEdit) {
  Parametric p;
  const ScreenPt at = centre(p.label("d1=")->chip);
  p.move(at);
  p.h.frames(1);
  for (int i = 0; i < 2; ++i) {
    p.h.layer.push(InputEvent::pointer_button(0, true, at.x, at.y));
    p.h.layer.push(InputEvent::pointer_button(0, false, at.x, at.y));
  }
  p.h.frames(6);
  ASSERT_TRUE(p.cache().act);
  // Counted once the field is open, so the comparison below covers just the typing and the Escape.
  const std::size_t steps = p.doc().undo.size();
  p.h.layer.push(InputEvent::text_event("40"));
  p.h.frames(2);
  p.key(Key::Escape);
  p.h.frames(3);
  EXPECT_FALSE(p.cache().act);
  EXPECT_EQ(p.doc().undo.size(), steps);
  EXPECT_NEAR(p.length(p.a), 10, 1e-9);
}

TEST(ParametricOverlay, BarsHideByObjectAndAllAndFade) {
  Parametric p;
  // Line b starts with only a distance; the vertical constraint gives it a bar, so hiding a's bar
  // can be seen to leave b's alone.
  p.ok("gcvertical", R"({"h1": ")" + p.b.hex() + R"("})");
  p.h.frames(2);
  ASSERT_NE(p.bar(p.a), nullptr);
  ASSERT_NE(p.bar(p.b), nullptr);
  p.ok("constraintbar", R"({"mode": "hide", "handles": [")" + p.a.hex() + R"("]})");
  p.h.frames(2);
  EXPECT_EQ(p.bar(p.a), nullptr);
  EXPECT_NE(p.bar(p.b), nullptr);
  EXPECT_TRUE(p.painted().summary) << "exceptions keep the summary";
  p.ok("constraintbar.hideall", "{}");
  p.h.frames(2);
  EXPECT_TRUE(p.painted().bars.empty());
  EXPECT_FALSE(p.painted().summary);
  EXPECT_EQ(p.painted().labels.size(), 2u) << "bars and labels hide apart";
  p.ok("constraintbar.showall", "{}");
  p.ok("constraintsettings", R"({"barTransparency": 90})");
  p.h.frames(2);
  ASSERT_NE(p.bar(p.a), nullptr);
  // The fade is 1 - 0.75 * transparency: 50 % gives 0.625 and 90 % gives 0.325, an alpha of 82.9
  // rounded to 83. The strip does not go under 0.5, which is 127.5 and rounds to 128.
  EXPECT_EQ(p.bar(p.a)->fill, IM_COL32(0xb9, 0xbe, 0xc6, 83)) << "f = 0.325";
  EXPECT_EQ(p.bar(p.a)->strip_colour, IM_COL32(0x9f, 0xb6, 0xd6, 128)) << "the strip keeps half strength";
  p.ok("dcdisplay.hideall", "{}");
  // Showing one handle after hiding all makes that line the exception, so d2 alone remains.
  p.ok("dcdisplay", R"({"mode": "show", "handles": [")" + p.b.hex() + R"("]})");
  p.h.frames(2);
  ASSERT_EQ(p.painted().labels.size(), 1u);
  EXPECT_TRUE(p.painted().labels[0].text.starts_with("d2="));
}

TEST(ParametricOverlay, DimensionSidesAndAngles) {
  // Two aligned distances measured both ways lie on the same side; a
  // vertical one from top to bottom lies to the left; parallel lines give no
  // angle; an angle shows its value in degrees.
  HeadlessApp h;
  auto add = [&](doc::EntityKind k) { return *h.app.session.add_entity(std::move(k)); };
  const doc::Handle l1 = add(doc::Line{{0, 0, 0}, {10, 0, 0}});
  const doc::Handle l2 = add(doc::Line{{10, 20, 0}, {0, 20, 0}});
  const doc::Handle l3 = add(doc::Line{{-30, 10, 0}, {-30, 0, 0}});
  const doc::Handle l4 = add(doc::Line{{0, 0, 0}, {10, 10.1708, 0}});
  const doc::Handle l5 = add(doc::Line{{40, 0, 0}, {50, 0, 0}});
  const doc::Handle l6 = add(doc::Line{{40, 5, 0}, {50, 5, 0}});
  // The assertion leaves only this lambda when a command fails, so the test itself carries on to
  // its later checks.
  auto run = [&](std::string_view id, const std::string& args) {
    auto r = h.app.session.execute(id, *parse_json(args));
    ASSERT_TRUE(r) << id << " " << args << ": " << (r ? "" : r.error().display());
  };
  run("dcaligned", R"({"h1": ")" + l1.hex() + R"("})");
  run("dcaligned", R"({"h1": ")" + l2.hex() + R"("})");
  run("dcaligned", R"({"h1": ")" + l3.hex() + R"("})");
  run("dcangular", R"({"h1": ")" + l1.hex() + R"(", "h2": ")" + l4.hex() + R"("})");
  // Run outside the helper because the command may be refused for parallel lines, and that is
  // acceptable. If it is accepted, the constraint exists but must add no label.
  auto parallel = h.app.session.execute("dcangular", *parse_json(R"({"h1": ")" + l5.hex() + R"(", "h2": ")" + l6.hex() + R"("})"));
  h.app.canvas.zoom_extents_next = true;
  h.frames(3);
  const Cache& c = *h.app.canvas.parametric;
  const canvas::ScreenView& v = *h.app.canvas.view;
  // Checked before the labels are read by index. They come in the order in which the constraints
  // were made.
  ASSERT_GE(c.painted.labels.size(), 4u);
  const auto& lab = c.painted.labels;
  // Screen y grows downwards, so a smaller y is higher up. Each chip is compared with the midpoint
  // of its line.
  EXPECT_LT(lab[0].chip.center().y, v.to_screen({5, 0}).y) << "above the points";
  EXPECT_LT(lab[1].chip.center().y, v.to_screen({5, 20}).y) << "measured right to left, still above";
  EXPECT_LT(lab[2].chip.center().x, v.to_screen({-30, 5}).x) << "a vertical distance lies to the left";
  EXPECT_TRUE(lab[3].text.ends_with("\u00b0")) << lab[3].text;
  if (parallel) {
    EXPECT_EQ(lab.size(), 4u) << "parallel lines draw no angle";
  }
}

TEST(ParametricOverlay, CachedGlyphsDriveColoursCellsAndPlacement) {
  // The cache holds what the engine answered until the drawing changes, so
  // answers placed there are what the next frames draw.
  Parametric p;
  Cache& c = p.cache();
  const doc::Handle e = p.add(doc::Line{{3, 3, 0}, {4, 3, 0}});  // changes the drawing: refresh, then replace
  const doc::Handle e2 = p.add(doc::Line{{3, 4, 0}, {4, 4, 0}});
  const doc::Handle e3 = p.add(doc::Line{{3, 5, 0}, {4, 5, 0}});
  // This frame fetches the answers for the three new lines. It has to run before the glyphs are
  // replaced, or the refresh would overwrite them.
  p.h.frames(1);
  for (Glyph& g : c.glyphs) {
    if (g.name == "d1") g.satisfied = false;
  }
  const geom::Vec2 at{2, 2};
  // Twenty glyphs on one entity, to go past the limit of cells in a bar.
  for (std::uint32_t i = 0; i < 20; ++i) {
    c.glyphs.push_back(Glyph{100 + i, "Parallel", false, {e.hex()}, {at}, "", "", std::nullopt, true});
  }
  for (const doc::Handle other : {e2, e3}) {
    c.glyphs.push_back(Glyph{200 + static_cast<std::uint32_t>(other.value), "Equal", false, {other.hex()}, {at}, "", "",
                             std::nullopt, true});
  }
  // A coincidence is painted as a mark at its first anchor, not as a cell in a bar; the second
  // anchor does not add another mark.
  c.glyphs.push_back(Glyph{300, "Coincident", false, {p.a.hex(), p.b.hex()}, {at, {0, 0}}, "", "", std::nullopt, true});
  p.h.frames(1);
  ASSERT_NE(p.label("d1="), nullptr);
  EXPECT_EQ(p.label("d1=")->colour, IM_COL32(0xff, 0x8a, 0x6a, 255));
  EXPECT_EQ(p.label("d2=")->colour, IM_COL32(0x9f, 0xb6, 0xd6, 255));
  const Painted::Bar* many = p.bar(e);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->cells.size(), 16u) << "at most 16 cells";
  // Three bars anchored at one point stack 24 points apart.
  std::vector<float> tops;
  // The tops are sorted before comparing, so the order in which the bars were placed does not
  // matter. With bars 22 high, a step of 24 leaves a gap of 2.
  for (const Painted::Bar& b : p.painted().bars) {
    if (b.handle == e.hex() || b.handle == e2.hex() || b.handle == e3.hex()) tops.push_back(b.rect.min.y);
  }
  ASSERT_EQ(tops.size(), 3u);
  std::ranges::sort(tops);
  EXPECT_NEAR(tops[1] - tops[0], 24, 1e-3);
  EXPECT_NEAR(tops[2] - tops[1], 24, 1e-3);
  ASSERT_EQ(p.painted().coincidences.size(), 1u);
  EXPECT_EQ(p.painted().coincidences[0].first, p.h.app.canvas.view->to_screen(at));
  // The mark fades with the bars: 0.625 of 255 is 159 again.
  EXPECT_EQ(p.painted().coincidences[0].second, IM_COL32(0x3d, 0x8b, 0xfd, 159));
}

// [SECTION] The overlay's exact output

// FNV-1a over bytes, to pin what a frame drew without storing it.
struct Fnv {
  // The start value and the multiplier are built into the expected hashes further down; changing
  // either changes them all.
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the raw bytes of a value, so give it types without padding. That is why rectangles and
  // points are fed in member by member.
  template <class T>
  void pod(const T& v) { bytes(&v, sizeof v); }
  // The length goes in first, so that "ab" then "c" does not hash like "a" then "bc".
  void text(std::string_view s) {
    pod(s.size());
    bytes(s.data(), s.size());
  }
  void rect(const ScreenRect& r) {
    pod(r.min.x), pod(r.min.y), pod(r.max.x), pod(r.max.y);
  }
};

// Dimensions of every kind and axis, plain and computed expressions, bars
// that overlap and stack, a bar past its cell limit, coincidences and
// exceptions, drawn at several views, with the pointer on a label and on a
// cell: the vertices, indices and records must stay the same to the bit.
TEST(ParametricOverlay, FramesDrawExactlyWhatTheyDrew) {
  engine::Session session;
  (void)session.new_drawing(false);
  auto add = [&](doc::EntityKind k) { return *session.add_entity(std::move(k)); };
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 40; ++i) {
    const double x = (i % 8) * 40.0, y = (i / 8) * 12.0;
    lines.push_back(add(doc::Line{{x, y, 0}, {x + 25, y + (i % 3), 0}}));
  }
  const doc::Handle tilted = add(doc::Line{{0, 0, 0}, {20, 15, 0}});
  const doc::Handle circle = add(doc::Circle{{100, -60, 0}, 10});
  const doc::Handle arc = add(doc::Arc{{150, -60, 0}, 8, 0.3, 2.5});
  doc::LwPolyline pl;
  pl.vertices = {{{200, -40}}, {{240, -40}}, {{230, -10}}};
  pl.closed = true;
  const doc::Handle poly = add(pl);
  {
    // The constraints are written straight into the drawing instead of being made by commands, so
    // their ids, names and expressions are exactly those given here.
    doc::Drawing* d = *session.doc_mut();
    auto& list = d->constraints.mut();
    std::uint32_t id = 1;
    const auto put = [&](doc::ConstraintKind k, std::vector<doc::GeomRef> refs, std::string name = {},
                         std::string expr = {}) {
      list.push_back(doc::Constraint{id++, k, std::move(refs), std::move(name), std::move(expr)});
    };
    using Tag = doc::ConstraintKind::Tag;
    using K = doc::Sub::Kind;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const doc::Handle l = lines[i];
      if (i % 2 == 0) put(Tag::Horizontal, {{l, doc::Sub()}});
      put(doc::ConstraintKind::distance(doc::DistAxis::Aligned), {{l, doc::Sub()}}, "d" + std::to_string(i + 1),
          i % 4 == 1 ? "d1*1" : "25");
      if (i % 3 == 0) {
        put(doc::ConstraintKind::distance(doc::DistAxis::Horizontal), {{l, K::Start}, {l, K::End}},
            "h" + std::to_string(i + 1), "25");
      }
      if (i % 5 == 0) {
        put(doc::ConstraintKind::distance(doc::DistAxis::Vertical), {{l, K::Start}, {l, K::End}},
            "v" + std::to_string(i + 1), "1");
      }
    }
    put(Tag::Parallel, {{lines[0], doc::Sub()}, {lines[1], doc::Sub()}});
    put(Tag::Equal, {{lines[2], doc::Sub()}, {lines[3], doc::Sub()}});
    put(Tag::Coincident, {{lines[4], K::End}, {lines[5], K::Start}});
    for (int i = 0; i < 18; ++i) put(Tag::Fix, {{lines[6], doc::Sub()}});
    put(Tag::Angular, {{lines[0], doc::Sub()}, {tilted, doc::Sub()}}, "a1", "36.87");
    put(Tag::Radius, {{circle, doc::Sub()}}, "r1", "10");
    put(Tag::Diameter, {{arc, doc::Sub()}}, "dia1", "16");
    put(doc::ConstraintKind::distance(doc::DistAxis::Aligned), {{poly, doc::Sub::segment(2)}}, "s1", "30");
    put(Tag::Perpendicular, {{poly, doc::Sub::segment(0)}, {poly, doc::Sub::segment(1)}});
    auto& settings = d->parametric.mut().settings;
    settings.dim_exceptions.push_back(lines[9]);
    settings.bar_exceptions.push_back(lines[10]);
  }
  // The session moves into the application; later edits must go through app.session, not the local
  // variable.
  CadApp app(std::move(session), FileDialogProviders{});
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1200, 800);
  // Lets one draw list hold more vertices than a 16-bit index can reach by splitting it into
  // commands with vertex offsets, which the hash takes in too.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  Cache cache;
  // Draws one frame of the overlay at the given view and returns a hash of the geometry and the
  // records, with the label and bar counts. The shared cache is reused from call to call, so a
  // frame can depend on those before it.
  const auto frame = [&](const canvas::ScreenView& view, std::optional<ScreenPt> mouse) {
    // The toolkit takes a position of -FLT_MAX as having no mouse.
    io.MousePos = mouse ? ImVec2(mouse->x, mouse->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    draw_overlay(app, cache, *ImGui::GetWindowDrawList(), view, mouse.has_value());
    ImGui::End();
    ImGui::Render();
    Fnv f;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; i < dd->CmdListsCount; ++i) {
      const ImDrawList* dl = dd->CmdLists[i];
      f.bytes(dl->VtxBuffer.Data, static_cast<std::size_t>(dl->VtxBuffer.Size) * sizeof(ImDrawVert));
      f.bytes(dl->IdxBuffer.Data, static_cast<std::size_t>(dl->IdxBuffer.Size) * sizeof(ImDrawIdx));
      // Fields are picked out one by one, because a draw command also holds a texture reference
      // and callback pointers that can differ between runs.
      for (const ImDrawCmd& c : dl->CmdBuffer) f.pod(c.ElemCount), f.pod(c.VtxOffset), f.pod(c.IdxOffset);
    }
    const Painted& p = cache.painted;
    for (const Painted::Label& l : p.labels) {
      f.pod(l.id), f.text(l.text), f.text(l.tooltip), f.pod(l.colour), f.rect(l.chip);
    }
    for (const Painted::Bar& b : p.bars) {
      f.text(b.handle), f.rect(b.rect), f.pod(b.fill), f.pod(b.strip_colour), f.text(b.strip_text.value_or("-"));
      for (const Painted::Cell& c : b.cells) f.text(c.kind), f.pod(c.id), f.text(c.tooltip), f.rect(c.rect);
    }
    for (const auto& [pt, colour] : p.coincidences) f.pod(pt.x), f.pod(pt.y), f.pod(colour);
    f.text(p.summary.value_or("-"));
    f.pod(p.arrows);
    return std::tuple{f.h, p.labels.size(), p.bars.size()};
  };
  struct Case {
    geom::Vec2 centre;
    double scale;
    int pointer;  // 0 none, 1 on the first label, 2 on the second bar's first cell
    std::uint64_t hash;
    std::size_t labels, bars;
  };
  const Case cases[] = {
      {{140, 20}, 4.0, 0, 0x434b3a0d45e8abb7ull, 63, 22},
      {{140, 20}, 4.0, 1, 0x153d46a6922c6fa7ull, 63, 22},
      {{140, 20}, 4.0, 2, 0x3dbb70d27f5884a7ull, 63, 22},
      {{60, 30}, 11.5, 0, 0x77e5f6310032b19dull, 22, 10},
      {{120, -20}, 0.7, 0, 0xe266a5533a1e3e9aull, 64, 22},
      {{-500, 900}, 2.0, 0, 0xf831b561b59c0619ull, 0, 0},
  };
  for (const Case& c : cases) {
    const canvas::ScreenView view{{{0, 0}, {1200, 800}}, c.centre, c.scale};
    (void)frame(view, std::nullopt);
    // The first frame, without a pointer, supplies the positions to aim at. The emptiness checks
    // keep the view with nothing in it from being indexed.
    std::optional<ScreenPt> mouse;
    if (c.pointer == 1 && !cache.painted.labels.empty()) mouse = cache.painted.labels[0].chip.center();
    if (c.pointer == 2 && cache.painted.bars.size() > 1) mouse = cache.painted.bars[1].cells[0].rect.center();
    if (mouse) (void)frame(view, mouse);  // a tooltip shows from its second frame
    const auto [hash, labels, bars] = frame(view, mouse);
    EXPECT_EQ(hash, c.hash) << c.centre.x << " " << c.scale << " " << c.pointer;
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(bars, c.bars);
  }
  // Texts kept from frame to frame follow what they are made of: the
  // language, an expression, a name; each frame's records are those a
  // cache seeing the drawing for the first time makes.
  const auto records = [](const Painted& p) {
    std::vector<std::string> out;
    for (const Painted::Label& l : p.labels) out.push_back(l.text + "|" + l.tooltip);
    for (const Painted::Bar& b : p.bars) {
      for (const Painted::Cell& c : b.cells) out.push_back(c.kind + "|" + c.tooltip);
    }
    return out;
  };
  const canvas::ScreenView view{{{0, 0}, {1200, 800}}, {140, 20}, 4.0};
  const auto same_as_fresh = [&](std::string_view what) {
    (void)frame(view, std::nullopt);
    // A new cache has no texts to reuse, so it shows what the records ought to be. It draws in a
    // frame of its own that is never rendered, and only its records are compared.
    Cache fresh;
    ImGui::NewFrame();
    draw_overlay(app, fresh, *ImGui::GetForegroundDrawList(), view, false);
    ImGui::EndFrame();
    EXPECT_EQ(records(cache.painted), records(fresh.painted)) << what;
  };
  {
    // The scope puts the former language back at its end. The check after it then catches German
    // texts that stayed in the cache.
    i18n::LanguageScope german("de");
    same_as_fresh("in German");
  }
  same_as_fresh("back in English");
  {
    // The value 25.0 equals the old 25, so only the text differs: a cache that compared values
    // would keep the old label. The other edit changes a name and leaves the expression alone.
    doc::Drawing* d = *app.session.doc_mut();
    for (doc::Constraint& c : d->constraints.mut()) {
      if (c.name == "d1") c.expr = "25.0";
      if (c.name == "d3") c.name = "width";
    }
  }
  same_as_fresh("after an edit");
  ImGui::DestroyContext(ctx);
}

// [SECTION] Parameters Manager

TEST(ParametersManager, NamesAndFilter) {
  const auto rows = [](std::initializer_list<const char*> names) {
    std::vector<Row> out;
    for (const char* n : names) out.push_back(Row{n, "1", 1.0, std::nullopt, "user", ""});
    return out;
  };
  // The lowest free number is taken, filling the gap between user1 and user3. Names are compared
  // with their case, so User1 does not occupy user1.
  EXPECT_EQ(next_user_name(rows({"user1", "user3"})), "user2");
  EXPECT_EQ(next_user_name(rows({})), "user1");
  EXPECT_EQ(next_user_name(rows({"User1"})), "user1");
  // The filter ignores case and need not cover the whole name: D1 lets d10 through. An empty
  // filter passes everything.
  EXPECT_TRUE(passes_filter("d1", "D1"));
  EXPECT_TRUE(passes_filter("d10", "D1"));
  EXPECT_FALSE(passes_filter("ad", "D1"));
  EXPECT_TRUE(passes_filter("anything", ""));
}

// nth counts down on matching labels only, since the label is compared first; 0 is the first
// match. The result points into ws, so the list must outlive it.
const control::Widget* find(const std::vector<control::Widget>& ws, std::string_view label, std::size_t nth = 0) {
  for (const control::Widget& w : ws) {
    if (w.label == label && nth-- == 0) return &w;
  }
  return nullptr;
}

TEST(ParametersManager, ListsWithoutChangingAndEditsInOneStep) {
  Parametric p;
  p.h.app.ui_state.dialog = "parameters";
  p.h.frames(3);
  // Taken once the window is open and drawn, so the ten frames below measure listing alone.
  const std::uint64_t revision = p.doc().revision;
  const std::size_t steps = p.doc().undo.size();
  const auto drawing = p.doc().drawing;
  p.h.frames(10);
  // Listing every frame must not run the modifying command and its passes.
  EXPECT_EQ(p.doc().revision, revision);
  EXPECT_EQ(p.doc().undo.size(), steps);
  // Compares which drawing object is held, so replacing it with an identical copy would fail too.
  EXPECT_EQ(p.doc().drawing, drawing);
  EXPECT_EQ(parameter_rows(p.h.app).size(), 2u);

  auto ws = control::widgets();
  const control::Widget* add = find(ws, "\u0192x  New User Parameter");
  ASSERT_NE(add, nullptr);
  p.click({add->x + add->width / 2, add->y + add->height / 2});
  EXPECT_EQ(p.doc().undo.size(), steps + 1);
  const auto& after = parameter_rows(p.h.app);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].name, "user1");
  EXPECT_EQ(after[2].kind, "user");
  p.click({add->x + add->width / 2, add->y + add->height / 2});
  ASSERT_EQ(parameter_rows(p.h.app).size(), 4u);
  EXPECT_EQ(parameter_rows(p.h.app)[3].name, "user2");

  // Edit user1's expression: the field is the one on user1's row.
  p.h.frames(1);
  // Refilling ws ends the use of add, which pointed into the old contents.
  ws = control::widgets();
  const control::Widget* field = find(ws, "1");  // user1's expression field shows 1
  ASSERT_NE(field, nullptr);
  p.click({field->x + field->width / 2, field->y + field->height / 2});
  p.key(Key::End);
  // More backspaces than the single character needs; the spare ones do nothing on an empty field.
  for (int i = 0; i < 3; ++i) p.key(Key::Backspace);
  p.h.frames(6);
  p.h.layer.push(InputEvent::text_event("  7 "));
  p.h.frames(2);
  p.key(Key::Enter);
  p.h.frames(3);
  // The blanks around the typed 7 are dropped before the expression is stored. Two additions and
  // one edit make the three undo steps.
  EXPECT_EQ(parameter_rows(p.h.app)[2].expr, "7");
  EXPECT_EQ(p.doc().undo.size(), steps + 3);

  // Delete user2: the window's last Delete button (the window is drawn
  // after the menus and toolbars, which may have their own).
  const auto deletes = [] {
    std::vector<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      if (w.label == "Delete") out.push_back(w);
    }
    return out;
  };
  const std::vector<control::Widget> before = deletes();
  ASSERT_GE(before.size(), 2u);
  // Copied, as it is the row drawn last, user2, that has to go.
  const control::Widget del = before.back();
  p.click({del.x + del.width / 2, del.y + del.height / 2});
  ASSERT_EQ(parameter_rows(p.h.app).size(), 3u);
  EXPECT_EQ(parameter_rows(p.h.app)[2].name, "user1");
  EXPECT_EQ(deletes().size(), before.size() - 1) << "only user rows have a Delete button";
}

// The window's rows hold the drawing they were read from: shut before its
// last drawing closes, the window must not keep that drawing alive.
TEST(ParametersManager, ShutWindowLetsAClosedDrawingGo) {
  Parametric p;
  p.h.app.ui_state.dialog = "parameters";
  p.h.frames(2);
  ASSERT_EQ(parameter_rows(p.h.app).size(), 2u);
  // A weak reference watches the drawing without keeping it alive itself.
  const std::weak_ptr<const doc::Drawing> closed = p.doc().drawing;
  p.h.app.ui_state.dialog.reset();
  // The window gets one frame after being shut to release its rows, before the documents go. The
  // second frame lets the rest of the interface notice that the drawing is gone.
  p.h.frames(1);
  p.h.app.session.documents.clear();
  p.h.frames(1);
  EXPECT_TRUE(closed.expired()) << "the closed drawing is still held";
}

// [SECTION] Constraint Settings

TEST(ConstraintSettings, TypeListsKeepTheFixedOrderAndSpelling) {
  const std::vector<std::string> all = {"Coincident", "Collinear", "Parallel",   "Perpendicular", "Horizontal",
                                        "Vertical",   "Tangent",   "Concentric", "Equal"};
  std::vector<std::string> want = all;
  std::erase(want, "Tangent");
  EXPECT_EQ(managers::toggled_types(all, "Tangent", false), want);
  // Spelling is brought to the fixed form, so coincident comes back as Coincident, and a name
  // outside the list, such as Smooth, is dropped.
  EXPECT_EQ(managers::toggled_types({"coincident", "Smooth"}, "Equal", true),
            (std::vector<std::string>{"Coincident", "Equal"}));
}

TEST(ConstraintSettings, EachControlSendsItsKey) {
  Parametric p;
  p.h.app.ui_state.dialog = "csettings";
  p.h.frames(2);
  // Returns a fresh copy on each call, so every check sees the settings as they are after the last
  // control was used.
  const auto settings = [&] { return p.h.app.session.drawing()->parametric->settings; };
  EXPECT_FALSE(settings().infer);
  const auto press = [&](std::string_view label) {
    const auto ws = control::widgets();
    const control::Widget* w = find(ws, label);
    ASSERT_NE(w, nullptr) << label;
    // Clicks near the left edge, where the tick box is, instead of in the middle of the label.
    p.click({w->x + 8, w->y + w->height / 2});
  };
  press("Infer geometric constraints");
  EXPECT_TRUE(settings().infer);
  press("Show constraint bars");
  EXPECT_FALSE(settings().bars_visible);
  press("Show dynamic constraints");
  EXPECT_FALSE(settings().dims_visible);
  // Turning off one of the nine types leaves eight in the list.
  press("Tangent");
  EXPECT_EQ(settings().auto_types.size(), 8u);
  EXPECT_EQ(std::ranges::count(settings().auto_types, "Tangent"), 0);
  // Number fields: transparency, distance and angle tolerance, in that order.
  const auto type_into = [&](std::string_view shown, std::size_t nth, const char* text) {
    const auto ws = control::widgets();
    const control::Widget* w = find(ws, shown, nth);
    ASSERT_NE(w, nullptr) << shown;
    p.click({w->x + w->width / 2, w->y + w->height / 2});
    p.key(Key::End);
    for (int i = 0; i < 8; ++i) p.key(Key::Backspace);
    p.h.frames(12);
    p.h.layer.push(InputEvent::text_event(text));
    p.h.frames(2);
    p.key(Key::Enter);
    p.h.frames(3);
  };
  type_into("50", 0, "30");
  EXPECT_EQ(settings().bar_transparency, 30);
  type_into("0.05", 0, "0.2");
  EXPECT_DOUBLE_EQ(settings().distance_tolerance, 0.2);
  type_into("1", 0, "2.5");
  EXPECT_DOUBLE_EQ(settings().angle_tolerance, 2.5);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::parametric
