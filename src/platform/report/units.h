#pragma once
// Layout units. Every position and size of a layout is a whole number of thousandths of a
// millimetre (micrometres), held in `Um`. Device pixels never appear in the model or in the
// display lists: the painter is the only place that converts to a device resolution.
#include <QtGlobal>
#include <compare>

namespace esc::report {

class Um {
public:
    constexpr Um() = default;
    constexpr explicit Um(qint64 micrometres) : v_(micrometres) {}

    constexpr qint64 value() const { return v_; }
    constexpr double mm() const { return double(v_) / 1000.0; }
    // Rounded to the nearest micrometre.
    static constexpr Um fromMm(double mm) { return Um(qint64(mm >= 0 ? mm * 1000.0 + 0.5 : mm * 1000.0 - 0.5)); }
    static constexpr Um fromPt(double pt) { return fromMm(pt * 25.4 / 72.0); }

    constexpr Um operator+(Um o) const { return Um(v_ + o.v_); }
    constexpr Um operator-(Um o) const { return Um(v_ - o.v_); }
    constexpr Um operator-() const { return Um(-v_); }
    constexpr Um operator*(qint64 k) const { return Um(v_ * k); }
    constexpr Um operator/(qint64 k) const { return Um(v_ / k); }
    constexpr Um& operator+=(Um o) { v_ += o.v_; return *this; }
    constexpr Um& operator-=(Um o) { v_ -= o.v_; return *this; }
    constexpr auto operator<=>(const Um&) const = default;

private:
    qint64 v_ = 0;
};

constexpr Um max(Um a, Um b) { return a < b ? b : a; }
constexpr Um min(Um a, Um b) { return a < b ? a : b; }

// 6350_um == 6.35 mm.
constexpr Um operator""_um(unsigned long long v) { return Um(qint64(v)); }

// A rectangle in micrometres.
struct UmRect {
    Um x, y, w, h;
    constexpr Um right() const { return x + w; }
    constexpr Um bottom() const { return y + h; }
    constexpr bool operator==(const UmRect&) const = default;
};

// Conversion to device pixels: only the painter and the devices use it.
constexpr double toDevice(Um u, double dpi) { return double(u.value()) * dpi / 25400.0; }

} // namespace esc::report
