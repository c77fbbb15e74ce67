#pragma once
// The time source of the frame loop: real time in the app, a manual clock in tests.

#include <chrono>

namespace qm {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since some fixed moment; never decreases.
  virtual double now() const = 0;
};

class RealClock final : public Clock {
 public:
  double now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
 public:
  double now() const override { return now_; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
};

}  // namespace qm
