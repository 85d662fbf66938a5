// System variables: names, every value kind with its range and refusal,
// read-only variables, texts that could break a saved file, the stored
// command defaults, header and dimension variables, and the listing.
#include "engine/sysvar.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "doc/text.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// value() throws when the text is not JSON, so a mistyped case fails its test instead of passing
// for a refusal. The text is JSON source: 12 is a number, while a string needs quotes of its own,
// as in "\"+12\"".
JsonValue js(std::string_view text) { return parse_json(text).value(); }

// Gives the value as JSON text, so its kind is compared along with it: a real shows as 45.0, an
// integer as 45 and a text in quotes. The bare word unknown cannot be mistaken for a text
// variable's value, which would carry quotes.
std::string read(const Session& s, std::string_view name) {
  const auto v = sysvars::get(s, name);
  return v ? to_json(*v) : "unknown";
}

// The refusal's message, or "ok".
std::string set(Session& s, std::string_view name, std::string_view value) {
  const auto r = sysvars::set(s, name, js(value));
  if (r) return "ok";
  // as() yields null for any other kind of error, and those fall through to display() below, so
  // callers compare one string whatever the kind.
  if (const auto* p = r.error().as<EngineError::InvalidParams>()) {
    // The check does not stop the helper, so the message is still returned and compared. Each
    // InvalidParams refusal in these tests is checked for its id here.
    EXPECT_EQ(p->id, "setvar");
    return p->message;
  }
  return r.error().display();
}

// Each test gets a new fixture and so a new Session. Some settings are set through functions that
// take no session and would outlive it, so the destructor puts them back; a variable added to the
// tests with storage of that kind needs a reset there too.
class SysvarTest : public ::testing::Test {
 protected:
  // Opens the one document that drawing() and documents[0] rely on in the tests below.
  SysvarTest() { s.new_drawing(false); }
  ~SysvarTest() override {
    // The SAVETIME rows leave 599 behind. Resetting in the destructor also works when a failed
    // ASSERT has ended the test early.
    autosave::set_savetime(autosave::kDefaultSaveTime);
    templates::set_qnew_template("");
    ttf::set_font_alt("");
  }
  // Needs an open document, as drawing() is dereferenced without a check. Call it again after a
  // set instead of keeping the reference, because a write can put a new drawing in place.
  const doc::Header& header() { return *s.drawing()->header; }
  Session s;
};

TEST_F(SysvarTest, NamesAreTrimmedAndCaseInsensitive) {
  ASSERT_EQ(set(s, " osmode ", "7"), "ok");
  for (const char* name : {"osmode", "OsMode", "  OSMODE\t"}) EXPECT_EQ(read(s, name), "7") << name;
  // The refusal gives the name in its upper-case form without the blanks, not as it was typed.
  EXPECT_EQ(set(s, " osMode ", "-1"), "invalid value for OSMODE");
  EXPECT_EQ(read(s, "NOSUCHVARIABLE"), "unknown");
}

// Each case sets a value and reads the variable back, or expects the message.
struct SetCase {
  const char* name;
  // JSON source, as js() takes it
  const char* value;
  const char* result;  // the read-back JSON, or the refusal's message
};

// The cases run in order on one session and nothing is reset between them. A row therefore starts
// from what the rows before it left, and the checks that follow a table see the last accepted
// value of each variable.
void run_cases(Session& s, std::span<const SetCase> cases) {
  for (const SetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " = " << c.value);
    const std::string before = read(s, c.name);
    const std::string outcome = set(s, c.name, c.value);
    // The row does not say which outcome it expects, and need not: a value wrongly accepted reads
    // back as JSON that differs from the message, and a value wrongly refused gives a message that
    // differs from the JSON.
    if (outcome == "ok") {
      EXPECT_EQ(read(s, c.name), c.result);
    } else {
      EXPECT_EQ(outcome, c.result);
      EXPECT_EQ(read(s, c.name), before);  // a refused value changes nothing
    }
  }
}

