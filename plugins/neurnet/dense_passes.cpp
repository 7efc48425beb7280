// Dense passes of full networks. Layer i has n_i neurons of W_i
// connections each; its block holds the weight from neuron j to neuron k
// of the next layer at [j * bw_i + k], bw_i being W_i rounded up to whole
// tiles (the columns from W_i on are 0). The rows of outputs, derivatives
// and deltas of layer i are n_i wide, rounded up to ld_i. The sums are
// those of the connection lists, term for term in the same order (this
// file is built without contracting a product and a sum into one
// rounding), so both routes give the same numbers.
#include "plugins/neurnet/dense_passes.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int lanes = 8;              // columns of a tile; block widths are whole tiles
constexpr int most_rows = 32;         // rows of a batch pass worked at a time, at most
constexpr size_t row_room = 1 << 16;  // doubles of one row array, past which fewer rows

int whole_tiles(int n)
{
    return (n + lanes - 1) / lanes * lanes;
}

// Four doubles side by side, in the compiler's own vector type: the
// products below are written on them, so that each runs as one vector
// operation on any target.
typedef double Four __attribute__((vector_size(4 * sizeof(double))));

inline __attribute__((always_inline)) void load(Four* v, const double* p)
{
    std::memcpy(v, p, sizeof *v);
}

inline __attribute__((always_inline)) void store(double* p, const Four& v)
{
    std::memcpy(p, &v, sizeof v);
}

template <bool subtract>
inline __attribute__((always_inline)) void step(Four* acc, double x, const Four& m)
{
    const Four v = {x, x, x, x};
    *acc = subtract ? *acc - v * m : *acc + v * m;
}

// c[r][..] = c[r][..] + (or -) sum over j of x(r, j) * m[j][..], term by
// term in ascending j, for rows r < rows and the cols columns (whole
// tiles) of c; x(r, j) = x[r * xr + j * xj]. Tiles of 4 rows by 8
// columns keep their sums in registers across the whole inner loop.
template <bool subtract>
inline __attribute__((always_inline)) void tile_products(int rows, int cols, int inner,
                                                         const double* x, size_t xr, size_t xj,
                                                         const double* m, size_t ldm, double* c,
                                                         size_t ldc)
{
    int r = 0;
    for (; r + 4 <= rows; r += 4)
        for (int col = 0; col < cols; col += lanes) {
            double* c0 = c + r * ldc + col;
            Four a[4][2], m0, m1;
            for (int q = 0; q < 4; ++q) {
                load(&a[q][0], c0 + q * ldc);
                load(&a[q][1], c0 + q * ldc + 4);
            }
            const double* x0 = x + r * xr;
            for (int j = 0; j < inner; ++j) {
                const double* mj = m + j * ldm + col;
                load(&m0, mj);
                load(&m1, mj + 4);
                const double* xq = x0 + j * xj;
                for (int q = 0; q < 4; ++q) {
                    step<subtract>(&a[q][0], xq[q * xr], m0);
                    step<subtract>(&a[q][1], xq[q * xr], m1);
                }
            }
            for (int q = 0; q < 4; ++q) {
                store(c0 + q * ldc, a[q][0]);
                store(c0 + q * ldc + 4, a[q][1]);
            }
        }
    for (; r < rows; ++r)
        for (int col = 0; col < cols; col += lanes) {
            double* c0 = c + r * ldc + col;
            Four a0, a1, m0, m1;
            load(&a0, c0);
            load(&a1, c0 + 4);
            for (int j = 0; j < inner; ++j) {
                const double* mj = m + j * ldm + col;
                const double v = x[r * xr + j * xj];
                load(&m0, mj);
                load(&m1, mj + 4);
                step<subtract>(&a0, v, m0);
                step<subtract>(&a1, v, m1);
            }
            store(c0, a0);
            store(c0 + 4, a1);
        }
}

#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void products(bool subtract, int rows, int cols, int inner, const double* x, size_t xr,
              size_t xj, const double* m, size_t ldm, double* c, size_t ldc)
{
    if (subtract)
        tile_products<true>(rows, cols, inner, x, xr, xj, m, ldm, c, ldc);
    else
        tile_products<false>(rows, cols, inner, x, xr, xj, m, ldm, c, ldc);
}

