// neurnet documents and script functions: the checks a network document
// must pass, weights written and read back, init files, the race and
// process readers, and the refusals of the three script functions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/neurnet/init_file.h"
#include "plugins/neurnet/network_document.h"
#include "support/random.h"
#include "tests/plugins/discriminant_test_helpers.h"
#include "xml/node.h"
#include "xml/path.h"

// The three neurnet script functions are linked into the test and called directly through
// call_script. Each takes argument values and their type codes, and it writes the type of its
// result through resultType.
extern "C" void* NEURNETMakeInit(void** values, int* types, int count, int* resultType);
extern "C" void* NEURNETLearn(void** values, int* types, int count, int* resultType);
extern "C" void* NEURNETEvaluate(void** values, int* types, int count, int* resultType);

namespace {

// Writes one self-closing neuron element with the attributes pasted in verbatim. For example,
// neuron(2, "out_weights=\"2,3\"") gives <neuron ID="2" out_weights="2,3"/>, and empty attributes
// give an element that holds only its ID.
std::string neuron(int id, const std::string& attributes)
{
    return "<neuron ID=\"" + std::to_string(id) + "\" " + attributes + "/>";
}

// NO is written from count whatever neurons holds. This lets a case declare a size that disagrees
// with its elements, such as 2000000000 neurons, or a layer of 0 with no neuron in it.
std::string layer(int id, int count, const std::string& neurons)
{
    return "<layer ID=\"" + std::to_string(id) + "\" NO=\"" + std::to_string(count) + "\">" +
           neurons + "</layer>";
}

// A network document with the given NEURNET attributes and layers, and
// (unless given) init_weights="no".
std::string network_xml(const std::string& attributes, const std::string& layers,
                        const std::string& general = "init_weights=\"no\"")
{
    // The learning_set of init_with is later inserted before </initial_settings>, so it sits next
    // to this general element. The NEURNET attributes and layers go under parameters, and history
    // starts empty.
    return "<feed-forward_neural_network><history/><initial_settings><general " + general +
           "/></initial_settings><parameters><NEURNET " + attributes + ">" + layers +
           "</NEURNET></parameters></feed-forward_neural_network>";
}

// 2 inputs + bias, 2 outputs, fully connected.
std::string two_by_two(const std::string& weights1 = "out_weights=\"0.5 -1\"")
{
    // Layer 1 holds three neurons (two inputs and, with bias="yes", a bias unit), each with one
    // weight per output neuron. The lists use a space, a comma and a tab, so one document checks
    // all three separators. Only neuron 1's list can be replaced, which is why most refusals name
    // "layer 1, neuron 1".
    return layer(1, 3, neuron(1, weights1) + neuron(2, "out_weights=\"2,3\"") +
                           neuron(3, "out_weights=\"0.25\t-0.75\"")) +
           layer(2, 2, neuron(1, "") + neuron(2, ""));
}

// Builds the network of a document text; the messages it printed go to *printed.
int build(const std::string& xml, Network** out, std::string* printed,
          std::string* saved = nullptr, bool capture = true)
{
    // Each build writes into a folder of its own, so it never reads a file left by another build.
    ScratchFolder folder;
    const std::string file = folder.path("net.xml");
    write_text(file, xml);
    XMLParser* document = nullptr;
    // With capture false, *printed is left untouched and the messages go wherever standard error
    // goes at the time.
    if (capture) testing::internal::CaptureStderr();
    // -1 means the file could not be opened as XML. It differs from 0 (refused) and 1 (built), so
    // a parse failure fails every case that expects 0.
    int ok = XMLopen(&document, file.c_str()) ? network_from_xml(out, &document) : -1;
    // Only a network that was built has its document saved, over the same file, and then read into
    // *saved. This shows what network_from_xml changed in the document, such as the init_weights
    // flag.
    if (saved && ok == 1) {
        XMLsave(&document, file.c_str());
        *saved = read_text(file);
    }
    // Capture ends after the save, so anything XMLsave prints also lands in *printed.
    if (capture) *printed = testing::internal::GetCapturedStderr();
    // The document is closed on every path. The network in *out does not depend on it, and the
    // caller frees that network with network_free.
    XMLclose(&document);
    return ok;
}

// Each case builds one document and checks the return value, plus a piece of the message that
// explains a refusal. Several cases use text counts: a count read as a real must be a whole number
// within int ("0x2" and "2e0" pass, while "1.5" and "1e300" are refused). Other cases use weight
// lists: a full network needs, for each neuron, one weight per neuron of the next layer, or one
// fewer into an inner layer whose bias unit takes no input.
TEST(NeurnetDocument, Checks)
{
    // Two layers with a bias unit, as full and as sparse networks. The sparse cases read their
    // targets from out_connect.
    const std::string full = "num_of_layers=\"2\" type=\"full\" bias=\"yes\"";
    const std::string sparse = "num_of_layers=\"2\" type=\"sparse\" bias=\"yes\"";
    // An output layer of two neurons with no weights, paired with a hand-written layer 1.
    const std::string out2 = layer(2, 2, neuron(1, "") + neuron(2, ""));
    // In the layer-count cases, "1e1" reads as 10 layers, which is more than the two layer
    // elements present. "-1" is refused before any layer is looked at. In the inner-layer cases
    // the middle layer has NO="3", so a full link into it takes 2 weights (its bias unit left out)
    // or 3, and 1 is refused.
    struct Case {
        const char* name;
        std::string xml;
        // A case expecting 1 also passes only if its words appear. For the hex and exponent counts
        // that text is "number of layers:2\n", printed on a successful load.
        int expected;       // 1 built, 0 refused
        const char* words;  // in the message of a refusal
    } cases[] = {
        {"full network", network_xml(full, two_by_two()), 1, ""},
        {"fewer layer elements than layers",
         network_xml("num_of_layers=\"3\" bias=\"yes\"", two_by_two()), 0, "3 layers"},
        {"missing layer ID",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                           neuron(3, "out_weights=\"1\"")) + layer(5, 2, neuron(1, "") + neuron(2, ""))),
         0, "layer 2: there is no layer"},
        {"a size the document does not hold",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                           neuron(3, "out_weights=\"1\"")) + layer(2, 2000000000, neuron(1, ""))),
         0, "layer 2: 2000000000 neurons"},
        {"missing neuron element",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1 1\"") + neuron(3, "out_weights=\"1 1\"") +
                                           neuron(4, "out_weights=\"1 1\"")) + out2),
         0, "layer 1, neuron 2: there is no neuron element"},
        {"neuron without out_weights", network_xml(full, two_by_two("nonlinearity=\"no\"")), 0,
         "layer 1, neuron 1"},
        {"more weights than next neurons", network_xml(full, two_by_two("out_weights=\"1 2 3\"")),
         0, "layer 1, neuron 1"},
        {"output neuron element missing",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1 1\"") + neuron(2, "out_weights=\"1 1\"") +
                                           neuron(3, "out_weights=\"1 1\"")) + layer(2, 2, neuron(1, "") + neuron(3, ""))),
         0, "layer 2, neuron 2"},
        {"sparse: fewer targets than weights",
         network_xml(sparse, two_by_two("out_weights=\"1 2\" out_connect=\"1\"")), 0,
         "layer 1, neuron 1"},
        {"sparse: target past the next layer",
         network_xml(sparse, layer(1, 3, neuron(1, "out_weights=\"1\" out_connect=\"2\"") +
                                            neuron(2, "out_weights=\"1\" out_connect=\"0\"") +
                                            neuron(3, "out_weights=\"\" out_connect=\"\"")) + out2),
         0, "target 2"},
        {"sparse: negative target",
         network_xml(sparse, layer(1, 3, neuron(1, "out_weights=\"1\" out_connect=\"-1\"") +
                                            neuron(2, "out_weights=\"1\" out_connect=\"0\"") +
                                            neuron(3, "out_weights=\"\" out_connect=\"\"")) + out2),
         0, "target -1"},
        {"no layers", network_xml("num_of_layers=\"0\"", ""), 0, "no layer"},
        {"a weight that is not a number", network_xml(full, two_by_two("out_weights=\"0.5 nan\"")),
         0, "layer 1, neuron 1: item 2 of \"out_weights\" (\"nan\") is not a finite number"},
        {"an infinite weight", network_xml(full, two_by_two("out_weights=\"-inf,1\"")), 0,
         "item 1 of \"out_weights\" (\"-inf\")"},
        {"a weight of text", network_xml(full, two_by_two("out_weights=\"abc 1\"")), 0,
         "(\"abc\") is not a finite number"},
        {"a weight with text after it", network_xml(full, two_by_two("out_weights=\"1 2x\"")), 0,
         "(\"2x\")"},
        {"sparse: a target of text",
         network_xml(sparse, two_by_two("out_weights=\"1 2\" out_connect=\"1 x\"")), 0,
         "item 2 of \"out_connect\" (\"x\") is not a neuron index"},
        {"sparse: a target that is no whole number",
         network_xml(sparse, two_by_two("out_weights=\"1\" out_connect=\"0.5\"")), 0,
         "(\"0.5\") is not a neuron index"},
        {"a layer count of text", network_xml("num_of_layers=\"abc\"", two_by_two()), 0,
         "NEURNET: \"num_of_layers\" (\"abc\") is not a whole number from 0 up\n"},
        {"an empty neuron count",
         network_xml(full, "<layer ID=\"1\" NO=\"\"/>" + out2), 0,
         "NEURNET layer 1: \"NO\" (\"\") is not a whole number"},
        {"a neuron count that is not a number",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                           neuron(3, "out_weights=\"1\"")) + "<layer ID=\"2\" NO=\"nan\"/>"),
         0, "NEURNET layer 2: \"NO\" (\"nan\")"},
        // Counts are whole numbers read as the real their text is, once.
        {"a hexadecimal layer count", network_xml("num_of_layers=\"0x2\" bias=\"yes\"", two_by_two()),
         1, "number of layers:2\n"},
        {"a layer count in exponent form", network_xml("num_of_layers=\"2e0\" bias=\"yes\"", two_by_two()),
         1, "number of layers:2\n"},
        {"a fractional layer count", network_xml("num_of_layers=\"1.5\"", two_by_two()), 0,
         "\"num_of_layers\" (\"1.5\") is not a whole number"},
        {"a layer count beyond int", network_xml("num_of_layers=\"1e300\"", two_by_two()), 0,
         "(\"1e300\") is not a whole number"},
        {"ten layers, as 1e1, in a document of two",
         network_xml("num_of_layers=\"1e1\"", two_by_two()), 0, "10 layers, but"},
        {"a fractional neuron count",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                           neuron(3, "out_weights=\"1\"")) + "<layer ID=\"2\" NO=\"5.7\"/>"),
         0,
         "NEURNET layer 2: \"NO\" (\"5.7\") is not a whole number"},
        {"a negative layer count", network_xml("num_of_layers=\"-1\"", ""), 0,
         "NEURNET: \"num_of_layers\" (\"-1\") is not a whole number from 0 up"},
        {"no layer count", network_xml("bias=\"yes\"", two_by_two()), 0,
         "NEURNET: there is no \"num_of_layers\" attribute"},
        {"no neuron count", network_xml(full, "<layer ID=\"1\"/>" + out2), 0,
         "NEURNET layer 1: there is no \"NO\" attribute"},
        {"a negative neuron count", network_xml(full, "<layer ID=\"1\" NO=\"-1\"/>" + out2), 0,
         "NEURNET layer 1: \"NO\" (\"-1\")"},
        {"no NEURNET element",
         "<feed-forward_neural_network><parameters/></feed-forward_neural_network>", 0,
         "there is no NEURNET element"},
        // A full network holds a weight for each connection.
        {"an empty weight list", network_xml(full, two_by_two("out_weights=\"\"")), 0,
         "layer 1, neuron 1: 0 weights; a full network has one per neuron of the next layer, 2"},
        {"a weight list one short", network_xml(full, two_by_two("out_weights=\"0.5\"")), 0,
         "layer 1, neuron 1: 1 weights"},
        {"one neuron of the layer a weight short",
         network_xml(full, layer(1, 3, neuron(1, "out_weights=\"1 2\"") + neuron(2, "out_weights=\"1\"") +
                                           neuron(3, "out_weights=\"1 2\"")) + out2),
         0, "layer 1, neuron 2: 1 weights"},
        {"into an inner layer, one short of all but its bias unit",
         network_xml("num_of_layers=\"3\" bias=\"yes\"",
                     layer(1, 1, neuron(1, "out_weights=\"1\"")) +
                         layer(2, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                         neuron(3, "out_weights=\"1\"")) +
                         layer(3, 1, neuron(1, ""))),
         0, "layer 1, neuron 1: 1 weights; a full network has 2 (the next layer's bias unit left "
            "out) or 3"},
        {"into an inner layer, weights differing from neuron to neuron",
         network_xml("num_of_layers=\"3\" bias=\"yes\"",
                     layer(1, 2, neuron(1, "out_weights=\"1 2\"") + neuron(2, "out_weights=\"1 2 3\"")) +
                         layer(2, 3, neuron(1, "out_weights=\"1\"") + neuron(2, "out_weights=\"1\"") +
                                         neuron(3, "out_weights=\"1\"")) +
                         layer(3, 1, neuron(1, ""))),
         0, "layer 1, neuron 2: 3 weights, where the layer's other neurons have 2"},
        {"bias unit without input neuron",
         network_xml("num_of_layers=\"2\" bias=\"yes\"", layer(1, 0, "") + out2), 0, "bias"},
    };
    // Every case has its own net pointer and printed text, so a network or message from one case
    // never reaches the next.
    for (const Case& c : cases) {
        Network* net = nullptr;
        std::string printed;
        EXPECT_EQ(build(c.xml, &net, &printed), c.expected) << c.name;
        EXPECT_NE(printed.find(c.words), std::string::npos) << c.name << ": " << printed;
        // Only a network that was handed back is freed. A refused build is expected to leave net
        // null.
        if (net) network_free(net);
    }
}

