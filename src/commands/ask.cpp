// The machine that asks on the command line for the parameters of a
// command that otherwise runs only from them, and the table of its
// questions, command by command.
#include "commands/ask.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/select_feed.hpp"
#include "engine/prompt.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::ask {

namespace {

enum class Kind : std::uint8_t {
  Text,          // a typed text (Enter: the default, else the command ends)
  OptionalText,  // as Text, but Enter leaves the parameter out
  Point,         // a point, as [x, y]
  Points,        // points until Enter (two at least), as [[x, y], ...]
  Pick,          // one object, as its handle
  Select,        // objects, as a list of handles (a selection made first is taken)
};

// The names a "?" lists, and the default a question offers.
using Names = std::vector<std::string> (*)(Session&);
using Default = std::optional<std::string> (*)(Session&);

struct Question {
  Kind kind = Kind::Text;
  std::string_view key;
  std::string_view text;
  Names names = nullptr;
  std::string_view listed;  // what the names are, before the list
  Default default_value = nullptr;
  bool numeric = false;  // a text that reads as a number goes as the number
  std::string_view next_text;  // Points: the question after the first point
};

struct Asking {
  std::string_view id;
  Question questions[3];
  std::size_t count = 0;
};

std::vector<std::string> dim_style_names(Session& s) {
  std::vector<std::string> out;
  if (const doc::Drawing* d = s.drawing()) {
    for (const doc::DimStyle& st : *d->dim_styles) out.push_back(st.name);
  }
  return out;
}

std::vector<std::string> layer_names(Session& s) {
  std::vector<std::string> out;
  if (const doc::Drawing* d = s.drawing()) {
    for (const doc::Layer& l : *d->layers) out.push_back(l.name);
  }
  return out;
}

std::optional<std::string> current_dim_style(Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  return d->header->str("DIMSTYLE", "Standard");
}

std::optional<std::string> current_layer(Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  return d->header->str("CLAYER", "0");
}

// The styles and the current one, as the command reports them when called
// with an empty object ({"current", "styles"}: names or records with one).
JsonValue report(Session& s, std::string_view id) {
  auto out = s.execute(id, JsonValue(JsonObject{}));
  return out ? std::move(*out) : JsonValue(nullptr);
}

std::vector<std::string> reported_styles(Session& s, std::string_view id) {
  std::vector<std::string> out;
  const JsonValue r = report(s, id);
  const JsonValue* styles = r.find("styles");
  if (styles == nullptr || !styles->is_array()) return out;
  for (const JsonValue& v : *styles->if_array()) {
    const JsonValue* name = v.is_object() ? v.find("name") : &v;
    if (name != nullptr && name->is_string()) out.emplace_back(*name->as_string());
  }
  return out;
}

std::optional<std::string> reported_current(Session& s, std::string_view id) {
  const JsonValue r = report(s, id);
  const JsonValue* current = r.find("current");
  if (current == nullptr || !current->is_string()) return std::nullopt;
  return std::string(*current->as_string());
}

std::optional<std::string> current_ltscale(Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  return fmt_real(d->header->f64("LTSCALE", 1.0));
}

std::vector<std::string> mlstyle_names(Session& s) { return reported_styles(s, "mlstyle"); }
std::optional<std::string> mlstyle_current(Session& s) { return reported_current(s, "mlstyle"); }
std::vector<std::string> plotstyle_names(Session& s) { return reported_styles(s, "plotstyle"); }
std::optional<std::string> plotstyle_current(Session& s) { return reported_current(s, "plotstyle"); }

constexpr Question ask(Kind kind, std::string_view key, std::string_view prompt, Names names = nullptr,
                       std::string_view listed = {}, Default default_value = nullptr, bool numeric = false) {
  Question q;
  q.kind = kind;
  q.key = key;
  q.text = prompt;
  q.names = names;
  q.listed = listed;
  q.default_value = default_value;
  q.numeric = numeric;
  return q;
}
constexpr Question text(std::string_view key, std::string_view prompt) { return ask(Kind::Text, key, prompt); }
constexpr Question point(std::string_view key, std::string_view prompt) { return ask(Kind::Point, key, prompt); }
constexpr Question pick(std::string_view key, std::string_view prompt) { return ask(Kind::Pick, key, prompt); }
constexpr Question select(std::string_view prompt) { return ask(Kind::Select, "handles", prompt); }
constexpr Question points(std::string_view key, std::string_view first, std::string_view next) {
  Question q = ask(Kind::Points, key, first);
  q.next_text = next;
  return q;
}
constexpr Question number(std::string_view key, std::string_view prompt) {
  return ask(Kind::Text, key, prompt, nullptr, {}, nullptr, /*numeric=*/true);
}

constexpr Question kDimStyle =
    ask(Kind::Text, "name", "Enter dimension style name", dim_style_names, "Dimension styles", current_dim_style);
constexpr Question kLayer =
    ask(Kind::Text, "name", "Enter layer name to make current", layer_names, "Layers", current_layer);
constexpr Question kMlStyle =
    ask(Kind::Text, "name", "Enter multiline style name", mlstyle_names, "Multiline styles", mlstyle_current);
constexpr Question kPlotStyle =
    ask(Kind::Text, "name", "Enter plot style name", plotstyle_names, "Plot styles", plotstyle_current);
constexpr Question kMatchLayer =
    ask(Kind::Text, "layer", "Enter target layer name", layer_names, "Layers");

// Commands whose rows run from parameters alone, with what they ask for.
constexpr Asking kAskings[] = {
    {"dimstyle", {kDimStyle}, 1},
    {"dimstyle.dimension", {kDimStyle}, 1},
    {"mlstyle", {kMlStyle}, 1},
    {"plotstyle", {kPlotStyle}, 1},
    {"color", {number("color", "Enter default object color")}, 1},
    {"lweight", {number("lineweight", "Enter default lineweight")}, 1},
    {"limits", {point("min", "Specify lower left corner"), point("max", "Specify upper right corner")}, 2},
    {"layer.current", {kLayer}, 1},
    {"laymch", {select("Select objects to be changed"), kMatchLayer}, 2},
    {"layiso", {select("Select objects on the layers to be isolated")}, 1},
    {"find", {text("find", "Enter text to find"),
              ask(Kind::OptionalText, "replace", "Enter replacement text (Enter: find only)")},
     2},
    {"datalink", {pick("handle", "Select a table"), text("path", "Enter data file name")}, 2},
    {"radius.measure", {pick("handle", "Select arc or circle")}, 1},
    {"angle.measure",
     {point("vertex", "Specify angle vertex"), point("p1", "Specify first angle endpoint"),
      point("p2", "Specify second angle endpoint")},
     3},
    {"base", {point("at", "Enter base point")}, 1},
    {"dimtedit.home", {select("Select dimensions")}, 1},
    {"dimtedit.left", {select("Select dimensions")}, 1},
    {"dimtedit.center", {select("Select dimensions")}, 1},
    {"dimtedit.right", {select("Select dimensions")}, 1},
    {"leader",
     {points("points", "Specify leader start point", "Specify next point"),
      ask(Kind::OptionalText, "text", "Enter annotation text (Enter: none)")},
     2},
    {"wblock", {text("path", "Enter file name")}, 1},
    {"getvar", {text("name", "Enter variable name")}, 1},
    {"measuregeom", {point("p1", "Specify first point"), point("p2", "Specify second point")}, 2},
    {"ltscale", {ask(Kind::Text, "scale", "Enter new linetype scale factor", nullptr, {}, current_ltscale,
                     /*numeric=*/true)},
     1},
    {"breakatpoint", {pick("handle", "Select object to break"), point("at", "Specify break point")}, 2},
};
constexpr std::size_t kAskingCount = sizeof kAskings / sizeof kAskings[0];

// A whole number or a decimal, as the scripted forms take numbers.
std::optional<double> as_number(std::string_view t) {
  t = trim_white_space(t);
  if (t.empty()) return std::nullopt;
  return parse_real(t);
}

// The name the prompts of a dotted scripting form go under: the command a
// user knows it as.
std::string_view shown_name(std::string_view id) {
  if (id == "dimstyle.dimension") return "dimstyle";
  if (id == "layer.current") return "clayer";
  if (id == "radius.measure" || id == "angle.measure") return "measuregeom";
  if (id.starts_with("dimtedit.")) return "dimtedit";
  return id;
}

class AskRun final : public Interactive {
 public:
  explicit AskRun(const Asking& asking) : asking_(asking) {}

