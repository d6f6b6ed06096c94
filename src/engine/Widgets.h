#pragma once
// The widgets: components drawn by the painter and driven by input routing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/RichText.h"

namespace engine {

enum class TextAnchor : std::uint8_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// Something drawn. Only graphics with raycastTarget catch pointer clicks.
class Graphic : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kGraphic;
  Graphic() { kinds_ |= kKind; }
  Color color = Color::white;
  bool raycastTarget = false;
};

class Text : public Graphic {
 public:
  Text() = default;
  explicit Text(std::string s) : text_(std::move(s)) {}
  void SetText(std::string s);
  const std::string& text() const { return text_; }

  bool richText = true;  // false for player-supplied strings: '<' is just a character
  bool wrap = true;      // wrap at the rect's width; otherwise cut
  bool bold = false;
  // What does not fit the rect ends in "…" on the last row drawn, so a cut
  // is seen as one.
  bool shorten = false;
  TextAnchor alignment = TextAnchor::UpperLeft;

  // Width of the widest line unwrapped, and lines needed at a width.
  int preferredWidth() const;
  int LineCount(int width) const;
  // The wrapped lines without tags, for tests and measuring.
  std::vector<std::string> Lines(int width) const;
  const StyledText& styled() const;

 protected:
  void OnPaint(PaintContext& ctx) override;
  float LayoutPreferredWidth() const override { return static_cast<float>(preferredWidth()); }
  float LayoutPreferredHeight(float width) const override;

 private:
  const std::vector<LineSpan>& Wrapped(int width) const;
  std::string text_;
  mutable StyledText styled_;
  mutable bool parsed_ = false;
  mutable bool parsedRich_ = true;
  mutable int preferredWidth_ = -1;
  mutable int wrapWidth_ = -2;
  mutable bool wrapWrap_ = true;
  mutable std::vector<LineSpan> lines_;
};

enum class ImageType : std::uint8_t { Simple, Filled };

// A sprite (glyph and/or tint) or a solid panel. Filled images draw the first
// fillAmount of their width: a bar. color multiplies the sprite's colours;
// an invisible colour (alpha 0) draws nothing.
class Image : public Graphic {
 public:
  Image() { raycastTarget = true; }
  std::shared_ptr<const Sprite> sprite;
  ImageType type = ImageType::Simple;
  float fillAmount = 1;
  // Glyph of the filled part of a bar without a sprite.
  char32_t fillGlyph = U'█';

 protected:
  void OnPaint(PaintContext& ctx) override;
  float LayoutPreferredWidth() const override;
  float LayoutPreferredHeight(float width) const override;
};

// A border drawn on the edge cells of the node's rect (children draw over it).
class Outline : public Graphic {
 public:
  enum class Style : std::uint8_t { Single, Double, Heavy, Rounded };
  Style style = Style::Single;

 protected:
  void OnPaint(PaintContext& ctx) override;
};

// While an active node carries a Modal, focus, shortcuts and clicks reach only
// the topmost such subtree (a popup).
class Modal : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kModal;
  Modal() { kinds_ |= kKind; }
};

// Base of everything that takes focus and presses.
class Selectable : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kSelectable;
  Selectable() { kinds_ |= kKind; }
  bool interactable = true;
  std::vector<KeyCode> shortcuts;
  void SetShortcut(KeyCode k) { shortcuts = {k}; }

  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  bool isFocused() const;
  void Select();
  // Click, Enter while focused, or a shortcut.
  virtual void Press() {}

 protected:
  friend class Stage;
  // Keys while focused, before anyone else sees them.
  virtual bool OnFocusedKey(const KeyEvent&) { return false; }
  // Draws the disabled and focused looks over the node's rect.
  void OnPaintAfterChildren(PaintContext& ctx) override;
};

class Button : public Selectable {
 public:
  Event<> onClick;
  void Press() override {
    if (IsInteractable()) onClick.Invoke();
  }
};

// Draws "[x]" or "[ ]" at the left of its rect; the label is a child.
class Toggle : public Selectable {
 public:
  Event<bool> onValueChanged;
  bool isOn() const { return isOn_; }
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value) { isOn_ = value; }
  void Press() override {
    if (IsInteractable()) SetIsOn(!isOn_);
  }

 protected:
  void OnPaint(PaintContext& ctx) override;
  float LayoutPreferredWidth() const override { return 3; }
  float LayoutPreferredHeight(float) const override { return 1; }

 private:
  bool isOn_ = false;
};

// One line of editable UTF-8 text. While focused it takes printable keys,
// Backspace, Delete, Left, Right, Home and End; Enter submits (focus stays);
// Escape ends editing and still reaches the screen as the back key.
class InputField : public Selectable {
 public:
  enum class ContentType : std::uint8_t { Standard, Password };
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onSubmit;
  Event<const std::string&> onEndEdit;
  std::string placeholder;
  int characterLimit = 0;  // code points; 0 = none
  ContentType contentType = ContentType::Standard;
  Color placeholderColor = Color::Grey(0.5f);

