/*
 * Draws the built-in widgets into a grid of terminal cells and handles their keys, values and
 * frame updates. Painting goes through PaintContext, which carries the node's rect, the clip and
 * the surface; painters that change the clip put it back before returning. Text parses and wraps
 * lazily, so measuring and painting share one cached result. Selectable widgets ask the stage who
 * holds focus, and raise change events only when a stored value really changes. Animation and
 * Particles advance in Update by the elapsed seconds and keep their state between frames.
 */
#include "engine/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"

namespace engine {

// --- PaintContext -------------------------------------------------------------

int PaintContext::PutString(int x, int y, std::string_view utf8, std::uint32_t fg, std::uint32_t bg,
                            std::uint8_t attrs) {
  int start = x;
  // DecodeUtf8 moves i forward itself, so the loop has no increment. Zero-width code points are
  // skipped and take no column, and the result is the number of columns advanced.
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    int w = CharWidth(cp);
    if (w == 0) continue;
    Put(x, y, cp, w, fg, bg, attrs);
    x += w;
  }
  return x - start;
}

void PaintContext::Restyle(const CellRect& r, std::uint8_t addAttrs, std::uint32_t fg, std::uint8_t removeAttrs) {
  // surface.at is indexed directly below, so the area is first cut to both the clip and the
  // surface.
  CellRect c = r.Intersect(clip).Intersect(surface.bounds());
  for (int y = c.y; y < c.bottom(); ++y)
    for (int x = c.x; x < c.right(); ++x) {
      Cell& cell = surface.at(x, y);
      // Bits are removed before others are added, so a bit present in both masks ends up set.
      cell.attrs = static_cast<std::uint8_t>((cell.attrs & ~removeAttrs) | addAttrs);
      // kDefaultColor here means that each cell keeps its own foreground.
      if (fg != kDefaultColor) cell.fg = fg;
    }
}

// --- Text -------------------------------------------------------------------

void Text::SetText(std::string s) {
  // Setting the same text again keeps the parsed glyphs and wrapped lines, so callers may do it
  // every frame at little cost.
  if (s == text_) return;
  text_ = std::move(s);
  parsed_ = false;
}

const StyledText& Text::styled() const {
  // richText is a public field that can change without a setter, so the mode used for the last
  // parse is remembered and compared here.
  if (!parsed_ || parsedRich_ != richText) {
    styled_ = ParseRichText(text_, richText);
    parsed_ = true;
    parsedRich_ = richText;
    // The cached line spans index into the old glyphs, so a new parse must discard them. -2 marks
    // no wrapping cached and -1 no width measured.
    wrapWidth_ = -2;
    preferredWidth_ = -1;
  }
  return styled_;
}

const std::vector<LineSpan>& Text::Wrapped(int width) const {
  // styled() has to run before the width test, because a fresh parse resets wrapWidth_. The
  // returned reference holds the new lines only until the text, mode, wrap flag or width changes.
  const StyledText& st = styled();
  if (wrapWidth_ != width || wrapWrap_ != wrap) {
    lines_ = WrapGlyphs(st.glyphs, width, wrap);
    wrapWidth_ = width;
    wrapWrap_ = wrap;
  }
  return lines_;
}

int Text::preferredWidth() const {
  const StyledText& st = styled();
  if (preferredWidth_ < 0) {
    int best = 0, cur = 0;
    for (const Glyph& g : st.glyphs) {
      // A newline restarts the count, so "ab\nabcd" measures 4, the width of its widest line.
      cur = g.ch == U'\n' ? 0 : cur + g.width;
      best = std::max(best, cur);
    }
    preferredWidth_ = best;
  }
  return preferredWidth_;
}

int Text::LineCount(int width) const { return static_cast<int>(Wrapped(width).size()); }

float Text::LayoutPreferredHeight(float width) const {
  // Layout widths are fractional, while wrapping works in whole cells: 9.6 wraps at 10.
  return static_cast<float>(LineCount(static_cast<int>(std::lround(width))));
}

