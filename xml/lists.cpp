// Splitting, reading and formatting of list values.
#include "xml/lists.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xml/variant.h"

ListItems::ListItems(const char* value, const char* separators) : scratch(value)
{
    bool cut[256] = {};
    for (const char* s = separators ? separators : ""; *s; ++s)
        cut[static_cast<unsigned char>(*s)] = true;
    bool in_item = false;
    for (size_t i = 0; i < scratch.size(); ++i) {
        if (cut[static_cast<unsigned char>(scratch[i])]) {
            scratch[i] = '\0';
            in_item = false;
        } else if (!in_item) {
            starts.push_back(i);
            in_item = true;
        }
    }
}

bool read_int_item(const char* item, int* target)
{
    char* end;
    long value = strtol(item, &end, 10);
    if (end == item)
        return false;
    *target = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return true;
}

bool read_double_item(const char* item, double* target)
{
    char* end;
    double value = strtod(item, &end);
    if (end == item)
        return false;
    *target = value;
    return true;
}

namespace {

// Each item is formatted into a small buffer and appended, so the whole list
// costs one pass; the value text is reserved once from the count.
template <typename T>
std::string format_list(const T* values, int count, const char* format, const char* separator)
{
    std::string out;
    if (count < 1 || !values)
        return out;
    const char* sep = separator ? separator : "";
    out.reserve(static_cast<size_t>(count) * (strlen(sep) + 40) + 1);
    char item[64];
    for (int i = 0; i < count; ++i) {
        int length = snprintf(item, sizeof item, format, values[i]);
        out.append(item, static_cast<size_t>(length));
        if (i + 1 < count)
            out += sep;
    }
    return out;
}

}  // namespace

std::string format_int_list(const int* values, int count, const char* separator)
{
    return format_list(values, count, "%d", separator);
}

std::string format_double_list(const double* values, int count, const char* separator)
{
    return format_list(values, count, kRealFormat, separator);
}

namespace {

// P for a format "%.Pg" or "%.Plg", 0 for any other.
int general_precision(const char* format)
{
    if (format[0] != '%' || format[1] != '.')
        return 0;
    char* end;
    long precision = strtol(format + 2, &end, 10);
    if (end == format + 2 || precision < 1 || precision > 100)
        return 0;
    if (*end == 'l')
        ++end;
    return end[0] == 'g' && end[1] == '\0' ? static_cast<int>(precision) : 0;
}

// value as "%.Pg" writes it (to_chars with a precision is the printf
// conversion, without its parsing of the format); the text's length.
size_t general_text(double value, int precision, char* text, size_t size)
{
    return static_cast<size_t>(
        std::to_chars(text, text + size, value, std::chars_format::general, precision).ptr - text);
}

// The significant digits of a real's text: from its first nonzero digit
// to its last nonzero one before any exponent.
int significant_digits(const char* text, size_t length)
{
    int first = -1, last = -1, at = 0;
    for (size_t i = 0; i < length && text[i] != 'e'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        if (text[i] != '0') {
            if (first < 0)
                first = at;
            last = at;
        }
        ++at;
    }
    return first < 0 ? 1 : last - first + 1;
}

// Appends "%.17g" of a real whose shortest exact text (in exponent
// notation, 17 digits) is given: the same digits, since of the 17-digit
// texts the correctly rounded one is both the nearest and one that reads
// back, laid out as "%g" does (exponent notation below 1e-4 or from 1e17,
// else fixed).
void append_seventeen_digits(std::string& out, const char* text, size_t length)
{
    // The text ends at length: no terminating zero follows it.
    const char* end = text + length;
    const char* e = static_cast<const char*>(memchr(text, 'e', length));
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent < -4 || exponent >= 17) {
        out.append(text, length);
        return;
    }
    if (text[0] == '-') {
        out += '-';
        ++text;
    }
    // The 17 digits are text[0] and text[2..] up to the exponent.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += text[0];
        out.append(text + 2, e);
        return;
    }
    out += text[0];
    out.append(text + 2, text + 2 + exponent);
    if (text + 2 + exponent < e) {
        out += '.';
        out.append(text + 2 + exponent, e);
    }
}

// Whether text reads back as value.
bool reads_back(const char* text, size_t length, double value)
{
    double back;
    std::from_chars_result read = std::from_chars(text, text + length, back);
    if (read.ec != std::errc())
        return strtod(text, nullptr) == value;
    return back == value;
}

}  // namespace

namespace {

// Appends exact_real_text(value, format), precision that of the format
// (general_precision).
void append_exact_real(std::string& out, double value, const char* format, int precision)
{
    char text[400];
    if (precision > 0 && std::isfinite(value)) {
        // The same text as below, without printf's and strtod's cost per
        // call: the whole kernel models write millions of reals. The
        // shortest text that reads back (in exponent notation, whose digits
        // are all significant) has the fewest digits any can have: with
        // more than precision of them, no text in the format reads back,
        // and the 17 digits are written at once.
        size_t length = static_cast<size_t>(
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr - text);
        int digits = significant_digits(text, length);
        if (digits <= precision) {
            length = general_text(value, precision, text, sizeof text - 1);
            text[length] = '\0';
            if (reads_back(text, length, value)) {
                out.append(text, length);
                return;
            }
        } else if (digits == 17) {
            append_seventeen_digits(out, text, length);
            return;
        }
        out.append(text, general_text(value, 17, text, sizeof text));
        return;
    }
    snprintf(text, sizeof text, format, value);
    if (strtod(text, nullptr) != value)
        snprintf(text, sizeof text, "%.17g", value);
    out += text;
}

}  // namespace

std::string exact_real_text(double value, const char* format)
{
    std::string out;
    append_exact_real(out, value, format, general_precision(format));
    return out;
}

std::string format_exact_double_list(const double* values, int count, const char* separator)
{
    std::string out;
    if (count > 0)
        out.reserve(static_cast<size_t>(count) * 24);
    int precision = general_precision(kRealFormat);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += separator ? separator : "";
        append_exact_real(out, values[i], kRealFormat, precision);
    }
    return out;
}