// Checks what a built network holds: the bias flag, the full/sparse flag, the weights in vector
// order, and the number of database columns a row must have.
TEST(NeurnetDocument, ConnectionsAndBias)
{
    Network* net = nullptr;
    std::string printed;
    ASSERT_EQ(build(network_xml("num_of_layers=\"2\" type=\"full\" bias=\"yes\"", two_by_two()),
                    &net, &printed), 1);
    // bias="yes" sets bias to 1. In the sparse part below, "Yes" leaves it 0, because the match is
    // case-sensitive.
    EXPECT_EQ(net->bias, 1);
    // Three neurons in layer 1 times two output neurons give 6 weights.
    EXPECT_EQ(weight_count(net), 6);
    std::vector<double> w(6);
    get_weight_vector(net, w.data());
    // The vector runs neuron by neuron in ID order, each list in its written order. It comes out
    // the same whether the list used spaces, a comma or a tab.
    EXPECT_EQ(w, (std::vector<double>{0.5, -1, 2, 3, 0.25, -0.75}));
    // The columns are the input features plus one label column. Here the input layer of 3 holds 2
    // features and a bias unit, giving 2 + 1 = 3.
    EXPECT_EQ(row_columns(net), 3);
    // A load prints the layer count and then one neuron count per layer, in layer order.
    EXPECT_NE(printed.find("number of layers:2\nnumber of neurons=3\nnumber of neurons=2\n"),
              std::string::npos);
    network_free(net);
    // Sparse: targets as listed; "Yes" is not "yes", so every input takes a column.
    const std::string sparse = layer(1, 2, neuron(1, "out_weights=\"7\" out_connect=\"1\"") +
                                               neuron(2, "out_weights=\"8 9\" out_connect=\"1,0\"")) +
                               layer(2, 2, neuron(1, "") + neuron(2, ""));
    // Neuron 2 lists its targets as "1,0", so its connections are stored in that order, not
    // sorted.
    ASSERT_EQ(build(network_xml("num_of_layers=\"2\" type=\"sparse\" bias=\"Yes\"", sparse), &net,
                    &printed), 1);
    // type="sparse" clears full, which is why the targets are read from out_connect.
    EXPECT_EQ(net->full, 0);
    EXPECT_EQ(net->bias, 0);
    // Targets are zero-based indices into the next layer. For a next layer of 2, 0 and 1 are
    // valid, while 2 and -1 are refused in Checks.
    EXPECT_EQ(net->layers[0].neurons[1].conns[0].target, 1);
    EXPECT_EQ(net->layers[0].neurons[1].conns[1].target, 0);
    // Without a bias unit both input neurons are feature columns, so 2 features + 1 label = 3, the
    // same count as the biased network above.
    EXPECT_EQ(row_columns(net), 3);
    network_free(net);
}