  std::string name() const override { return ascii_uppercase(shown_name(asking_.id)); }

  Prompt prompt(const Session& /*session*/) const override {
    const Question& q = current();
    Accept a;
    switch (q.kind) {
      case Kind::Text:
      case Kind::OptionalText: {
        a.text = true;
        a.enter = true;
        Prompt p = Prompt::ask(std::string(q.text), a);
        if (q.names != nullptr) p = std::move(p).kw({"?"});
        if (default_) p = std::move(p).with_default(*default_);
        return p;
      }
      case Kind::Point:
        a.point = true;
        a.enter = true;
        return Prompt::ask(std::string(q.text), a);
      case Kind::Points: {
        a.point = true;
        a.enter = true;
        Prompt p = Prompt::ask(std::string(points_.empty() ? q.text : q.next_text), a);
        if (!points_.empty()) p.base = points_.back();
        return p;
      }
      case Kind::Pick:
      case Kind::Select: {
        Prompt p = phase_.prompt();
        if (!phase_.remove) p.text = std::string(q.text);
        return p;
      }
    }
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override { return settle(session); }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override {
    const Question& q = current();
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    switch (q.kind) {
      case Kind::Text:
      case Kind::OptionalText: {
        if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "?") return list(session, q);
        if (const auto* t = in.as<Input::Text>()) {
          if (q.names != nullptr && trim_white_space(t->text) == "?") return list(session, q);
          answer(q, t->text);
          return next(session);
        }
        if (in.is<Input::Enter>()) {
          if (q.kind == Kind::OptionalText) return next(session);
          if (!default_) return Step::Done;
          answer(q, *default_);
          return next(session);
        }
        return Step::Continue;
      }
      case Kind::Point: {
        std::optional<geom::Vec2> p;
        if (const auto* pt = in.as<Input::Point>()) p = pt->p;
        if (const auto* picked = in.as<Input::Picked>()) p = picked->hit.point;
        if (p) {
          params_.set(std::string(q.key), JsonArray{p->x, p->y});
          session.last_point = *p;
          return next(session);
        }
        if (in.is<Input::Enter>()) return Step::Done;
        return Step::Continue;
      }
      case Kind::Points: {
        std::optional<geom::Vec2> p;
        if (const auto* pt = in.as<Input::Point>()) p = pt->p;
        if (const auto* picked = in.as<Input::Picked>()) p = picked->hit.point;
        if (p) {
          points_.push_back(*p);
          session.last_point = *p;
          return Step::Continue;
        }
        if (!in.is<Input::Enter>()) return Step::Continue;
        if (points_.size() < 2) return Step::Done;
        JsonArray list;
        for (const geom::Vec2 v : points_) list.emplace_back(JsonArray{v.x, v.y});
        params_.set(std::string(q.key), JsonValue(std::move(list)));
        return next(session);
      }
      case Kind::Pick:
      case Kind::Select: {
        Selected picked = feed_select(phase_, session, in, /*nothing=*/Step::Done);
        if (picked.answer) return *picked.answer;
        take(q, picked.handles);
        session.set_selection({});
        return next(session);
      }
    }
    std::unreachable();
  }