TEST_F(SysvarTest, EngineHeldVariables) {
  // OSMODE 49151 & 32767 is 16383. AUTOSNAP 16 reads back as 53 (16 + 1 + 4 + 32) and 63 as 61,
  // without the 2, so the value read need not be the value set. ANNOAUTOSCALE keeps the sign, but
  // 1 reads back as 4. Eleven extra polar angles are refused, and empty pieces between semicolons
  // are dropped. A zero spacing is refused for SNAPUNIT but taken for GRIDUNIT. ANGBASE wraps: 450
  // - 360 is 90, and 100 grads are 90 degrees as well.
  const SetCase cases[] = {
      // OSMODE: a non-negative integer or digits, masked with 32767.
      {"OSMODE", "49151", "16383"},
      {"OSMODE", "\"+12\"", "12"},
      {"OSMODE", "-1", "invalid value for OSMODE"},
      {"OSMODE", "1.5", "invalid value for OSMODE"},
      {"OSMODE", "\"-3\"", "invalid value for OSMODE"},
      // Booleans: true/false, integers and integer texts.
      {"ORTHOMODE", "true", "1"},
      {"ORTHOMODE", "0", "0"},
      {"ORTHOMODE", "\" -7 \"", "1"},
      {"ORTHOMODE", "1.5", "invalid value for ORTHOMODE"},
      {"ORTHOMODE", "\"yes\"", "invalid value for ORTHOMODE"},
      {"ORTHOMODE", "null", "invalid value for ORTHOMODE"},
      {"ORTHOMODE", "18446744073709551615", "invalid value for ORTHOMODE"},
      // Degrees shown, radians held.
      {"POLARANG", "45", "45.0"},
      {"POLARANG", "0", "invalid value for POLARANG"},
      {"POLARANG", "-10", "invalid value for POLARANG"},
      {"POLARANG", "true", "invalid value for POLARANG"},
      {"POLARADDANG", "\"10; 20;;30\"", "\"10;20;30\""},
      {"POLARADDANG", "15", "\"15\""},
      {"POLARADDANG", "\"1;2;3;4;5;6;7;8;9;10;11\"", "invalid value for POLARADDANG"},
      {"POLARADDANG", "\"10;x\"", "invalid value for POLARADDANG"},
      {"POLARADDANG", "\" \"", "\"\""},
      {"POLARDIST", "1e12", "invalid value for POLARDIST"},
      {"POLARDIST", "2.5", "2.5"},
      {"POLARMODE", "15", "15"},
      {"POLARMODE", "16", "invalid value for POLARMODE"},
      {"SNAPTYPE", "1", "1"},
      {"SNAPTYPE", "2", "invalid value for SNAPTYPE"},
      {"AUTOSNAP", "16", "53"},
      {"AUTOSNAP", "63", "61"},
      {"AUTOSNAP", "64", "invalid value for AUTOSNAP"},
      {"ANNOAUTOSCALE", "5", "invalid value for ANNOAUTOSCALE"},
      {"ANNOAUTOSCALE", "1", "4"},
      {"ANNOAUTOSCALE", "-1", "-4"},
      {"SNAPSTYL", "1", "1"},
      {"SNAPISOPAIR", "2", "2"},
      {"SNAPISOPAIR", "3", "invalid value for SNAPISOPAIR"},
      // Clamping rows clamp instead of refusing.
      {"APERTURE", "0", "1.0"},
      {"APERTURE", "80", "50.0"},
      {"APERTURE", "\"12\"", "12.0"},
      {"APERTURE", "true", "invalid value for APERTURE"},
      {"PICKBOX", "-3", "0.0"},
      {"GRIPSIZE", "300", "255.0"},
      {"CURSORSIZE", "0.5", "1.0"},
      {"GRIDMAJOR", "7.9", "7"},
      {"GRIDMAJOR", "1000", "100"},
      {"MAXARRAY", "5", "100"},
      {"MAXARRAY", "1e9", "10000000"},
      {"ZOOMFACTOR", "2", "invalid value for ZOOMFACTOR"},
      {"ZOOMFACTOR", "100", "100"},
      {"DYNDIGRIP", "32", "invalid value for DYNDIGRIP"},
      {"DYNDIVIS", "2", "2"},
      {"PICKSTYLE", "4", "invalid value for PICKSTYLE"},
      {"SELECTSIMILARMODE", "256", "invalid value for SELECTSIMILARMODE"},
      {"QPMODE", "-5", "0"},
      {"QPMODE", "3", "1"},
      {"SAVETIME", "601", "invalid value for SAVETIME"},
      {"SAVETIME", "599.9", "599"},
      {"OBJECTISOLATIONMODE", "0", "0"},
      {"OBJECTISOLATIONMODE", "1", "OBJECTISOLATIONMODE 1 (isolation saved with the drawing) is not available yet"},
      {"OBJECTISOLATIONMODE", "2", "invalid value for OBJECTISOLATIONMODE"},
      {"QNEWTEMPLATE", "\" acad.dwt \"", "\"acad.dwt\""},
      {"QNEWTEMPLATE", "\".\"", "\"\""},
      {"QNEWTEMPLATE", "3", "invalid value for QNEWTEMPLATE"},
      {"FONTFALLBACK", "\"a, b;;c \"", "\"a, b, c\""},
      // Kept in the drawing.
      {"SNAPUNIT", "[10, 5]", "[10.0,5.0]"},
      {"SNAPUNIT", "2", "[2.0,2.0]"},
      {"SNAPUNIT", "\"3,4\"", "[3.0,4.0]"},
      {"SNAPUNIT", "[0, 5]", "invalid value for SNAPUNIT"},
      {"GRIDUNIT", "[0, 5]", "[0.0,5.0]"},
      {"GRIDUNIT", "[-1, 5]", "invalid value for GRIDUNIT"},
      {"ANGBASE", "450", "90.0"},
      {"ANGBASE", "\"100g\"", "90.0"},
      {"ANGBASE", "\"east\"", "invalid value for ANGBASE"},
      {"CONSTRAINTINFER", "1", "1"},
  };
  run_cases(s, cases);
  // The last accepted POLARANG was 45, held as pi/4 radians; the three refused rows after it left
  // it alone. The comparison is exact, so even a last-digit change in the conversion fails.
  EXPECT_EQ(s.settings.polarang, 0.7853981633974483);
  EXPECT_TRUE(s.settings.polarmode && s.settings.otrack);  // AUTOSNAP 63 after 16
  EXPECT_EQ(s.settings.isoplane, IsoPlane::Right);
  // From the text "3,4", since [0, 5] was refused after it. The header holds a 3D point with z 0,
  // while the variable reads as a pair.
  EXPECT_EQ(*header().get("SNAPUNIT"), doc::HVal::from_point({3, 4, 0}));
  EXPECT_EQ(*header().get("GRIDUNIT"), doc::HVal::from_point({0, 5, 0}));
  // The header holds radians although ANGBASE is set and read in degrees: the 100 grads of the
  // last accepted row are pi/2. if_real() must find a real here, or the dereference is invalid.
  EXPECT_DOUBLE_EQ(*header().get("ANGBASE")->if_real(), 1.5707963267948966);
}