// The online step of a layer's block a (rows of ld) from the outputs o
// of its neurons and the deltas d of the next layer: w' = w + momentum
// (w - prev) + rate * o_j * d_k, prev = w.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void online_update(int rows, int width, int ld, const double* o, const double* d, double rate,
                   double momentum, double* a, double* prev)
{
    for (int j = 0; j < rows; ++j) {
        double* __restrict aj = a + static_cast<size_t>(j) * ld;
        double* __restrict pj = prev + static_cast<size_t>(j) * ld;
        const double step = rate * o[j];
        for (int k = 0; k < width; ++k) {
            const double old = aj[k];
            aj[k] = old + momentum * (old - pj[k]) + step * d[k];
            pj[k] = old;
        }
    }
}

// Sum over k < width of a[k] * d[k] in four partial sums, as the list
// route sums a neuron's weighted deltas.
inline double weighted_deltas(const double* a, const double* d, int width)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 3 < width; k += 4) {
        s0 += a[k] * d[k];
        s1 += a[k + 1] * d[k + 1];
        s2 += a[k + 2] * d[k + 2];
        s3 += a[k + 3] * d[k + 3];
    }
    for (; k < width; ++k) s0 += a[k] * d[k];
    return (s0 + s1) + (s2 + s3);
}

// The packed network and the work arrays of one pass; one pass at a time.
struct Workspace {
    int last = 0;                  // index of the output layer
    std::vector<int> n;            // neurons of each layer
    std::vector<int> width;        // connections of each neuron of layer i < last
    std::vector<int> ld;           // n rounded up to whole tiles
    std::vector<int> bw;           // width rounded up to whole tiles: block i's row stride
    int rows = 0;                  // rows of the row arrays
    std::vector<double> sums;      // four partial sums per neuron of a hidden layer
    std::vector<size_t> at;        // where block i begins
    std::vector<double> weight;    // the blocks
    std::vector<double> prev;      // weights before the last online update
    std::vector<double> grad;      // summed gradients
    std::vector<double> across;    // block i > 0 transposed, [k * ld_i + j] from across_at[i]
    std::vector<size_t> across_at;  // where block i's transpose begins
    std::vector<size_t> act;       // where layer i's rows begin in out, deriv, delta
    std::vector<double> out, deriv, delta;  // rows x ld_i per layer
    std::vector<int> labels;       // labels of the rows in work
};

Workspace work;

// Shapes and zeroed blocks for the network, and row arrays for up to
// `rows` rows, fewer when the layers are so wide that the arrays would
// outgrow the network itself (one row at the least).
void shape(const Network* network, int rows)
{
    Workspace& w = work;
    w.last = network->last;
    const int layers = network->last + 1;
    w.n.assign(layers, 0);
    w.ld.assign(layers, 0);
    w.width.assign(layers, 0);
    w.bw.assign(layers, 0);
    w.at.assign(layers, 0);
    w.act.assign(layers + 1, 0);
    size_t row_width = 0;
    for (int i = 0; i < layers; ++i) {
        w.n[i] = network->layers[i].count;
        w.ld[i] = whole_tiles(w.n[i]);
        row_width += w.ld[i];
    }
    w.rows = rows;
    while (w.rows > 1 && w.rows * row_width > row_room) w.rows /= 2;
    for (int i = 0; i < layers; ++i)
        w.act[i + 1] = w.act[i] + static_cast<size_t>(w.rows) * w.ld[i];
    size_t total = 0;
    for (int i = 0; i < w.last; ++i) {
        const std::vector<Neuron>& neurons = network->layers[i].neurons;
        w.width[i] = neurons.empty() ? 0 : neurons[0].n_out;
        w.bw[i] = whole_tiles(w.width[i]);
        w.at[i] = total;
        total += static_cast<size_t>(w.n[i]) * w.bw[i];
    }
    w.at[w.last] = total;
    w.weight.assign(total, 0.0);
    w.out.assign(w.act[layers], 0.0);
    w.deriv.assign(w.act[layers], 0.0);
    w.delta.assign(w.act[layers], 0.0);
    w.labels.assign(w.rows, 0);
}

double* block(std::vector<double>& v, int i, int j)
{
    return v.data() + work.at[i] + static_cast<size_t>(j) * work.bw[i];
}

// Connection field into (to_blocks) or out of the blocks of v.
template <typename Field>
void copy_field(Network* network, std::vector<double>& v, Field field, bool to_blocks)
{
    for (int i = 0; i < work.last; ++i)
        for (int j = 0; j < work.n[i]; ++j) {
            double* row = block(v, i, j);
            std::vector<Connection>& conns = network->layers[i].neurons[j].conns;
            for (int k = 0; k < work.width[i]; ++k) {
                if (to_blocks)
                    row[k] = conns[k].*field;
                else
                    conns[k].*field = row[k];
            }
        }
}

