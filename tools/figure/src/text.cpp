// The figure's words: its header, the notes that define its symbols, and the
// captions.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "field/model_readouts.h"
#include "layout_rules.h"
#include "parts.h"
#include "tools/figure/figure.h"

namespace tools::figure {

namespace {

constexpr const char* kDot = "  ·  ";

// Strips blanks and control bytes (32 and below) from both ends and leaves those inside. The casts
// matter where char is signed: the bytes of a UTF-8 letter such as λ would be negative there,
// count as below 32 and be cut away.
std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

// Raises a first letter from a to z only. An empty text, or one that starts with a capital, a
// digit or a multi-byte character, comes back unchanged, whatever the locale.
std::string Capitalised(std::string_view text) {
  std::string capital(text);
  if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') {
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
  }
  return capital;
}

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx: "λ:" has
// three bytes but counts as 2.
std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// With no runs this is true and front() is not touched, since the comparison runs once per
// element.
bool SameAperture(const Figure& figure) {
  return std::all_of(figure.runs.begin(), figure.runs.end(), [&](const RunMap& run) {
    return run.aperture == figure.runs.front().aperture;
  });
}

std::string ColourText(const Figure& figure) {
  // Indexed by the value of Contrast, so the order here must follow the enumerators, and a new
  // contrast needs its entry at the same place.
  static constexpr const char* kContrasts[] = {"share of n²", "auto", "square root", "log"};
  std::string text = "Colour map " +
                     std::string(kColormapNames[static_cast<int>(figure.colormap)].name) +
                     ", contrast " + kContrasts[static_cast<int>(figure.contrast)];
  if (figure.runs.size() > 1) {
    text += figure.contrast == Contrast::kShare ? ", each map against its own n²"
                                                : ", one scale for every map";
  }
  return text + ".";
}

// Needs at least one run, and two for a comparison, as runs[1] is read unchecked. The parts are
// joined by kDot, and settings whose text is empty drop out together with their separator.
std::string TitleOf(const Figure& figure) {
  const RunMap& first = figure.runs.front();
  std::string title;
  if (figure.kind == Kind::kCompare) {
    const RunMap& second = figure.runs[1];
    title = "A: " + first.name + " (n = " + std::to_string(first.open_cells) +
            ") against B: " + second.name + " (n = " + std::to_string(second.open_cells) + ")";
  } else if (figure.kind == Kind::kSweep && !SameAperture(figure)) {
    // With different barriers in one sweep, no single name or count of open cells would hold for
    // the whole sheet.
    title = "the presets";
  } else {
    title = first.name + kDot + "n = " + Plural(first.open_cells, "open cell", "open cells");
  }
  // The brackets are needed: kDot and "λ " are both plain character pointers, which cannot be
  // added, so the string has to be formed on the right first.
  if (!figure.wavelength.empty()) title += kDot + ("λ " + Trimmed(figure.wavelength));
  if (!figure.distance.empty()) title += kDot + ("D " + Trimmed(figure.distance));
  if (!figure.sweep.empty()) title += kDot + figure.sweep;
  // The Fresnel number depends on barrier, wavelength and distance. A comparison therefore gives
  // one for each side, a phase sweep can give the first run's, and other sweeps give none in the
  // title.
  if (figure.kind == Kind::kCompare) {
    title += kDot + ("A: " + FresnelText(first) + ", B: " + FresnelText(figure.runs[1]));
  } else if (figure.kind == Kind::kSingle ||
             (figure.kind == Kind::kSweep && figure.sweep_over == SweepOver::kPhase)) {
    title += kDot + FresnelText(first);
  }
  return title;
}

}  // namespace

// Only exactly 1 takes the singular: "1 open cell", but "0 open cells".
std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The regime is chosen from the number itself, before it is shortened to its printed digits, so
// close to a boundary the printed value need not reveal the side it fell on.
std::string FresnelText(const RunMap& run) {
  const double number = ::field::FresnelNumber(run.aperture, run.wavelength, run.distance);
  const std::string name(::field::RegimeName(::field::RegimeOf(number)));
  return "N_F " + ThreeDigits(number) + " (" + name + ")";
}

// The weights change the name of the instant model only. NotesOf puts the result into the
// profile's formula, so it has to read well between "100·" and "/n²".
std::string QuantityName(Model model, Weights weights) {
  switch (model) {
    case Model::kInstant:
      return weights == Weights::kNone ? "ScreenField" : "weighted field";
    case Model::kIntensity:
      return "intensity";
    case Model::kFraunhofer:
      return "far field";
    case Model::kFraunhoferSquares:
      return "squares' far field";
  }
  // Reached only by a value outside the cases above. Without a default label, a compiler that
  // checks switches over enums can point out a new Model left out here.
  return "intensity";
}

