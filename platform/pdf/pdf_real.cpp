/*
 * Writes and reads PDF reals with a point as decimal separator whatever the locale, through
 * std::to_chars and std::from_chars, with 0 as the answer for anything that is not a finite
 * number.
 */
#include "platform/pdf/pdf_real.h"

#include <charconv>
#include <cmath>

namespace velmorin::pdf {

std::string pdfReal(double value)
{
    if (!std::isfinite(value))
        return "0";
    // std::to_chars is specified to ignore the locale; printf and streams would follow it.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return "0";
    std::string text(buffer, end);
    // Six fixed decimals are trimmed, so "0.500000" becomes "0.5" and "595.000000" becomes "595".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.0000001 prints as "-0.000000" and trims to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

double pdfRealValue(std::string_view text)
{
    // from_chars refuses a leading plus, so it is dropped; "+-5" keeps it and fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return 0;
    return value;
}

} // namespace velmorin::pdf
