// Option strings and model-file names of the classifiers' kernels.
#include "plugins/common/kernel_classifier/kernel_options.h"

#include <cstdlib>
#include <cstring>

#include "console/messages.h"
#include "support/kernel_matrix.h"
#include "support/options.h"

namespace {

// Each kernel code's model-file name and the attribute names of its
// parameters p0, p1, ...; the option keys stand in kernel_parameter_keys.
struct KernelNames {
    const char* name;
    const char* attributes[5];
};

// Indexed by kernel code, so the order must match KernelChoice's codes 0..3; for example, code 1
// gives "polynomial" with "degree" and "delta". Unlisted attribute slots are null.
const KernelNames kernels[] = {{"linear", {}},
                               {"polynomial", {"degree", "delta"}},
                               {"exponential", {"sigma"}},
                               {"user", {"param1", "param2", "param3", "param4", "param5"}}};

}  // namespace

const char* const cache_size_key = "cachesize";

// Only a refused value fails. An absent key leaves *cacheSize at 0 and returns true.
bool read_cache_size(const char* options, const char* prefix, int* cacheSize)
{
    *cacheSize = 0;
    if (read_whole_option(options, cache_size_key, cacheSize) != OptionRead::refused)
        return true;
    print_message("%s: cachesize must be a whole number within the range of an int\n", prefix);
    return false;
}

bool kernel_choice_usable(const KernelChoice& choice, const char* prefix)
{
    int p;
    // Code -1 means no kernel, so kernel_fault is skipped; p is read below only after a fault,
    // which sets it.
    KernelFault fault = choice.code < 0 ? KernelFault::none
                                        : kernel_fault(choice.code, choice.param, &p);
    if (fault == KernelFault::none)
        return true;
    const char* key = kernel_parameter_key(choice.code, p);
    print_message("%s: %s %s\n", prefix, key ? key : "kernel", kernel_fault_text(fault));
    return false;
}

bool read_kernel_choice(const char* options, const char* prefix, KernelChoice* choice)
{
    *choice = KernelChoice{-1, {0.0, 0.0, 0.0, 0.0, 0.0}};
    char* value = get_option_value(options, "kernel");
    if (value == nullptr)
        return true;
    choice->code = kernel_code_of_option(value);
    std::free(value);
    // When code is -1 no key matches, so nothing further is read. The fallback is stored before
    // reading, so an absent key keeps it.
    for (const KernelParameterKey& k : kernel_parameter_keys) {
        if (k.kernel != choice->code)
            continue;
        choice->param[k.index] = k.fallback;
        if (!read_real_setting(options, k.key, &choice->param[k.index], prefix))
            return false;
    }
    return true;
}

const char* kernel_function_name(int code)
{
    return code >= 0 && code < 4 ? kernels[code].name : nullptr;
}

int kernel_code_of_name(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int code = 0; code < 4; code++)
        if (std::strcmp(name, kernels[code].name) == 0)
            return code;
    return -1;
}

const char* kernel_parameter_name(int code, int p)
{
    // Bounds match the four-entry table and its five attribute slots.
    if (code < 0 || code > 3 || p < 0 || p > 4)
        return nullptr;
    // Null past a kernel's last parameter, e.g. (1, 2). Callers' loops stop on that null.
    return kernels[code].attributes[p];
}
