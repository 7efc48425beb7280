// Conjugate-gradient memory: the previous search direction, no restarts.
#include "plugins/neurnet/conjgrad.h"

#include <cstdlib>

#include "console/messages.h"

namespace {

// One state is shared by the whole module. conjgrad_init must run before conjgrad_direction, and
// the returned pointer is r itself, overwritten by the next call.
struct ConjgradMemory {
    int n = 0;               // vector length
    double* r = nullptr;     // n: the vector returned to the caller
    double* dPrev = nullptr; // n: the previous search direction (unclamped)
};

ConjgradMemory memory;

}  // namespace

int conjgrad_init(int n)
{
    conjgrad_free();
    // At least one element is allocated, so a null result means failure even when n <= 0. n itself
    // is kept as given, so the loops then run zero times.
    const size_t size = n > 0 ? n : 1;
    memory.r = static_cast<double*>(std::calloc(size, sizeof(double)));
    memory.dPrev = static_cast<double*>(std::calloc(size, sizeof(double)));
    if (!memory.r || !memory.dPrev) {
        conjgrad_free();
        print_message("Out of memory\n");
        return 0;
    }
    memory.n = n;
    return 1;
}

double* conjgrad_direction(const double*, const double*, const double* g,
                           const double* gPrev, int k)
{
    const int n = memory.n;
    // For k = 0, n = 0, or an all-zero previous gradient, the search restarts from g.
    if (k > 0 && n > 0) {
        double a = 0.0, b = 0.0;
        for (int i = 0; i < n; ++i) {
            a += g[i] * g[i];
            b += gPrev[i] * gPrev[i];
        }
        if (b != 0.0) {
            for (int i = 0; i < n; ++i) {
                // With dPrev = -1, g = 2 and gPrev = 1, the ratio is 4 and dPrev becomes -6, so
                // the caller gets 6.
                memory.dPrev[i] = (a / b) * memory.dPrev[i] - g[i];
                memory.r[i] = -memory.dPrev[i];
            }
            return memory.r;
        }
    }
    for (int i = 0; i < n; ++i) {
        memory.r[i] = g[i];
        memory.dPrev[i] = -g[i];
    }
    return memory.r;
}

void conjgrad_free()
{
    std::free(memory.r);
    std::free(memory.dPrev);
    // The reset makes a second free harmless, including the one at the start of init.
    memory = ConjgradMemory();
}