std::string MapCaption(Model model, Weights weights) {
  // Any weights other than kNone are captioned as Huygens, so a further kind would need a suffix
  // of its own.
  const std::string weighted = weights == Weights::kNone ? "" : ", Huygens";
  switch (model) {
    case Model::kInstant:
      return weights == Weights::kNone ? "ScreenField, the instant model"
                                       : "the instant model" + weighted;
    case Model::kIntensity:
      return "the intensity model" + weighted;
    case Model::kFraunhofer:
      return "far field: points" + weighted;
    case Model::kFraunhoferSquares:
      return "far field: squares" + weighted;
  }
  return "";
}

// A sweep hands all its panels to SheetWarnings at once, which can then speak for the sheet as a
// whole. Other figures get their remarks run by run, lettered A and B when there are two.
std::vector<std::string> RemarksOf(const Figure& figure) {
  std::vector<std::string> remarks;
  if (figure.kind == Kind::kSweep) {
    std::vector<::field::SheetPanel> panels;
    for (const RunMap& run : figure.runs) {
      panels.push_back({run.caption, run.aperture, run.wavelength, run.distance});
    }
    // A phase sweep is judged as the instant model whatever figure.model says, because its panels
    // are moments of that model.
    return ::field::SheetWarnings(
        panels, figure.sweep_over == SweepOver::kPhase ? Model::kInstant : figure.model);
  }
  const bool two = figure.runs.size() > 1;
  for (std::size_t k = 0; k < figure.runs.size(); ++k) {
    const RunMap& run = figure.runs[k];
    const std::string letter = two ? (k == 0 ? "A: " : "B: ") : "";
    if (const auto slits = ::field::SlitsOf(run.aperture)) {
      remarks.push_back(letter +
                        "Slits: " + ::field::SlitReadout(*slits, run.wavelength, run.distance));
    }
  }
  // A second loop, so that the slit readouts of both runs stand together before the first warning.
  for (std::size_t k = 0; k < figure.runs.size(); ++k) {
    const RunMap& run = figure.runs[k];
    const std::string letter = two ? (k == 0 ? "A: " : "B: ") : "";
    for (const auto& warning :
         ::field::ModelWarnings(run.aperture, run.wavelength, run.distance, figure.model)) {
      remarks.push_back(letter + warning.text);
    }
  }
  return remarks;
}

// Built from the Shape alone, without a canvas or computed fields, so the paragraphs can be had
// before anything is drawn. The first three go with every figure; the later ones depend on the
// shape, and their order here is the printed order.
std::vector<std::string> NotesOf(const Shape& shape) {
  std::vector<std::string> notes = {
      "λ: the wavelength; D: the distance from the barrier to the screen; both in barrier cells. "
      "n: the number of open cells.",
      "N_F = a²/|λD|: the Fresnel number, a being the largest distance, along x or y, from the "
      "open cells' centre to the far edge of an open cell. " +
          Capitalised(::field::kRegimeRule) + ".",
      "x = i − 29.5, y = j − 29.5: screen point (i, j) from the optical axis (▾ ▸, the normal "
      "through the barrier's centre), in cells, y downwards like the rows; a, b: the barrier's "
      "column and row.",
  };
  notes.push_back("Weights, " + std::string(::field::WeightsDescription(shape.weights)) + ".");
  if (shape.profile) {
    notes.push_back("Profile: 100·" + QuantityName(shape.model, shape.weights) +
                    "/n² along the dashed line of the map.");
  }
  if (shape.far_field) {
    notes.push_back(
        "Far fields (Fraunhofer), about the open cells' centre: |Σ exp(2πi (XU + YV)/(λR))|² over "
        "the open cells, U, V a cell's place from that centre, X, Y the point's from the point "
        "facing it and R = √(D² + X² + Y²): the far field of the model's point sources; "
        "\"squares\": the cells as lit unit squares, that times sinc²(πX/λR)·sinc²(πY/λR); both "
        "in % of n², with the model's weights.");
  }
  notes.insert(notes.end(), shape.remarks.begin(), shape.remarks.end());
  if (shape.kind == Kind::kCompare) {
    notes.push_back(
        "A − B: the difference of what the colour bars show, red where A is the brighter, blue "
        "where B is, white where they agree.");
  }
  if (shape.kind == Kind::kSweep) {
    notes.push_back(
        "Each map is the screen. By the program's convention, not by optics, point (i, j) faces "
        "cell (40 − i, 40 − j): the screen shows the barrier turned by 180°.");
  }
  if (shape.kind == Kind::kSweep && shape.sweep_over == SweepOver::kPhase) {
    // Half a period adds π to ωt, which turns the sign of every sine and leaves the square as it
    // was. For a single open cell sin² averages 1/2 while |exp(ikr)|² is 1, hence the factor of
    // two.
    notes.push_back(
        "Phase ωt/2π: the instant model a time t after the program's moment, Σ sin(kr − ωt) "
        "squared, in doubles (phase 0: the program's exact values). The square repeats after half "
        "a period, so a sheet shows phases from 0 to below 0.5, each picture once. Its bright and "
        "dark regions move from phase to phase; their average over those phases is half the "
        "intensity model, which is |Σ exp(ikr)|², twice the time average.");
  }
  return notes;
}