// Layer i > 0's block transposed, for the hidden deltas of a batch pass.
void transpose_blocks()
{
    Workspace& w = work;
    w.across_at.assign(w.last + 1, 0);
    for (int i = 1; i < w.last; ++i)
        w.across_at[i + 1] = w.across_at[i] + static_cast<size_t>(w.width[i]) * w.ld[i];
    w.across.assign(w.across_at[w.last], 0.0);
    for (int i = 1; i < w.last; ++i)
        for (int j = 0; j < w.n[i]; ++j) {
            const double* row = block(w.weight, i, j);
            double* column = w.across.data() + w.across_at[i] + j;
            for (int k = 0; k < w.width[i]; ++k) column[static_cast<size_t>(k) * w.ld[i]] = row[k];
        }
}

double* rows_of(std::vector<double>& v, int i)
{
    return v.data() + work.act[i];
}

// Loads `count` rows (at most the rows shaped for) and passes them
// forward: outputs and derivatives of every layer, labels kept.
void forward_rows(const Network* network, const double* const* rows, int count)
{
    Workspace& w = work;
    const int features = w.n[0] - network->bias;
    double* input = rows_of(w.out, 0);
    for (int b = 0; b < count; ++b) {
        double* o = input + static_cast<size_t>(b) * w.ld[0];
        for (int f = 0; f < features; ++f) o[f] = rows[b][f];
        if (network->bias) o[features] = 0.5;
        w.labels[b] = row_label(network, rows[b]);
    }
    for (int i = 0; i < w.last; ++i) {
        const int ld = w.ld[i + 1];
        double* o = rows_of(w.out, i + 1);
        double* d = rows_of(w.deriv, i + 1);
        for (size_t e = 0; e < static_cast<size_t>(count) * ld; ++e) o[e] = 0.0;
        products(false, count, w.bw[i], w.n[i], rows_of(w.out, i), w.ld[i], 1,
                 block(w.weight, i, 0), w.bw[i], o, ld);
        // A neuron that no connection enters (an inner layer's bias unit)
        // has the sum 0.
        for (int b = 0; b < count; ++b)
            for (int k = 0; k < w.n[i + 1]; ++k) {
                double& y = o[static_cast<size_t>(b) * ld + k];
                const double net = k < w.width[i] ? y : 0.0;
                y = 1.0 / (1.0 + std::exp(-net));
                d[static_cast<size_t>(b) * ld + k] = y * (1.0 - y);
            }
    }
}

// The error function of every row in order, added to *total; the output
// deltas into the delta rows.
void output_deltas(Network* network, int count, ErrorFunction error, double* total)
{
    Workspace& w = work;
    Layer& output = network->layers[w.last];
    const int ld = w.ld[w.last];
    const double* o = rows_of(w.out, w.last);
    const double* d = rows_of(w.deriv, w.last);
    double* delta = rows_of(w.delta, w.last);
    for (int b = 0; b < count; ++b) {
        const size_t row = static_cast<size_t>(b) * ld;
        for (int k = 0; k < w.n[w.last]; ++k) {
            output.neurons[k].out = o[row + k];
            output.neurons[k].deriv = d[row + k];
        }
        *total += error(network, w.labels[b]);
        for (int k = 0; k < w.n[w.last]; ++k) delta[row + k] = output.neurons[k].delta;
    }
}

