// The game's number rules: 16-bit arithmetic that raises "Overflow" instead of wrapping, checked
// subscripts, rounding to nearest (ties to even) and Int (the floor).
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errors.h"

namespace mw {

// A value as a 16-bit signed integer; outside -32768..32767 raises error 6.
inline int16_t I16(long long v) {
  if (v < INT16_MIN || v > INT16_MAX) plat::Raise(plat::kErrOverflow);
  return static_cast<int16_t>(v);
}
inline int32_t I32(long long v) {
  if (v < INT32_MIN || v > INT32_MAX) plat::Raise(plat::kErrOverflow);
  return static_cast<int32_t>(v);
}
// A float rounded to the nearest integer, ties to even, as a 16-bit value (error 6 outside).
inline int16_t Round16(double v) {
  double r = std::nearbyint(v);
  if (!(r >= INT16_MIN && r <= INT16_MAX)) plat::Raise(plat::kErrOverflow);
  return static_cast<int16_t>(r);
}
inline int32_t Round32(double v) {
  double r = std::nearbyint(v);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) plat::Raise(plat::kErrOverflow);
  return static_cast<int32_t>(r);
}
// Int: the floor, as an integer of the caller's width (error 6 if it does not fit).
inline int32_t Int(double v) { return Round32(std::floor(v)); }
// A random draw r scaled and floored as the game declares its numbers: Int(r x count + base), the
// product and the sum each a 32-bit float, so a draw just below a boundary rounds up to it where
// the float does (r = 0.11111110 gives Int(r x 9 + 4) = 5, which double precision would make 4).
inline int32_t IntOfDraw(float r, int32_t count, int32_t base) {
  const float product = r * static_cast<float>(count);
  const float sum = product + static_cast<float>(base);
  return Int(sum);
}
// Floor division of integers (division on real numbers rounded towards minus infinity).
inline long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A one-dimensional table with checked subscripts lo..hi (error 9 outside).
template <typename T>
class Table {
 public:
  Table() = default;
  Table(int lo, int hi) { Make(lo, hi); }
  void Make(int lo, int hi) {
    lo_ = lo;
    data_.assign(hi >= lo ? static_cast<size_t>(hi - lo + 1) : 0, T{});
  }
  T& operator()(long long i) { return data_[Index(i)]; }
  const T& operator()(long long i) const { return data_[Index(i)]; }
  int Lo() const { return lo_; }
  int Hi() const { return lo_ + static_cast<int>(data_.size()) - 1; }
  bool Empty() const { return data_.empty(); }
  size_t Size() const { return data_.size(); }

 private:
  size_t Index(long long i) const {
    if (i < lo_ || i - lo_ >= static_cast<long long>(data_.size())) plat::Raise(plat::kErrSubscript);
    return static_cast<size_t>(i - lo_);
  }
  int lo_ = 0;
  std::vector<T> data_;
};

// A two-dimensional table indexed (x, y), x = 0..xHi, y = 0..yHi, checked (error 9 outside).
template <typename T>
class Grid {
 public:
  void Make(int xHi, int yHi) {
    w_ = xHi + 1;
    h_ = yHi + 1;
    if (w_ < 0) w_ = 0;
    if (h_ < 0) h_ = 0;
    data_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_), T{});
  }
  void Clear() {
    w_ = h_ = 0;
    data_.clear();
  }
  bool Made() const { return !data_.empty(); }
  T& operator()(long long x, long long y) { return data_[Index(x, y)]; }
  const T& operator()(long long x, long long y) const { return data_[Index(x, y)]; }
  int Columns() const { return w_; }  // xHi + 1
  int Rows() const { return h_; }     // yHi + 1

 private:
  size_t Index(long long x, long long y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) plat::Raise(plat::kErrSubscript);
    return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
  }
  int w_ = 0, h_ = 0;
  std::vector<T> data_;
};

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

}  // namespace mw