TEST_F(SysvarTest, ReadOnlyVariablesAreRefused) {
  // The last name is in lower case to show that the refusal still reports it in upper case.
  for (const char* name : {"CMDNAMES", "DWGNAME", "DBMOD", "CTAB", "LASTPOINT", "VIEWCTR", "VIEWSIZE", "EXTMIN",
                           "EXTMAX", "UNDOCTL", "UNDOMARKS", "CPLOTSTYLE", "cannoscalevalue"}) {
    SCOPED_TRACE(name);
    const std::string before = read(s, name);
    EXPECT_EQ(set(s, name, "1"), ascii_uppercase(name) + " is read-only");
    EXPECT_EQ(read(s, name), before);
  }
  // The question follows the same name rules as reading and setting: blanks and case do not
  // matter.
  EXPECT_TRUE(sysvars::is_read_only(" ctab "));
  EXPECT_FALSE(sysvars::is_read_only("OSMODE"));
  // What a new drawing shows before anything is done to it. The view centre (6, 4.5) is the middle
  // of an area from (0, 0) to (12, 9).
  EXPECT_EQ(read(s, "CTAB"), "\"Model\"");
  EXPECT_EQ(read(s, "DWGNAME"), "\"Drawing1\"");
  EXPECT_EQ(read(s, "CPLOTSTYLE"), "\"ByLayer\"");
  EXPECT_EQ(read(s, "VIEWCTR"), "[6.0,4.5]");
  EXPECT_EQ(read(s, "CANNOSCALEVALUE"), "1.0");
  EXPECT_EQ(read(s, "UNDOCTL"), "53");
}

