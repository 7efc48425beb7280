// Weights files in their two forms. Header: input, output, unit, weight and
// layer counts, the hidden layer sizes (layered form), the weights-present
// flag and the output kind; the explicit form then lists every unit's
// connections as indexes; all weights and the biases close the file.
// The texts are made whole in memory, for nettrain to save them together,
// each in a string of its exact size.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "nettools/net_files.h"

namespace {

// Appends what printf would print, formatted in place at the end of out.
void append(std::string* out, const char* format, ...)
{
    va_list args, measure;
    va_start(args, format);
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        size_t at = out->size();
        out->resize(at + static_cast<size_t>(length) + 1);
        vsnprintf(&(*out)[at], static_cast<size_t>(length) + 1, format, args);
        out->resize(at + static_cast<size_t>(length));
    }
    va_end(args);
}

// Where the text goes: counted first, then written into a string reserved
// to the count, so that building it takes its own size once, not the
// doubling of a growing string.
class TextSink {
public:
    explicit TextSink(std::string* out) : out_(out) {}
    void line_end()
    {
        if (out_)
            out_->push_back('\n');
        ++length_;
    }
    void ints(int a, int b)
    {
        if (out_)
            append(out_, "%i %i ", a, b);
        else
            length_ += static_cast<size_t>(snprintf(nullptr, 0, "%i %i ", a, b));
    }
    void header(int value)
    {
        if (out_)
            append(out_, "%i\n", value);
        else
            length_ += static_cast<size_t>(snprintf(nullptr, 0, "%i\n", value));
    }
    // "%f " of a value; below 0.999999 in size it is "0." and six digits.
    void value(float v)
    {
        if (out_)
            append(out_, "%f ", v);
        else if (std::fabs(v) < 0.999999f)
            length_ += std::signbit(v) ? 10 : 9;
        else
            length_ += static_cast<size_t>(snprintf(nullptr, 0, "%f ", v));
    }
    size_t length() const { return length_; }

private:
    std::string* out_;   // null while counting
    size_t length_ = 0;  // characters counted
};

void write_header(const NetGraph* net, TextSink* out, int layerCount)
{
    for (int count : {net->inputCount, net->outputCount, net->unitCount, net->weightCount,
                      layerCount})
        out->header(count);
    for (int l = 1; l < layerCount - 1; ++l)
        out->header(net->layerSizes[l]);
    out->header(1);
    out->header(static_cast<int>(net->outputKind));
}

// One line per unit: fan-in, fan-out, then (weight, activation) index pairs
// for the inputs and (weight, delta) index pairs downstream.
void write_connections(const NetGraph* net, TextSink* out)
{
    for (int i = 0; i < net->unitCount; ++i) {
        const NetUnit* u = net->units[i];
        out->ints(u->fanIn, u->fanOut);
        for (int j = 0; j < u->fanIn; ++j)
            out->ints(static_cast<int>(u->inputWeights[j] - net->weights),
                      static_cast<int>(u->inputSlots[j] - net->activations));
        for (int k = 0; k < u->fanOut; ++k)
            out->ints(static_cast<int>(u->downstreamWeights[k] - net->weights),
                      static_cast<int>(u->downstreamDeltas[k] - net->deltas));
        out->line_end();
    }
}

void write_values(const NetGraph* net, TextSink* out)
{
    for (int w = 0; w < net->weightCount; ++w)
        out->value(net->weights[w]);
    out->line_end();
    for (int i = 0; i < net->unitCount; ++i)
        out->value(net->units[i]->bias);
}

void write_network(const NetGraph* net, bool layered, TextSink* out)
{
    write_header(net, out, layered ? net->layerCount : 0);
    if (!layered)
        write_connections(net, out);
    write_values(net, out);
}

}  // namespace

std::string net_weights_text(const NetGraph* net, bool layered)
{
    TextSink count(nullptr);
    write_network(net, layered, &count);
    std::string text;
    text.reserve(count.length() + 1);  // append formats with its NUL
    TextSink out(&text);
    write_network(net, layered, &out);
    return text;
}

double net_weights_text_bound(const int* sizes, int layers)
{
    double values = 1.0;
    for (int l = 1; l < layers; ++l)
        values += static_cast<double>(sizes[l - 1]) * sizes[l] + sizes[l];
    // A header line of at most 11 characters per count and size; a value
    // below 100 in size takes at most "-99.999999 ".
    return heap_block_bytes(12.0 * (layers + 5) + 11.0 * values + 2.0);
}

std::string class_frequencies_text(int classes, const int* counts)
{
    std::string out;
    long long total = 0;
    append(&out, "%i\n", classes);
    for (int c = 0; c < classes; ++c) {
        append(&out, "%i\n", counts[c]);
        total += counts[c];
    }
    append(&out, "%lli\n", total);
    return out;
}
