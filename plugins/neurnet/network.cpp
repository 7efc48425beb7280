// Row loading, the forward pass, the weight vector, random weights, testing
// and evaluation of the feed-forward network.
#include "plugins/neurnet/network.h"

#include <climits>
#include <cmath>

#include "plugins/neurnet/dense_passes.h"
#include "support/random.h"

void network_free(Network* network)
{
    delete network;
}

int row_columns(const Network* network)
{
    // A row holds the features (count less the bias unit) plus one label column. For example, a
    // count of 5 with bias gives 4 + 1 = 5 columns.
    return network->layers[0].count - network->bias + 1;
}

// Truncation toward zero of a label, kept inside int.
static int label_value(double value)
{
    // Not-a-number fails both comparisons and gives 0. The open bounds of INT_MIN - 1 and INT_MAX
    // + 1 still let -2147483648.9 truncate to INT_MIN.
    if (!(value > INT_MIN - 1.0 && value < INT_MAX + 1.0)) return 0;
    return static_cast<int>(value);
}

int row_label(const Network* network, const double* row)
{
    return label_value(row[network->layers[0].count - network->bias]);
}

int load_row(Network* network, const double* row)
{
    Layer& input = network->layers[0];
    const int features = input.count - network->bias;
    for (int i = 0; i < features; ++i) input.neurons[i].out = row[i];
    // The bias unit is the last input neuron, at index features.
    if (network->bias) input.neurons[features].out = 0.5;
    return row_label(network, row);
}

// net of the next layer = sum of out * weight over the incoming
// connections; out = 1 / (1 + e^-net), deriv = out * (1 - out).
void forward_pass(Network* network)
{
    // Layers go in order because each one reads the outputs already set on the layer before it.
    for (int i = 0; i < network->last; ++i) {
        std::vector<Neuron>& next = network->layers[i + 1].neurons;
        const int count = network->layers[i + 1].count;
        // Sums gathered in one plain array, sized once for the widest layer.
        if (network->sums.size() < static_cast<size_t>(count)) network->sums.resize(count);
        double* net = network->sums.data();
        for (int k = 0; k < count; ++k) net[k] = 0.0;
        for (const Neuron& source : network->layers[i].neurons) {
            const double out = source.out;
            const Connection* c = source.conns.data();
            // Sums are scattered by each connection's target index, so one loop serves both full
            // and sparse networks.
            for (int k = source.n_out - 1; k >= 0; --k) net[c[k].target] += out * c[k].weight;
        }
        for (int k = 0; k < count; ++k) {
            Neuron& n = next[k];
            n.net = net[k];
            n.out = 1.0 / (1.0 + std::exp(-n.net));
            n.deriv = n.out * (1.0 - n.out);
        }
    }
}

int weight_count(const Network* network)
{
    int count = 0;
    // The count walks the same layer, neuron and connection order as get_weight_vector and
    // set_weight_vector.
    for (int i = 0; i < network->last; ++i)
        for (const Neuron& n : network->layers[i].neurons) count += n.n_out;
    return count;
}

void get_weight_vector(const Network* network, double* out)
{
    for (int i = 0; i < network->last; ++i)
        for (const Neuron& n : network->layers[i].neurons)
            for (const Connection& c : n.conns) *out++ = c.weight;
}

void set_weight_vector(Network* network, const double* in)
{
    for (int i = 0; i < network->last; ++i)
        for (Neuron& n : network->layers[i].neurons)
            for (Connection& c : n.conns) c.weight = *in++;
}

bool weights_finite(const Network* network)
{
    for (int i = 0; i < network->last; ++i)
        for (const Neuron& n : network->layers[i].neurons)
            for (const Connection& c : n.conns)
                if (!std::isfinite(c.weight)) return false;
    return true;
}

void init_random_weights(std::vector<Layer>& layer_array, int layers)
{
    for (int i = 0; i < layers; ++i) {
        // (r mod 100) * 0.01 - 0.5 lies in [-0.5, 0.49]. With count 4, s is 0.5 and the factor is
        // 5, so weights lie in [-2.5, 2.45] in steps of 0.05.
        const double s = 1.0 / std::sqrt(static_cast<double>(layer_array[i].count));
        for (Neuron& n : layer_array[i].neurons)
            for (Connection& c : n.conns) {
                c.weight = ((random15() % 100) * 0.01 - 0.5) * s * 10;
                // Prev_weight is set equal to the weight, so the first momentum difference is
                // zero.
                c.prev_weight = c.weight;
            }
    }
}

// The first output with the largest |y| (1-based), 0 when every |y| is 0.
static int winner(const double* y, int count)
{
    int best = 0;
    double largest = 0.0;
    for (int k = 0; k < count; ++k) {
        const double size = std::fabs(y[k]);
        // The strict > keeps the earliest index on ties. The result is 1-based so that it compares
        // directly with a label.
        if (size > largest) {
            largest = size;
            best = k + 1;
        }
    }
    return best;
}

// The K outputs of each row into outputs[r], by the dense route when the
// network is full.
static void outputs_of(Network* network, const double* const* rows, int count,
                       double* const* outputs)
{
    if (dense_usable(network)) {
        dense_outputs(network, rows, count, outputs);
        return;
    }
    const Layer& output = network->layers[network->last];
    for (int r = 0; r < count; ++r) {
        // Each row is loaded and passed forward on its own.
        load_row(network, rows[r]);
        forward_pass(network);
        for (int k = 0; k < output.count; ++k) outputs[r][k] = output.neurons[k].out;
    }
}

void test_network(Network* network, const double* const* rows, int count,
                  double* ratio, double* squaredError)
{
    const int outs = network->layers[network->last].count;
    const int chunk = 256;  // rows whose outputs are held at a time
    std::vector<double> y(static_cast<size_t>(chunk) * outs);
    std::vector<double*> at(chunk);
    for (int b = 0; b < chunk; ++b) at[b] = y.data() + static_cast<size_t>(b) * outs;
    int hits = 0;
    double sum = 0.0;
    for (int first = 0; first < count; first += chunk) {
        // The last chunk may be partial, for example 600 rows run as 256, 256 and 88.
        const int part = count - first < chunk ? count - first : chunk;
        outputs_of(network, rows + first, part, at.data());
        for (int b = 0; b < part; ++b) {
            const int label = row_label(network, rows[first + b]);
            for (int k = 0; k < outs; ++k) {
                // The target is 1 only at output label - 1. A label of 0 or one out of range makes
                // every target 0, and it counts as a hit only when winner returns 0, that is, when
                // every output is 0.
                const double e = (k + 1 == label ? 1.0 : 0.0) - at[b][k];
                sum += e * e;
            }
            if (winner(at[b], outs) == label) ++hits;
        }
    }
    *ratio = count > 0 ? static_cast<double>(hits) / count : 0.0;
    *squaredError = sum;
}

void evaluate_rows(Network* network, const double* const* rows, int count,
                   double* const* result)
{
    const int features = network->layers[0].count - network->bias;
    // Each result row needs K + 1 columns: outputs_of fills the first K, and the label goes into
    // column K.
    outputs_of(network, rows, count, result);
    const int outs = network->layers[network->last].count;
    for (int r = 0; r < count; ++r)
        // + 0.0: a label between -1 and 0 truncates to 0, not to -0.
        result[r][outs] = std::trunc(rows[r][features]) + 0.0;
}
