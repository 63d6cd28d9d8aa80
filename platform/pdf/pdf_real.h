#pragma once

#include <string>
#include <string_view>

namespace velmorin::pdf {

// A real number as PDF syntax writes it, whatever the process locale: a point before the
// fraction, at most six decimals, no exponent, trailing zeros dropped ("0.5", "-642.519685",
// "595"). Values that round to zero and values that are not finite are written as "0".
std::string pdfReal(double value);

// The value of a real as PDF syntax writes it ("841.889764", "-.5", "+3."), read with a point
// whatever the process locale (the C library's readers would stop at the point under a locale
// with a decimal comma); 0 for text that is not a number.
double pdfRealValue(std::string_view text);

} // namespace velmorin::pdf
