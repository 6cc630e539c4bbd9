#pragma once

namespace Quillmark {

// RGB to YIQ, single-precision constants.
namespace RgbToYiq {
inline constexpr float yR = 0.3f, yG = 0.6f, yB = 0.1f;
inline constexpr float iR = 0.6f, iG = 0.28f, iB = 0.32f;  // I = iR R - iG G - iB B
inline constexpr float qR = 0.21f, qG = 0.53f, qB = 0.32f; // Q = qR R - qG G + qB B
} // namespace RgbToYiq

// Its exact inverse: R = Y + m1 I + m2 Q, G = Y + m3 I + m4 Q,
// B = Y + m5 I + m6 Q, each the nearest float of the rational shown.
namespace YiqToRgb {
inline constexpr float m1 = float(1225.0 / 1296.0);
inline constexpr float m2 = float(205.0 / 324.0);
inline constexpr float m3 = float(-125.0 / 432.0);
inline constexpr float m4 = float(-65.0 / 108.0);
inline constexpr float m5 = float(-475.0 / 432.0);
inline constexpr float m6 = float(185.0 / 108.0);
} // namespace YiqToRgb

} // namespace Quillmark