std::vector<std::string> Text::Lines(int width) const {
  std::vector<std::string> out;
  const auto& gl = styled().glyphs;
  // Spans are half-open glyph ranges. Wrapped() calls styled() again, but with nothing changed it
  // does not parse anew, so gl stays valid.
  for (const LineSpan& l : Wrapped(width)) {
    std::string s;
    for (std::size_t i = l.begin; i < l.end; ++i) AppendUtf8(s, gl[i].ch);
    out.push_back(std::move(s));
  }
  return out;
}

namespace {
int AlignOffset(int space, int used, int column) {  // column: 0 left, 1 centre, 2 right
  // Content larger than the space gets offset 0 and overflows at the end rather than the start.
  // For space 10 and used 5, centre gives 2 and right gives 5.
  int spare = std::max(0, space - used);
  return column == 0 ? 0 : column == 1 ? spare / 2 : spare;
}
}  // namespace

void Text::OnPaint(PaintContext& ctx) {
  if (color.invisible() || ctx.rect.empty()) return;
  const StyledText& st = styled();
  const auto& lines = Wrapped(ctx.rect.w);
  int n = static_cast<int>(lines.size());
  int a = static_cast<int>(alignment);
  // TextAnchor lists its values in rows of three, so MiddleRight (5) gives row 1 and column 2.
  // Reordering the enum would break this.
  int row = a / 3, col = a % 3;
  int top = ctx.rect.y + AlignOffset(ctx.rect.h, n, row);
  std::uint32_t base = PaintContext::Rgb(color);
  for (int li = 0; li < n; ++li) {
    int y = top + li;
    if (y < ctx.rect.y) continue;
    if (y >= ctx.rect.bottom()) break;
    const LineSpan& l = lines[static_cast<std::size_t>(li)];
    const bool lastRow = y + 1 >= ctx.rect.bottom();
    // With shorten set, a line is cut when it is too wide, or when it sits on the last visible row
    // and more lines follow.
    const bool cut = shorten && (l.width > ctx.rect.w || (lastRow && li + 1 < n));
    // A cut line gives up one cell for the ellipsis. In a rect 10 wide, a line of 14 keeps 9 cells
    // and is aligned as 10; a line of 6 keeps all 6 and is aligned as 7.
    const int used = cut ? std::min(l.width, ctx.rect.w - 1) : l.width;
    int x = ctx.rect.x + AlignOffset(ctx.rect.w, cut ? used + 1 : l.width, col);
    const int limit = cut ? ctx.rect.x + std::max(0, ctx.rect.w - 1) : ctx.rect.right();
    for (std::size_t i = l.begin; i < l.end; ++i) {
      const Glyph& g = st.glyphs[i];
      if (g.width == 0) continue;
      const GlyphStyle& s = st.styles[g.style];
      // A transparent span still takes up its columns, so the text after it does not shift.
      if (s.color && s.color->invisible()) {
        x += g.width;
        continue;
      }
      std::uint8_t attrs = static_cast<std::uint8_t>(s.attrs | (bold ? kBold : 0));
      // A wide glyph that would cross the limit is left out whole, and the ellipsis then follows
      // directly at x.
      if (x + g.width > limit) break;
      ctx.Put(x, y, g.ch, g.width, s.color ? PaintContext::Rgb(*s.color) : base, kDefaultColor, attrs);
      x += g.width;
    }
    if (cut && ctx.rect.w > 0) ctx.Put(x, y, U'…', 1, base, kDefaultColor, bold ? kBold : 0);
  }
}

// --- Image ------------------------------------------------------------------

float Image::LayoutPreferredWidth() const {
  // A tiled sprite fills whatever rect it gets, so only an untiled glyph reports a size of its
  // own; everything else returns -1.
  return sprite && !sprite->glyph.empty() && !sprite->tile ? static_cast<float>(sprite->glyphWidth) : -1;
}

float Image::LayoutPreferredHeight(float) const {
  return sprite && !sprite->glyph.empty() && !sprite->tile ? 1.f : -1;
}

