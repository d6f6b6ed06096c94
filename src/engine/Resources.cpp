/*
 * Builds nodes from registered functions and hands out shared, immutable sprites, both held in
 * maps keyed by path. A manifest goes from file to text to a list of parsed sprites, and the store
 * changes only after every entry has passed. The static facade at the end picks a stage and
 * forwards to its store.
 */
#include "engine/Resources.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/Report.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"

namespace engine {

void ResourceStore::AddTemplate(const std::string& path, Builder build) { templates_[path] = std::move(build); }

Node* ResourceStore::Instantiate(const std::string& path, Node* parent) {
  auto it = templates_.find(path);
  // The parent's stage wins over the current one, so the new node always lands in the stage it
  // will be attached to.
  Stage* stage = parent ? &parent->stage() : Stage::Current();
  if (it == templates_.end()) {
    ReportMissing("template", path);
    return nullptr;
  }
  if (!stage) return nullptr;
  std::size_t slash = path.rfind('/');
  Node* n = stage->CreateDetached(slash == std::string::npos ? path : path.substr(slash + 1));
  // Registering the same path again replaces the map entry, which would destroy the function while
  // it runs; the copy outlives that.
  Builder build = it->second;  // the builder may register templates itself
  try {
    build(*n);
  } catch (...) {
    // The half-built node is still detached here; it is given up before the exception goes on to
    // the caller.
    Destroy(n);
    throw;
  }
  n->SetParent(parent);
  return n;
}

void ResourceStore::AddSprite(Sprite sprite) {
  // The right side of the assignment below is evaluated first and moves the sprite away, so its
  // name has to be copied out beforehand to serve as the key.
  std::string name = sprite.name;
  // A known name gets a new object instead of a change in place; holders of the earlier pointer
  // keep the old sprite.
  sprites_[name] = std::make_shared<const Sprite>(std::move(sprite));
}

std::shared_ptr<const Sprite> ResourceStore::LoadSprite(const std::string& path) const {
  auto it = sprites_.find(path);
  if (it != sprites_.end()) return it->second;
  ReportMissing("sprite", path);
  return nullptr;
}

bool ResourceStore::LoadSpriteManifest(const std::string& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!LoadSpriteManifestText(ss.str(), error)) {
    if (error) *error = file + ": " + *error;
    return false;
  }
  return true;
}

bool ResourceStore::LoadSpriteManifestText(const std::string& json, std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  // With the last argument false, malformed text gives a discarded value instead of an exception.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_object())
    return fail("expected an object with a \"sprites\" object");
  std::vector<Sprite> parsed;
  for (auto& entry : doc["sprites"].items()) {
    // Plain names, not a structured binding: lambdas below capture them.
    const std::string& name = entry.key();
    auto& v = entry.value();
    if (!v.is_object()) return fail(name + ": expected an object");
    Sprite s;
    s.name = name;
    // An absent key counts as success and leaves the colour empty; a value that is not a string or
    // does not parse is an error.
    auto color = [&](const char* key, std::optional<Color>& out) {
      if (!v.contains(key)) return true;
      if (!v[key].is_string()) return false;
      out = Color::Parse(v[key].get<std::string>());
      return out.has_value();
    };
    if (v.contains("glyph")) {
      if (!v["glyph"].is_string()) return fail(name + ": glyph must be a string");
      s.glyph = v["glyph"].get<std::string>();
      s.glyphWidth = DisplayWidth(s.glyph);
      // An empty glyph passes with width 0, but one that has text and takes no cells is refused.
      if (s.glyphWidth > 2 || (!s.glyph.empty() && s.glyphWidth == 0))
        return fail(name + ": glyph must be one or two cells wide");
    }
    if (!color("fg", s.fg)) return fail(name + ": bad fg colour");
    if (!color("bg", s.bg)) return fail(name + ": bad bg colour");
    if (v.contains("tile")) {
      if (!v["tile"].is_boolean()) return fail(name + ": tile must be true or false");
      s.tile = v["tile"].get<bool>();
    }
    if (s.glyph.empty() && !s.bg) return fail(name + ": needs a glyph or a bg");
    parsed.push_back(std::move(s));
  }
  for (Sprite& s : parsed) AddSprite(std::move(s));
  return true;
}

Node* Resources::Instantiate(const std::string& path, Node* parent) {
  Stage* s = parent ? &parent->stage() : Stage::Current();
  return s ? s->resources().Instantiate(path, parent) : nullptr;
}

std::shared_ptr<const Sprite> Resources::LoadSprite(const std::string& path) {
  Stage* s = Stage::Current();
  return s ? s->resources().LoadSprite(path) : nullptr;
}

bool Resources::HasSprite(const std::string& path) {
  Stage* s = Stage::Current();
  return s && s->resources().HasSprite(path);
}

}  // namespace engine
