#pragma once
// Reuses list rows instead of creating and destroying them.
#include <deque>
#include <map>
#include <string>

#include "engine/Node.h"

namespace UI {

class ObjectPool : public engine::Behaviour {
 public:
  // An object of the template at `path` under `parent`: an idle one (with the
  // template's placement restored, shown) or a new one named `path`.
  // nullptr for an unknown template.
  engine::Node* GetPool(const std::string& path, engine::Node* parent);
  // Returns obj to the pool after `time` seconds (at once for 0 or less);
  // an object the pool did not create is destroyed instead.
  void AddPool(engine::Node* obj, float time);

  std::map<std::string, engine::Handle<engine::Node>> poolRoot;
  std::map<std::string, std::deque<engine::Handle<engine::Node>>> poolQueue;

  // How many objects the pool made for a path, alive or not.
  int CreatedCount(const std::string& path) const;

 private:
  struct Made {
    engine::Handle<engine::Node> node;
    std::string path;
  };
  const Made* Lookup(engine::Node* obj);
  void Return(engine::Node* obj);
  engine::Routine ReturnLater(engine::Handle<engine::Node> obj, float time);

  std::map<engine::Node*, Made> made_;
  std::map<std::string, engine::RectTransform> placement_;
  std::map<std::string, int> createdCount_;
};

}  // namespace UI