void Image::OnPaint(PaintContext& ctx) {
  if (color.invisible() || ctx.rect.empty()) return;
  CellRect r = ctx.rect;
  // fillAmount counts only for Filled images; a Simple one is drawn at full width whatever the
  // field holds.
  float fill = type == ImageType::Filled ? std::clamp(fillAmount, 0.f, 1.f) : 1.f;
  if (!sprite) {
    if (type == ImageType::Simple) {
      ctx.Fill(r, PaintContext::Rgb(color));
      return;
    }
    // A bar: whole cells, then one partial block for the remainder.
    static const char32_t kEighths[] = {U' ', U'▏', U'▎', U'▍', U'▌', U'▋', U'▊', U'▉'};
    float cells = fill * static_cast<float>(r.w);
    // The small addend keeps a product such as 2.99999 from losing a whole cell to float rounding.
    int whole = static_cast<int>(std::floor(cells + 1e-4f));
    int eighth = static_cast<int>((cells - static_cast<float>(whole)) * 8.f + 1e-3f);
    std::uint32_t fg = PaintContext::Rgb(color);
    for (int y = r.y; y < r.bottom(); ++y) {
      for (int x = 0; x < whole && x < r.w; ++x) ctx.Put(r.x + x, y, fillGlyph, 1, fg);
      // The partial blocks are slices of the full block, so bars with another fillGlyph show whole
      // cells only. At fill 0.33 and width 10, three cells are full and the 2.4 eighths left over
      // draw '▎'.
      if (whole < r.w && eighth > 0 && fillGlyph == U'█') ctx.Put(r.x + whole, y, kEighths[eighth], 1, fg);
    }
    return;
  }
  // Sprites are filled in whole cells only, with no partial block at the end.
  int filledW = static_cast<int>(std::floor(fill * static_cast<float>(r.w) + 1e-4f));
  CellRect part{r.x, r.y, filledW, r.h};
  if (sprite->bg) ctx.Fill(part, PaintContext::Rgb(*sprite->bg * color));
  if (sprite->glyph.empty()) return;
  std::uint32_t fg = PaintContext::Rgb((sprite->fg ? *sprite->fg : Color::white) * color);
  std::size_t i = 0;
  char32_t cp = DecodeUtf8(sprite->glyph, i);
  // The width also serves as the step of the tiling loop, which would never end with a step of 0.
  int w = std::max(1, sprite->glyphWidth);
  if (sprite->tile) {
    // Tiling repeats only the first code point of the glyph. A wide one is never halved: two-cell
    // tiles in 5 columns leave the last column without a tile.
    for (int y = part.y; y < part.bottom(); ++y)
      for (int x = part.x; x + w <= part.right(); x += w) ctx.Put(x, y, cp, w, fg);
  } else if (filledW >= w) {
    // An untiled glyph is drawn once at the top left, and only when the filled part can hold its
    // full width.
    ctx.PutString(r.x, r.y, sprite->glyph, fg);
  }
}

// --- Outline ------------------------------------------------------------------

void Outline::OnPaint(PaintContext& ctx) {
  CellRect r = ctx.rect;
  // Four separate corners need at least two rows and two columns.
  if (color.invisible() || r.w < 2 || r.h < 2) return;
  static const char32_t kSets[4][6] = {
      {U'┌', U'┐', U'└', U'┘', U'─', U'│'},
      {U'╔', U'╗', U'╚', U'╝', U'═', U'║'},
      {U'┏', U'┓', U'┗', U'┛', U'━', U'┃'},
      {U'╭', U'╮', U'╰', U'╯', U'─', U'│'},
  };
  // The rows of kSets follow the order of Outline::Style, so a new style needs its row at the same
  // position.
  const char32_t* s = kSets[static_cast<int>(style)];
  std::uint32_t fg = PaintContext::Rgb(color);
  for (int x = r.x + 1; x < r.right() - 1; ++x) {
    ctx.Put(x, r.y, s[4], 1, fg);
    ctx.Put(x, r.bottom() - 1, s[4], 1, fg);
  }
  for (int y = r.y + 1; y < r.bottom() - 1; ++y) {
    ctx.Put(r.x, y, s[5], 1, fg);
    ctx.Put(r.right() - 1, y, s[5], 1, fg);
  }
  ctx.Put(r.x, r.y, s[0], 1, fg);
  ctx.Put(r.right() - 1, r.y, s[1], 1, fg);
  ctx.Put(r.x, r.bottom() - 1, s[2], 1, fg);
  ctx.Put(r.right() - 1, r.bottom() - 1, s[3], 1, fg);
}

