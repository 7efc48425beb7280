// Option lookup. The key is found as a plain substring (also inside a longer
// key or a value); its value runs from the first "=" after it up to a blank,
// comma or tab. Callers rely on the first match winning, so keys are asked
// for exactly as written, with no word boundaries.
#include "options.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/messages.h"

namespace {

// Copies length bytes and adds a terminator. The caller frees the result with free. A failed
// malloc gives null, which get_option_value passes on.
char* copy_text(const char* text, size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The whole text read as one finite real.
bool finite_text(const char* text, double* value)
{
    char* end;
    double read = std::strtod(text, &end);
    // end == text means no number was read at all ("" or "abc"). A nonzero *end means text
    // followed the number ("3abc"). isfinite turns away nan, inf and an overflowed "1e999".
    if (end == text || *end != '\0' || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}

// The value of key read by finite_text, and its text for a message.
OptionRead read_finite(const char* options, const char* key, double* value, std::string* text)
{
    char* found = get_option_value(options, key);
    if (found == nullptr)
        return OptionRead::absent;
    // A key given without "=" yields "", which finite_text refuses, so that key counts as refused,
    // not absent.
    bool read = finite_text(found, value);
    if (text)
        *text = found;
    std::free(found);
    return read ? OptionRead::read : OptionRead::refused;
}

}  // namespace

char* get_option_value(const char* options, const char* key)
{
    if (!options || !key)
        return nullptr;
    // Only the first occurrence counts, even inside a longer key: asking for "degree" in
    // "mydegree=5 degree=2" lands in "mydegree" and yields 5.
    const char* found = std::strstr(options, key);
    if (!found)
        return nullptr;
    // The search for "=" runs on past the key's own item, so in "kernel x=2" the value of "kernel"
    // is "2".
    const char* equals = std::strchr(found, '=');
    if (!equals)
        return copy_text("", 0);
    const char* value = equals + 1;
    // The value ends at the first blank, comma or tab or at the string's end:
    // "kernel=poly,degree=2" gives "poly".
    return copy_text(value, std::strcspn(value, " ,\t"));
}

OptionRead read_real_option(const char* options, const char* key, double* target)
{
    double value;
    OptionRead result = read_finite(options, key, &value, nullptr);
    if (result == OptionRead::read)
        *target = value;
    return result;
}

OptionRead read_whole_option(const char* options, const char* key, int* target)
{
    double value;
    OptionRead result = read_finite(options, key, &value, nullptr);
    if (result != OptionRead::read)
        return result;
    // A fraction fails the trunc test ("1.5"). Both bounds are exact as doubles, so -2147483648
    // passes while "-2147483649" lies below INT_MIN and is refused.
    if (value != std::trunc(value) || value < static_cast<double>(INT_MIN) ||
        value > static_cast<double>(INT_MAX))
        return OptionRead::refused;
    *target = static_cast<int>(value);
    return OptionRead::read;
}

bool read_real_setting(const char* options, const char* key, double* target, const char* prefix)
{
    double value;
    std::string text;
    OptionRead result = read_finite(options, key, &value, &text);
    if (result == OptionRead::read)
        *target = value;
    // An absent key counts as success and leaves target as it was. Only a refused value prints and
    // returns false.
    if (result != OptionRead::refused)
        return true;
    print_message("%s: the option %s (\"%s\") is not a finite number\n", prefix, key,
                  text.c_str());
    return false;
}

// The kernel codes match kernel_code_of_option's: 1 polynomial, 2 exponential, 3 user. Code 0,
// linear, has no parameters here.
const KernelParameterKey kernel_parameter_keys[8] = {
    {"degree", 1, 0, 3.0},       {"delta", 1, 1, 1.0},        {"sigma", 2, 0, 2.0},
    {"kernelparam1", 3, 0, 0.0}, {"kernelparam2", 3, 1, 0.0}, {"kernelparam3", 3, 2, 0.0},
    {"kernelparam4", 3, 3, 0.0}, {"kernelparam5", 3, 4, 0.0}};

const char* kernel_parameter_key(int kernel, int index)
{
    for (const KernelParameterKey& k : kernel_parameter_keys)
        if (k.kernel == kernel && k.index == index)
            return k.key;
    return nullptr;
}

int kernel_code_of_option(const char* value)
{
    // Each prefix is compared over its own length only, so "polynomial" and "poly" both give 1,
    // while "po" matches none and gives -1.
    static const char* const prefixes[4] = {"lin", "poly", "exp", "user"};
    int code = -1;
    for (int c = 0; c < 4; c++)
        if (std::strncmp(value, prefixes[c], std::strlen(prefixes[c])) == 0)
            code = c;
    return code;
}

namespace {

const char* const kernel_names[4] = {"linear", "polynomial", "exponential", "user"};

bool listed(const char* const* keys, const std::string& key)
{
    for (; keys && *keys; keys++)
        if (key == *keys)
            return true;
    return false;
}

// The kernel parameter of that key, or null.
const KernelParameterKey* kernel_parameter(const std::string& key)
{
    for (const KernelParameterKey& k : kernel_parameter_keys)
        if (key == k.key)
            return &k;
    return nullptr;
}

// The key whose lookup (its first occurrence, inside a longer word or not)
// falls inside the item [item, item + length), or null.
const char* key_found_in(const char* options, const char* item, size_t length,
                         const OptionKeys& table)
{
    // Each lookup is redone on the whole option string, as get_option_value does, and counts only
    // if its match starts within this item. For the item "myepsilon=3", the key "epsilon" is found
    // two characters in, so that key is returned.
    auto inside = [&](const char* key) {
        const char* found = std::strstr(options, key);
        return found != nullptr && found >= item && found < item + length;
    };
    for (const char* const* keys = table.keys; keys && *keys; keys++)
        if (inside(*keys))
            return *keys;
    if (table.kernelKeys) {
        if (inside("kernel"))
            return "kernel";
        for (const KernelParameterKey& k : kernel_parameter_keys)
            if (inside(k.key))
                return k.key;
    }
    return nullptr;
}

}  // namespace

int warn_unread_options(const char* options, const char* prefix, const char* function)
{
    static const char* const none[] = {nullptr};
    return warn_unknown_options(options, OptionKeys{prefix, function, none, false}, -1);
}

int warn_unknown_options(const char* options, const OptionKeys& table, int kernel)
{
    int lines = 0;
    // The value the kernel lookup takes (perhaps from inside "kernelparam1")
    // may name no kernel at all.
    char* value = table.kernelKeys ? get_option_value(options, "kernel") : nullptr;
    // value is null when kernelKeys is false, when "kernel" occurs nowhere, or when the copy
    // fails. None of these print this line.
    if (value != nullptr && kernel_code_of_option(value) < 0) {
        print_message("%s: the kernel option's value '%s' names no kernel; %s\n", table.prefix,
                      value,
                      kernel < 0 ? "every class keeps its kernel" : "the linear kernel is used");
        lines++;
    }
    std::free(value);
    const char* item = options;
    while (item && *item) {
        // With commaLists only blanks and tabs end an item, so "sizes=1,2,3" stays one item.
        // Otherwise it splits into "sizes=1", "2" and "3".
        size_t length = std::strcspn(item, table.commaLists ? " \t" : " ,\t");
        std::string text(item, length);
        const char* taken = key_found_in(options, item, length, table);
        // The step skips one separator unless the item ended the string. A run of separators makes
        // empty items, which are dropped below.
        item += length + (item[length] != '\0');
        if (text.empty())
            continue;
        // Without "=", find gives npos and the whole item is the key. "=5" gives an empty key, and
        // the message then shows the item instead.
        std::string key = text.substr(0, text.find('='));
        const KernelParameterKey* parameter = table.kernelKeys ? kernel_parameter(key) : nullptr;
        if (listed(table.keys, key) || (table.kernelKeys && key == "kernel"))
            continue;
        if (parameter == nullptr && taken != nullptr)
            print_message("%s: '%s' is not an option of %s; it is read as '%s'\n", table.prefix,
                          key.c_str(), table.function, taken);
        else if (parameter == nullptr)
            print_message("%s: '%s' is not an option of %s; it is ignored\n", table.prefix,
                          key.empty() ? text.c_str() : key.c_str(), table.function);
        else if (kernel < 0 || kernel > 3)
            print_message("%s: '%s' is used only with the kernel option; it is ignored\n",
                          table.prefix, key.c_str());
        else if (parameter->kernel != kernel)
            print_message("%s: the %s kernel does not use '%s'; it is ignored\n",
                          table.prefix, kernel_names[kernel], key.c_str());
        else
            continue;
        // Only printing branches reach this line. Known keys, and a parameter of the chosen
        // kernel, leave through continue.
        lines++;
    }
    return lines;
}