TEST_F(SysvarTest, DocumentStateReads) {
  // The line's two ends are the corners of its box, so EXTMIN and EXTMAX below repeat them without
  // z. Adding it also turns DBMOD to 1, but does not zoom: VIEWSIZE stays at 10.
  ASSERT_TRUE(s.add_entity(doc::Line{{1, 2, 0}, {3, 4, 0}}));
  EXPECT_EQ(read(s, "EXTMIN"), "[1.0,2.0]");
  EXPECT_EQ(read(s, "EXTMAX"), "[3.0,4.0]");
  EXPECT_EQ(read(s, "VIEWSIZE"), "10.0");
  EXPECT_EQ(read(s, "DBMOD"), "1");
  EXPECT_EQ(read(s, "UNDOMARKS"), "0");
  // From here on the state is written straight into the session and document, which shows that
  // each read takes the value afresh.
  s.documents[0].undo_mark();
  EXPECT_EQ(read(s, "UNDOMARKS"), "1");
  s.last_point = {7, 8};
  EXPECT_EQ(read(s, "LASTPOINT"), "[7.0,8.0]");
  EXPECT_EQ(read(s, "CMDNAMES"), "\"\"");
  // A running command made by hand with nothing but its id, which is enough for CMDNAMES; the id
  // is shown in upper case.
  Running r;
  r.id = "line";
  s.running = std::move(r);
  EXPECT_EQ(read(s, "CMDNAMES"), "\"LINE\"");
  s.running.reset();
  // CTAB shows the document's layout name; with none set it read Model in the test above.
  s.documents[0].layout = "Layout2";
  EXPECT_EQ(read(s, "CTAB"), "\"Layout2\"");
}

TEST_F(SysvarTest, DrawingVariablesMakeTheDocumentModified) {
  EXPECT_EQ(read(s, "DBMOD"), "0");
  ASSERT_EQ(set(s, "GRIDUNIT", "[1, 1]"), "ok");
  EXPECT_EQ(read(s, "DBMOD"), "1");
  // Session settings do not touch the drawing.
  s.documents[0].saved = s.documents[0].drawing;
  // The line before made the saved copy equal to the current drawing. That alone brings DBMOD back
  // to 0, so it compares the two and is not a flag set by writes. GRIDMODE must leave them equal.
  ASSERT_EQ(set(s, "GRIDMODE", "0"), "ok");
  EXPECT_EQ(read(s, "DBMOD"), "0");
}

TEST_F(SysvarTest, FontAlternateIsTrimmedAndCut) {
  ASSERT_EQ(set(s, "FONTALT", "\" simplex.shx \""), "ok");
  EXPECT_EQ(read(s, "FONTALT"), "\"simplex.shx\"");
  // 300 characters are cut to the first 255 and accepted, where other variables refuse what is out
  // of range.
  const std::string long_name(300, 'x');
  ASSERT_EQ(set(s, "FONTALT", "\"" + long_name + "\""), "ok");
  EXPECT_EQ(read(s, "FONTALT"), "\"" + std::string(255, 'x') + "\"");
  // A single dot stands for none and clears the name.
  ASSERT_EQ(set(s, "FONTALT", "\".\""), "ok");
  EXPECT_EQ(read(s, "FONTALT"), "\"\"");
}

