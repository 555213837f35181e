// Marks a sequence that lets pending events through (a register read or write, a poll)
// as running, so that a click arriving meanwhile does not start a second one inside it.
#pragma once

namespace dx {

class BusyGuard {
  public:
    explicit BusyGuard(bool& busy) : busy_(busy), owner_(!busy) { busy_ = true; }
    ~BusyGuard() {
        if (owner_) busy_ = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    // False when another sequence was already running: the caller must not go on.
    bool Acquired() const { return owner_; }

  private:
    bool& busy_;
    bool owner_;
};

} // namespace dx
