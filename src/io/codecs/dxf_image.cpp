// The raster image codec: planning and writing the IMAGE record and its
// objects, reading the record and filling it from its definition later.
#include "io/codecs/dxf_image.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "io/codecs/records.hpp"
#include "io/codecs/stores.hpp"
#include "io/dxf_ext.hpp"

namespace kavrel::io::dxf_image {

namespace {

// Upper limit on the clip vertices kept from one record. X and Y are limited apart, and groups
// past the limit are dropped while the rest of the record is still read.
constexpr std::size_t kMaxClip = 100000;

// Falls from the trimmed stored name to the file name without folder and last extension, then to
// "Image", so the result is never empty. With no stored name, "C:\pics\site.plan.png" gives
// "site.plan", and ".png" gives "Image".
std::string base_name(const doc::Image& im) {
  if (const std::string_view n = trim_white_space(im.name); !n.empty()) return std::string(n);
  std::string_view file = im.path;
  // Both separators count on each platform, since a drawing can carry a path from another system.
  if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file = file.substr(slash + 1);
  if (const auto dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
  file = trim_white_space(file);
  return file.empty() ? std::string("Image") : std::string(file);
}

// The form in which plan() compares names, so that "Site" and " site " count as the same
// dictionary entry.
std::string key_of(std::string_view name) { return ascii_uppercase(trim_white_space(name)); }

// Clamps before narrowing: 300 becomes 100, where a plain cast to eight bits would give 44.
std::uint8_t percent(std::int64_t v) noexcept { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 100)); }

}  // namespace

// Images with the same stored path and name share one definition, while each image handle gets a
// reactor of its own. Handles are taken as the walk goes, so the order of the entities decides the
// numbering and the name suffixes.
Plan plan(std::span<const doc::Entity* const> entities, dxf_write::W& w) {
  Plan p;
  std::unordered_set<std::string> taken;
  // (path, name) exactly as stored -> index of its definition.
  std::map<std::pair<std::string, std::string>, std::size_t> by_pair;
  for (const doc::Entity* e : entities) {
    const auto* im = e->kind.get_if<doc::Image>();
    // An image handle met a second time is skipped; otherwise its definition would list two
    // reactors for one image.
    if (!im || p.by_image.contains(e->handle.value)) continue;
    const auto pair = std::make_pair(im->path, im->name);
    std::size_t index = 0;
    if (const auto it = by_pair.find(pair); it != by_pair.end()) {
      index = it->second;
    } else {
      const std::string base = base_name(*im);
      std::string name = base;
      // Distinct pairs can still come to the same name. "Site", "site" and "SITE", in that order,
      // become "Site", "site_2" and "SITE_3", because the check ignores case and counts on from 2.
      for (std::uint64_t n = 2; taken.contains(key_of(name)); ++n) name = base + "_" + std::to_string(n);
      taken.insert(key_of(name));
      PlannedDef def;
      def.handle = w.take();
      def.name = std::move(name);
      // Size, pixel size and units come from the first image of the pair; later images that share
      // the definition do not change them.
      def.path = im->path;
      def.size = im->size;
      def.pixel_size = im->pixel_size;
      def.units = im->resolution_units;
      // The position is read before the push, and positions rather than pointers are kept because
      // the vector may move its elements as it grows.
      index = p.defs.size();
      p.defs.push_back(std::move(def));
      by_pair.emplace(pair, index);
    }
    std::string reactor = w.take();
    // The reactor handle is copied here and moved on the next line. Both places need the same
    // text: one becomes the reactor object's own handle, the other the image's reference to it.
    p.defs[index].reactors.emplace_back(reactor, e->handle);
    p.by_image.emplace(e->handle.value, std::make_pair(p.defs[index].handle, std::move(reactor)));
  }
  // These two handles are taken only when there is something to write, so a drawing without images
  // uses up no numbers.
  if (!p.defs.empty()) {
    p.dict_handle = w.take();
    p.vars_handle = w.take();
  }
  return p;
}

// Both handles must be the ones the plan holds for this image, since objects() writes the
// definition and the reactor under them.
std::vector<dxf::Tag> entity_tags(const doc::Image& im, const std::string& def_handle,
                                  const std::string& reactor_handle) {
  dxf_write::W b(0);
  b.i(90, 0);
  b.p(10, im.insert);
  b.p(11, im.u);
  b.p(12, im.v);
  b.p2(13, im.size.x, im.size.y);
  b.s(340, def_handle);
  b.i(70, im.display);
  b.i(280, im.clipping ? 1 : 0);
  b.i(281, std::min<int>(im.brightness, 100));
  b.i(282, std::min<int>(im.contrast, 100));
  b.i(283, std::min<int>(im.fade, 100));
  b.s(360, reactor_handle);
  std::vector<geom::Vec2> clip = im.clip;
  // With fewer than two points the clip becomes the whole image. Pixel centres lie on whole
  // numbers, so the edges are half a pixel out: 640 by 480 runs from (-0.5, -0.5) to (639.5,
  // 479.5).
  if (clip.size() < 2) clip = {{-0.5, -0.5}, {im.size.x - 0.5, im.size.y - 0.5}};
  // Two points are opposite corners of a rectangle, type 1; more points form a polygon, type 2.
  b.i(71, clip.size() == 2 ? 1 : 2);
  b.i(91, static_cast<std::int64_t>(clip.size()));
  for (const geom::Vec2& q : clip) b.p2(14, q.x, q.y);
  return std::move(b.out);
}

