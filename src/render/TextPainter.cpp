/*
 * Turns styled runs of text into coloured pixels on a frame, going through two caches. A draw
 * looks up the layout for its runs and rectangle, computing it on a miss: words first, then
 * wrapped lines, then segments of one style with baseline positions. Each segment then gets an
 * 8-bit coverage mask, also cached, which is blended in the segment's colour. Lookups mark entries
 * as used, and the sweep at the end of a frame relies on those marks.
 */
#include "render/TextPainter.h"

#include "render/Raster.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::render {

namespace {

// DejaVu's vertical metrics, in em: what a line needs above and below its baseline.
constexpr float kAscent = 0.93f;
// Together they set the line height at 1.17 em: a line whose tallest word is 20 pixels advances y
// by 23.4.
constexpr float kDescent = 0.24f;
constexpr float kSlant = 0.2f;  // italic: x shift per pixel of height above the baseline

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TextPainter::TextPainter(const std::string& regularFont, const std::string& boldFont, const LineSink& log)
    : glyphs_(openGlyphs(regularFont, boldFont, log)) {}

TextPainter::~TextPainter() = default;

float TextPainter::width(const std::string& text, int pixelSize, bool bold) {
  return glyphs_->width(text, pixelSize, bold);
}

float TextPainter::spaceWidth(int pixelSize, bool bold) {
  // A lone space measures as nothing sensible; the gap it makes between two letters does.
  return width("x x", pixelSize, bold) - width("xx", pixelSize, bold);
}

TextPainter::Layout TextPainter::layOut(const std::vector<TextRun>& runs, Vec2 size, TextAnchor alignment,
                                        float pixelsPerUnit) {
  // Points into the caller's runs, so words must not outlive the call; segments copy what they
  // need.
  struct Word {
    std::string text;
    const TextRun* run;
    int pixelSize;
    int spacesBefore;  // between it and the word before
    bool breakBefore;  // a line break does
  };
  std::vector<Word> words;
  int spaces = 0;
  bool lineBreak = false;
  for (const TextRun& run : runs) {
    const int px = std::max(1, static_cast<int>(std::lround(run.size * pixelsPerUnit)));
    std::string current;
    // spaces and lineBreak live outside the run loop, so a gap at the end of one run still counts
    // before the first word of the next.
    auto flush = [&] {
      if (current.empty()) return;
      words.push_back({current, &run, px, spaces, lineBreak});
      current.clear();
      spaces = 0;
      lineBreak = false;
    };
    for (char c : run.text) {
      if (c == '\n') {
        flush();
        // In "a\n\nb" the second break finds lineBreak still set and adds an empty word, giving
        // three lines. A single break at the very end adds none.
        if (lineBreak) words.push_back({"", &run, px, 0, true});  // an empty line
        lineBreak = true;
        spaces = 0;
      } else if (isSpace(c)) {
        flush();
        ++spaces;
      } else {
        if (c != '\r') current += c;
      }
    }
    flush();
  }

  struct Line {
    std::vector<std::size_t> words;
    float width = 0;
    int tallest = 0;
  };
  std::vector<Line> lines(1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    Word& w = words[i];
    const float ww = width(w.text, w.pixelSize, w.run->bold);
    const float gap = lines.back().words.empty() ? 0 : w.spacesBefore * spaceWidth(w.pixelSize, w.run->bold);
    // With size.x 100, a line of 80 and a gap of 5, a word of 15 still fits and one of 16 wraps. A
    // word wider than the rectangle is not split: it sits on its own line and sticks out.
    const bool wraps = !lines.back().words.empty() && lines.back().width + gap + ww > size.x;
    if (w.breakBefore || wraps) {
      lines.emplace_back();
      w.spacesBefore = 0;
      lines.back().width = ww;
    } else {
      lines.back().width += gap + ww;
    }
    lines.back().words.push_back(i);
    lines.back().tallest = std::max(lines.back().tallest, w.pixelSize);
  }

  float blockHeight = 0;
  for (Line& l : lines) {
    // Only the first line can have no words, when the text is blank or starts with a break; it
    // borrows the last run's size.
    if (l.tallest == 0) l.tallest = runs.empty() ? 0 : std::max(1, static_cast<int>(runs.back().size * pixelsPerUnit));
    blockHeight += (kAscent + kDescent) * l.tallest;
  }
  const int column = static_cast<int>(alignment) % 3;  // left, centre, right
  const int row = static_cast<int>(alignment) / 3;     // upper, middle, lower
  // A block taller than the rectangle gives a negative y in the middle and lower rows: height 100
  // and block 120 start at -10 when centred.
  float y = row == 0 ? 0 : (row == 1 ? (size.y - blockHeight) * 0.5f : size.y - blockHeight);

  Layout layout;
  for (const Line& l : lines) {
    const float baseline = y + kAscent * l.tallest;
    float x = column == 0 ? 0 : (column == 1 ? (size.x - l.width) * 0.5f : size.x - l.width);
    // Starts null on each line so that no segment spans two, and is taken again after each
    // push_back, which may move the segments.
    Segment* open = nullptr;
    for (std::size_t i : l.words) {
      const Word& w = words[i];
      if (w.text.empty()) continue;
      const TextRun& r = *w.run;
      const bool same = open && open->pixelSize == w.pixelSize && open->bold == r.bold && open->italic == r.italic &&
                        open->underline == r.underline && open->color == r.color;
      if (same) {
        open->text += std::string(static_cast<std::size_t>(w.spacesBefore), ' ') + w.text;
        continue;
      }
      // Measures the merged text as a whole, since its width can differ from the sum of its words.
      if (open) x = open->at.x + width(open->text, open->pixelSize, open->bold);
      if (open) x += w.spacesBefore * spaceWidth(w.pixelSize, r.bold);
      layout.segments.push_back({w.text, w.pixelSize, r.bold, r.italic, r.underline, r.color, {x, baseline}});
      open = &layout.segments.back();
    }
    y += (kAscent + kDescent) * l.tallest;
  }
  return layout;
}

const TextPainter::Mask& TextPainter::maskOf(const Segment& s) {
  std::string key = s.text;
  // The separator keeps "a1" at size 2 apart from "a" at size 12. Colour is left out, so texts
  // differing only in colour share a mask.
  key += '\x1f';
  key += std::to_string(s.pixelSize);
  key += s.bold ? 'b' : '-';
  key += s.italic ? 'i' : '-';
  key += s.underline ? 'u' : '-';
  auto it = masks_.find(key);
  if (it != masks_.end()) {
    it->second.used = true;
    return it->second;
  }
  // At 20 pixels the pad is 4, ascent 19 and descent 5, so the mask is 32 high; the extra width
  // leaves room for slant and overhang.
  const int pad = 2 + s.pixelSize / 8;
  const int ascent = static_cast<int>(std::ceil(kAscent * s.pixelSize));
  const int descent = static_cast<int>(std::ceil(kDescent * s.pixelSize));
  const int slant = s.italic ? static_cast<int>(std::ceil(kSlant * ascent)) : 0;
  const int w = static_cast<int>(std::ceil(width(s.text, s.pixelSize, s.bold))) + 2 * pad + slant + s.pixelSize / 4;
  const int h = ascent + descent + 2 * pad;
  Mask m;
  m.coverage = cv::Mat(h, std::max(1, w), CV_8UC1, cv::Scalar::all(0));
  const cv::Point baseline(pad, pad + ascent);
  glyphs_->draw(m.coverage, s.text, baseline, s.pixelSize, s.bold);
  if (s.underline) {
    const int thickness = std::max(1, s.pixelSize / 14);
    const int y = baseline.y + std::max(1, descent / 3);
    const int end = baseline.x + static_cast<int>(std::lround(width(s.text, s.pixelSize, s.bold)));
    cv::line(m.coverage, {baseline.x, y}, {end, y}, cv::Scalar::all(255), thickness, cv::LINE_AA);
  }
  if (s.italic) {
    // x' = x + slant * (baseline - y): letters lean right above the baseline.
    const cv::Matx23d shear(1, -kSlant, kSlant * baseline.y, 0, 1, 0);
    cv::Mat slanted;
    // OpenCV inverts the matrix itself, as WARP_INVERSE_MAP is not given. The baseline row stays
    // put, so left and top hold for slanted text too.
    cv::warpAffine(m.coverage, slanted, shear, m.coverage.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    m.coverage = slanted;
  }
  m.left = baseline.x;
  m.top = baseline.y;
  return masks_.emplace(std::move(key), std::move(m)).first->second;
}

void TextPainter::draw(cv::Mat& frame, const std::vector<TextRun>& runs, cv::Rect2f area, TextAnchor alignment,
                       float pixelsPerUnit) {
  // The negated comparison also turns away NaN.
  if (!ready() || runs.empty() || !(pixelsPerUnit > 0)) return;
  // The key holds the area's size but not its position, so text that moves keeps its layout.
  std::string key = std::to_string(area.width) + 'x' + std::to_string(area.height) + '@' +
                    std::to_string(pixelsPerUnit) + '/' + std::to_string(static_cast<int>(alignment));
  for (const TextRun& r : runs) {
    key += '\x1e';
    key += r.text;
    key += '\x1f' + std::to_string(r.size) + (r.bold ? "b" : "-") + (r.italic ? "i" : "-") + (r.underline ? "u" : "-");
    for (int c = 0; c < 4; ++c) key += std::to_string(r.color[c]) + ',';
  }
  auto it = layouts_.find(key);
  if (it == layouts_.end()) it = layouts_.emplace(key, layOut(runs, {area.width, area.height}, alignment, pixelsPerUnit)).first;
  it->second.used = true;
  for (const Segment& s : it->second.segments) {
    const Mask& m = maskOf(s);
    // Rounds the baseline before taking off the mask's margin: 112.7 becomes 113, and a left of 4
    // puts the mask at 109.
    const int x = static_cast<int>(std::lround(area.x + s.at.x)) - m.left;
    const int y = static_cast<int>(std::lround(area.y + s.at.y)) - m.top;
    blendMask(frame, m.coverage, x, y, s.color);
  }
}

namespace {

// Drops the entries not used since the last sweep and marks the rest unused.
template <typename Map>
void sweep(Map& map) {
  // Entries are created as used, so a new one survives its first sweep and goes at the next if
  // nothing drew it in between.
  for (auto it = map.begin(); it != map.end();) {
    if (!it->second.used) {
      it = map.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace

// Call it after all of a frame's draws; nothing else removes entries, so without it both caches
// would keep growing.
void TextPainter::endFrame() {
  sweep(layouts_);
  sweep(masks_);
}

}  // namespace qm::render
