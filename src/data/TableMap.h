#pragma once

// A keyed table that remembers the order its rows were first added: a row whose
// key is already present replaces the stored value but keeps its place.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Data {

template <class Key, class Value, class Hash = std::hash<Key>>
class TableMap {
 public:
  using Row = std::pair<Key, Value>;

  void Put(const Key& key, Value value) {
    auto [it, added] = index_.try_emplace(key, rows_.size());
    if (added)
      rows_.emplace_back(key, std::move(value));
    else
      rows_[it->second].second = std::move(value);
  }

  // nullptr when the key is not in the table.
  const Value* Find(const Key& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &rows_[it->second].second;
  }
  Value* Find(const Key& key) {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &rows_[it->second].second;
  }

  bool Contains(const Key& key) const { return index_.contains(key); }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  void clear() {
    rows_.clear();
    index_.clear();
  }

  // Rows in first-insertion order.
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }

 private:
  std::vector<Row> rows_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace Data