 private:
  const Question& current() const { return asking_.questions[at_ < asking_.count ? at_ : asking_.count - 1]; }

  void answer(const Question& q, std::string_view typed) {
    const std::string_view t = trim_white_space(typed);
    if (q.numeric) {
      if (auto n = as_number(t)) {
        params_.set(std::string(q.key), *n);
        return;
      }
    }
    params_.set(std::string(q.key), std::string(t));
  }

  void take(const Question& q, const std::vector<doc::Handle>& handles) {
    if (q.kind == Kind::Pick) {
      if (!handles.empty()) params_.set(std::string(q.key), handles.front().hex());
      return;
    }
    JsonArray list;
    for (const doc::Handle h : handles) list.emplace_back(h.hex());
    params_.set(std::string(q.key), JsonValue(std::move(list)));
  }

  std::expected<Step, EngineError> list(Session& session, const Question& q) {
    std::string names;
    for (const std::string& n : q.names(session)) names += (names.empty() ? "" : ", ") + n;
    session.echo(std::string(q.listed) + ": " + names);
    return Step::Continue;
  }

  std::expected<Step, EngineError> next(Session& session) {
    ++at_;
    return settle(session);
  }

  // Sets up the question now due (a selection made first answers a
  // selection question), or runs the command once all are answered.
  std::expected<Step, EngineError> settle(Session& session) {
    while (at_ < asking_.count) {
      const Question& q = asking_.questions[at_];
      default_ = q.default_value != nullptr ? q.default_value(session) : std::nullopt;
      if (q.kind != Kind::Pick && q.kind != Kind::Select) return Step::Continue;
      phase_ = SelectPhase{};
      phase_.single = q.kind == Kind::Pick;
      const std::vector<doc::Handle> chosen = session.selection();
      if (q.kind == Kind::Pick || !session.settings.pickfirst || chosen.empty()) return Step::Continue;
      session.remember_selection(chosen);
      take(q, chosen);
      ++at_;
    }
    return run(session);
  }

