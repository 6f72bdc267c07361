// Elementary functions of single values for the code around the lanes (parameter setup, kernel
// taps, the scalar colour maths): the same bits on every platform. The C runtimes' std::pow,
// std::sin, std::cbrt, std::erf... differ between platforms in the last bits (glibc's and
// MinGW-w64's do for a sizeable share of inputs), and a frame rendered on Windows must match one
// rendered on Linux. Everything here is computed from additions, multiplications, divisions,
// square roots and exact bit operations only, in double precision; the float functions round
// once at the end, so they are within 0.5 ulp + 1e-12 relative of the exact result (almost
// always correctly rounded). Pure; no shared state; safe from any thread.
#pragma once

namespace corvane::scalar {

// e^x and 2^x. Overflow gives +infinity, underflow 0, NaN stays NaN.
float exp(float x) noexcept;
float exp2(float x) noexcept;
// Base-2 logarithm: log2(+-0) = -infinity, log2(+infinity) = +infinity, x < 0 gives NaN.
float log2(float x) noexcept;
// Real cube root; the sign is kept. +-0, +-infinity and NaN are returned unchanged.
float cbrt(float x) noexcept;
// x raised to y for x >= 0 (callers pass |x|), with std::pow's special values there:
// pow(x, +-0) = 1 and pow(1, y) = 1 for any x and y (NaN too); pow(+-0, y) is 0 for y > 0 and
// +infinity for y < 0; pow(+infinity, y) is +infinity for y > 0 and 0 for y < 0; an infinite y
// gives 0, 1 or +infinity by x. Otherwise NaN in gives NaN; x < 0 gives NaN.
float pow(float x, float y) noexcept;
// Sine and cosine of x in radians, for every finite x (reduced exactly by pi/2). NaN and
// infinities give NaN.
float sin(float x) noexcept;
float cos(float x) noexcept;
// The angle of (x, y) in [-pi, pi], with std::atan2's special values (infinities give multiples
// of pi/4, signed zeros give +-0 or +-pi). NaN in gives NaN.
float atan2(float y, float x) noexcept;

// sin and cos for the lanes of simd::sincos beyond its own reduction's range: the same as
// sin and cos above.
float farSin(float x) noexcept;
float farCos(float x) noexcept;

// e^x and 2^x: relative error below 1e-15, denormal results included; overflow gives
// +infinity, underflow 0, NaN stays NaN.
double exp(double x) noexcept;
double exp2(double x) noexcept;
// Base-2 logarithm: relative error below 1e-15, absolute below 5e-16 where |result| < 1;
// log2(+-0) = -infinity, log2(+infinity) = +infinity, x < 0 gives NaN, NaN stays NaN.
double log2(double x) noexcept;
// The error function and its complement: absolute error below 2e-15 (erfc also relative error
// below 1e-12 where it is small). erf(+-infinity) = +-1, erfc(+infinity) = 0,
// erfc(-infinity) = 2; NaN stays NaN.
double erf(double x) noexcept;
double erfc(double x) noexcept;

} // namespace corvane::scalar