// A line feed in a text would end the value's line in a saved drawing file
// and start groups of the sender's choosing.
TEST_F(SysvarTest, TextsWithControlCharactersAreRefused) {
  // The note follows the usual message for each name. CANNOSCALE and HPNAME give it as well, not
  // their own complaint about an unlisted scale or pattern, so this check comes before theirs.
  const std::string expected = " (a text without line breaks or other control characters)";
  // Holds on to the drawing as it was, so the comparison after the loops shows that none of the
  // refused texts led to a write.
  const SharedDrawing before = s.documents[0].drawing;
  for (const char* name : {"QNEWTEMPLATE", "FONTALT", "FONTFALLBACK", "SAVEFILEPATH", "CANNOSCALE", "INSNAME", "HPNAME",
                           "USERS1", "DIMPOST"}) {
    // Raw strings keep the backslashes, so the JSON parser and not the C++ compiler makes the
    // control characters: line feed, carriage return, tab and delete (7f).
    for (const char* value : {R"("a\nb")", R"("a\r\n0\nLINE")", R"("tab\there")", R"("\u007f")"}) {
      SCOPED_TRACE(testing::Message() << name << " = " << value);
      const std::string old = read(s, name);
      EXPECT_EQ(set(s, name, value), "invalid value for " + std::string(name) + expected);
      EXPECT_EQ(read(s, name), old);
    }
  }
  EXPECT_EQ(s.documents[0].drawing, before);
  // Characters outside ASCII are no control characters: they are accepted and read back unescaped.
  EXPECT_EQ(set(s, "USERS1", R"("plain text, ünïcode")"), "ok");
  EXPECT_EQ(read(s, "USERS1"), R"("plain text, ünïcode")");
}

TEST_F(SysvarTest, StoredCommandDefaults) {
  // These refusals also state what is allowed, in brackets after the name. Whole reals count as
  // integers (7.0 gives 7), LWDEFAULT takes listed values only, and OFFSETDIST reads feet and
  // inches: 1'-6" is 12 + 6 = 18. HPNAME is trimmed and put in upper case, whereas INSNAME keeps
  // its case.
  const SetCase cases[] = {
      {"TRANSPARENCYDISPLAY", "1", "1"},
      {"TRANSPARENCYDISPLAY", "2", "invalid value for TRANSPARENCYDISPLAY (0 or 1)"},
      {"POLYSIDES", "2", "invalid value for POLYSIDES (3 to 1024)"},
      {"POLYSIDES", "\" 6 \"", "6"},
      {"POLYSIDES", "7.0", "7"},
      {"LWDEFAULT", "26",
       "invalid value for LWDEFAULT (0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, "
       "140, 158, 200, 211)"},
      {"LWDEFAULT", "211", "211"},
      {"HPSCALE", "0", "invalid value for HPSCALE (a number above 0)"},
      {"CHAMFERA", "0", "0.0"},
      {"CHAMFERA", "-1", "invalid value for CHAMFERA (a number of at least 0)"},
      {"OFFSETDIST", "\"1'-6\\\"\"", "18.0"},
      {"OFFSETDIST", "\"far\"", "invalid value for OFFSETDIST (a number)"},
      {"CHAMFERD", "450", "90.0"},
      {"CHAMFERD", "\"x\"", "invalid value for CHAMFERD (an angle)"},
      {"HPNAME", "\" ansi37 \"", "\"ANSI37\""},
      {"HPNAME", "\"NOPATTERN\"", "invalid value for HPNAME (a hatch pattern name)"},
      {"INSNAME", "\"Door\"", "\"Door\""},
      {"INSNAME", "\".\"", "\"\""},
      {"INSNAME", "5", "invalid value for INSNAME (a name, or . for none)"},
      {"SPLINESEGS", "-32769", "invalid value for SPLINESEGS (-32768 to 32767)"},
  };
  run_cases(s, cases);
  // 450 degrees wrapped to 90 and stored in radians.
  EXPECT_EQ(*header().get("CHAMFERD"), doc::HVal::from_real(1.5707963267948966));
  EXPECT_EQ(*header().get("HPNAME"), doc::HVal::from_str("ANSI37"));
  // An integer, although the last accepted value was written 7.0.
  EXPECT_EQ(*header().get("POLYSIDES"), doc::HVal::from_int(7));
}

// While the header has no value of its own, the default is chosen at each read from MEASUREMENT.
// Changing that one variable moves CENTEREXE from 0.12 to 3.5, so the first read cannot have
// stored its answer.
TEST_F(SysvarTest, DefaultsFollowMeasurement) {
  EXPECT_EQ(read(s, "CENTEREXE"), "0.12");
  EXPECT_EQ(read(s, "REVCLOUDARCLEN"), "0.5");
  (*s.doc_mut())->header.mut().set("MEASUREMENT", doc::HVal::from_int(1));
  EXPECT_EQ(read(s, "CENTEREXE"), "3.5");
  EXPECT_EQ(read(s, "CMLSCALE"), "20.0");
  (*s.doc_mut())->header.mut().set("CENTEREXE", doc::HVal::from_str(" 2.5 "));
  // A stored value wins over the default, even one held as text with blanks around the number.
  EXPECT_EQ(read(s, "CENTEREXE"), "2.5");
}