// --- Selectable ---------------------------------------------------------------

bool Selectable::isFocused() const { return stage().focused() == this; }

void Selectable::Select() {
  // A disabled or inactive widget leaves the focus where it is.
  if (IsInteractable()) stage().SetFocus(this);
}

void Selectable::OnPaintAfterChildren(PaintContext& ctx) {
  // This runs after the children so that their cells change too. The disabled look wins over focus
  // and strips bold and reverse, which would otherwise show through the grey.
  if (!interactable) {
    ctx.Restyle(ctx.rect, kDim, 0x808080, kBold | kReverse);
  } else if (isFocused()) {
    ctx.Restyle(ctx.rect, kReverse | kBold);
  }
}

void Toggle::SetIsOn(bool value) {
  if (value == isOn_) return;
  // The new state is stored before the event, so listeners read it, and one that sets the same
  // value again does not cause a loop.
  isOn_ = value;
  onValueChanged.Invoke(value);
}

void Toggle::OnPaint(PaintContext& ctx) {
  ctx.PutString(ctx.rect.x, ctx.rect.y, isOn_ ? "[x]" : "[ ]", PaintContext::Rgb(Color::white));
}

// --- InputField ---------------------------------------------------------------

std::string InputField::text() const { return ToUtf8(chars_); }

void InputField::SetTextWithoutNotify(const std::string& s) {
  chars_.clear();
  for (char32_t c : ToU32(s))
    if (CharWidth(c) > 0 || c >= 0x300) chars_ += c;
  // The limit counts code points, not bytes or cells, and applies after the control characters are
  // dropped.
  if (characterLimit > 0 && static_cast<int>(chars_.size()) > characterLimit)
    chars_.resize(static_cast<std::size_t>(characterLimit));
  caret_ = static_cast<int>(chars_.size());
}

void InputField::SetText(const std::string& s) {
  // The comparison uses the filtered text, so setting "ab\n" on a field holding "ab" raises no
  // event.
  std::u32string before = chars_;
  SetTextWithoutNotify(s);
  if (before != chars_) Changed();
}

void InputField::Changed() { onValueChanged.Invoke(text()); }

void InputField::DeactivateInputField() {
  // Without this test, closing one field would take the focus away from another widget.
  if (isFocused()) stage().SetFocus(nullptr);
}

void InputField::OnDisable() {
  if (editing_) {
    editing_ = false;
  }
}

bool InputField::OnFocusedKey(const KeyEvent& e) {
  editing_ = true;
  auto n = static_cast<int>(chars_.size());
  // The insert and erase calls below index with caret_, so it must lie in 0..n, where n is the
  // length before this key's edit.
  caret_ = std::clamp(caret_, 0, n);
  switch (e.key) {
    case Key::Char: {
      // Returning false passes Ctrl and Alt combinations on instead of typing them.
      if (e.ctrl || e.alt) return false;
      char32_t c = e.ch;
      if (CharWidth(c) == 0 && c < 0x300) return true;  // control characters never enter a field
      // A full field still consumes the key, so typing past the limit does not reach anything
      // else.
      if (characterLimit > 0 && n >= characterLimit) return true;
      chars_.insert(chars_.begin() + caret_, c);
      ++caret_;
      Changed();
      return true;
    }
    case Key::Backspace:
      if (caret_ > 0) {
        // One code point goes at a time, so a combining mark is removed before the letter that
        // carries it.
        chars_.erase(chars_.begin() + caret_ - 1);
        --caret_;
        Changed();
      }
      return true;
    case Key::Delete:
      if (caret_ < n) {
        chars_.erase(chars_.begin() + caret_);
        Changed();
      }
      return true;
    case Key::Left: caret_ = std::max(0, caret_ - 1); return true;
    case Key::Right: caret_ = std::min(n, caret_ + 1); return true;
    case Key::Home: caret_ = 0; return true;
    case Key::End: caret_ = n; return true;
    case Key::Enter: {
      // The text is copied first, so both events get the same string even if the onSubmit listener
      // clears the field.
      std::string t = text();
      onSubmit.Invoke(t);
      onEndEdit.Invoke(t);
      return true;
    }
    case Key::Escape: {
      editing_ = false;
      std::string t = text();
      // Focus is dropped before onEndEdit runs, so a listener can move it elsewhere without having
      // that undone.
      stage().SetFocus(nullptr);
      onEndEdit.Invoke(t);
      return false;  // still the back key
    }
    default: return false;
  }
}

