// Times neurnet's training steps on the network of a default init file for
// 64 features and 10 classes (64-73-10): one back-propagation epoch, one
// batch objective (forward and backward pass over every row) and one
// two-loop L-BFGS iteration (direction and line search), at 200 and 2000
// rows, so that the cost per row can be seen to stay flat. At 2000 rows
// it sets the objective and the epoch, worked as dense products, beside
// the same passes along the connection lists, and the objective beside
// its peer, the same computation in numpy (bench/neurnet_reference.py, one
// thread), measured in the same run when /usr/bin/python3 has numpy.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_util.h"
#include "plugins/common/lbfgs/lbfgs_2loop.h"
#include "plugins/neurnet/dense_passes.h"
#include "plugins/neurnet/init_file.h"
#include "plugins/neurnet/network_document.h"
#include "plugins/neurnet/training.h"

namespace {

const int features = 64, classes = 10;

// Learnable rows: class c has mean 0.5 sin(c (i + 1)) in feature i, plus uniform
// noise of width 3.
std::vector<double> make_rows(int n)
{
    std::vector<double> data(static_cast<size_t>(n) * (features + 1));
    unsigned state = 99;
    for (int r = 0; r < n; ++r) {
        const int label = r % classes + 1;
        double* row = &data[static_cast<size_t>(r) * (features + 1)];
        for (int i = 0; i < features; ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = 0.5 * std::sin(label * (i + 1.0)) + 3.0 * ((state >> 8) / double(1u << 24) - 0.5);
        }
        row[features] = label;
    }
    return data;
}

std::vector<const double*> row_pointers(const std::vector<double>& data)
{
    std::vector<const double*> rows;
    for (size_t at = 0; at < data.size(); at += features + 1) rows.push_back(&data[at]);
    return rows;
}

// The shortest of `times` runs of f, in seconds.
template <typename F>
double best_of(int times, F f)
{
    double best = HUGE_VAL;
    for (int t = 0; t < times; ++t) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::fmin(best, seconds_since(start));
    }
    return best;
}

Network* default_network(const char* file)
{
    write_init_file({features, features + classes - 1, classes}, file);
    XMLParser* document = nullptr;
    XMLopen(&document, file);
    Network* network = nullptr;
    network_from_xml(&network, &document);
    XMLclose(&document);
    return network;
}

void measure(const char* file, int n)
{
    Network* network = default_network(file);
    if (!network) return;
    const std::vector<double> data = make_rows(n);
    const std::vector<const double*> rows = row_pointers(data);
    const int epochs = 20;
    double first = 0.0, last = 0.0;
    auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < epochs; ++e) {
        last = backprop_epoch(network, rows.data(), n, 0.3, 0.0, cross_entropy_deltas) / n;
        if (e == 0) first = last;
    }
    const double epoch = seconds_since(start) / epochs;

    set_optim_objective_context(network, rows.data(), n, cross_entropy_deltas);
    const int w = weight_count(network);
    std::vector<double> x(w), xPrev(w), g(w), gPrev(w);
    get_weight_vector(network, x.data());
    double f = 0.0;
    const double objective = best_of(10, [&] { f = optim_objective(x.data(), g.data()); });
    lbfgs_2loop_init(w, 7);
    const int iterations = 20;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        double* r = lbfgs_2loop_direction(x.data(), xPrev.data(), g.data(), gPrev.data(), i);
        gPrev = g;
        xPrev = x;
        line_search(w, 4, 4, 1, 0.4, xPrev.data(), x.data(), gPrev.data(), g.data(), &f, r,
                    optim_objective);
    }
    const double iteration = seconds_since(start) / iterations;
    lbfgs_2loop_free();
    network_free(network);
    std::printf("%5d rows: epoch %.4f s (%.2f us/row), objective %.4f s, L-BFGS iteration "
                "%.4f s\n       (mean error %.4f in the first epoch, %.4f in the last, %.4f after %d "
                "iterations)\n",
                n, epoch, 1e6 * epoch / n, objective, iteration, first, last, f / n, iterations);
}

// Milliseconds of the numpy objective, best of 50, one thread; -1 when
// there is no numpy to run it.
double numpy_objective_ms()
{
    std::string script = __FILE__;
    script = script.substr(0, script.find_last_of('/') + 1) + "neurnet_reference.py";
    const std::string command = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 MKL_NUM_THREADS=1 "
                                "/usr/bin/python3 '" + script + "' 50 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
    return pclose(pipe) == 0 ? ms : -1;
}

// The objective and the online epoch at n rows, dense against the
// connection lists, and the objective against numpy's.
void compare_routes(const char* file, int n)
{
    Network* network = default_network(file);
    if (!network) return;
    const std::vector<double> data = make_rows(n);
    const std::vector<const double*> rows = row_pointers(data);
    // Weights of the first epoch's end: no longer the start's zero-mean draw.
    backprop_epoch(network, rows.data(), n, 0.3, 0.0, cross_entropy_deltas);
    Network listed = *network;
    double dense_error = 0.0, listed_error = 0.0;
    const double dense = best_of(20, [&] {
        dense_error = dense_batch_gradient(network, rows.data(), n, cross_entropy_deltas);
    });
    const double lists = best_of(5, [&] {
        listed_error = listed_batch_gradient(&listed, rows.data(), n, cross_entropy_deltas);
    });
    const double dense_epoch = best_of(5, [&] {
        dense_backprop_epoch(network, rows.data(), n, 0.3, 0.0, cross_entropy_deltas);
    });
    const double listed_epoch = best_of(5, [&] {
        listed_backprop_epoch(&listed, rows.data(), n, 0.3, 0.0, cross_entropy_deltas);
    });
    network_free(network);
    std::printf("%5d rows, objective and gradient: dense %.3f ms, connection lists %.3f ms "
                "(%.1fx; errors %.17g and %.17g)\n",
                n, 1e3 * dense, 1e3 * lists, lists / dense, dense_error, listed_error);
    std::printf("%5d rows, online epoch: dense %.2f us/row, connection lists %.2f us/row "
                "(%.1fx)\n",
                n, 1e6 * dense_epoch / n, 1e6 * listed_epoch / n, listed_epoch / dense_epoch);
    const double peer = numpy_objective_ms();
    if (peer > 0)
        std::printf("%5d rows, objective and gradient in numpy (one thread): %.3f ms; dense / "
                    "numpy = %.2f\n", n, peer, 1e3 * dense / peer);
    else
        std::printf("numpy peer not run: /usr/bin/python3 with numpy is not available\n");
}

// Multiply-adds of one online epoch: a forward and an update per connection
// and row, plus the weighted delta sums of the hidden neurons.
long long epoch_multiply_adds(const Network* network, int n)
{
    long long per_row = 2LL * weight_count(network);
    for (int i = 1; i < network->last; ++i)
        for (const Neuron& neuron : network->layers[i].neurons) per_row += neuron.n_out;
    return per_row * n;
}

}  // namespace

int main()
{
    const std::string file = "/tmp/neurnet_bench_" + std::to_string(getpid()) + ".xml";
    QuietStderr quiet;  // the line search's progress lines
    Network* network = default_network(file.c_str());
    if (!network) return 1;
    std::printf("network 64-73-10 (bias units included: 65-74-10), %d weights; one epoch over "
                "2000 rows is %lld multiply-adds\n",
                weight_count(network), epoch_multiply_adds(network, 2000));
    network_free(network);
    measure(file.c_str(), 200);
    measure(file.c_str(), 2000);
    compare_routes(file.c_str(), 2000);
    std::remove(file.c_str());
    return 0;
}