TEST_F(SysvarTest, HeaderVariablesKeepTheirKind) {
  doc::Header& h = (*s.doc_mut())->header.mut();
  // Puts one variable of each kind into the header first, because the kind already stored decides
  // how a new value is converted.
  h.set("USERI1", doc::HVal::from_int(0));
  h.set("USERR1", doc::HVal::from_real(0));
  h.set("USERS1", doc::HVal::from_str(""));
  h.set("INSBASE", doc::HVal::from_point({0, 0, 0}));
  // USERI1 takes 2.0 but not 2.5, and USERS1 turns 12 into the text "12" and keeps the blanks of "
  // keep ". A single number fills both x and y of INSBASE, with z 0. For a name not yet there the
  // value decides: " 42 " becomes an integer, true becomes 1, and 18446744073709551615, too large
  // for a signed 64-bit integer, becomes a real. NEWNULL is refused and must still read as unknown
  // afterwards.
  const SetCase cases[] = {
      {"USERI1", "2.5", "invalid value for USERI1"},
      {"USERI1", "2.0", "2"},
      {"USERI1", "\"-4\"", "-4"},
      {"USERI1", "\"abc\"", "invalid value for USERI1"},
      {"USERR1", "3", "3.0"},
      {"USERR1", "\" 1.25 \"", "1.25"},
      {"USERR1", "\"inf\"", "invalid value for USERR1"},
      {"USERR1", "[1, 2]", "invalid value for USERR1"},
      {"USERS1", "12", "\"12\""},
      {"USERS1", "0.5", "\"0.5\""},
      {"USERS1", "\" keep \"", "\" keep \""},
      {"USERS1", "true", "invalid value for USERS1"},
      {"INSBASE", "[1, 2]", "{\"x\":1.0,\"y\":2.0,\"z\":0.0}"},
      {"INSBASE", "3", "{\"x\":3.0,\"y\":3.0,\"z\":0.0}"},
      {"INSBASE", "null", "invalid value for INSBASE"},
      // New names take the converted value.
      {"NEWINT", "\" 42 \"", "42"},
      {"NEWREAL", "\"1.5\"", "1.5"},
      {"NEWTEXT", "\"hello\"", "\"hello\""},
      {"NEWPOINT", "{\"x\": 1, \"y\": 2}", "{\"x\":1.0,\"y\":2.0,\"z\":0.0}"},
      {"NEWBOOL", "true", "1"},
      {"NEWBIG", "18446744073709551615", "1.8446744073709552e19"},
      {"NEWNULL", "null", "invalid value for NEWNULL"},
  };
  run_cases(s, cases);
}

TEST_F(SysvarTest, DimensionVariablesReadTheCurrentStyleUntilSet) {
  doc::Drawing bare = doc::Drawing::bare();
  // The opened drawing becomes the current one, so the reads below and header() refer to it and no
  // longer to the fixture's drawing.
  s.open_drawing(std::move(bare), "bare", std::nullopt);
  EXPECT_EQ(read(s, "DIMASZ"), "0.18");
  EXPECT_EQ(read(s, "dimscale"), "1.0");
  ASSERT_EQ(set(s, "DIMASZ", "0.5"), "ok");
  EXPECT_EQ(read(s, "DIMASZ"), "0.5");
  // The set stores the value in the header, where it hides the style's 0.18 from then on.
  EXPECT_EQ(*header().get("DIMASZ"), doc::HVal::from_real(0.5));
}

TEST_F(SysvarTest, CurrentAnnotationScale) {
  EXPECT_EQ(set(s, "CANNOSCALE", "\" 1:2 \""), "ok");
  EXPECT_EQ(read(s, "CANNOSCALE"), "\"1:2\"");
  // Derived from the scale just set: 1 / 2.
  EXPECT_EQ(read(s, "CANNOSCALEVALUE"), "0.5");
  // The message quotes the text as it was given, blanks included, although an accepted scale is
  // trimmed.
  EXPECT_EQ(set(s, "CANNOSCALE", "\" 7:13 \""), "` 7:13 ` is not in the scale list");
  EXPECT_EQ(set(s, "CANNOSCALE", "2"), "invalid value for CANNOSCALE");
}