void InputField::OnPaint(PaintContext& ctx) {
  CellRect r = ctx.rect;
  if (r.empty()) return;
  bool focused = isFocused();
  std::uint32_t fg = PaintContext::Rgb(Color::white);
  if (chars_.empty()) {
    // The hint stays while the field waits for its first key, so an empty
    // focused field is never a blank patch; the caret comes before it.
    if (focused) ctx.Put(r.x, r.y, U' ', 1, fg, kDefaultColor, kReverse);
    if (!placeholder.empty() && r.w > (focused ? 1 : 0))
      ctx.PutString(r.x + (focused ? 1 : 0), r.y, placeholder, PaintContext::Rgb(placeholderColor), kDefaultColor, kDim);
    return;
  }
  // Masking applies per code point, and widths are measured on the masked character, so scrolling
  // and drawing agree for passwords.
  auto shown = [&](std::size_t i) { return contentType == ContentType::Password ? U'*' : chars_[i]; };
  // Scroll so the caret stays inside the rect.
  int caret = std::clamp(caret_, 0, static_cast<int>(chars_.size()));
  // No scroll position is stored; each paint derives it from the caret. One cell is kept for the
  // caret: with 12 narrow characters, the caret at the end and a width of 10, first stops at 3.
  int first = 0;
  auto widthBetween = [&](int a, int b) {
    int w = 0;
    for (int i = a; i < b; ++i) w += CharWidth(shown(static_cast<std::size_t>(i)));
    return w;
  };
  while (first < caret && widthBetween(first, caret) + 1 > r.w) ++first;
  int x = r.x;
  for (int i = first; i < static_cast<int>(chars_.size()); ++i) {
    char32_t c = shown(static_cast<std::size_t>(i));
    int w = CharWidth(c);
    if (w == 0) continue;
    if (x + w > r.right()) break;
    ctx.Put(x, r.y, c, w, fg, kDefaultColor, (focused && i == caret) ? kReverse : 0);
    x += w;
  }
  // Inside the text the loop above reverses the caret's character; past the end there is none, so
  // a reversed blank stands in.
  if (focused && caret == static_cast<int>(chars_.size()) && x < r.right()) ctx.Put(x, r.y, U' ', 1, fg, kDefaultColor, kReverse);
}

// --- Dropdown -----------------------------------------------------------------

void Dropdown::SetValueWithoutNotify(int v) {
  if (options.empty()) {
    value_ = 0;
    return;
  }
  // Out-of-range values are clamped: with 3 options, 7 becomes 2 and -1 becomes 0.
  value_ = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int v) {
  int before = value_;
  SetValueWithoutNotify(v);
  // The comparison follows the clamping, so asking for an index past the end while on the last
  // option raises nothing.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::Show() {
  if (!IsInteractable() || options.empty()) return;
  expanded_ = true;
  // Keyboard movement starts from the current value. Taking focus is what brings the keys to
  // OnFocusedKey.
  highlight_ = value_;
  Select();
}

void Dropdown::Hide() { expanded_ = false; }