  std::string text() const;
  void SetText(const std::string& s);
  void SetTextWithoutNotify(const std::string& s);
  int caretPosition() const { return caret_; }
  void ActivateInputField() { Select(); }
  void DeactivateInputField();
  void Press() override { Select(); }

 protected:
  bool OnFocusedKey(const KeyEvent& e) override;
  void OnPaint(PaintContext& ctx) override;
  void OnDisable() override;
  float LayoutPreferredHeight(float) const override { return 1; }

 private:
  friend class Stage;
  void Changed();
  std::u32string chars_;
  int caret_ = 0;
  bool editing_ = false;
};

// A caption with a list that opens below it (above when there is no room).
class Dropdown : public Selectable {
 public:
  static constexpr std::uint32_t kKind = kind::kDropdown;
  Dropdown() { kinds_ |= kKind; }
  std::vector<std::string> options;
  Event<int> onValueChanged;
  int value() const { return value_; }
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  bool expanded() const { return expanded_; }
  void Show();
  void Hide();
  void Press() override;
  // Screen cells of the open list (empty when closed) on a screen of the
  // given height, from the last layout.
  CellRect ListRect(int screenHeight) const;

 protected:
  friend class Stage;
  friend class Painter;
  bool OnFocusedKey(const KeyEvent& e) override;
  void OnPaint(PaintContext& ctx) override;
  void PaintList(PaintContext& ctx);
  void OnDisable() override { expanded_ = false; }
  float LayoutPreferredHeight(float) const override { return 1; }

 private:
  int value_ = 0;
  int highlight_ = 0;
  bool expanded_ = false;
};

// A viewport over its `content` child, clipped to its rect. The vertical
// normalized position is 1 at the top and 0 at the bottom; the mouse wheel
// moves the content and reports begin-drag / drag(delta) / end-drag.
class ScrollRect : public Behaviour {
 public:
  static constexpr std::uint32_t kKind = kind::kScrollRect;
  ScrollRect() { kinds_ |= kKind; }
  Handle<Node> content;
  float scrollSensitivity = 3;  // rows per wheel step
  Event<> onBeginDrag;
  Event<Vector2> onDrag;  // delta in cells; positive y moves the content down
  Event<> onEndDrag;

  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float p);
  // Moves the content by dy cells (positive: down, towards the top rows).
  void MoveContent(float dy);
  float contentOffset() const { return offset_; }  // rows scrolled past at the top
  float scrollRange() const { return range_; }     // content height minus viewport height
  void Scroll(float rows);                         // what a wheel step does

 private:
  friend class LayoutEngine;
  float offset_ = 0;
  float range_ = 0;
};

struct AnimationClip {
  float length = 1;
  bool loop = false;
  // Applied every frame with the time since the clip started.
  std::function<void(Node&, float)> sample;
  // Applied when the clip stops or ends.
  std::function<void(Node&)> reset;

  // Shows and hides the node's graphics (not its children) every half period.
  static AnimationClip Blink(float period, float length, bool loop = false);
};

class Animation : public Behaviour {
 public:
  void AddClip(const std::string& name, AnimationClip clip) { clips_[name] = std::move(clip); }
  // Plays a clip from its start; false for an unknown name.
  bool Play(const std::string& name);
  void Stop();
  bool isPlaying() const { return !playing_.empty(); }
  bool IsPlaying(const std::string& name) const { return playing_ == name; }

 protected:
  void Update(float dt) override;
  bool NeedsFrames() const override { return isPlaying(); }
  void OnDisable() override { Stop(); }

 private:
  std::map<std::string, AnimationClip> clips_;
  std::string playing_;
  float t_ = 0;
};

// Glyphs emitted at an edge of the rect (or anywhere in it) that drift with a
// velocity until their lifetime ends or they leave the rect: rain, sparks.
class Particles : public Graphic {
 public:
  std::u32string glyphs = U"|";
  float emissionRate = 20;   // per second
  Vector2 velocity{0, 10};   // cells per second
  float lifetime = 4;        // seconds
  int maxParticles = 400;
  bool spawnAnywhere = false;
  unsigned seed = 1;
  // Over what is already drawn: a particle on a character recolours it
  // instead of replacing it, and takes a blank cell only when the cells on
  // both sides are blank too, so the gaps between words stay gaps.
  bool keepText = false;

  void Play();
  void Stop(bool clear = false);
  bool isPlaying() const { return playing_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }

 protected:
  void Update(float dt) override;
  bool NeedsFrames() const override { return playing_ || !particles_.empty(); }
  void OnPaint(PaintContext& ctx) override;

 private:
  struct P {
    Vector2 pos;  // relative to the rect's top-left
    float age;
    char32_t glyph;
  };
  std::vector<P> particles_;
  std::minstd_rand rng_{1};
  float pending_ = 0;
  bool playing_ = false;
};

}  // namespace engine