// Each object differs from the first text in one respect, so a failure points at the rule that
// broke: not annotative, on a locked layer, of a kind that gets no scale, on a sheet, or on a
// layer that does not exist.
TEST_F(SysvarTest, AutomaticScaleIsAddedToAnnotativeObjects) {
  doc::Drawing& d = **s.doc_mut();
  d.layers.mut().push_back(doc::Layer{});
  d.layers.mut().back().name = "Locked";
  d.layers.mut().back().locked = true;
  // Gives an annotative object the scale 1:1 and no other, so any further name in its list came
  // from setting CANNOSCALE.
  const auto add = [&](doc::Space space, doc::EntityKind kind, std::string layer, bool annotative) {
    doc::Common c;
    c.layer = std::move(layer);
    if (annotative) c.set_anno_scales({doc::AnnoScale("1:1", 1, 1)});
    return *d.add(space, c, std::move(kind));
  };
  const doc::Space model = doc::Space::model();
  const doc::Handle text = add(model, doc::Text{}, "0", true);
  const doc::Handle plain = add(model, doc::Text{}, "0", false);
  const doc::Handle locked = add(model, doc::Text{}, "Locked", true);
  const doc::Handle line = add(model, doc::Line{}, "0", true);
  const doc::Handle sheet = add(doc::Space::paper("Layout1"), doc::Text{}, "0", true);
  const doc::Handle unknown_layer = add(model, doc::MText{}, "Nowhere", true);
  // Looks the object up through the session each time, since setting a variable may replace the
  // drawing that d refers to.
  const auto scales = [&](doc::Handle h) {
    std::vector<std::string> names;
    for (const auto& a : s.drawing()->entity(h)->common.anno_scales()) names.push_back(a.name);
    return names;
  };
  ASSERT_EQ(set(s, "CANNOSCALE", "\"1:2\""), "ok");
  EXPECT_EQ(scales(text), std::vector<std::string>{"1:1"});  // ANNOAUTOSCALE off
  ASSERT_EQ(set(s, "ANNOAUTOSCALE", "4"), "ok");
  // 1:2 is already the current scale, yet setting it again adds it to the objects: the set
  // triggers the adding, not a change of value.
  ASSERT_EQ(set(s, "CANNOSCALE", "\"1:2\""), "ok");
  ASSERT_EQ(set(s, "CANNOSCALE", "\"1:2\""), "ok");  // added once
  EXPECT_EQ(scales(text), (std::vector<std::string>{"1:1", "1:2"}));
  // A layer missing from the layer table does not count as locked.
  EXPECT_EQ(scales(unknown_layer), (std::vector<std::string>{"1:1", "1:2"}));
  EXPECT_TRUE(scales(plain).empty());
  EXPECT_EQ(scales(locked), std::vector<std::string>{"1:1"});
  EXPECT_EQ(scales(line), std::vector<std::string>{"1:1"});
  EXPECT_EQ(scales(sheet), std::vector<std::string>{"1:1"});
}

// Uses a plain TEST because the fixture would open a drawing. Some variables then fall back to a
// default or an empty value, while those that need a drawing read as unknown.
TEST(Sysvars, WithoutDocument) {
  Session s;
  EXPECT_EQ(read(s, "SNAPUNIT"), "[0.5,0.5]");
  EXPECT_EQ(read(s, "CTAB"), "\"\"");
  EXPECT_EQ(read(s, "DBMOD"), "0");
  EXPECT_EQ(read(s, "DWGNAME"), "\"\"");
  for (const char* name : {"EXTMIN", "VIEWCTR", "UNDOCTL", "ANGBASE", "CONSTRAINTINFER", "POLYSIDES", "DIMASZ"}) {
    EXPECT_EQ(read(s, name), "unknown") << name;
  }
  EXPECT_EQ(read(s, "TRANSPARENCYDISPLAY"), "0");
  for (const char* name : {"SNAPUNIT", "POLYSIDES", "USERI1", "ANGBASE"}) {
    // Calls sysvars::set directly to compare the error itself; the helper would reduce it to text.
    EXPECT_EQ(sysvars::set(s, name, JsonValue(5)).error(), EngineError::no_document()) << name;
  }
  // With a document open, null is refused as an invalid value. Here the missing document is
  // reported first.
  EXPECT_EQ(sysvars::set(s, "USERI1", JsonValue(nullptr)).error(), EngineError::no_document());
  // OSMODE is held by the session and needs no document.
  EXPECT_EQ(set(s, "OSMODE", "3"), "ok");
}