std::vector<dxf::Tag> objects(const Plan& plan, const std::string& owner) {
  if (plan.defs.empty()) return {};
  dxf_write::W b(0);
  b.s(0, "DICTIONARY");
  b.s(5, plan.dict_handle);
  b.s(330, owner);
  b.s(100, "AcDbDictionary");
  b.i(281, 1);
  for (const PlannedDef& d : plan.defs) {
    // The image's name is written only here, not in its IMAGEDEF; resolve_images gets it back by
    // joining this name and handle to the definition.
    b.s(3, d.name);
    b.s(350, d.handle);
  }
  for (const PlannedDef& d : plan.defs) {
    b.s(0, "IMAGEDEF");
    b.s(5, d.handle);
    b.s(102, "{ACAD_REACTORS");
    b.s(330, plan.dict_handle);
    // Links run both ways: the definition lists its reactors here, and each reactor below names
    // its image. The handles must match the group 5 values written in the inner loop.
    for (const auto& [reactor, image] : d.reactors) b.s(330, reactor);
    b.s(102, "}");
    b.s(330, plan.dict_handle);
    b.s(100, "AcDbRasterImageDef");
    b.i(90, 0);
    b.s(1, d.path);
    b.p2(10, d.size.x, d.size.y);
    b.p2(11, d.pixel_size.x, d.pixel_size.y);
    b.i(280, 1);
    b.i(281, d.units);
    for (const auto& [reactor, image] : d.reactors) {
      b.s(0, "IMAGEDEF_REACTOR");
      b.s(5, reactor);
      b.s(330, image.hex());
      b.s(100, "AcDbRasterImageDefReactor");
      b.i(90, 2);
      b.s(330, image.hex());
    }
  }
  b.s(0, "RASTERVARIABLES");
  b.s(5, plan.vars_handle);
  b.group("ACAD_REACTORS", 330, owner);
  b.s(330, owner);
  b.s(100, "AcDbRasterVariables");
  b.i(90, 0);
  b.i(70, 1);
  b.i(71, 1);
  b.i(72, 0);
  return std::move(b.out);
}

// Missing groups take defaults: a size of 1 by 1, display 7, clipping off, brightness and contrast
// 50, fade 0.
doc::Image read_entity(std::span<const dxf::Tag> tags) {
  const auto body = codecs::from_marker(tags, "AcDbRasterImage");
  const codecs::Rec r(body);
  doc::Image im;
  im.insert = r.p(10);
  im.u = r.p(11);
  im.v = r.p(12);
  im.size = {r.f64(13, 1.0), r.f64(23, 1.0)};
  const std::int64_t display = r.i64(70, 7);
  // A value that does not fit 16 bits goes back to the default; a cast alone would turn 65536 into
  // 0.
  im.display = display < 0 || display > 65535 ? 7 : static_cast<std::uint16_t>(display);
  im.clipping = r.i64(280, 0) != 0;
  im.brightness = percent(r.i64(281, 50));
  im.contrast = percent(r.i64(282, 50));
  im.fade = percent(r.i64(283, 0));
  std::vector<double> xs;
  std::vector<double> ys;
  for (const dxf::Tag& t : body) {
    if (t.code == 14 && xs.size() < kMaxClip) xs.push_back(t.f64());
    if (t.code == 24 && ys.size() < kMaxClip) ys.push_back(t.f64());
  }
  // X and Y are paired by position, so a lone coordinate at the end is dropped: four 14 groups and
  // three 24 groups give three points.
  const std::size_t n = std::min(xs.size(), ys.size());
  im.clip.reserve(n);
  for (std::size_t i = 0; i < n; ++i) im.clip.push_back({xs[i], ys[i]});
  if (r.i64(71, 0) == 1 && im.clip.size() > 2) im.clip.resize(2);
  // The record does not carry these four; an image whose definition is not found keeps these
  // values.
  im.path.clear();
  im.name.clear();
  im.pixel_size = {1, 1};
  im.resolution_units = 0;
  return im;
}