  std::expected<Step, EngineError> run(Session& session) {
    auto out = session.execute(asking_.id, JsonValue(params_));
    if (!out) {
      // The answers were the user's: what was wrong with them is said in
      // the command's own words.
      if (const auto* bad = out.error().as<EngineError::InvalidParams>()) {
        session.echo(bad->message);
        return Step::Done;
      }
      return std::unexpected(out.error());
    }
    if (const JsonValue* m = out->find("message"); m != nullptr && m->is_string()) {
      session.echo(std::string(*m->as_string()));
    } else if (const JsonValue* v = out->find("value"); v != nullptr && out->find("name") != nullptr) {
      // A variable read: its name and value, as the history shows settings.
      const JsonValue* name = out->find("name");
      const std::string text = v->is_string() ? std::string(*v->as_string()) : to_json(*v);
      session.echo(std::string(name->is_string() ? *name->as_string() : std::string_view()) + " = " + text);
    }
    return Step::Done;
  }

  const Asking& asking_;
  std::size_t at_ = 0;
  JsonObject params_;
  SelectPhase phase_;
  std::vector<geom::Vec2> points_;      // of a Points question
  std::optional<std::string> default_;  // of the question now asked
};

template <std::size_t I>
std::expected<std::unique_ptr<Interactive>, EngineError> make(const Session&) {
  return std::make_unique<AskRun>(kAskings[I]);
}

template <std::size_t... I>
constexpr std::array<CommandSpec::Factory, sizeof...(I)> factories(std::index_sequence<I...>) {
  return {&make<I>...};
}

constexpr auto kFactories = factories(std::make_index_sequence<kAskingCount>{});

void attach(std::vector<CommandSpec>& rows) {
  for (CommandSpec& row : rows) {
    if (row.factory != nullptr) continue;
    for (std::size_t i = 0; i < kAskingCount; ++i) {
      if (kAskings[i].id == row.id) row.factory = kFactories[i];
    }
  }
}

}  // namespace

bool asks(std::string_view id) {
  return std::ranges::any_of(kAskings, [&](const Asking& a) { return a.id == id; });
}

std::optional<Result> start(Session& session, std::string_view name) {
  // Only the process-wide rows have asking twins (a registry made for a
  // test names rows of its own).
  const std::vector<CommandSpec>& plain = command_specs();
  if (session.registry.rows.data() != plain.data()) return std::nullopt;
  // "_" and "." in front only say the name is not translated or redefined.
  std::string_view bare = trim_white_space(name);
  while (!bare.empty() && (bare.front() == '_' || bare.front() == '.')) bare.remove_prefix(1);
  const CommandSpec* row = session.registry.find(session.registry.resolve_alias(bare));
  if (row == nullptr || row->factory != nullptr) return std::nullopt;
  if (!asks(row->id)) return std::nullopt;
  static const std::vector<CommandSpec> asking_rows = [] {
    std::vector<CommandSpec> rows = command_specs();
    attach(rows);
    return rows;
  }();
  // Session::start, run over the twins for this one call: the echo, the
  // availability check and the machine's installation stay its own. The
  // machine then runs the row's scripted form, which is the same in both.
  const std::span<const CommandSpec> own = session.registry.rows;
  const std::size_t mark = session.history.size();
  session.registry.rows = asking_rows;
  Result started = session.start(name);
  session.registry.rows = own;
  // A dotted form reached from a second menu (Dimension > Dimension
  // Style...) is echoed as the command it stands for, so the history and
  // Recent Commands name the command the user knows.
  if (const std::string_view shown = shown_name(row->id); shown != row->id && mark < session.history.size()) {
    std::string& echoed = session.history[mark];
    if (echoed == "Command: " + ascii_uppercase(row->id)) echoed = "Command: " + ascii_uppercase(shown);
  }
  return started;
}

}  // namespace kavrel::commands::ask