CellRect Dropdown::ListRect(int screenHeight) const {
  if (!expanded_) return {};
  CellRect r = CellRect::From(node().rect());
  // The two extra rows are the border.
  int h = static_cast<int>(options.size()) + 2;
  int y = r.bottom();
  // With 24 rows, a one-row caption at row 20 and 5 options, h is 7: rows 21 to 27 do not fit, so
  // the list starts at row 13. If it fits neither way, it opens downwards.
  if (y + h > screenHeight && r.y - h >= 0) y = r.y - h;  // no room below: open upwards
  int w = r.w;
  for (const auto& o : options) w = std::max(w, DisplayWidth(o) + 2);
  return {r.x, y, w, h};
}

void Dropdown::Press() {
  if (expanded_)
    Hide();
  else
    Show();
}

bool Dropdown::OnFocusedKey(const KeyEvent& e) {
  if (!expanded_) return false;
  int n = static_cast<int>(options.size());
  switch (e.key) {
    // Adding n - 1 steps back without going negative: from 0 with 4 options it reaches 3. The max
    // guards the modulo against a list emptied while open.
    case Key::Up: highlight_ = (highlight_ + n - 1) % std::max(1, n); return true;
    case Key::Down: highlight_ = (highlight_ + 1) % std::max(1, n); return true;
    case Key::Enter:
      // The list closes before the value changes, so a listener sees it closed and may open it
      // again.
      Hide();
      SetValue(highlight_);
      return true;
    // These keys close the list, leave the value alone and are consumed, so Tab does not also move
    // the focus.
    case Key::Escape:
    case Key::Tab:
    case Key::BackTab: Hide(); return true;
    default: return true;  // an open list takes every key
  }
}

void Dropdown::OnPaint(PaintContext& ctx) {
  CellRect r = ctx.rect;
  if (r.empty()) return;
  std::uint32_t fg = PaintContext::Rgb(Color::white);
  std::string caption = options.empty() ? std::string() : options[static_cast<std::size_t>(value_)];
  CellRect saved = ctx.clip;
  // The caption stops two columns short of the right edge, leaving a gap and the arrow's column.
  ctx.clip = ctx.clip.Intersect({r.x, r.y, std::max(0, r.w - 2), r.h});
  ctx.PutString(r.x, r.y, caption, fg);
  ctx.clip = saved;
  if (r.w >= 2) ctx.Put(r.right() - 1, r.y, expanded_ ? U'▴' : U'▾', 1, fg);
}

void Dropdown::PaintList(PaintContext& ctx) {
  int n = static_cast<int>(options.size());
  const CellRect box = ListRect(ctx.surface.height());
  const int y = box.y;
  CellRect saved = ctx.clip;
  // The list reaches outside the dropdown's own rect, so the clip is widened to the whole surface
  // and restored at the end.
  ctx.clip = ctx.surface.bounds();
  std::uint32_t fg = PaintContext::Rgb(Color::white), bg = 0x202020;
  for (int yy = box.y; yy < box.bottom(); ++yy)
    for (int xx = box.x; xx < box.right(); ++xx) ctx.Put(xx, yy, U' ', 1, fg, bg);
  static const char32_t kB[6] = {U'┌', U'┐', U'└', U'┘', U'─', U'│'};
  for (int xx = box.x + 1; xx < box.right() - 1; ++xx) {
    ctx.Put(xx, box.y, kB[4], 1, fg, bg);
    ctx.Put(xx, box.bottom() - 1, kB[4], 1, fg, bg);
  }
  for (int yy = box.y + 1; yy < box.bottom() - 1; ++yy) {
    ctx.Put(box.x, yy, kB[5], 1, fg, bg);
    ctx.Put(box.right() - 1, yy, kB[5], 1, fg, bg);
  }
  ctx.Put(box.x, box.y, kB[0], 1, fg, bg);
  ctx.Put(box.right() - 1, box.y, kB[1], 1, fg, bg);
  ctx.Put(box.x, box.bottom() - 1, kB[2], 1, fg, bg);
  ctx.Put(box.right() - 1, box.bottom() - 1, kB[3], 1, fg, bg);
  for (int i = 0; i < n; ++i) {
    int yy = y + 1 + i;
    // Each row is clipped to the inside of the box, so an option cannot overwrite the border.
    ctx.clip = CellRect{box.x + 1, yy, box.w - 2, 1}.Intersect(ctx.surface.bounds());
    ctx.PutString(box.x + 1, yy, options[static_cast<std::size_t>(i)], fg, bg, i == highlight_ ? kReverse : 0);
    // PutString reverses only the cells the text covers; this extends the highlight across the
    // full row.
    if (i == highlight_) ctx.Restyle({box.x + 1, yy, box.w - 2, 1}, kReverse);
  }
  ctx.clip = saved;
}