// Wraps greedily like a text layout, but from assumed character widths, so no font is needed. At
// size 10 a letter takes 6.6 and a blank 3.2: "open cells" needs 26.4 + 3.2 + 33 = 62.6, one line
// at width 70 and two at width 60.
std::size_t EstimatedLines(const std::vector<std::string>& paragraphs, double width, double size) {
  // DejaVu Sans: a blank is 0.32 of the size, most characters up to 0.7.
  const double blank = 0.32 * size;
  const double letter = 0.66 * size;
  std::size_t lines = 0;
  for (const std::string& paragraph : paragraphs) {
    double used = -1;  // nothing on the line yet
    std::size_t at = 0;
    // The <= lets an empty paragraph through once, as an empty word, so it still counts as one
    // line. After the last word, at becomes size + 1 and the loop ends.
    while (at <= paragraph.size()) {
      std::size_t end = paragraph.find(' ', at);
      if (end == std::string::npos) end = paragraph.size();
      // Characters rather than bytes, or words with Greek letters and signs would count as wider
      // than they are.
      const double word =
          static_cast<double>(Characters(std::string_view(paragraph).substr(at, end - at))) *
          letter;
      // The first word opens a line even when it is wider than the width. Words are not split, so
      // an overlong one counts as a single line.
      if (used < 0 || used + blank + word > width) {
        used = word;
        ++lines;
      } else {
        used += blank + word;
      }
      at = end + 1;
    }
  }
  return lines;
}

void DrawHeader(Canvas& canvas, const Figure& figure, const Layout& layout) {
  const Box& header = layout.header;
  double y = header.y + canvas.Scaled(kTitleSize);
  canvas.Ink(kInk);
  for (const std::string& line :
       canvas.Wrapped(TitleOf(figure), kTitleSize, header.width, kTitleLines, true)) {
    canvas.Text(header.x, y, line, kTitleSize, Canvas::Align::kLeft, false, true);
    y += canvas.Scaled(kTitleSize * kLineSpacing);
  }
  // Set afresh from the header's top, past the room for all kTitleLines, so the subtitle keeps its
  // place when the title wraps to fewer lines.
  y = header.y + canvas.Scaled(kTitleLines * kTitleSize * kLineSpacing + kSmallestText);
  canvas.Ink(kFaint);
  const std::string subtitle =
      Capitalised(::field::ModelDescription(figure.model)) + ". " + ColourText(figure);
  for (const std::string& line :
       canvas.Wrapped(subtitle, kSmallestText, header.width, kSubtitleLines)) {
    canvas.Text(header.x, y, line, kSmallestText, Canvas::Align::kLeft);
    y += canvas.Scaled(kSmallestText * kLineSpacing);
  }
}

// The paragraphs follow one another without a gap and without a limit on lines. Nothing here stops
// at the bottom of layout.notes, so the layout must have kept enough height for what NotesOf
// returns.
void DrawNotes(Canvas& canvas, const Shape& shape, const Layout& layout) {
  canvas.Ink(kFaint);
  double y = layout.notes.y + canvas.Scaled(kSmallestText);
  for (const std::string& paragraph : NotesOf(shape)) {
    for (const std::string& line : canvas.Wrapped(paragraph, kSmallestText, layout.notes.width)) {
      canvas.Text(layout.notes.x, y, line, kSmallestText, Canvas::Align::kLeft);
      y += canvas.Scaled(kSmallestText * kLineSpacing);
    }
  }
}

// One line only: Fitted adapts the text to the box's width first, at the same size it is then
// drawn in.
void DrawCaption(Canvas& canvas, const Box& caption, const std::string& text, double size) {
  canvas.Ink(kInk);
  canvas.Text(caption.x, caption.y + canvas.Scaled(size) * 1.1,
              canvas.Fitted(text, size, caption.width), size, Canvas::Align::kLeft);
}

}  // namespace tools::figure
