// Training settings from the option string: defaults, the kernel chosen by
// prefix, its parameters by kernel, and the plug-ins' own keys; counts are
// whole numbers, reals finite numbers and the kernel must be usable, or the
// options are refused.
#include <cstdlib>
#include <cstring>

#include "plugins/common/kernel_frame/kernel_frame.h"
#include "console/messages.h"
#include "support/options.h"

namespace {

// The kernel key and the parameter keys of the kernel it selects; the
// per-kernel defaults apply only when the key selects that kernel. False
// after the refusal of a parameter that is not a finite number.
bool read_kernel(const char* options, KernelSettings* s, const KernelTexts& texts)
{
    char* value = get_option_value(options, "kernel");
    if (value == nullptr)
        return true;
    // A value that selects no kernel keeps the linear kernel without a message.
    int code = kernel_code_of_option(value);
    s->kernel = static_cast<int8_t>(code < 0 ? 0 : code);
    free(value);
    for (const KernelParameterKey& k : kernel_parameter_keys) {
        if (k.kernel != s->kernel)
            continue;
        s->param[k.index] = k.fallback;
        if (!read_real_setting(options, k.key, &s->param[k.index], texts.train_prefix))
            return false;
    }
    return true;
}

// The kernel as the options chose it can be used (kernel_fault); otherwise
// names the option at fault. Parameters that no key sets stay 0.
bool kernel_usable(const KernelSettings& s, const KernelTexts& texts)
{
    int p;
    KernelFault fault = kernel_fault(s.kernel, s.param, &p);
    if (fault == KernelFault::none)
        return true;
    const char* key = kernel_parameter_key(s.kernel, p);
    print_message("%s: %s %s\n", texts.train_prefix, key != nullptr ? key : "kernel",
                  kernel_fault_text(fault));
    return false;
}

// A whole-number option into *target (kept when absent); false after
// "<prefix>: <key> must be a whole number within the range of an int".
bool whole_option(const char* options, const char* key, int* target, const KernelTexts& texts)
{
    if (read_whole_option(options, key, target) != OptionRead::refused)
        return true;
    print_message("%s: %s must be a whole number within the range of an int\n",
                  texts.train_prefix, key);
    return false;
}

}  // namespace

bool read_kernel_settings(const char* options, int n, const KernelTexts& texts,
                          KernelSettings* out)
{
    KernelSettings& s = *out;
    s = KernelSettings{0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}, n, 0.0, 100};
    if (options == nullptr)
        return true;
    // The frame's keys, then the plug-in's own: the lookup and the warning
    // read this one list.
    const char* const keys[] = {"cachesize", "feanum", texts.own_key, nullptr};
    if (!whole_option(options, keys[0], &s.cache_size, texts))
        return false;
    if (!read_kernel(options, &s, texts) || !kernel_usable(s, texts) ||
        !whole_option(options, keys[1], &s.feanum, texts))
        return false;
    if (texts.own_key != nullptr && strcmp(texts.own_key, "epsilon") == 0 &&
        !read_real_setting(options, keys[2], &s.epsilon, texts.train_prefix))
        return false;
    if (texts.own_key != nullptr && strcmp(texts.own_key, "maxiter") == 0 &&
        !whole_option(options, keys[2], &s.maxiter, texts))
        return false;
    warn_unknown_options(options, OptionKeys{texts.train_prefix, texts.compute_name, keys, true},
                         s.kernel);
    return true;
}
