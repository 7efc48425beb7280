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

namespace {

// The significant digits of the shortest text that reads back as value.
int shortest_digits(double value)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    int digits = 0;
    for (const char* c = text; c < end && *c != 'e'; ++c)
        digits += *c >= '0' && *c <= '9';
    return digits;
}

// value as printf's "%.<precision>g" writes it (to_chars with a precision
// is specified so), without printf's cost.
std::string general_text(double value, int precision)
{
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                             precision).ptr;
    return std::string(text, end);
}

}  // namespace

std::string format_int_list(const int* values, int count, const char* separator)
{
    return format_list(values, count, "%d", separator);
}

// The texts that text_of gives the values, joined by separator.
template <typename TextOf>
std::string join_reals(const double* values, int count, const char* separator, TextOf text_of)
{
    std::string out;
    if (count > 0)
        out.reserve(static_cast<size_t>(count) * 12);  // one allocation for most lists
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += separator ? separator : "";
        out += text_of(values[i]);
    }
    return out;
}

std::string format_double_list(const double* values, int count, const char* separator)
{
    // kRealFormat's text, by the faster route that is specified to match it.
    const int digits = kBellmixVariant ? 20 : 10;
    return join_reals(values, count, separator,
                      [&](double value) { return general_text(value, digits); });
}

std::string exact_real_text(double value, const char* format)
{
    // In the library's ten digits, a real reads back exactly when its
    // shortest exact text has at most ten digits: that text, padded, is the
    // one ten-digit text within half a unit of it, which "%.10lg" finds.
    if (std::isfinite(value) && std::strcmp(format, "%.10lg") == 0)
        return general_text(value, shortest_digits(value) <= 10 ? 10 : 17);
    char text[400];
    snprintf(text, sizeof text, format, value);
    if (strtod(text, nullptr) != value)
        snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string format_exact_double_list(const double* values, int count, const char* separator)
{
    return join_reals(values, count, separator,
                      [](double value) { return exact_real_text(value, kRealFormat); });
}
