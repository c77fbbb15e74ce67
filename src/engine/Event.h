#pragma once
// An event with any argument list. Listeners are called in the order they were added;
// a listener may add or remove listeners while the event is being raised.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

using ListenerId = std::uint64_t;

template <typename... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId addListener(Listener listener) {
    const ListenerId id = ++lastId_;
    slots_.push_back(std::make_shared<Slot>(Slot{id, std::move(listener)}));
    return id;
  }

  void removeListener(ListenerId id) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if ((*it)->id == id) {
        (*it)->removed = true;
        slots_.erase(it);
        return;
      }
    }
  }

  std::size_t listenerCount() const { return slots_.size(); }

  void invoke(Args... args) const {
    // Listeners added while raising wait for the next raise; removed ones are skipped.
    const auto snapshot = slots_;
    for (const auto& slot : snapshot) {
      if (!slot->removed) slot->listener(args...);
    }
  }

 private:
  struct Slot {
    ListenerId id;
    Listener listener;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Slot>> slots_;
  ListenerId lastId_ = 0;
};

}  // namespace qm