// Gradients of the rows in work added to the blocks of grad, and the
// hidden deltas, from the output side down.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void backward_rows(int count)
{
    Workspace& w = work;
    for (int i = w.last - 1; i >= 0; --i) {
        const int ld_next = w.ld[i + 1];
        const double* next = rows_of(w.delta, i + 1);
        products(true, w.n[i], w.bw[i], count, rows_of(w.out, i), 1, w.ld[i], next, ld_next,
                 block(w.grad, i, 0), w.bw[i]);
        if (i == 0) break;
        // Each neuron's four partial sums over its connections, for all
        // neurons of the layer side by side.
        const int ld = w.ld[i], width = w.width[i];
        const double* t = w.across.data() + w.across_at[i];
        w.sums.resize(4 * static_cast<size_t>(ld));
        double* s0 = w.sums.data();
        double* s1 = s0 + ld;
        double* s2 = s1 + ld;
        double* s3 = s2 + ld;
        for (int b = 0; b < count; ++b) {
            const double* dn = next + static_cast<size_t>(b) * ld_next;
            for (int j = 0; j < ld; ++j) s0[j] = s1[j] = s2[j] = s3[j] = 0.0;
            int k = 0;
            for (; k + 3 < width; k += 4) {
                const double* t0 = t + static_cast<size_t>(k) * ld;
                for (int j = 0; j < ld; ++j) s0[j] += t0[j] * dn[k];
                for (int j = 0; j < ld; ++j) s1[j] += t0[ld + j] * dn[k + 1];
                for (int j = 0; j < ld; ++j) s2[j] += t0[2 * ld + j] * dn[k + 2];
                for (int j = 0; j < ld; ++j) s3[j] += t0[3 * ld + j] * dn[k + 3];
            }
            for (; k < width; ++k)
                for (int j = 0; j < ld; ++j) s0[j] += t[static_cast<size_t>(k) * ld + j] * dn[k];
            const size_t row = static_cast<size_t>(b) * ld;
            const double* d = rows_of(w.deriv, i) + row;
            double* delta = rows_of(w.delta, i) + row;
            for (int j = 0; j < w.n[i]; ++j) delta[j] = d[j] * ((s0[j] + s1[j]) + (s2[j] + s3[j]));
        }
    }
}

}  // namespace

bool dense_usable(const Network* network)
{
    if (network->last < 1) return false;
    for (int i = 0; i < network->last; ++i) {
        const std::vector<Neuron>& neurons = network->layers[i].neurons;
        const int width = neurons.empty() ? 0 : neurons[0].n_out;
        if (width > network->layers[i + 1].count) return false;
        for (const Neuron& n : neurons) {
            if (n.n_out != width || static_cast<int>(n.conns.size()) != width) return false;
            for (int k = 0; k < width; ++k)
                if (n.conns[k].target != k) return false;
        }
    }
    return true;
}

double dense_batch_gradient(Network* network, const double* const* rows, int count,
                            ErrorFunction error)
{
    shape(network, most_rows);
    copy_field(network, work.weight, &Connection::weight, true);
    work.grad.assign(work.weight.size(), 0.0);
    transpose_blocks();
    double total = 0.0;
    for (int r = 0; r < count; r += work.rows) {
        const int part = count - r < work.rows ? count - r : work.rows;
        forward_rows(network, rows + r, part);
        output_deltas(network, part, error, &total);
        backward_rows(part);
    }
    copy_field(network, work.grad, &Connection::grad, false);
    return total;
}

double dense_backprop_epoch(Network* network, const double* const* rows, int count,
                            double learningRate, double momentum, ErrorFunction error)
{
    Workspace& w = work;
    shape(network, 1);
    copy_field(network, w.weight, &Connection::weight, true);
    w.prev.assign(w.weight.size(), 0.0);
    copy_field(network, w.prev, &Connection::prev_weight, true);
    double total = 0.0;
    for (int r = 0; r < count; ++r) {
        forward_rows(network, rows + r, 1);
        output_deltas(network, 1, error, &total);
        for (int i = w.last - 1; i >= 0; --i) {
            const double* next = rows_of(w.delta, i + 1);
            const double* o = rows_of(w.out, i);
            const int width = w.width[i];
            if (i > 0) {  // from the weights before this row's change
                const double* d = rows_of(w.deriv, i);
                double* delta = rows_of(w.delta, i);
                for (int j = 0; j < w.n[i]; ++j)
                    delta[j] = d[j] * weighted_deltas(block(w.weight, i, j), next, width);
            }
            online_update(w.n[i], width, w.bw[i], o, next, learningRate, momentum,
                          block(w.weight, i, 0), block(w.prev, i, 0));
        }
    }
    copy_field(network, w.weight, &Connection::weight, false);
    copy_field(network, w.prev, &Connection::prev_weight, false);
    return total;
}

void dense_outputs(Network* network, const double* const* rows, int count,
                   double* const* outputs)
{
    shape(network, most_rows);
    copy_field(network, work.weight, &Connection::weight, true);
    const int outs = work.n[work.last], ld = work.ld[work.last];
    for (int r = 0; r < count; r += work.rows) {
        const int part = count - r < work.rows ? count - r : work.rows;
        forward_rows(network, rows + r, part);
        const double* o = rows_of(work.out, work.last);
        for (int b = 0; b < part; ++b)
            for (int k = 0; k < outs; ++k) outputs[r + b][k] = o[static_cast<size_t>(b) * ld + k];
    }
}
