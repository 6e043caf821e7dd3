// The mesh code's one hash table: numbers distinct keys 0, 1, 2, … in the
// order they are first seen. The keys sit in a plain vector, in that order;
// a flat open-addressing table of their numbers (linear probing, a power of
// two in size, at most half full) finds them. Insert-only and made for a
// known most number of keys: the mesh's lookups are a few thousand small
// keys each, for which node-based maps spend more time allocating than
// finding, a slot of one number keeps the table small whatever the key's
// size, and a table that never grows costs no check per insert.
//
// A key needs `==` and `Hash()`: 64 bits whose every bit counts; one
// multiplication spreads them over the table (its high bits pick the slot).
// Keys that are alike other than bit for bit (the weld's float points, -0
// as +0) come with a Likeness of their own in place of those two.
// Keys that are mostly new (a grid's distinct points) wait on the hash and
// the slot's load for each insert, so the hash is kept short.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A 64-bit finaliser: every bit of `x` reaches the low bits a slot index is
// taken from.
inline std::uint64_t MixHash(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

// The key's own Hash() and ==.
template <typename Key>
struct OwnLikeness {
  static std::uint64_t Hash(const Key& key) { return key.Hash(); }
  static bool Alike(const Key& a, const Key& b) { return a == b; }
};

template <typename Key, typename Likeness = OwnLikeness<Key>>
class DistinctKeys {
 public:
  // A table for at most `most_keys` keys: the caller knows the bound (a
  // grid's points, a mesh's vertices), so the table never grows.
  explicit DistinctKeys(std::size_t most_keys) : most_keys_(most_keys) {
    std::size_t capacity = 16;
    int bits = 4;
    for (; capacity < 2 * most_keys; capacity *= 2) ++bits;
    slots_.assign(capacity, Empty);
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    keys_.reserve(most_keys);
  }

  // The number of `key`; a new key gets the next number. Second: it was new.
  std::pair<std::uint32_t, bool> Insert(const Key& key) { return InsertAt(key, SlotOf(key)); }

  // Where the search for `key` starts: Insert(key) is InsertAt(key,
  // SlotOf(key)). A caller with many keys at hand takes their slots first
  // and prefetches them, so that a table larger than the cache does not
  // wait on memory for each key in turn.
  std::size_t SlotOf(const Key& key) const { return (Likeness::Hash(key) * 0x9E3779B97F4A7C15ull) >> shift_; }
  void Prefetch(std::size_t slot) const { __builtin_prefetch(&slots_[slot]); }

  std::pair<std::uint32_t, bool> InsertAt(const Key& key, std::size_t slot) {
    for (std::size_t i = slot;; i = (i + 1) & mask_) {
      const std::uint32_t number = slots_[i];
      if (number == Empty) {
        assert(keys_.size() < most_keys_ && "more distinct keys than the table was made for");
        slots_[i] = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        return {slots_[i], true};
      }
      if (Likeness::Alike(keys_[number], key)) return {number, false};
    }
  }

  // The key numbered `number`.
  const Key& operator[](std::uint32_t number) const { return keys_[number]; }

  // The keys by number, taken out of the table (which is then done with).
  std::vector<Key> TakeKeys() && { return std::move(keys_); }

 private:
  static constexpr std::uint32_t Empty = UINT32_MAX;

  std::vector<Key> keys_;              // by number
  std::vector<std::uint32_t> slots_;   // a key's number, or Empty
  std::size_t mask_ = 0;               // slots_.size() - 1
  int shift_ = 0;                      // 64 - log2(slots_.size())
  std::size_t most_keys_;             // checked in debug builds only
};
