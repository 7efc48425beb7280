// Times the symmetric eigen routines on centred exponential-kernel matrices
// at n = 500, 1000 and 2000: the eigenvalues alone, the eigenvalues with the
// reduction kept plus the ten leading eigenvectors (the kernel plug-ins'
// use), the same with every eigenvector, against numpy's eigh of the same
// matrix timed in the same run (bench/reference_eigen.py, one thread), and
// optionally the whole decomposition. Each line also gives the largest
// residual |A v - L v| / |A| of the vectors found, and the all-vector line
// their largest |V'V - I|, so a fast wrong answer shows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_util.h"
#include "support/eigen.h"
#include "support/kernel_matrix.h"
#include "support/matrix.h"
#include "support/random.h"

namespace {

double seconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The centred exponential kernel (width 1) of n samples of 10 features.
DataMatrix* centred_kernel(int n)
{
    DataMatrix* samples = matrix_alloc(n, 10);
    for (int t = 0; t < n * 10; t++)
        samples->data[t] = random15() / 32767.0 - 0.5;
    DataMatrix* out = matrix_alloc(n, n);
    KernelMatrix* k = init_kernel_matrix(samples, samples, 0);
    set_kernel_type(k, 2);
    for (int p = 0; p < 5; p++)
        set_kernel_parameter(k, p, p == 0 ? 1.0 : 0.0);
    get_centralized_kernel_matrix(k, out);
    destroy_kernel_matrix(k);
    matrix_free(samples);
    return out;
}

// max over every step-th of the k columns of |A v - L v| relative to A's
// largest entry.
double residual(const DataMatrix* a, const DataMatrix* values, const DataMatrix* vecs, int step = 1)
{
    int n = a->rows, k = vecs->cols;
    double largest = 0.0, worst = 0.0;
    for (int t = 0; t < n * n; t++)
        largest = std::max(largest, std::fabs(a->data[t]));
    for (int c = 0; c < k; c += step)
        for (int r = 0; r < n; r++) {
            double s = 0.0;
            for (int j = 0; j < n; j++)
                s += a->data[static_cast<size_t>(r) * n + j] * vecs->data[static_cast<size_t>(j) * k + c];
            worst = std::max(worst, std::fabs(s - values->data[c] * vecs->data[static_cast<size_t>(r) * k + c]));
        }
    return worst / largest;
}

// max |v_i . v_j - [i == j]| over every step-th column i and all j.
double orthogonality(const DataMatrix* vecs, int step)
{
    int n = vecs->rows, k = vecs->cols;
    double worst = 0.0;
    std::vector<double> dots(k);
    for (int i = 0; i < k; i += step) {
        std::fill(dots.begin(), dots.end(), 0.0);
        for (int r = 0; r < n; r++) {
            const double* row = &vecs->data[static_cast<size_t>(r) * k];
            for (int j = 0; j < k; j++)
                dots[j] += row[i] * row[j];
        }
        for (int j = 0; j < k; j++)
            worst = std::max(worst, std::fabs(dots[j] - (i == j ? 1.0 : 0.0)));
    }
    return worst;
}

// Every eigenvector through the plug-ins' pair of calls, against eigh.
void run_all_vectors(const DataMatrix* a)
{
    int n = a->rows;
    DataMatrix* evals = matrix_alloc(n, 1);
    DataMatrix* all = matrix_alloc(n, n);
    double values = 0.0, vectors = 0.0;
    for (int repeat = 0; repeat < 3; repeat++) {
        KeptReduction kept;
        double v = seconds([&] { matrix_eigenvalues_symm(a, evals, &kept); });
        double w = seconds([&] { matrix_eigenvectors(a, evals, all, &kept); });
        if (repeat == 0 || v + w < values + vectors) {
            values = v;
            vectors = w;
        }
    }
    int step = std::max(1, n / 50);
    double peer = peer_seconds_on(REFERENCE_SCRIPT, "eigh", a->data, n);
    std::printf("n=%5d  all %d eigenvectors %8.3f s (values %.3f + vectors %.3f), residual %.1e, "
                "|V'V - I| %.1e; numpy eigh: %s\n",
                n, n, values + vectors, values, vectors, residual(a, evals, all, step),
                orthogonality(all, step), against_peer(values + vectors, peer).c_str());
    std::fflush(stdout);
    matrix_free(all);
    matrix_free(evals);
}

void run(int n, bool whole)
{
    DataMatrix* a = centred_kernel(n);
    DataMatrix* evals = matrix_alloc(n, 1);
    DataMatrix* top = matrix_alloc(10, 1);
    DataMatrix* vecs = matrix_alloc(n, 10);
    double values_only = seconds([&] { matrix_eigenvalues_symm(a, evals); });
    // The plug-ins' pair of calls: the eigenvector call takes the reduction
    // that the eigenvalue call kept.
    KeptReduction kept;
    double kept_values = seconds([&] { matrix_eigenvalues_symm(a, evals, &kept); });
    double vectors = seconds([&] {
        for (int i = 0; i < 10; i++)
            top->data[i] = evals->data[i];
        matrix_eigenvectors(a, top, vecs, &kept);
    });
    std::printf("n=%5d  eigenvalues %8.3f s   kept %8.3f s + 10 eigenvectors %8.3f s (total %8.3f s, "
                "residual %.1e)\n",
                n, values_only, kept_values, vectors, kept_values + vectors, residual(a, top, vecs));
    std::fflush(stdout);
    run_all_vectors(a);
    if (whole) {
        DataMatrix* all = matrix_alloc(n, n);
        double full = seconds([&] { matrix_eigens_symmetric(a, evals, all); });
        std::printf("n=%5d  whole decomposition %8.3f s\n", n, full);
        matrix_free(all);
    }
    for (DataMatrix* m : {a, evals, top, vecs})
        matrix_free(m);
}

}  // namespace

// Optional argument: "whole" also times the whole decomposition.
int main(int argc, char** argv)
{
    bool whole = argc > 1 && std::string_view(argv[1]) == "whole";
    for (int n : {500, 1000, 2000})
        run(n, whole);
    return 0;
}