// With init_weights="yes" the loader draws the weights from the seeded generator, and the saved
// document marks them as given. Chosen weights written out must then read back bit for bit.
TEST(NeurnetDocument, RandomStartAndWeightRoundTrip)
{
    ScratchFolder folder;
    // A fixed seed makes the drawn weights repeatable. Seeding again at the same value below
    // replays the very draws the loader took.
    seed_random15(1);
    Network* net = nullptr;
    std::string printed, saved;
    // The saved copy must carry init_weights="no", so the flag that asked for random weights has
    // been rewritten in the document.
    ASSERT_EQ(build(network_xml("num_of_layers=\"2\" bias=\"yes\"", two_by_two(),
                                "init_weights=\"yes\""), &net, &printed, &saved), 1);
    EXPECT_NE(saved.find("init_weights=\"no\""), std::string::npos);
    // ((r mod 100) 0.01 - 0.5) 10 / sqrt(3) for the generator's first draws.
    seed_random15(1);
    // For a draw r with r % 100 = 73, the expected weight is (0.73 - 0.5) * 10 / sqrt(3), about
    // 1.328.
    const double s = 1 / std::sqrt(3.0);
    std::vector<double> w(6);
    get_weight_vector(net, w.data());
    // Each weight is compared with the next draw in vector order. This holds only if the loader
    // draws in that same neuron-by-neuron order.
    for (double v : w) EXPECT_DOUBLE_EQ(v, ((random15() % 100) * 0.01 - 0.5) * s * 10);
    // Written with six decimals where those read back (-2.5), else with 17
    // significant digits, and read back as the very doubles.
    std::vector<double> chosen = {0.1234567, -2.5, 1e-7, 3, -0.0000004, 12345.6789};
    // set_weight_vector fills the weights in the same order that get_weight_vector reads them.
    set_weight_vector(net, chosen.data());
    XMLParser* document = nullptr;
    const std::string file = folder.path("net.xml"), out = folder.path("trained.xml");
    // A fresh copy of the two_by_two document is opened, so the weights are written into a
    // document whose lists still hold the original values.
    write_text(file, network_xml("num_of_layers=\"2\" bias=\"yes\"", two_by_two()));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(XMLopen(&document, file.c_str()));
    EXPECT_EQ(write_weights_to_xml(net, out.c_str(), &document), 1);
    // Writing under a folder that does not exist returns 0. Both writes run inside one capture, so
    // printed holds the success line and the failure line together.
    EXPECT_EQ(write_weights_to_xml(net, folder.path("no/such/dir.xml").c_str(), &document), 0);
    printed = testing::internal::GetCapturedStderr();
    XMLclose(&document);
    EXPECT_NE(printed.find("writing out weights, weights are written out.\n"), std::string::npos);
    EXPECT_NE(printed.find("Could not write the output xml file\n"), std::string::npos);
    // Neuron 1's list, with a space before each item, shows -2.5 written with six decimals.
    EXPECT_NE(read_text(out).find("out_weights=\" 0.1234567 -2.500000\""), std::string::npos);
    Network* back = nullptr;
    // Reading the written file back must give exactly the chosen doubles. At six decimals, 1e-7
    // and -4e-7 would both print as 0.000000, so they must be written in a form that keeps them.
    ASSERT_EQ(build(read_text(out), &back, &printed), 1);
    get_weight_vector(back, w.data());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w[i], chosen[i]) << i;
    network_free(back);
    network_free(net);
}

// Layers and neurons are found by ID wherever they stand, the first of a
// repeated ID counting and an ID of another spelling ("01") none, both when
// the network is read and when its weights are written back.
TEST(NeurnetDocument, ElementsAreFoundByIdInAnyOrder)
{
    // The document lists layer 2 before layer 1 and layer 1's neurons in reverse order. It also
    // puts a neuron "01" first and a second neuron 1 last.
    ScratchFolder folder;
    // Layer 1's weights are found by ID. Neuron 1 is the one with "0.5 -1", the first of the two
    // ID-1 elements; "01" does not count as ID 1, and the later ID-1 element "9 9" is passed over.
    const std::string reversed =
        layer(2, 2, neuron(2, "") + neuron(1, "")) +
        layer(1, 3, "<neuron ID=\"01\" out_weights=\"8 8\"/>" +
                        neuron(3, "out_weights=\"0.25 -0.75\"") + neuron(2, "out_weights=\"2,3\"") +
                        neuron(1, "out_weights=\"0.5 -1\"") + neuron(1, "out_weights=\"9 9\""));
    Network* net = nullptr;
    std::string printed;
    ASSERT_EQ(build(network_xml("num_of_layers=\"2\" bias=\"yes\"", reversed), &net, &printed), 1);
    std::vector<double> w(6);
    get_weight_vector(net, w.data());
    // The vector follows ID order, not document order, so it matches two_by_two's exactly.
    EXPECT_EQ(w, (std::vector<double>{0.5, -1, 2, 3, 0.25, -0.75}));
    const std::vector<double> chosen = {1, 2, 3, 4, 5, 6};
    set_weight_vector(net, chosen.data());
    const std::string file = folder.path("net.xml");
    // The same reversed document is written to file, so writing back goes through the same lookup
    // by ID.
    write_text(file, network_xml("num_of_layers=\"2\" bias=\"yes\"", reversed));
    XMLParser* document = nullptr;
    ASSERT_TRUE(XMLopen(&document, file.c_str()));
    testing::internal::CaptureStderr();
    // The weights are written into the very file the document was opened from.
    EXPECT_EQ(write_weights_to_xml(net, file.c_str(), &document), 1);
    testing::internal::GetCapturedStderr();
    XMLclose(&document);
    network_free(net);
    const std::string saved = read_text(file);
    // "8 8" and "9 9" are still there, so only the element chosen for each ID is rewritten.
    EXPECT_NE(saved.find("\"8 8\""), std::string::npos);
    EXPECT_NE(saved.find("\"9 9\""), std::string::npos);
    // Reloading gives the chosen weights, so the writer put each weight on the element the reader
    // takes.
    ASSERT_EQ(build(saved, &net, &printed), 1);
    get_weight_vector(net, w.data());
    EXPECT_EQ(w, chosen);
    network_free(net);
}

