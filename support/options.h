// Reading one setting from an option string such as "kernel=poly degree=2".
#ifndef SUPPORT_OPTIONS_H
#define SUPPORT_OPTIONS_H

// The value of key as a new heap text owned by the caller (free it with
// free); "" when key occurs without a later "="; null when options is null,
// key does not occur, or the copy cannot be allocated.
char* get_option_value(const char* options, const char* key);

// How reading a numeric option went.
enum class OptionRead {
    absent,  // no options, or the key does not occur; target untouched
    read,    // the value was stored
    refused  // the text is not a number of the kind asked for; target untouched
};

// Every numeric setting is read by one rule: its whole text must be one
// finite real ("0x10" is 16, "1e3" is 1000; "", "abc", "3abc", "nan", "inf"
// and "1e999" are refused), so that the number checked is the number used.

// The value of key as a finite real.
OptionRead read_real_option(const char* options, const char* key, double* target);

// The value of key as a whole number within int ("1.5", "1e300" and
// "-2147483649" are refused too).
OptionRead read_whole_option(const char* options, const char* key, int* target);

// read_real_option for a training function's setting: true when the value
// was read or the key is absent (target then keeps its default); false after
// "<prefix>: the option <key> (\"<text>\") is not a finite number\n".
bool read_real_setting(const char* options, const char* key, double* target, const char* prefix);

// The keys of one script function's option string: the table that its
// lookup reads, that warn_unknown_options checks against and that the
// README lists. keys is a list ended by null; with kernelKeys the function
// also takes "kernel" and the kernel parameters of kernel_parameter_keys.
struct OptionKeys {
    const char* prefix;        // the function's message prefix, "BELLMIX"
    const char* function;      // the script function's name, "train_bellmix"
    const char* const* keys;   // its own keys
    bool kernelKeys;           // also "kernel" and the kernel parameters
    bool commaLists = false;   // values are lists with commas: items end at blanks or tabs
};

// The kernel parameters' keys: kernel code (1 polynomial, 2 exponential,
// 3 user), parameter index p0.. and the value a chosen kernel gets when the
// key is absent.
struct KernelParameterKey {
    const char* key;
    int kernel;
    int index;
    double fallback;
};
extern const KernelParameterKey kernel_parameter_keys[8];

// The key of parameter index of that kernel code, or null.
const char* kernel_parameter_key(int kernel, int index);

// The kernel code that a "kernel" value selects by its beginning ("lin",
// "poly", "exp", "user"; a later match wins); -1 when it selects none.
int kernel_code_of_option(const char* value);

// A key that means nothing is named, and training goes on as before: one
// line "<prefix>: '<key>' is not an option of <function>; it is ignored"
// for each item of options (items separated by blanks, commas or tabs; the
// key is the text before its "=") whose key is none of the table's, and,
// with kernelKeys, one line for each kernel parameter that the kernel
// chosen (its code, or -1 when none is chosen) does not use, and a line
// when the value the "kernel" lookup takes names no kernel. An unknown
// item that a lookup takes all the same (the key "epsilon" inside
// "myepsilon=3") is named with "; it is read as '<key>'" instead. Returns
// the number of lines printed.
int warn_unknown_options(const char* options, const OptionKeys& table, int kernel);

// The same for a function whose string argument holds no option at all
// (a MakeInit's or a test's third argument): every item is named.
int warn_unread_options(const char* options, const char* prefix, const char* function);

#endif