// --- ScrollRect ---------------------------------------------------------------

float ScrollRect::verticalNormalizedPosition() const {
  if (range_ <= 0) return 0;
  // The offset counts from the top while the position counts from the bottom: offset 5 in a range
  // of 20 gives 0.75.
  return std::clamp(1.f - offset_ / range_, 0.f, 1.f);
}

void ScrollRect::SetVerticalNormalizedPosition(float p) {
  p = std::clamp(p, 0.f, 1.f);
  offset_ = range_ > 0 ? (1.f - p) * range_ : 0;
}

// Moving the content down reduces the rows scrolled past: from offset 5, dy 3 leaves 2. range_ can
// be negative when the content is shorter than the viewport, and clamp needs an upper bound not
// below 0.
void ScrollRect::MoveContent(float dy) { offset_ = std::clamp(offset_ - dy, 0.f, std::max(0.f, range_)); }

void ScrollRect::Scroll(float rows) {
  Vector2 delta{0, rows};
  onBeginDrag.Invoke();
  // The move comes before onDrag, so listeners read the new offset. The delta they get is the
  // requested one, even when the clamp shortened the move.
  MoveContent(rows);
  onDrag.Invoke(delta);
  onEndDrag.Invoke();
}

// --- Animation ----------------------------------------------------------------

AnimationClip AnimationClip::Blink(float period, float length, bool loop) {
  AnimationClip c;
  c.length = length;
  c.loop = loop;
  auto set = [](Node& n, bool visible) {
    for (const auto& comp : n.components())
      if (auto* g = dynamic_cast<Graphic*>(comp.get())) g->SetEnabled(visible);
  };
  // The callbacks outlive this function, so they capture by value. With period 1 the graphics show
  // for t below 0.5 and hide until 1; a period of 0 or less keeps them visible and skips fmod.
  c.sample = [period, set](Node& n, float t) {
    set(n, period <= 0 || std::fmod(t, period) < period / 2);
  };
  c.reset = [set](Node& n) { set(n, true); };
  return c;
}

bool Animation::Play(const std::string& name) {
  auto it = clips_.find(name);
  if (it == clips_.end()) return false;
  // Switching clips stops the old one so that its reset runs first. Replaying the same clip only
  // rewinds it, without a reset.
  if (!playing_.empty() && playing_ != name) Stop();
  playing_ = name;
  t_ = 0;
  // The first pose is applied at once rather than at the next Update.
  if (it->second.sample) it->second.sample(node(), 0);
  return true;
}

void Animation::Stop() {
  if (playing_.empty()) return;
  auto it = clips_.find(playing_);
  // The name is cleared before reset runs, so a Stop called from inside it returns at once.
  playing_.clear();
  if (it != clips_.end() && it->second.reset) it->second.reset(node());
}

void Animation::Update(float dt) {
  if (playing_.empty()) return;
  auto it = clips_.find(playing_);
  if (it == clips_.end()) {
    playing_.clear();
    return;
  }
  AnimationClip& c = it->second;
  t_ += dt;
  if (t_ >= c.length && !c.loop) {
    // The clip is sampled at exactly its length even if the frame overshot it, and then Stop
    // applies the reset.
    if (c.sample) c.sample(node(), c.length);
    Stop();
    return;
  }
  // A looping clip wraps its time: 2.5 seconds into a clip of length 1 samples 0.5.
  float t = c.loop && c.length > 0 ? std::fmod(t_, c.length) : t_;
  if (c.sample) c.sample(node(), t);
}

