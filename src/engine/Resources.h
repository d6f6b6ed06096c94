#pragma once
// Templates instantiated by resources path and sprites looked up by path.
//
// A template is a function that fills a fresh node; Instantiate builds it
// outside the scene and then attaches it under the parent, so Awake and
// OnEnable see the finished object. Sprites come from a JSON manifest
// (assets/sprites.json):
//   {"sprites": {"Icon/item14": {"glyph": "▣", "fg": "#c8a050"},
//                "Background/BlackCity": {"bg": "#101418", "glyph": "·", "fg": "#1c222a", "tile": true}}}
// A lookup of an unknown path gives nullptr and is reported (engine/Report.h);
// callers carry on without the object. HasTemplate and HasSprite only ask.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Color.h"

namespace engine {

class Node;

struct Sprite {
  std::string name;
  std::string glyph;  // UTF-8, at most two cells wide; empty for a plain tint
  int glyphWidth = 0;
  std::optional<Color> fg;
  std::optional<Color> bg;
  bool tile = false;  // repeat the glyph over the whole image
};

class ResourceStore {
 public:
  using Builder = std::function<void(Node&)>;

  void AddTemplate(const std::string& path, Builder build);
  bool HasTemplate(const std::string& path) const { return templates_.count(path) != 0; }
  // The new node is named after the last part of the path. nullptr (and
  // nothing created, the miss reported) for an unknown path.
  Node* Instantiate(const std::string& path, Node* parent);

  void AddSprite(Sprite sprite);
  // nullptr, the miss reported, for an unknown path.
  std::shared_ptr<const Sprite> LoadSprite(const std::string& path) const;
  bool HasSprite(const std::string& path) const { return sprites_.count(path) != 0; }
  std::size_t spriteCount() const { return sprites_.size(); }
  // Reads a manifest and adds its sprites. On any error nothing is added and
  // the message says what is wrong.
  bool LoadSpriteManifest(const std::string& file, std::string* error);
  bool LoadSpriteManifestText(const std::string& json, std::string* error);

 private:
  std::map<std::string, Builder> templates_;
  std::map<std::string, std::shared_ptr<const Sprite>> sprites_;
};

// Static facade over the current stage's store.
struct Resources {
  static Node* Instantiate(const std::string& path, Node* parent);
  static std::shared_ptr<const Sprite> LoadSprite(const std::string& path);
  static bool HasSprite(const std::string& path);
};

}  // namespace engine