// Cursor steps (children looked at by number, by name or by ID) to load a
// [2, width, 2] network and write its weights back.
unsigned long long load_and_write_steps(int width)
{
    // Each width gets its own folder and init file, so the two counts are taken on separate
    // documents.
    ScratchFolder folder;
    const std::string file = folder.path("wide.xml");
    // write_init_file lays out a network with 2 inputs, one hidden layer of the given width and 2
    // outputs.
    write_init_file({2, width, 2}, file.c_str());
    XMLParser* document = nullptr;
    XMLopen(&document, file.c_str());
    // The two global counters are read before and after, so only loading and writing are counted,
    // not the parsing done by XMLopen.
    const unsigned long long before = xml_scan_steps + xml_sibling_visits;
    Network* net = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(network_from_xml(&net, &document), 1);
    if (net) {
        // The weights are written back to the opened document only when the load succeeded.
        EXPECT_EQ(write_weights_to_xml(net, file.c_str(), &document), 1);
    }
    testing::internal::GetCapturedStderr();
    const unsigned long long steps = xml_scan_steps + xml_sibling_visits - before;
    if (net) network_free(net);
    XMLclose(&document);
    return steps;
}

// Each neuron used to be looked up by ID from its layer's first child, so
// a layer ten times as wide cost a hundred times the steps.
TEST(NeurnetDocument, LoadingAndWritingAreLinearInTheLayerWidth)
{
    // The widths differ by ten times, so linear growth gives about ten times the steps.
    const unsigned long long narrow = load_and_write_steps(400);
    const unsigned long long wide = load_and_write_steps(4000);
    // At width 400 the count must reach at least one step per neuron, or it would not be measuring
    // the lookups.
    EXPECT_GE(narrow, 400u);  // the count sees every neuron
    // Up to 12 times the steps is allowed, which leaves room for fixed costs. A cost that grew
    // with the square of the width would give about 100 times.
    EXPECT_LE(wide, 12 * narrow) << narrow << " steps at width 400, " << wide << " at 4000";
}

// Layer sizes of an init file as written in its "layer_inf" attribute.
std::string layer_inf(const std::string& xml)
{
    // 11 is the length of layer_inf=" . A text without the attribute gives an empty string, which
    // the refused cases below expect.
    const size_t at = xml.find("layer_inf=\"");
    return at == std::string::npos ? "" : xml.substr(at + 11, xml.find('"', at + 11) - at - 11);
}

// A 5-column database (4 features) with labels 1..3.
TestDatabase five_columns()
{
    // Three rows of four features, labelled 1, 2 and 3 in the fifth column.
    return TestDatabase(3, 5, {0.1, 0.2, 0.3, 0.4, 1, 0.5, 0.6, 0.7, 0.8, 2, 0.9, 1.0, 1.1, 1.2, 3});
}

// MakeInit writes an init file shaped to the database: the input size from the features, the
// output size from the labels, and hidden sizes from a default or from layer_inf in an optional
// third parameter.
TEST(NeurnetScripts, MakeInitLayout)
{
    ScratchFolder folder;
    TestDatabase db = five_columns();
    const std::string file = folder.path("init.xml");
    int type = -1;
    testing::internal::CaptureStderr();
    void* result = call_script(NEURNETMakeInit, {matrix_argument(db), string_argument(file)}, &type);
    testing::internal::GetCapturedStderr();
    // Success is signalled by the pointer value 1 with result type VALUE_EMPTY. No value comes
    // back.
    EXPECT_EQ(result, reinterpret_cast<void*>(1));
    EXPECT_EQ(type, VALUE_EMPTY);
    const std::string xml = read_text(file);
    EXPECT_NE(xml.find("num_of_layers=\"3\""), std::string::npos);
    // 4 features, a hidden layer of 7 when nothing is asked for, and 3 outputs for the labels 1 to
    // 3.
    EXPECT_EQ(layer_inf(xml), "4 7 3");
    // The input layer of 5 is the 4 features plus a bias unit. The hidden layer of 8 below is 7
    // plus a bias unit, and the output layer of 3 has none.
    EXPECT_EQ(count_of(xml, "NO=\"5\""), 1);
    EXPECT_EQ(count_of(xml, "NO=\"8\""), 1);
    EXPECT_EQ(count_of(xml, "NO=\"3\""), 1);
    // Each of the 5 input neurons has 7 zero weights, not 8, because nothing feeds the hidden
    // layer's bias unit. Each of the 8 hidden neurons has 3 zero weights. That gives 5 + 8 + 3 =
    // 16 neurons.
    EXPECT_EQ(count_of(xml, "out_weights=\"0 0 0 0 0 0 0\""), 5);
    EXPECT_EQ(count_of(xml, "out_weights=\"0 0 0\""), 8);
    EXPECT_EQ(count_of(xml, "<neuron"), 16);
    // The file builds a network whose rows are the database's.
    Network* net = nullptr;
    std::string printed;
    ASSERT_EQ(build(xml, &net, &printed), 1);
    // The file's network expects rows of 4 features plus a label, the database's 5 columns.
    EXPECT_EQ(row_columns(net), 5);
    // 5 * 7 + 8 * 3 = 59 weights, matching the zero lists counted above.
    EXPECT_EQ(weight_count(net), 5 * 7 + 8 * 3);
    network_free(net);

    // In these cases the value of layer_inf ends at whitespace, so "10, 5" gives only 10. Empty
    // items between commas are skipped. A setting with no layer_inf gives no hidden layer at all
    // ("4 3"), unlike leaving out the third parameter. Sizes are read as reals that must be whole
    // numbers within range, so 0x10 gives 16 and 1e3 gives 1000, while 2.9, -3, nan and
    // 99999999999 are refused, as is the pair 50000,50000.
    struct Case {
        const char* settings;
        const char* sizes;              // "" when refused
        const char* message = nullptr;  // printed, when given
    } cases[] = {
        {"layer_inf=10,5", "4 10 5 3"},   {"layer_inf=10, 5", "4 10 3"},
        {"layer_inf=10,,,5,", "4 10 5 3"}, {"no sizes here", "4 3"},
        {"layer_inf=0x10", "4 16 3"},     {"a=1 layer_inf=1e3\tb=2", "4 1000 3"},
        {"layer_inf=", "", "NEURNETMakeInit: layer_inf (\"\") lists no hidden layer size\n"},
        {"layer_inf=abc", "", "NEURNETMakeInit: layer_inf: the hidden layer size \"abc\" is not "
                              "a whole number from 0 up\n"},
        {"layer_inf=nan", ""},            {"layer_inf=2.9;", ""},
        {"layer_inf=4,2.5", ""},          {"layer_inf=-3", ""},
        {"layer_inf=99999999999", ""},    {"layer_inf=50000,50000", ""},
    };
    for (const Case& c : cases) {
        // Each case writes its own file, named from its index in the array (i0.xml, i1.xml and so
        // on). A refused case therefore cannot find a file left by another case.
        const std::string name = folder.path(std::string("i") + std::to_string(&c - cases) + ".xml");
        testing::internal::CaptureStderr();
        result = call_script(NEURNETMakeInit,
                             {matrix_argument(db), string_argument(name), string_argument(c.settings)},
                             &type);
        const std::string printed = testing::internal::GetCapturedStderr();
        // A refused call returns null (0), and the layer_inf check then expects no attribute under
        // its name.
        EXPECT_EQ(result, reinterpret_cast<void*>(*c.sizes ? 1 : 0)) << c.settings;
        EXPECT_EQ(layer_inf(read_text(name)), c.sizes) << c.settings;
        if (c.message) {
            // When a message is given, the whole of standard error must equal it, so nothing else
            // may be printed.
            EXPECT_EQ(printed, c.message);
        }
    }
}

