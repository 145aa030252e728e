#pragma once

// Card ids to card numbers for the board naming, by open addressing. Most of naming a board is
// looking up its cards, and abseil's general string hash and compare cost several times more for
// ids this short: here an id is its length and two eight-byte words, kept in the slot so that a
// lookup reads no id storage but the board's.

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace mirkle {

class CardIDs {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Room for `capacity` ids, the most it ever holds.
  explicit CardIDs(size_t capacity) {
    size_t size = 16;
    while (size < 2 * capacity) size *= 2;  // at most half full: short probe runs
    slots_.resize(size);
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
  }

  // The card of `id`, and whether it is `card`, inserted now. The id's storage must outlive the
  // table.
  std::pair<uint32_t, bool> tryEmplace(std::string_view id, uint32_t card) {
    const Key key = keyOf(id);
    size_t i = slotOf(key);
    for (; slots_[i].card != kNone; i = (i + 1) & mask_) {
      if (same(slots_[i], key, id)) return {slots_[i].card, false};
    }
    assert(2 * (count_ + 1) <= slots_.size());
    slots_[i] = Slot{key, id.data(), card};
    ++count_;
    return {card, true};
  }

  // The card of `id`; kNone without one.
  uint32_t find(std::string_view id) const {
    const Key key = keyOf(id);
    for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.card == kNone) return kNone;
      if (same(slot, key, id)) return slot.card;
    }
  }

 private:
  // The first and last eight bytes (overlapping below 16; zero-padded below 8) and the length:
  // the whole id up to 16 bytes.
  struct Key {
    uint64_t head = 0;
    uint64_t tail = 0;
    size_t size = 0;
  };
  struct Slot {
    Key key{};
    const char* data = nullptr;  // for the middle of ids longer than 16 bytes
    uint32_t card = kNone;       // kNone: an empty slot
  };

  static uint64_t word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static Key keyOf(std::string_view id) {
    Key k{.size = id.size()};
    if (id.size() >= 8) {
      k.head = word(id.data());
      k.tail = word(id.data() + id.size() - 8);
    } else {
      for (size_t i = 0; i < id.size(); ++i) {
        k.head |= uint64_t{static_cast<unsigned char>(id[i])} << (8 * i);
      }
    }
    return k;
  }
  static bool same(const Slot& slot, const Key& key, std::string_view id) {
    return slot.key.head == key.head && slot.key.tail == key.tail && slot.key.size == key.size &&
           (key.size <= 16 || std::memcmp(slot.data + 8, id.data() + 8, key.size - 16) == 0);
  }
  size_t slotOf(const Key& k) const {
    uint64_t h = (k.head ^ (k.size * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ k.tail ^ (h >> 31)) * 0x94D049BB133111EBull;
    return static_cast<size_t>(h >> shift_);  // the top bits mix in all of the key
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t count_ = 0;
};

}  // namespace mirkle