// --- Particles ----------------------------------------------------------------

void Particles::Play() {
  // Reseeding only on a start from rest restarts the random sequence for each run, while Play on a
  // running emitter changes nothing.
  if (!playing_) rng_.seed(seed);
  playing_ = true;
}

void Particles::Stop(bool clear) {
  playing_ = false;
  // Unless cleared, the particles already out keep drifting until they expire; only the emission
  // ends.
  pending_ = 0;
  if (clear) particles_.clear();
}

void Particles::Update(float dt) {
  const Rect& r = node().rect();
  for (P& p : particles_) {
    p.age += dt;
    p.pos = p.pos + velocity * dt;
  }
  // Old particles move and are dropped before new ones are added, so a new one is first drawn at
  // its starting place and a freed slot can be reused in the same frame.
  std::erase_if(particles_, [&](const P& p) {
    return p.age >= lifetime || p.pos.x < 0 || p.pos.y < 0 || p.pos.x >= r.width || p.pos.y >= r.height;
  });
  // This comes after the ageing so that a stopped emitter drains. It also keeps the distributions
  // below valid, since glyphs.size() - 1 would wrap around for an empty string.
  if (!playing_ || r.width < 1 || r.height < 1 || glyphs.empty()) return;
  // Fractions carry over between frames: at 20 per second and 0.016 s a frame adds 0.32, so the
  // first particle appears on the fourth frame.
  pending_ += emissionRate * dt;
  std::uniform_real_distribution<float> ux(0, r.width), uy(0, r.height);
  std::uniform_int_distribution<std::size_t> ug(0, glyphs.size() - 1);
  while (pending_ >= 1 && static_cast<int>(particles_.size()) < maxParticles) {
    pending_ -= 1;
    P p{{ux(rng_), 0}, 0, glyphs[ug(rng_)]};
    // Unless they spawn anywhere, particles start at the edge they move away from: the top when
    // falling, the bottom row when rising, a random height when there is no vertical speed.
    if (spawnAnywhere)
      p.pos.y = uy(rng_);
    else if (velocity.y < 0)
      p.pos.y = r.height - 1;
    else if (velocity.y == 0)
      p.pos.y = uy(rng_);
    particles_.push_back(p);
  }
  // When maxParticles stops the loop, the backlog is cut to one, so no burst follows once room
  // appears.
  if (pending_ > 1) pending_ = 1;
}

void Particles::OnPaint(PaintContext& ctx) {
  if (color.invisible()) return;
  std::uint32_t fg = PaintContext::Rgb(color);
  const CellRect area = ctx.clip.Intersect(ctx.surface.bounds());
  // Only x is tested, because the row has already passed area.Contains by the time this is called.
  auto blank = [&](int x, int y) {
    if (x < area.x || x >= area.right()) return true;  // past the edge: nothing to keep
    const Cell& c = ctx.surface.at(x, y);
    return c.ch == U' ' && c.width == 1;
  };
  for (const P& p : particles_) {
    int w = CharWidth(p.glyph);
    if (w == 0) continue;
    const int x = ctx.rect.x + static_cast<int>(p.pos.x), y = ctx.rect.y + static_cast<int>(p.pos.y);
    if (!keepText) {
      ctx.Put(x, y, p.glyph, w, fg);
      continue;
    }
    if (!area.Contains(x, y)) continue;
    bool free = blank(x - 1, y) && blank(x + w, y);
    // A wide glyph needs all its own cells inside the area and blank, besides the neighbours on
    // both sides.
    for (int i = 0; i < w && free; ++i) free = x + i < area.right() && blank(x + i, y);
    if (free) {
      ctx.Put(x, y, p.glyph, w, fg);
      continue;
    }
    // The right half of a wide character belongs to the cell before it.
    int cx = x;
    if (ctx.surface.at(cx, y).width == 0 && cx > area.x) --cx;
    Cell& c = ctx.surface.at(cx, y);
    // Blank cells are left alone, so a particle that lands in a gap between words draws nothing.
    if (c.ch != U' ') c.fg = fg;
  }
}

}  // namespace engine
