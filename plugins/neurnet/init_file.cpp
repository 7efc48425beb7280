// Init file layout: history, initial_settings (general and the learning
// races with their processes) and parameters (the NEURNET network).
#include "plugins/neurnet/init_file.h"

#include <cmath>
#include <cstring>

#include "plugins/neurnet/attributes.h"
#include "console/messages.h"

namespace {

const char* const root_path = "/feed-forward_neural_network";
const char* const learning_set_path = "/feed-forward_neural_network/initial_settings/learning_set";

// Adds a child to the element at path and moves the cursor onto it.
void add_child(XMLParser** document, const char* path, const char* name)
{
    // Add_child re-enters by absolute path, so it does not depend on where the cursor was left by
    // the previous step.
    XMLchangeElement(document, path);
    XMLaddChildElement(document, name);
    // A new child is appended last, so its 1-based number equals the child count after the add;
    // this moves the cursor onto the element just created.
    XMLgotoChildElementWithNum(document, XMLgetNumofChildElements(document));
}

void set_attributes(XMLParser** document, const std::vector<const char*>& pairs)
{
    // Pairs are read as name then value; the k + 1 bound drops an odd trailing name, so eight
    // entries set four attributes.
    for (size_t k = 0; k + 1 < pairs.size(); k += 2)
        XMLchangeOrAddAttribute(document, pairs[k], pairs[k + 1]);
}

void write_settings(XMLParser** document)
{
    const std::string settings = std::string(root_path) + "/initial_settings";
    // Each set_attributes call writes onto the element that the add_child just before it moved to,
    // so each call must stay right after its add_child.
    add_child(document, settings.c_str(), "general");
    set_attributes(document, {"init_weights", "yes", "normalization_method", "no",
                              "test_on_learn_database", "yes", "test_database_ratio", "0.3"});
    add_child(document, settings.c_str(), "learning_set");
    add_child(document, learning_set_path, "learning");
    set_attributes(document, {"break_if_test_ratio", "1.00", "max_iter_num", "5000",
                              "error_function", "cross entropy",
                              "auto_test_after_learning", "yes"});
    const std::string race = std::string(learning_set_path) + "/learning";
    // Back_propagation and lbfgs_mx_repr are both children of "learning", because each add_child
    // starts again from that path.
    add_child(document, race.c_str(), "back_propagation");
    set_attributes(document, {"learning_rate", "0.3", "momentum_factor", "0.0",
                              "error_level", "0.05"});
    add_child(document, race.c_str(), "lbfgs_mx_repr");
    set_attributes(document, {"m", "7", "alpha0", "1", "alpha_multiplier", "0.4",
                              "num_of_max_iter", "4", "max_jump", "4", "error_level", "0.005"});
}

// One "0" per neuron of the next layer (its bias unit not counted).
std::string zero_weights(int next_size)
{
    std::string text;
    text.reserve(2 * static_cast<size_t>(next_size));
    // Each item is separated by a space, for example next_size 3 gives "0 0 0" and 0 gives an
    // empty string; the reserve of two characters per item covers the text.
    for (int k = 0; k < next_size; ++k) text += k ? " 0" : "0";
    return text;
}

void write_layer(XMLParser** document, const std::vector<int>& sizes, size_t i)
{
    const std::string net = std::string(root_path) + "/parameters/NEURNET";
    const bool output = i + 1 == sizes.size();
    add_child(document, net.c_str(), "layer");
    XMLchangeOrAddIntAttribute(document, "ID", static_cast<int>(i) + 1);
    // Every layer but the output layer gets one extra neuron for the bias unit. For sizes {4, 3,
    // 2}, NO is 5, 4 and 2, and each neuron of the first layer gets 3 weights, one per non-bias
    // neuron of the next layer.
    const int count = output ? sizes[i] : sizes[i] + 1;
    XMLchangeOrAddIntAttribute(document, "NO", count);
    XMLchangeOrAddAttribute(document, "type", i == 0 ? "input" : output ? "output" : "inner");
    const std::string weights = output ? std::string() : zero_weights(sizes[i + 1]);
    for (int j = 1; j <= count; ++j) {
        XMLaddChildElement(document, "neuron");
        // The layer element is new, so neuron j is its j-th child.
        XMLgotoChildElementWithNum(document, j);
        XMLchangeOrAddIntAttribute(document, "ID", j);
        XMLchangeOrAddAttribute(document, "nonlinearity", i == 0 ? "no" : "sigmoid");
        if (!output) XMLchangeOrAddAttribute(document, "out_weights", weights.c_str());
        // The cursor returns to the layer so that the next neuron is added under it, not under
        // this neuron.
        XMLchangeElementBack(document);
    }
}

void write_network(XMLParser** document, const std::vector<int>& sizes)
{
    add_child(document, (std::string(root_path) + "/parameters").c_str(), "NEURNET");
    XMLchangeOrAddIntAttribute(document, "num_of_layers", static_cast<int>(sizes.size()));
    std::string layer_inf;
    for (size_t i = 0; i < sizes.size(); ++i)
        layer_inf += (i ? " " : "") + std::to_string(sizes[i]);
    set_attributes(document, {"layer_inf", layer_inf.c_str(), "type", "full", "bias", "yes",
                              "nonlinearity", "sigmoid"});
    // Layers are written in order, so layer element i + 1 is also the (i + 1)-th child of NEURNET.
    for (size_t i = 0; i < sizes.size(); ++i) write_layer(document, sizes, i);
}

}  // namespace

bool write_init_file(const std::vector<int>& sizes, const char* fileName)
{
    XMLParser* document = nullptr;
    XMLcreateNewDoc(&document, "feed-forward_neural_network");
    XMLchangeElement(&document, root_path);
    for (const char* name : {"history", "initial_settings", "parameters"})
        XMLaddChildElement(&document, name);
    add_child(&document, (std::string(root_path) + "/history").c_str(), "item");
    XMLchangeOrAddAttribute(&document, "creation_time", time_text().c_str());
    write_settings(&document);
    write_network(&document, sizes);
    // A nonzero return from XMLsave counts as success; the document is closed whether or not
    // saving worked.
    const bool saved = XMLsave(&document, fileName) != 0;
    if (!saved) print_message("could not save the init. XML file\n");
    XMLclose(&document);
    return saved;
}