namespace {

// What one IMAGEDEF gives its images. The pixel size is unset unless both parts are present and
// positive, and then the image keeps the one it has.
struct Def {
  std::optional<geom::Vec2> pixel_size;
  std::string name;
  std::string path;
  std::uint8_t units = 0;
};

// Collects the handles first and modifies afterwards, so the store does not change under its own
// iteration. The Def pointers are borrowed from the caller's map.
void fill(doc::EntityStore& store, const std::unordered_map<std::uint64_t, const Def*>& map) {
  std::vector<std::pair<doc::Handle, const Def*>> todo;
  for (const doc::EntityRef& e : store.iter()) {
    if (!e->kind.get_if<doc::Image>()) continue;
    if (const auto it = map.find(e->handle.value); it != map.end()) todo.emplace_back(e->handle, it->second);
  }
  for (const auto& [h, def] : todo) {
    (void)store.modify(h, [def](doc::Entity& e) {
      auto* im = e.kind.get_if<doc::Image>();
      if (!im) return;
      im->path = def->path;
      im->name = def->name;
      if (def->pixel_size) im->pixel_size = *def->pixel_size;
      im->resolution_units = def->units;
    });
  }
}

bool any_image(const doc::Drawing& d) {
  bool any = codecs::holds<doc::Image>(*d.model);
  for (const doc::Layout& l : *d.layouts) any = any || codecs::holds<doc::Image>(l.entities);
  for (const auto& [key, b] : *d.blocks) any = any || (b && codecs::holds<doc::Image>(b->entities));
  return any;
}

// Reads definitions and dictionary names in one pass and joins them only after it, because a
// dictionary may stand before or after the definitions it names.
void resolve_images(std::span<const dxf::Section> sections, doc::Drawing& d,
                    const std::unordered_map<std::uint64_t, std::string>& image_def) {
  std::unordered_map<std::string, Def> defs;
  std::unordered_map<std::string, std::string> names;  // handle key -> dictionary entry name
  for (const dxf::Section& s : sections) {
    if (s.name == "OBJECTS") {
      codecs::each_record(s.tags, [&](std::string_view type, std::span<const dxf::Tag> rec) {
        if (type == "IMAGEDEF") {
          const codecs::Rec head(rec);
          const dxf::Tag* h = head.first(5);
          const std::string key = dxf_ext::handle_key(h ? h->str() : std::string());
          const codecs::Rec r(codecs::from_marker(rec, "AcDbRasterImageDef"));
          Def def;
          def.path = r.str(1);
          if (r.has(11) && r.has(21)) {
            const double x = r.f64(11);
            const double y = r.f64(21);
            if (x > 0 && y > 0) def.pixel_size = geom::Vec2{x, y};
          }
          const std::int64_t u = r.i64(281, 0);
          def.units = u >= 0 && u <= 255 ? static_cast<std::uint8_t>(u) : 0;
          defs[key] = std::move(def);
        } else if (type == "DICTIONARY") {
          // A name waits for the next 350 or 360 handle and serves only that one. Names from other
          // dictionaries land in the map too, but only those whose handle is an IMAGEDEF's are
          // looked up.
          std::optional<std::string> pending;
          for (const dxf::Tag& t : rec) {
            if (t.code == 3) {
              pending = t.str();
            } else if ((t.code == 350 || t.code == 360) && pending) {
              names[dxf_ext::handle_key(t.str())] = std::move(*pending);
              pending.reset();
            }
          }
        }
      });
    }
  }
  for (auto& [key, def] : defs) {
    if (const auto it = names.find(key); it != names.end()) def.name = it->second;
  }
  // Holds pointers into `defs`, which must not change from here until the stores are filled.
  std::unordered_map<std::uint64_t, const Def*> paired;
  for (const auto& [image, key] : image_def) {
    if (const auto it = defs.find(key); it != defs.end()) paired.emplace(image, &it->second);
  }
  if (paired.empty()) return;
  codecs::each_store(
      d,
      [&](const doc::Block& b) {
        for (const doc::EntityRef& e : b.entities.iter()) {
          if (e->kind.get_if<doc::Image>() && paired.contains(e->handle.value)) return true;
        }
        return false;
      },
      [&](doc::EntityStore& s) { fill(s, paired); });
}

}  // namespace

// Reads the IMAGE records again to learn which definition each handle names. A record without a
// readable handle or a 340 group is passed over, and for a repeated handle the last record counts.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& d) {
  if (!any_image(d)) return;
  std::unordered_map<std::uint64_t, std::string> image_def;  // image handle -> IMAGEDEF key
  for (const dxf::Section& s : sections) {
    if (s.name != "ENTITIES" && s.name != "BLOCKS") continue;
    codecs::each_record(s.tags, [&](std::string_view type, std::span<const dxf::Tag> rec) {
      if (type != "IMAGE") return;
      const codecs::Rec r(rec);
      const dxf::Tag* h = r.first(5);
      const dxf::Tag* def = r.first(340);
      if (!h || !def) return;
      const auto handle = doc::Handle::parse_hex(h->str());
      if (!handle) return;
      image_def[handle->value] = dxf_ext::handle_key(def->str());
    });
  }
  resolve_images(sections, d, image_def);
}

void resolve(std::span<const dxf::Section> sections, doc::Drawing& d, std::span<const ImageRef> images) {
  if (images.empty() || !any_image(d)) return;
  std::unordered_map<std::uint64_t, std::string> image_def;
  image_def.reserve(images.size());
  for (const auto& [h, key] : images) {
    // The key is compared with the definitions' keys as it stands, so it must already be in the
    // form handle_key gives.
    if (!key.empty()) image_def[h.value] = key;
  }
  resolve_images(sections, d, image_def);
}

}  // namespace kavrel::io::dxf_image
