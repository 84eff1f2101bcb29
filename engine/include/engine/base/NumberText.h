// Numbers as text, the same on every platform: what std::from_chars and std::to_chars do for
// doubles and floats, written out for the C++ libraries that lack their floating-point forms (the
// browser build's libc++ 13). Locale-independent, as they are.
#pragma once

#include <string>
#include <string_view>

namespace engine {

/// Reads all of `text` as one decimal number the way std::from_chars(double) does: an optional
/// '-', digits with an optional point and exponent, or inf, infinity, nan, nan(chars) in any case;
/// no blanks, no '+', no hexadecimal. False when `text` is not exactly one number or its value is
/// out of a double's range.
bool parseDouble(std::string_view text, double& out);

/// The shortest text that reads back as `v`, as std::to_chars(float) writes it: the fewest
/// significant digits, as a plain decimal or with an exponent (e+NN) whichever is shorter, the
/// plain one on a tie. "inf", "-inf", "nan" for those.
std::string shortestText(float v);

}  // namespace engine