// Runs a script function with both streams captured; returns what it
// printed on standard error.
std::string quietly(ScriptFunction f, const std::vector<TestArgument>& args, void** result,
                    int* type)
{
    // Standard output is captured and dropped, so progress text stays out of the test log. Only
    // standard error is handed back.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    *result = call_script(f, args, type);
    testing::internal::GetCapturedStdout();
    return testing::internal::GetCapturedStderr();
}

// Each script function must refuse a wrong argument count or type, a database row that is not
// finite or has a bad label, a missing init file, and a database whose width does not match the
// network. Every refusal returns null with an empty type.
TEST(NeurnetScripts, Refusals)
{
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    TestDatabase db = five_columns();
    void* result;
    int type;
    // The init file built from five_columns serves the Learn and Evaluate cases below.
    quietly(NEURNETMakeInit, {matrix_argument(db), string_argument(init)}, &result, &type);
    // The second row holds NaN in a feature. zero_label has label 0 in its second row, and narrow
    // has one column fewer than the init file's network expects.
    TestDatabase nan_row(2, 5, {0, 0, 0, 0, 1, 0, NAN, 0, 0, 2});
    TestDatabase zero_label(2, 5, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    TestDatabase narrow(1, 4, {0, 0, 0, 1});
    struct Case {
        ScriptFunction f;
        std::vector<TestArgument> args;
        const char* message;
    } cases[] = {
        {NEURNETMakeInit, {matrix_argument(db)}, "NEURNETMakeInit: there must be at least 2 parameters\n"},
        {NEURNETMakeInit, {string_argument("x"), string_argument(init)},
         "NEURNETMakeInit: 1st parameter must be a Matrix (a database matrix)"},
        {NEURNETMakeInit, {matrix_argument(db), string_argument(init), number_argument()},
         "NEURNETMakeInit: 3nd parameter must be a String (parameter name = value)"},
        {NEURNETMakeInit, {matrix_argument(nan_row), string_argument(out)}, "row 2"},
        {NEURNETLearn, {matrix_argument(db), string_argument(init)},
         "NEURNETLearn: there must be exactly 3 parameters\n"},
        {NEURNETLearn, {matrix_argument(db), string_argument(init), number_argument()},
         "NEURNETLearn: 3rd parameter must be a String (output filename)"},
        {NEURNETLearn, {matrix_argument(zero_label), string_argument(init), string_argument(out)},
         "row 2"},
        {NEURNETLearn, {matrix_argument(nan_row), string_argument(init), string_argument(out)},
         "row 2"},
        {NEURNETLearn, {matrix_argument(db), string_argument(folder.path("none.xml")),
                        string_argument(out)}, "NEURNETLearn: The init file name is not valid!\n"},
        {NEURNETLearn, {matrix_argument(narrow), string_argument(init), string_argument(out)},
         "NEURNETLearn: The learning database is not consistent with the structure of the neural network.\n"},
        {NEURNETEvaluate, {string_argument(init)}, "NEURNETEvaluate: there must be exactly 2 parameters\n"},
        {NEURNETEvaluate, {matrix_argument(db), matrix_argument(db)},
         "NEURNETEvaluate: 1st parameter must be a String (initfile name)"},
        {NEURNETEvaluate, {string_argument(init), matrix_argument(narrow)},
         "NEURNETEvaluate: The learning database is not consistent"},
        {NEURNETEvaluate, {string_argument(init), matrix_argument(nan_row)},
         "NEURNETEvaluate: row 2 of the result holds a value that is not a finite number\n"},
    };
    for (const Case& c : cases) {
        const std::string printed = quietly(c.f, c.args, &result, &type);
        // Every refusal must give a null result and VALUE_EMPTY, whichever function refused.
        EXPECT_EQ(result, nullptr) << c.message;
        EXPECT_EQ(type, VALUE_EMPTY) << c.message;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.message << " / " << printed;
    }
    // out is named only by refused calls, so none of them may create it.
    EXPECT_FALSE(file_exists(out));  // nothing written by a refused call
}

// An init file for five_columns() with the given race and process elements.
// Every input neuron has the given out_weights.
std::string init_with(const std::string& general, const std::string& races,
                      const std::string& weights = "0 0 0")
{
    // Every input neuron gets the same list. The default is three zeros, one per output neuron of
    // init_with's network.
    const std::string w = "out_weights=\"" + weights + "\"";
    // 5 input neurons (4 features and a bias unit) and 3 outputs, matching five_columns.
    std::string xml = network_xml(
        "num_of_layers=\"2\" bias=\"yes\"",
        layer(1, 5, neuron(1, w) + neuron(2, w) + neuron(3, w) + neuron(4, w) + neuron(5, w)) +
            layer(2, 3, neuron(1, "") + neuron(2, "") + neuron(3, "")),
        general);
    // The races are inserted just before </initial_settings>, after the general element that
    // network_xml put there.
    xml.insert(xml.find("</initial_settings>"), "<learning_set>" + races + "</learning_set>");
    return xml;
}

// Runs NEURNETLearn over init files with hand-written races and checks the printed progress in
// order, the texts in the written file, and how many history items it holds.
TEST(NeurnetScripts, RacesAndProcesses)
{
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    TestDatabase db = five_columns();
    // Process names match without regard to case, so "Back_PROPagation" runs and is written back
    // as back_propagation. An unknown process such as quasi_newton is reported and skipped. With
    // three rows a test share of 0.3 is 0.9 of a row, so nothing is split off and there is no
    // history item. Only learning elements count as races.
    struct Case {
        const char* name;
        std::string general, races;
        // These texts are found in list order, so a text listed twice, such as "ratio:", needs two
        // occurrences.
        std::vector<const char*> printed;  // in this order
        std::vector<const char*> written;  // in the output file
        // The number of "mean_sq_error=" attributes in the output file, one per race whose test
        // was saved.
        int history_items;
        const char* absent = nullptr;      // a text that must not be printed
    } cases[] = {
        {"upper-case name runs back-propagation", "init_weights=\"no\"",
         "<learning max_iter_num=\"2\" auto_test_after_learning=\"yes\"><Back_PROPagation/></learning>",
         {"1 learning processes in this race\n", "*mean error:", "ratio:", "ratio:",
          "begin testing\n", "mean squared error(MSE): ", "weights are written out.\n"},
         {"<back_propagation"}, 1},
        {"unknown process reported and skipped", "init_weights=\"no\"",
         "<learning max_iter_num=\"1\"><quasi_newton/><conj_grad/></learning>",
         {"2 learning processes in this race\n", "quasi_newton", "*starting line search\n",
          "line search finished\n", "mean error:"}, {}, 0},
        {"three rows and a test share of 0.3: nothing tested",
         "init_weights=\"no\" test_on_learn_database=\"no\" test_database_ratio=\"0.3\"",
         "<learning max_iter_num=\"1\" auto_test_after_learning=\"yes\"><back/></learning>",
         {"mean error:", "ratio:0.000000"}, {}, 0},
        {"a memory beyond the iterations is never taken", "init_weights=\"no\"",
         "<learning max_iter_num=\"2\"><lbfgs_mx_repr m=\"200000\"/><lbfgs_2 m=\"200000\"/>"
         "</learning>",
         {"2 learning processes in this race\n", "*", "ratio:", "*", "ratio:",
          "weights are written out.\n"}, {}, 0, "error occured"},
        {"an upper-case \"No\" splits no test share off",
         "init_weights=\"no\" test_on_learn_database=\"No\" test_database_ratio=\"0.3\"",
         "<learning max_iter_num=\"1\" auto_test_after_learning=\"yes\"><back/></learning>",
         {"mean error:", "begin testing"}, {}, 1},
        {"only learning elements are races", "init_weights=\"no\"",
         "<note/><learning max_iter_num=\"1\" auto_test_after_learning=\"yes\"><back/>"
         "</learning><remark max_iter_num=\"1\"><back/></remark>",
         {"1 learning processes in this race\n", "*mean error:", "begin testing"}, {}, 1,
         "0 learning processes"},
    };
    for (const Case& c : cases) {
        // The init file is rewritten for each case, and out is removed, so the checks below see
        // only this case's file.
        write_text(init, init_with(c.general, c.races));
        std::remove(out.c_str());
        void* result;
        int type;
        const std::string printed = quietly(
            NEURNETLearn, {matrix_argument(db), string_argument(init), string_argument(out)},
            &result, &type);
        // Every case here trains and returns the pointer value 1.
        EXPECT_EQ(result, reinterpret_cast<void*>(1)) << c.name;
        size_t at = 0;
        for (const char* text : c.printed) {
            // Each search starts at the previous match, which enforces the order.
            at = printed.find(text, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << text << " in\n" << printed;
        }
        const std::string written = read_text(out);
        for (const char* text : c.written) EXPECT_NE(written.find(text), std::string::npos) << c.name;
        // A case that writes no out reads as text without the attribute and must then expect 0
        // items.
        EXPECT_EQ(count_of(written, "mean_sq_error="), c.history_items) << c.name;
        if (c.absent) {
            EXPECT_EQ(printed.find(c.absent), std::string::npos) << c.name << "\n" << printed;
        }
    }
}

// Learn with an init file for five_columns(); what it printed.
std::string learn(const std::string& init, const std::string& out, const std::string& xml,
                  void** result, TestDatabase* rows = nullptr)
{
    // rows lets a caller learn from another database. Otherwise five_columns is used.
    TestDatabase five = five_columns();
    TestDatabase& db = rows ? *rows : five;
    // The init file is written before each call, so calls through one path never share an earlier
    // document.
    write_text(init, xml);
    int type;
    return quietly(NEURNETLearn, {matrix_argument(db), string_argument(init),
                                  string_argument(out)}, result, &type);
}

// Each setting is checked before any race starts, so a refused one trains nothing and creates no
// output file.
TEST(NeurnetScripts, RefusedSettingsTrainNothing)
{
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // A valid one-iteration race put before a bad second race shows that all races are checked
    // before the first one runs.
    const std::string back = "<learning max_iter_num=\"1\"><back/></learning>";
    // test_on_learn_database="no" makes the test_database_ratio count. At 0.9, three rows leave 3
    // * 0.1 = 0.3 of a row to learn from, which is none, and that case is refused with its own
    // message.
    const std::string split = "init_weights=\"no\" test_on_learn_database=\"no\" ";
    struct Case {
        std::string general, races;
        const char* message;
    } cases[] = {
        {"init_weights=\"no\"",
         "<learning max_iter_num=\"1\" error_function=\"minkowski\" minkovski_R=\"inf\"><back/>"
         "</learning>",
         "NEURNETLearn: race 1: minkovski_R (\"inf\") is not a finite number\n"},
        {"init_weights=\"no\"",
         "<learning max_iter_num=\"1\" error_function=\"minkowski\" minkovski_R=\"0\"><back/>"
         "</learning>",
         "NEURNETLearn: race 1: minkovski_R (\"0\") must be a finite number above 0\n"},
        {"init_weights=\"no\"", back + "<learning max_iter_num=\"abc\"><back/></learning>",
         "NEURNETLearn: race 2: max_iter_num (\"abc\") is not a whole number within the range of "
         "an int\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1.5\"><back/></learning>",
         "race 1: max_iter_num (\"1.5\") is not a whole number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1e300\"><back/></learning>",
         "race 1: max_iter_num (\"1e300\") is not a whole number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"-2147483649\"><back/></learning>",
         "race 1: max_iter_num (\"-2147483649\") is not a whole number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><lbfgs_2 m=\"0.5\"/></learning>",
         "process lbfgs_2: m (\"0.5\") is not a whole number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><lbfgs_m m=\"1e300\"/></learning>",
         "process lbfgs_m: m (\"1e300\") is not a whole number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\" break_if_test_ratio=\"nan\"><back/></learning>",
         "race 1: break_if_test_ratio (\"nan\")"},
        {split + "test_database_ratio=\"nan\"", back,
         "NEURNETLearn: general: test_database_ratio (\"nan\") is not a finite number\n"},
        {split + "test_database_ratio=\"1.5\"", back,
         "NEURNETLearn: general: test_database_ratio (\"1.5\") must be a number from 0 up to "
         "but not including 1\n"},
        {split + "test_database_ratio=\"-0.5\"", back, "test_database_ratio (\"-0.5\") must"},
        {split + "test_database_ratio=\"5\"", back, "test_database_ratio (\"5\") must"},
        {split + "test_database_ratio=\"0.9\"", back,
         "NEURNETLearn: no row of the 3 in the database is left to learn from\n"},
        {"init_weights=\"no\"",
         "<learning max_iter_num=\"1\"><Back_Propagation learning_rate=\"abc\"/></learning>",
         "NEURNETLearn: race 1, process back_propagation: learning_rate (\"abc\") is not a "
         "finite number\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><back error_level=\"inf\"/></learning>",
         "process back: error_level (\"inf\")"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><conj alpha0=\"\"/></learning>",
         "process conj: alpha0 (\"\") is not a finite number"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><lbfgs_2 m=\"7 x\"/></learning>",
         "process lbfgs_2: m (\"7 x\")"},
        {"init_weights=\"no\"", back + "<learning max_iter_num=\"1\"><lbfgs_2loop max_jump=\"0\"/></learning>",
         "NEURNETLearn: race 2, process lbfgs_2loop: max_jump must be above 0\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><conj alpha_multiplier=\"1\"/></learning>",
         "process conj: alpha_multiplier must lie between 0 and 1\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><lbfgs_mx_repr m=\"0\"/></learning>",
         "process lbfgs_mx_repr: m must be 1 or more\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><conj alpha0=\"0\"/></learning>",
         "NEURNETLearn: race 1, process conj: alpha0 must be above 0\n"},
        {"init_weights=\"no\"", "<learning max_iter_num=\"1\"><lbfgs_2 alpha0=\"-1\"/></learning>",
         "process lbfgs_2: alpha0 must be above 0\n"},
    };
    for (const Case& c : cases) {
        void* result = nullptr;
        const std::string printed = learn(init, out, init_with(c.general, c.races), &result);
        EXPECT_EQ(result, nullptr) << c.message;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.message << "\n" << printed;
        // Refused before anything is trained: no race started, no file.
        EXPECT_EQ(printed.find("learning processes in this race"), std::string::npos) << printed;
        EXPECT_FALSE(file_exists(out)) << c.message;
    }
}

// Back-propagation with a rate and momentum of 1e308 is run once with a limit of 5 and once with
// none. Each time it must stop at weights that are not finite, skip the later lbfgs_2, and leave
// the earlier output file unchanged.
TEST(NeurnetScripts, DivergedTrainingIsNotSaved)
{
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // Steps of 1e308 overflow the weights in the first epochs. With no
    // iteration limit only the divergence itself can end the process.
    for (const char* limit : {"5", "0"}) {
        // A marker file is written first, so it can be seen that the failed run left it as it was.
        write_text(out, "<previous/>");
        void* result = nullptr;
        const std::string printed = learn(
            init, out,
            init_with("init_weights=\"yes\"",
                      std::string("<learning max_iter_num=\"") + limit +
                          "\"><back learning_rate=\"1e308\" momentum_factor=\"1e308\"/><lbfgs_2/>"
                          "</learning>"),
            &result);
        EXPECT_EQ(result, nullptr) << limit;
        EXPECT_NE(printed.find("NEURNETLearn: race 1, process back: the weights are no longer "
                               "finite numbers; the network is not saved\n"),
                  std::string::npos) << printed;
        // lbfgs_2 follows back in the same race and is never reached.
        EXPECT_EQ(printed.find("starting line search"), std::string::npos);  // lbfgs_2 not run
        EXPECT_EQ(read_text(out), "<previous/>") << limit;
    }
}

// An init file that cannot be saved makes MakeInit return null with a message, instead of the
// pointer value 1.
TEST(NeurnetScripts, LostSavesAreFailures)
{
    ScratchFolder folder;
    TestDatabase db = five_columns();
    void* result = nullptr;
    int type;
    const std::string printed = quietly(
        NEURNETMakeInit, {matrix_argument(db), string_argument(folder.path("no/such/folder.xml"))},
        &result, &type);
    EXPECT_EQ(result, nullptr);
    EXPECT_NE(printed.find("could not save the init. XML file\n"), std::string::npos);
}

// An output that no save could replace or create is refused before
// anything trains, and a file there keeps what it held.
TEST(NeurnetScripts, UnwritableOutputIsRefusedBeforeTraining)
{
    // Before any training, each output must be shown to be writable: a missing folder, an empty
    // name, a dangling link, a directory, and a read-only file are all refused.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml");
    const std::string read_only = folder.path("read-only.xml"), dangling = folder.path("dangling");
    write_text(read_only, "<kept/>");
    // Mode 0444 lets no one write the file except the superuser, whose case is skipped below.
    chmod(read_only.c_str(), 0444);
    // The link points into a folder that does not exist, so opening it fails just as a missing
    // folder does.
    ASSERT_EQ(symlink("gone/out.xml", dangling.c_str()), 0);
    struct Case {
        std::string output;
        const char* why;
    } cases[] = {
        {folder.path("no/such/out.xml"), "No such file or directory"},
        {"", "the file name is empty"},
        {dangling, "No such file or directory"},
        {folder.path(""), "Is a directory"},
        {read_only, "Permission denied"},
    };
    for (const Case& c : cases) {
        // When the superuser skips this case, the check at the end still confirms the file was
        // left unchanged.
        if (c.output == read_only && geteuid() == 0) continue;  // the superuser writes anything
        void* result = nullptr;
        const std::string printed = learn(
            init, c.output,
            init_with("init_weights=\"no\"", "<learning max_iter_num=\"1\"><back/></learning>"),
            &result);
        EXPECT_EQ(result, nullptr) << c.output;
        // The whole of standard error must be this one line, naming the output in quotes and
        // giving the reason.
        EXPECT_EQ(printed, "NEURNETLearn: the output file '" + c.output + "' cannot be written: " +
                               c.why + "; nothing is trained\n");
    }
    // The refused read-only output keeps its contents.
    EXPECT_EQ(read_text(read_only), "<kept/>");
}

// Each race is saved once, history item and weights together. A save that
// fails (here at a file-size limit that the init document with a history
// item would fit, but not the trained weights) leaves the earlier file as
// it was; it used to be replaced by the untrained network marked as tested.
TEST(NeurnetScripts, FailedSaveKeepsTheEarlierFile)
{
    // A run that saves fully shows the size of the trained file. A second run under a limit one
    // byte short of that size must fail to save and leave the earlier file untouched.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // Three iterations with a test after learning give an output file that holds both the weights
    // and a history item.
    const std::string xml = init_with(
        "init_weights=\"no\"",
        "<learning max_iter_num=\"3\" auto_test_after_learning=\"yes\"><back/></learning>");
    void* result = nullptr;
    learn(init, out, xml, &result);
    ASSERT_EQ(result, reinterpret_cast<void*>(1));
    // The size in bytes of a full save, which becomes the limit for the next run.
    const long trained = static_cast<long>(read_text(out).size());
    const std::string earlier = "<feed-forward_neural_network/>";
    // A short earlier document is written over the trained one, so whether the failed save changed
    // it can be seen.
    write_text(out, earlier);
    int status = -1;
    // Under a file-size limit of trained - 1 bytes, the run's messages are collected into said,
    // and status must come back 0.
    const std::string said = stderr_under_file_size_limit(trained - 1, [&] {
        TestDatabase db = five_columns();
        int type;
        void* again = call_script(NEURNETLearn, {matrix_argument(db), string_argument(init),
                                                 string_argument(out)}, &type);
        // The result is printed to standard error, so it reaches said along with the run's
        // messages.
        std::fprintf(stderr, "result %d\n", again ? 1 : 0);
    }, &status);
    EXPECT_EQ(status, 0);
    // The writer's failure line comes directly before the race's line, and that line names the
    // output in quotes.
    EXPECT_NE(said.find("Could not write the output xml file\nNEURNETLearn: race 1 is not saved; '" +
                        out + "' keeps what it held\n"), std::string::npos) << said;
    EXPECT_NE(said.find("result 0\n"), std::string::npos);
    // The earlier document must still be there in full.
    EXPECT_EQ(read_text(out), earlier);
}

// Whole-number settings are read as the number that was validated.
TEST(NeurnetScripts, WholeNumberSettingsAreReadAsValidated)
{
    // Each case counts "mean error:" lines, one per epoch.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    struct Case {
        const char* races;
        // The cases read max_iter_num "0x10" as 16, "1e1" as 10 and "2.5e1" as 25. With "-1" there
        // is no limit, so an error level of 1e9 stops it after 1 epoch. Two processes of 3
        // iterations each give 6 epochs, with their m given as 1e1 and 0x2.
        int epochs;  // lines of "mean error:"
    } cases[] = {
        {"<learning max_iter_num=\"0x10\"><back/></learning>", 16},
        {"<learning max_iter_num=\"1e1\"><back/></learning>", 10},
        {"<learning max_iter_num=\"2.5e1\"><back/></learning>", 25},
        // No limit: the error level ends it.
        {"<learning max_iter_num=\"-1\"><back error_level=\"1e9\"/></learning>", 1},
        {"<learning max_iter_num=\"3\"><lbfgs_2loop m=\"1e1\"/><lbfgs_mx m=\"0x2\"/></learning>", 6},
    };
    for (const Case& c : cases) {
        void* result = nullptr;
        // Random starting weights are drawn, and each case only has to train and give the right
        // epoch count.
        const std::string printed = learn(init, out, init_with("init_weights=\"yes\"", c.races),
                                          &result);
        EXPECT_EQ(result, reinterpret_cast<void*>(1)) << c.races << "\n" << printed;
        EXPECT_EQ(count_of(printed, "mean error:"), c.epochs) << c.races;
    }
}

// A process whose units are saturated (outputs exactly 0 or 1) has a
// gradient of exact zeros under the squared and Minkowski errors, and an
// infinite cross entropy. Without an iteration limit the first used to
// repeat the same point for ever, and the second to train from an infinite
// error; now the first stops after a step that changed no weight and is
// saved, the second trains nothing and writes nothing.
TEST(NeurnetScripts, ProcessesThatCannotMoveEnd)
{
    // Every pair of the four processes and three error functions runs with no iteration limit
    // (max_iter_num "0"), starting from saturated weights.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // All input weights are 1000, enough to drive every output unit to exactly 0 or 1.
    const std::string saturated = "1000 1000 1000";
    for (const char* process : {"back", "conj", "lbfgs_2loop", "lbfgs_mx_repr"}) {
        for (const char* error : {"tse", "minkowski", "cross entropy"}) {
            // out is removed each time, so file_exists reflects only this run.
            std::remove(out.c_str());
            // Only cross entropy gives an infinite error at saturation. That run must return null
            // and write nothing.
            const bool infinite = std::string(error) == "cross entropy";
            void* result = nullptr;
            const std::string printed = learn(
                init, out,
                init_with("init_weights=\"no\"",
                          std::string("<learning max_iter_num=\"0\" error_function=\"") + error +
                              "\"><" + process + "/></learning>",
                          saturated),
                &result);
            const std::string name = std::string(process) + ", " + error;
            // A finite error trains and saves (result 1). An infinite one returns null.
            EXPECT_EQ(result, reinterpret_cast<void*>(infinite ? 0 : 1)) << name;
            EXPECT_EQ(file_exists(out), !infinite) << name;
            // back reports a still epoch, while the other processes report a still step.
            const char* said = infinite ? "the error at the start of the process is not a finite "
                                          "number; nothing is trained\nerror occured\n"
                               : std::string(process) == "back"
                                   ? "no weight changed in this epoch: the process stops\n"
                                   : "no weight changed in this step: the process stops\n";
            EXPECT_NE(printed.find(said), std::string::npos) << name << "\n" << printed;
            // A saved run prints one "mean error:" line before it stops. The infinite run prints
            // none.
            EXPECT_EQ(count_of(printed, "mean error:"), infinite ? 0 : 1) << name;
        }
    }
}

// Weights of 16 leave the first row's outputs 4e-11 short of 1: every step
// moves some weight but no longer the error, so only the count of steps
// without a new lowest error ends the process, which the history records;
// an iteration limit beyond that count is kept to the step.
TEST(NeurnetScripts, ProcessesThatStallEnd)
{
    // Weights of 16 nearly saturate the outputs. Without a limit, only the stall count ends a run,
    // after exactly stall_steps epochs. A limit beyond that count runs to the limit with no stall
    // stop.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // Each process is paired with the squared and Minkowski errors, without a limit. The limit of
    // stall_steps + 5 is tried only for back with tse.
    for (const std::string process : {"back", "conj", "lbfgs_2loop", "lbfgs_mx_repr"})
        for (const std::string error : {"tse", "minkowski"})
            for (int limit : {0, stall_steps + 5}) {
                if (limit > 0 && process + error != "backtse") continue;
                SCOPED_TRACE(process + ", " + error + ", " + std::to_string(limit));
                void* result = nullptr;
                const std::string printed = learn(
                    init, out, init_with("init_weights=\"no\"", "<learning max_iter_num=\"" +
                        std::to_string(limit) + "\" error_function=\"" + error + "\"><" +
                        process + "/></learning>", "16 16 16"), &result);
                EXPECT_EQ(result, reinterpret_cast<void*>(1));
                // With no limit there are stall_steps epochs. With the limit there are stall_steps
                // + 5, so the stall rule does not shorten a run that has a limit.
                EXPECT_EQ(count_of(printed, "mean error:"), limit ? limit : stall_steps);
                EXPECT_EQ(count_of(printed, stall_text() + ": the process stops\n"), !limit);
                // Only the run without a limit records the stall reason in a stopped attribute of
                // its history.
                EXPECT_EQ(count_of(read_text(out), "stopped=\"" + stall_text() + "\""), !limit);
            }
}

// Weights of 1e308 on inputs of 2 and -2 give outputs that are no numbers:
// no process trains from them, and a test of them is not saved as history.
TEST(NeurnetScripts, OutputsThatAreNoNumbersAreNeitherTrainedNorSaved)
{
    // A NaN output must stop training before it starts, and must keep a test from being saved as
    // history. No output file may be created.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    // Each row has inputs 2 and -2. With weights of 1e308 these give 2e308, which overflows to
    // +inf, and -inf; their sum is NaN.
    TestDatabase db(3, 5, {2, -2, 0, 0, 1, 2, -2, 0, 0, 2, 2, -2, 0, 0, 3});
    struct Case {
        const char* races;
        const char* message;
    } cases[] = {
        {"<learning><back/></learning>", "the error at the start of the process is not a finite"},
        {"<learning><lbfgs_2/></learning>", "the error at the start of the process is not a finite"},
        {"<learning auto_test_after_learning=\"yes\"/>",
         "NEURNETLearn: race 1: the network's outputs on the test rows are not finite numbers; "
         "the race is not saved\n"},
    };
    // The races give no max_iter_num. The third race has no process and only tests.
    for (const Case& c : cases) {
        void* result = nullptr;
        const std::string printed =
            learn(init, out, init_with("init_weights=\"no\"", c.races, "1e308 1e308 1e308"),
                  &result, &db);
        // Each case returns null, prints its message and leaves no file.
        EXPECT_EQ(result, nullptr) << c.races;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.races << "\n" << printed;
        EXPECT_FALSE(file_exists(out)) << c.races;
    }
}

// With no iteration limit the stores are taken for the whole m: one that
// no machine can serve ends the process through the out-of-memory path.
TEST(NeurnetScripts, MemoryBeyondTheSystemIsRefused)
{
    // With no limit, asking for 2000000000 correction pairs must be refused through the
    // out-of-memory path, for both L-BFGS processes.
    ScratchFolder folder;
    const std::string init = folder.path("init.xml"), out = folder.path("out.xml");
    for (const char* process : {"lbfgs_2loop", "lbfgs_mx_repr"}) {
        void* result = nullptr;
        // max_iter_num "0" is no limit. An error level of 1e9 would otherwise stop the run early.
        const std::string printed = learn(
            init, out,
            init_with("init_weights=\"no\"",
                      std::string("<learning max_iter_num=\"0\"><") + process +
                          " m=\"2000000000\" error_level=\"1e9\"/></learning>"),
            &result);
        EXPECT_EQ(result, nullptr) << process;
        // 15 weights are the 5 input neurons times 3 outputs of init_with's network.
        EXPECT_NE(printed.find("a memory of 2000000000 correction pairs for 15 weights would not "
                               "fit\nout of memory\nerror occured\n"),
                  std::string::npos) << process << "\n" << printed;
        EXPECT_FALSE(file_exists(out)) << process;
    }
}

// Evaluate returns one row per database row: the output values, then the row's label truncated to
// a whole number.
TEST(NeurnetScripts, EvaluateShape)
{
    ScratchFolder folder;
    const std::string init = folder.path("init.xml");
    TestDatabase db = five_columns();
    void* result;
    int type;
    quietly(NEURNETMakeInit, {matrix_argument(db), string_argument(init)}, &result, &type);
    // values[9] is row 2's label (1 * 5 + 4) and values[14] is row 3's label (2 * 5 + 4).
    db.values[9] = 2.7;    // a label truncated in the result
    db.values[14] = -0.5;  // truncated to a plain 0, not -0
    // The network's layout comes from the init file MakeInit just wrote for this database.
    quietly(NEURNETEvaluate, {string_argument(init), matrix_argument(db)}, &result, &type);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(type, VALUE_MATRIX);
    auto* m = static_cast<DataMatrix*>(result);
    ASSERT_EQ(m->rows, 3);
    // Three outputs plus the label column.
    ASSERT_EQ(m->cols, 3 + 1);
    // The label sits in column 3 of each row, at offsets 3, 7 and 11. 2.7 becomes 2, and -0.5
    // becomes 0.
    EXPECT_EQ(m->data[3], 1.0);
    EXPECT_EQ(m->data[7], 2.0);
    EXPECT_EQ(m->data[11], 0.0);
    // The truncated -0.5 must be a positive zero, not -0.
    EXPECT_FALSE(std::signbit(m->data[11]));
    for (int k = 0; k < 3; ++k) {
        // Row 1's three outputs lie strictly between 0 and 1.
        EXPECT_GT(m->data[k], 0.0);  // random weights drawn on loading: logistic outputs
        EXPECT_LT(m->data[k], 1.0);
    }
    // The caller owns the returned matrix and frees its data and then the matrix itself.
    free(m->data);
    free(m);
}

}  // namespace