TEST_F(SysvarTest, ListingHoldsEveryKnownVariable) {
  (*s.doc_mut())->header.mut().set("KAVREL_PRIVATE", doc::HVal::from_int(1));
  const JsonValue all = sysvars::list(s);
  const JsonObject& o = *all.if_object();
  EXPECT_TRUE(o.is_sorted());
  // One or more names from each source: engine settings, stored command defaults, dimension
  // variables and the header.
  for (const char* name : {"OSMODE", "SAVEFILEPATH", "TRANSPARENCYDISPLAY", "POLYSIDES", "WIPEOUTFRAME", "DIMASZ",
                           "DIMJOGANG", "LIMMAX"}) {
    EXPECT_TRUE(o.contains(name)) << name;
  }
  EXPECT_EQ(to_json(*o.find("SNAPUNIT")), "[0.5,0.5]");  // the engine's form, not the header point
  EXPECT_FALSE(o.contains("CTAB"));                      // not among the listed names
  for (const auto& m : o) EXPECT_FALSE(m.key.starts_with("KAVREL_")) << m.key;
}

TEST(SysvarForms, AngleLists) {
  EXPECT_EQ(sysvars::format_angle_list({}), "");
  const double k = 0.017453292519943295;
  // The values go through radians and back, so the text is rounded to six decimals and loses its
  // trailing zeros: 12.3456789 gives 12.345679, and 0.0000004 gives 0 and not 0.000000.
  const std::vector<double> angles = {45 * k, 22.5 * k, 12.3456789 * k, 0.0000004 * k};
  EXPECT_EQ(sysvars::format_angle_list(angles), "45;22.5;12.345679;0");
  const auto parsed = sysvars::parse_angle_list(" 45 ;22.5;; ");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_DOUBLE_EQ((*parsed)[0], 45 * k);
  // One bad piece refuses the whole list; the good ones before it are not returned.
  EXPECT_FALSE(sysvars::parse_angle_list("1;inf"));
  EXPECT_FALSE(sysvars::parse_angle_list("1;2;3;4;5;6;7;8;9;10;11"));
  // An empty text is a valid list of no angles, unlike the refusals above, which return no list.
  EXPECT_TRUE(sysvars::parse_angle_list("")->empty());
}

TEST(SysvarForms, ValueConversions) {
  EXPECT_EQ(sysvars::as_i(js("true")), 1);
  EXPECT_EQ(sysvars::as_i(js("\" -12 \"")), -12);
  // as_i() refuses a real even when it is whole, whereas int_value() below takes 7.0.
  EXPECT_EQ(sysvars::as_i(js("2.0")), std::nullopt);
  // One more than the largest signed 64-bit integer
  EXPECT_EQ(sysvars::as_i(js("9223372036854775808")), std::nullopt);
  EXPECT_EQ(sysvars::as_f64(js("\"1/4\"")), 0.25);
  EXPECT_EQ(sysvars::as_f64(js("false")), std::nullopt);
  EXPECT_EQ(sysvars::as_bool(js("9223372036854775808")), std::nullopt);
  EXPECT_EQ(sysvars::as_bool(js("\"+0\"")), false);
  EXPECT_EQ(sysvars::as_pt(js("[1, 2]")), (geom::Vec2{1, 2}));
  EXPECT_EQ(sysvars::as_pt(js("\"4\"")), (geom::Vec2{4, 4}));
  // A lone number stands for both coordinates, but an array with one element is refused.
  EXPECT_EQ(sysvars::as_pt(js("[1]")), std::nullopt);
  EXPECT_EQ(sysvars::table::int_value(js("7.0")), 7);
  // A whole number, yet refused for its size
  EXPECT_EQ(sysvars::table::int_value(js("1e15")), std::nullopt);
  EXPECT_EQ(sysvars::table::int_value(js("false")), 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
