/*
 * Turns an SVG path string into flattened polylines in a single left-to-right pass. `parseSvgPath`
 * checks the tolerance and hands the text to a `Parser`, whose `run` loop reads one command letter
 * at a time and passes it to `command`, which reads the numbers and calls `lineTo`, `cubicTo`,
 * `quadTo` or `arcTo`. These append points to the open subpath, and `finishSubpath` moves it to
 * the output. Coordinates stay in double while the pen moves and become floats only when stored.
 * The first error ends the parse, and no partial result is returned.
 */
#include "ui/svg_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <fmt/format.h>
#include "absl/status/status.h"

namespace mirkle::ui {
namespace {

struct Vec {
  double x = 0;
  double y = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double length(Vec v) { return std::hypot(v.x, v.y); }

// Segment counts are capped so a hostile or silly path cannot ask for millions of points.
constexpr int kMaxSegments = 256;

// Rounds a wanted segment count up, so the pieces come out no longer than asked for: 2.3 gives 3.
// The result lies in 1..kMaxSegments, which keeps the divisions by n in the callers valid.
int clampSegments(double n) {
  if (!(n >= 1)) return 1;  // also catches NaN
  return static_cast<int>(std::min<double>(std::ceil(n), kMaxSegments));
}

bool isCommand(char c) {
  return c != '\0' && std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos;
}

// How many numbers one repetition of a command takes.
int paramCount(char upper) {
  if (upper == 'M' || upper == 'L' || upper == 'T') return 2;
  if (upper == 'H' || upper == 'V') return 1;
  if (upper == 'S' || upper == 'Q') return 4;
  if (upper == 'C') return 6;
  if (upper == 'A') return 7;
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Holds the state of one parse: the read position, the pen and the subpath being built. `run`
// moves the results out, so a parser serves for one string.
class Parser {
 public:
  Parser(std::string_view data, double tolerance) : data_(data), tolerance_(tolerance) {}

  // Empty or blank data gives an empty list, not an error. Each pass of the loop expects a command
  // letter, because `command` has already consumed all the numbers that follow the previous one.
  absl::StatusOr<std::vector<Subpath>> run() {
    skipSeparators();
    if (pos_ < data_.size() && data_[pos_] != 'M' && data_[pos_] != 'm') {
      return error("path data must start with a moveto (M or m)");
    }
    while (true) {
      skipSeparators();
      if (pos_ >= data_.size()) break;
      const size_t at = pos_;
      const char c = data_[pos_];
      if (!isCommand(c)) {
        if (startsNumber(c)) return error("expected a command, found a number");
        return error(fmt::format("unknown command '{}'", c));
      }
      ++pos_;
      if (absl::Status s = command(c, at); !s.ok()) return s;
    }
    finishSubpath();
    // Each number read fits a float, but sums of them may not: relative moves add up, and a
    // reflected control point can lie further out. `narrow` has turned such values into
    // infinities, which are caught here.
    for (const Subpath& sp : out_) {
      for (const PathPoint& p : sp.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
          return absl::InvalidArgumentError("path data: a coordinate is out of range");
        }
      }
    }
    return std::move(out_);
  }

 private:
  absl::Status error(std::string_view what) const {
    return absl::InvalidArgumentError(fmt::format("path data: {} at offset {}", what, pos_));
  }

  static bool startsNumber(char c) { return isDigit(c) || c == '.' || c == '-' || c == '+'; }

  void skipSeparators() {
    while (pos_ < data_.size() && (isSpace(data_[pos_]) || data_[pos_] == ',')) ++pos_;
  }

  // Skips separators as a side effect, so after a false answer `pos_` stands at the next command
  // letter, at a stray character or at the end of the data.
  bool atNumber() {
    skipSeparators();
    return pos_ < data_.size() && startsNumber(data_[pos_]);
  }

  // number ::= sign? (digits ("." digits?)? | "." digits) (("e"|"E") sign? digits)?
  absl::StatusOr<double> number() {
    skipSeparators();
    // The scan runs on `i`, and `pos_` moves only on success. A failure therefore reports the
    // offset where the number begins, and `command` can look at that character to tell a missing
    // number from a malformed one.
    const size_t start = pos_;
    size_t i = pos_;
    bool negative = false;
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    if (i < data_.size() && (data_[i] == '+' || data_[i] == '-')) {
      negative = data_[i] == '-';
      ++i;
    }
    const size_t mantissa = i;
    bool digits = false;
    while (i < data_.size() && isDigit(data_[i])) ++i, digits = true;
    // Only one point belongs to a number, so "1.5.5" stops at the second point and the next call
    // reads ".5".
    if (i < data_.size() && data_[i] == '.') {
      ++i;
      while (i < data_.size() && isDigit(data_[i])) ++i, digits = true;
    }
    if (!digits) {
      return error(start < data_.size() ? "expected a number" : "missing number");
    }
    if (i < data_.size() && (data_[i] == 'e' || data_[i] == 'E')) {
      size_t j = i + 1;
      if (j < data_.size() && (data_[j] == '+' || data_[j] == '-')) ++j;
      if (j < data_.size() && isDigit(data_[j])) {
        while (j < data_.size() && isDigit(data_[j])) ++j;
        i = j;
      }
      // An "e" without digits is not part of the number; the command loop reports it.
    }
    double value = 0;
    const std::string_view span = data_.substr(mantissa, i - mantissa);
    auto [end, ec] = std::from_chars(span.data(), span.data() + span.size(), value);
    if (ec == std::errc::result_out_of_range &&
        (span.find("e-") != std::string_view::npos || span.find("E-") != std::string_view::npos)) {
      value = 0;  // too small for a double: as good as zero
      ec = std::errc();
    }
    if (ec == std::errc::result_out_of_range || !std::isfinite(value) ||
        std::abs(value) > std::numeric_limits<float>::max()) {
      return error("number out of range");
    }
    if (ec != std::errc() || end != span.data() + span.size()) return error("malformed number");
    pos_ = i;
    return negative ? -value : value;
  }

  // Reads exactly one character, since flags may touch what follows: "1110" is flag 1, flag 1,
  // then the number 10.
  absl::StatusOr<bool> flag() {
    skipSeparators();
    if (pos_ < data_.size() && (data_[pos_] == '0' || data_[pos_] == '1')) {
      return data_[pos_++] == '1';
    }
    return error("arc flag must be 0 or 1");
  }

  // Opens a subpath at the pen if none is open. Curve code must call it before adding its inner
  // points, or the start point would be missing. It also lets drawing go on after Z without a
  // moveto, from the point Z returned to.
  void ensureSubpath() {
    if (!open_) {
      current_ = Subpath{};
      current_.points.push_back(toPoint(cur_));
      open_ = true;
      drew_ = false;
    }
  }

  void finishSubpath() {
    if (open_ && drew_) {
      // A path that draws back to its start and then closes would hold that point twice. "M0 0 L5
      // 0 L5 5 L0 0 Z" collects four points and keeps three.
      if (current_.closed && current_.points.size() > 1 &&
          current_.points.back() == current_.points.front()) {
        current_.points.pop_back();
      }
      out_.push_back(std::move(current_));
    }
    open_ = false;
    drew_ = false;
  }

  // Out-of-range values become infinities (a plain cast would be undefined); run() rejects them.
  static float narrow(double v) {
    if (std::abs(v) > std::numeric_limits<float>::max()) {
      return v > 0 ? std::numeric_limits<float>::infinity()
                   : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
  }
  static PathPoint toPoint(Vec v) { return {narrow(v.x), narrow(v.y)}; }

  void lineTo(Vec p) {
    ensureSubpath();
    current_.points.push_back(toPoint(p));
    drew_ = true;
    cur_ = p;
  }

  // The count comes from the second differences of the control points, which bound how far a cubic
  // strays from its chords. From (0,0) with controls (0,10) and (10,10) to (10,0), m is about
  // 14.14; at tolerance 0.05 the root is about 14.6, so 15 segments.
  void cubicTo(Vec c1, Vec c2, Vec p) {
    const Vec p0 = cur_;
    const double m = std::max(length(p0 - c1 * 2 + c2), length(c1 - c2 * 2 + p));
    const int n = clampSegments(std::sqrt(0.75 * m / tolerance_));
    ensureSubpath();
    for (int i = 1; i < n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1 - t;
      const Vec q =
          p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p * (t * t * t);
      current_.points.push_back(toPoint(q));
    }
    lineTo(p);
  }

  // The same bound for a quadratic, with factor 0.25. From (0,0) by control (5,10) to (10,0) the
  // difference is 20 long, and tolerance 0.05 gives 10 segments.
  void quadTo(Vec c, Vec p) {
    const Vec p0 = cur_;
    const int n = clampSegments(std::sqrt(0.25 * length(p0 - c * 2 + p) / tolerance_));
    ensureSubpath();
    for (int i = 1; i < n; ++i) {
      const double t = static_cast<double>(i) / n, u = 1 - t;
      current_.points.push_back(toPoint(p0 * (u * u) + c * (2 * u * t) + p * (t * t)));
    }
    lineTo(p);
  }

  // Endpoint-to-centre conversion of an elliptical arc, then sampling of the exact ellipse.
  void arcTo(double rx, double ry, double rotationDeg, bool large, bool sweep, Vec p) {
    const Vec p0 = cur_;
    if (p0.x == p.x && p0.y == p.y) return;  // an arc to its own start draws nothing
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
      lineTo(p);
      return;
    }
    const double phi = rotationDeg * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
    // Half the chord, turned into the ellipse's own axes. The midpoint is the origin here, so the
    // start is (x1, y1) and the end is (-x1, -y1).
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to reach the end point grow until they just do.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // With both radii 1 and an end point 4 units away, lambda is 4 and the radii double to 2, half
    // the chord.
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown, `num` should be zero but rounding can leave it just below; the
    // max keeps the square root from returning NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses of this size pass through both points, and the sign picks the centre that
    // matches the flags.
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (p0.x + p.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (p0.y + p.y) / 2;

    const double theta1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
    const double theta2 = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx);
    double delta = theta2 - theta1;
    // Both angles come from atan2, so one full turn is enough to give `delta` the sign the sweep
    // flag asks for.
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;

    const double r = std::max(rx, ry);
    // A chord spanning this angle lies at most the tolerance from a circle of radius r. With r =
    // 10 and tolerance 0.05 the step is about 0.2 radians, so a half circle takes 16 segments. A
    // radius no larger than the tolerance uses quarter turns.
    const double step = tolerance_ < r ? 2 * std::acos(1 - tolerance_ / r) : std::numbers::pi / 2;
    const int n = clampSegments(std::abs(delta) / step);
    ensureSubpath();
    for (int i = 1; i < n; ++i) {
      const double t = theta1 + delta * i / n;
      const double ex = rx * std::cos(t), ey = ry * std::sin(t);
      current_.points.push_back(
          toPoint({cx + cosPhi * ex - sinPhi * ey, cy + sinPhi * ex + cosPhi * ey}));
    }
    lineTo(p);  // the exact end point, free of rounding drift
  }

  // Runs one command and all its repetitions; `at` is the offset of its letter, kept for the error
  // text. The body runs at least once, so a letter that lacks its numbers is an error.
  absl::Status command(char c, size_t at) {
    const bool rel = c >= 'a' && c <= 'z';
    const char upper = rel ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == 'Z') {
      // Closing counts as drawing, so "M1 1 Z" yields a closed subpath of one point, while a
      // second Z in a row adds nothing.
      if (open_) {
        current_.closed = true;
        drew_ = true;
        finishSubpath();
      }
      cur_ = start_;
      lastCurve_ = 0;
      return absl::OkStatus();
    }
    // Further coordinate pairs after a moveto are linetos of the same kind.
    char effective = upper;
    do {
      double v[7] = {};
      bool flags[2] = {};
      for (int i = 0; i < paramCount(upper); ++i) {
        if (upper == 'A' && (i == 3 || i == 4)) {
          absl::StatusOr<bool> f = flag();
          if (!f.ok()) return f.status();
          flags[i - 3] = *f;
          continue;
        }
        absl::StatusOr<double> n = number();
        if (!n.ok()) {
          if (pos_ >= data_.size() || !startsNumber(data_[pos_])) {
            return absl::InvalidArgumentError(
                fmt::format("path data: command '{}' at offset {} is missing a number at offset {}",
                            c, at, pos_));
          }
          return n.status();
        }
        v[i] = *n;
      }
      // Taken afresh on each repetition, so relative pairs chain: "l1 0 1 0" ends 2 units to the
      // right.
      const Vec base = rel ? cur_ : Vec{};
      // The control point a following S or T reflects; empty after any other command.
      std::optional<Vec> ctrl;
      char curve = 0;
      switch (effective) {
        case 'M':
          finishSubpath();
          cur_ = base + Vec{v[0], v[1]};
          start_ = cur_;
          ensureSubpath();
          effective = 'L';
          break;
        case 'L':
          lineTo(base + Vec{v[0], v[1]});
          break;
        case 'H':
          lineTo({(rel ? cur_.x : 0) + v[0], cur_.y});
          break;
        case 'V':
          lineTo({cur_.x, (rel ? cur_.y : 0) + v[0]});
          break;
        case 'C':
          ctrl = base + Vec{v[2], v[3]};
          cubicTo(base + Vec{v[0], v[1]}, *ctrl, base + Vec{v[4], v[5]});
          curve = 'C';
          break;
        case 'S': {
          // The last control point mirrored through the pen: pen (10,0) and control (5,10) give
          // (15,-10). Without a preceding cubic the pen itself is the control point.
          const Vec c1 = lastCurve_ == 'C' ? cur_ * 2 - lastCtrl_ : cur_;
          ctrl = base + Vec{v[0], v[1]};
          cubicTo(c1, *ctrl, base + Vec{v[2], v[3]});
          curve = 'C';
          break;
        }
        case 'Q':
          ctrl = base + Vec{v[0], v[1]};
          quadTo(*ctrl, base + Vec{v[2], v[3]});
          curve = 'Q';
          break;
        case 'T':
          ctrl = lastCurve_ == 'Q' ? cur_ * 2 - lastCtrl_ : cur_;
          quadTo(*ctrl, base + Vec{v[0], v[1]});
          curve = 'Q';
          break;
        case 'A':
          arcTo(v[0], v[1], v[2], flags[0], flags[1], base + Vec{v[5], v[6]});
          break;
        default:
          break;
      }
      lastCurve_ = curve;
      if (ctrl) lastCtrl_ = *ctrl;
    } while (atNumber());
    return absl::OkStatus();
  }

  std::string_view data_;
  double tolerance_;
  size_t pos_ = 0;
  Vec cur_;
  // Where the current subpath began; Z brings the pen back here.
  Vec start_;
  Vec lastCtrl_;
  char lastCurve_ = 0;  // 'C' or 'Q' when the previous segment was that kind of curve
  Subpath current_;
  bool open_ = false;
  // Set once a segment or a Z is added; `finishSubpath` drops a subpath without it.
  bool drew_ = false;
  std::vector<Subpath> out_;
};

}  // namespace

// The negated comparison also rejects NaN. The tolerance must not be zero, because the segment
// counts divide by it.
absl::StatusOr<std::vector<Subpath>> parseSvgPath(std::string_view data, float tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    return absl::InvalidArgumentError("path data: the flattening tolerance must be positive");
  }
  return Parser(data, tolerance).run();
}

}  // namespace mirkle::ui
