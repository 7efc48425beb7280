// Text files: the data reader on good and hostile lines, weights files byte
// for byte and in round trips of both forms, refused weights files,
// normalisation tables and class frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "nettools/data_file.h"
#include "nettools/net_files.h"
#include "nettools/seed_clock.h"
#include "nettools/text_numbers.h"
#include "support/random.h"
#include "tests/nettools/net_test_helpers.h"

namespace {

// Runs read_data_file with standard output captured, so a caller can check the result code and the
// exact text printed. The messages name the file "trainfile".
DataReadResult read_quietly(const std::string& path, int maxLabel, DataFile* data,
                            std::string* printed)
{
    // Capture starts before the read and GetCapturedStdout ends it, so each call of this helper
    // makes a complete capture of its own.
    testing::internal::CaptureStdout();
    DataReadResult result = read_data_file(path, "trainfile", maxLabel, true, data);
    *printed = testing::internal::GetCapturedStdout();
    return result;
}

TEST(DataFile, ReadsGoodFiles)
{
    // One good file and what reading it must give: the feature count, the data line count, the
    // largest class index, the features in file order, each line's class (its label minus one) and
    // the count of each class.
    struct Case {
        const char* text;
        int features, lines, largest;
        std::vector<float> values;
        std::vector<int> classes, counts;
    } cases[] = {
        {"1.5,2,3\n", 2, 1, 2, {1.5f, 2.0f}, {2}, {0, 0, 1}},
        {"1,2,1\n3,4,2", 2, 2, 1, {1, 2, 3, 4}, {0, 1}, {1, 1}},  // no final line feed
        {"\n1,1\n  \n-2.5e1, 2 \r\n\n", 1, 2, 1, {1, -25}, {0, 1}, {1, 1}},  // blank lines, CRLF
        {"0,0,0,500\n", 3, 1, 499, {0, 0, 0}, {499}, {}},
    };
    // Each case overwrites the same file name in a fresh folder, so no case sees another case's
    // file.
    std::string dir = temp_folder();
    for (const Case& c : cases) {
        write_text(dir + "good.data", c.text);
        DataFile data;
        std::string printed;
        ASSERT_EQ(read_quietly(dir + "good.data", 500, &data, &printed), DATA_READ) << c.text;
        EXPECT_EQ(data.features, c.features);
        EXPECT_EQ(data.lines, c.lines);
        EXPECT_EQ(data.largest, c.largest);
        EXPECT_EQ(data.values, c.values);
        EXPECT_EQ(data.classes, c.classes);
        // The last case leaves counts empty. Its label 500 gives class 499, so its list would hold
        // 500 entries, and only the size check below covers it.
        if (!c.counts.empty()) {
            EXPECT_EQ(data.classCounts, c.counts);
        }
        // The count list is sized by the largest class, not by maxLabel. For "1.5,2,3" the label 3
        // gives class 2, so the list is {0, 0, 1}.
        EXPECT_EQ(static_cast<int>(data.classCounts.size()), c.largest + 1);
        std::string expected = "Number of features in trainfile: " + std::to_string(c.features) +
                               "\nNumber of data lines in trainfile: " +
                               std::to_string(c.lines) + "\nReading trainfile...done\n";
        EXPECT_EQ(printed, expected);
    }
}

TEST(DataFile, RefusesBadLinesNamingFileAndLine)
{
    using namespace std::string_literals;
    // Each hostile file and a fragment of the message it must print. The file's path must appear
    // as well.
    struct Case {
        std::string text;
        const char* message;  // part of what is printed
    } cases[] = {
        {"1,2,1\n1,2\n", "line 2: 2 fields where the first line has 3"},
        {"1,2,1\n\n1,2,3,1\n", "line 3: 4 fields where the first line has 3"},
        {"1,2,0\n", "line 1: the label must be a whole number from 1 to 500"},
        {"1,2,1\n1,2,501\n", "line 2: the label must be a whole number from 1 to 500"},
        {"1,2,1.5\n", "line 1: the label must be"},
        {"1,2,\n", "line 1: the label must be"},
        {"1,x,1\n", "line 1: feature 2 is not a number"},
        {"1,nan,1\n", "line 1: feature 2 is not a number"},
        {"1,1e999,1\n", "line 1: feature 2 is not a number"},
        {",2,1\n", "line 1: feature 1 is not a number"},
        {"1\n", "line 1: no feature before the label (fields are separated by commas)"},
        {"\n\n", "no data lines"},
        {"", "no data lines"},
        // A NUL byte inside a field: refused, not read as the number before it.
        {"1,\0xyz,1\n"s, "line 1: feature 2 is not a number"},
        {"1,2,1\n1,2,2\0junk\n"s, "line 2: the label must be a whole number from 1 to 500"},
        {"1,2,2147483648\n", "line 1: the label must be a whole number from 1 to 500"},
        // A field longer than any number is refused where it stands, not
        // read whole into memory first.
        {"1,1\n"s + std::string(3000, '\0') + "\n", "line 2: a field longer than 1024 characters"},
    };
    std::string dir = temp_folder();
    for (const Case& c : cases) {
        write_text(dir + "bad.data", c.text);
        DataFile data;
        std::string printed;
        EXPECT_EQ(read_quietly(dir + "bad.data", 500, &data, &printed), DATA_BAD) << c.text;
        EXPECT_NE(printed.find(dir + "bad.data"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // A file that does not exist gives DATA_NO_FILE and prints nothing, so a caller can tell a
    // missing file from a bad one.
    DataFile data;
    std::string printed;
    EXPECT_EQ(read_quietly(dir + "missing.data", 500, &data, &printed), DATA_NO_FILE);
    EXPECT_EQ(printed, "");
}

TEST(DataFile, LongLines)
{
    std::string line, dir = temp_folder();
    // Each pass adds six characters, so each line runs to about 18,000 characters, far past the
    // 1024-character limit. That limit is per field, not per line.
    for (int i = 0; i < 3000; ++i)
        line += "0.125,";
    write_text(dir + "long.data", line + "7\n" + line + "1\n");
    DataFile data;
    std::string printed;
    ASSERT_EQ(read_quietly(dir + "long.data", 500, &data, &printed), DATA_READ);
    EXPECT_EQ(data.features, 3000);
    EXPECT_EQ(data.values.back(), 0.125f);
    // Labels 7 and 1 become classes 6 and 0.
    EXPECT_EQ(data.classes, (std::vector<int>{6, 0}));
}

// A 2-1-2 network with weights chosen to show the formats.
NetGraph* small_net()
{
    NetGraph* net = net_create(2, 1, 2, UNIT_LINEAR);
    const double hidden[2] = {0.5, -1.25}, hb[1] = {0.125};
    // Written with six decimals, -0.0000004 becomes "-0.000000", so the sign survives the
    // rounding.
    const double out[2] = {2.0, -0.0000004}, ob[2] = {1.0, -3.5};
    // Unit 0 takes both of its input weights from hidden. Units 1 and 2 take one input weight each
    // from out, in unit order.
    set_layer(net, 0, 1, hidden, hb);
    set_layer(net, 1, 2, out, ob);
    return net;
}

TEST(WeightsFile, ExactBytesOfBothForms)
{
    std::string dir = temp_folder();
    NetGraph* net = small_net();
    write_text(dir + "a.wts", net_weights_text(net, true));
    // Layered form: a header of 2 inputs, 2 outputs, 3 units, 5 weights, 3 layers, hidden size 1,
    // then the flag and the output kind. After it come a line of all weights and a line of all
    // biases, each value followed by a blank. The fifth weight, 1.000000, is the one slot the two
    // set_layer calls do not write.
    EXPECT_EQ(read_text(dir + "a.wts"),
              "2\n2\n3\n5\n3\n1\n1\n2\n"
              "0.500000 -1.250000 2.000000 -0.000000 1.000000 \n"
              "0.125000 1.000000 -3.500000 ");
    write_text(dir + "b.wts", net_weights_text(net, false));
    // Explicit form: the layer count is 0 and no layer sizes follow. Each unit then gets a line
    // with its fan-in, fan-out and connection indices, before the same weight and bias lines.
    EXPECT_EQ(read_text(dir + "b.wts"),
              "2\n2\n3\n5\n0\n1\n2\n"
              "2 2 0 0 1 1 2 1 3 2 \n"
              "1 1 2 2 4 3 \n"
              "1 1 3 2 4 4 \n"
              "0.500000 -1.250000 2.000000 -0.000000 1.000000 \n"
              "0.125000 1.000000 -3.500000 ");
    free_net(net);
}

// The connections of a network as index tuples, for comparing two networks.
std::set<std::tuple<int, int, int, int>> connections(const NetGraph* net)
{
    // Pointers become offsets into each network's own arrays, so two separately allocated networks
    // with the same wiring give equal sets. The second field is 0 for an input connection and 1
    // for a downstream one.
    std::set<std::tuple<int, int, int, int>> out;
    for (int i = 0; i < net->unitCount; ++i) {
        const NetUnit* u = net->units[i];
        for (int j = 0; j < u->fanIn; ++j)
            out.insert({i, 0, int(u->inputWeights[j] - net->weights), int(u->inputSlots[j] - net->activations)});
        for (int k = 0; k < u->fanOut; ++k)
            out.insert({i, 1, int(u->downstreamWeights[k] - net->weights), int(u->downstreamDeltas[k] - net->deltas)});
    }
    return out;
}

TEST(WeightsFile, RoundTripsInBothForms)
{
    std::string dir = temp_folder();
    // Sizes {3, 4, 2, 3} give 9 units and 3*4 + 4*2 + 2*3 + 1 = 27 weights.
    NetGraph* deep = layered_net({3, 4, 2, 3}, UNIT_TANH);
    ASSERT_NE(deep, nullptr);
    // The loop stops one short, so the last weight slot keeps the value it was built with.
    for (int w = 0; w + 1 < deep->weightCount; ++w)
        deep->weights[w] = static_cast<float>(std::sin(w * 0.77));
    for (int i = 0; i < deep->unitCount; ++i)
        deep->units[i]->bias = static_cast<float>(std::cos(i * 1.3));
    for (bool layered : {true, false}) {
        std::string path = dir + (layered ? "l.wts" : "e.wts");
        write_text(path, net_weights_text(deep, layered));
        NetGraph back;
        // net_read returns the layer count for a layered file (4 here) and 0 for the explicit
        // form.
        ASSERT_EQ(net_read(&back, path), layered ? 4 : 0);
        EXPECT_EQ(back.outputKind, UNIT_TANH);
        EXPECT_EQ(connections(&back), connections(deep));
        for (int w = 0; w < deep->weightCount; ++w)
            EXPECT_NEAR(back.weights[w], deep->weights[w], 5e-7);
        for (int i = 0; i < deep->unitCount; ++i) {
            EXPECT_NEAR(back.units[i]->bias, deep->units[i]->bias, 5e-7);
            // Only the output units carry the output kind. The 4 + 2 = 6 hidden units read back as
            // sigmoid units.
            EXPECT_EQ(back.units[i]->kind, i < 6 ? UNIT_SIGMOID : UNIT_TANH);
        }
        const float x[3] = {0.2f, -0.4f, 0.9f};
        std::vector<float> expected(net_forward(deep, x), net_forward(deep, x) + 3);
        const float* got = net_forward(&back, x);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got[j], expected[j], 1e-5);
        std::string again = dir + "again.wts";
        write_text(again, net_weights_text(&back, layered));
        // Writing the read-back network again must reproduce the file byte for byte, so one round
        // of six-decimal rounding is stable.
        EXPECT_EQ(read_text(again), read_text(path));
        net_destroy(&back);
    }
    free_net(deep);
}

TEST(WeightsFile, FlagZeroGivesRandomWeightsOfTheShape)
{
    std::string dir = temp_folder();
    // A header with flag 0 and no values: 3 inputs, 2 outputs, 6 units and 21 weights (3*4 + 4*2 +
    // 1), in 3 layers with hidden size 4.
    write_text(dir + "r.wts", "3\n2\n6\n21\n3\n4\n0\n1\n");
    NetGraph net;
    ASSERT_EQ(net_read(&net, dir + "r.wts"), 3);
    EXPECT_EQ(net.layerSizes[1], 4);
    // The last slot is 1.0, while the 20 connection weights are random draws within ±0.05.
    EXPECT_EQ(net.weights[20], 1.0f);
    for (int w = 0; w < 20; ++w)
        EXPECT_LE(std::fabs(net.weights[w]), 0.05f);
    net_destroy(&net);
}

TEST(WeightsFile, RefusesDamagedFiles)
{
    // Five weights, then three biases (one per unit), which is exactly what the 2-1-2 header in
    // most cases calls for.
    const std::string good_tail = "0.1 0.2 0.3 0.4 1.0 \n0.1 0.2 0.3 ";
    // The NUL case is built with an explicit length so the NUL byte stays in the string. Its 51
    // bytes are 16 of header, 21 of the weight line, 11 of biases, then the NUL, "x" and a blank.
    struct Case {
        std::string text;
        // The header cases claiming 2,000,000,000 weights must be refused as more than the file
        // holds, before anything is built.
        const char* message;
    } cases[] = {
        {"2\n2\n3\n5\n3\n1\n1\n2\n0.1 0.2 0.3 0.4 1.0 \n0.1 0.2 ", "too few"},
        {"2\n2\n3\n5\n3\n1\n1\n2\n0.1 0.2 x 0.4 1.0 \n0.1 0.2 0.3 ", "malformed weights"},
        {"2\n2\n3\n6\n3\n1\n1\n2\n" + good_tail, "do not agree"},
        {"2\n2\n4\n5\n3\n1\n1\n2\n" + good_tail, "do not agree"},
        {"2\n2\n3\n5\n3\n-1\n1\n2\n" + good_tail, "bad layer size"},
        {"-2\n2\n3\n5\n3\n1\n1\n2\n" + good_tail, "bad counts"},
        {"2\n2\n3\n5\n1\n1\n1\n2\n" + good_tail, "bad layer count"},
        {"2\n2\n3\n5\n3\n1\n1\n5\n" + good_tail, "output kind"},
        {"2\n2\n3\n5\n3\n1\n1\n-1\n" + good_tail, "output kind"},
        {"2\n2\n3\n", "header"},
        {"2\n2\n3\n5\n0\n1\n2\n2 2 0 0 1 1 2 3 3 4 \n1 1 2 2 4 1 \n1 1 3 2 4 9 \n" + good_tail,
         "bad connections of unit 2"},
        {"2\n2\n3\n5\n0\n1\n2\n2 2 0 0 7 1 2 3 3 4 \n" + good_tail, "bad connections of unit 0"},
        {"2\n2\n3\n5\n0\n1\n2\n2 2 0 0 1 9 2 3 3 4 \n" + good_tail, "bad connections of unit 0"},
        {"2\n2\n3\n5\n0\n1\n2\n-1 2 \n" + good_tail, "bad connections of unit 0"},
        {"2\n2\n3\n5\n0\n1\n2\n2000000000 2 \n" + good_tail, "bad connections of unit 0"},
        {"2\n2\n3\n2000000000\n3\n1\n1\n2\n" + good_tail, "fewer values"},
        {"2\n2\n3\n2000000000\n0\n1\n2\n" + good_tail, "fewer values"},
        // A NUL byte inside a weight.
        {std::string("2\n2\n3\n5\n3\n1\n1\n2\n0.1 0.2 0.3 0.4 1.0 \n0.1 0.2 0.3\0x ", 51),
         "malformed weights"},
        // Counts the file cannot back, refused before anything is allocated:
        // an explicit flag-0 file of 36 bytes claiming 5,000,000 weights, and
        // outputs beyond the 500 labels (a 30-byte file claiming 50,000 would
        // ask nettest for two 10 GB confusion matrices).
        {"2\n2\n3\n5000000\n0\n0\n2\n2 2 0 0 1 1 2 3 3 4 \n", "more weights than the file"},
        {"1\n50000\n50000\n50001\n2\n0\n0\n", "the output count must be from 1 to 500"},
        {"1\n501\n501\n502\n2\n0\n0\n", "the output count must be from 1 to 500"},
        // The writer ends the last bias with a blank and adds nothing after
        // it; no token may be longer than any number.
        {"2\n2\n3\n5\n3\n1\n1\n2\n0.1 0.2 0.3 0.4 1.0 \n0.1 0.2 0.3", "the last bias is cut short"},
        {"2\n2\n3\n5\n3\n1\n1\n2\n" + good_tail + "\n0.5 0.7 garbage", "more than blanks after"},
        {"2\n2\n3\n5\n3\n1\n1\n2\n0.1 " + std::string(2000, '\0') + good_tail,
         "line 9: a token longer than 1024 characters"},
    };
    std::string dir = temp_folder();
    for (const Case& c : cases) {
        write_text(dir + "bad.wts", c.text);
        NetGraph net;
        testing::internal::CaptureStdout();
        // Every refusal returns -2, names the file in its message and leaves units null, so no
        // half-built network is left behind.
        EXPECT_EQ(net_read(&net, dir + "bad.wts"), -2) << c.text;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(dir + "bad.wts"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed << " for " << c.text;
        EXPECT_EQ(net.units, nullptr);
    }
    NetGraph net;
    testing::internal::CaptureStdout();
    // A missing file gives -1, and the message carries the system's error text.
    EXPECT_EQ(net_read(&net, dir + "none.wts"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in weightsfile " + dir + "none.wts: No such file or directory!\n");
}

TEST(NormalizationFile, MeansScalesAndRefusals)
{
    std::string dir = temp_folder();
    // A 3-input network with no hidden units, used only to hold a table and run it forward. The
    // file mixes commas, blanks and tabs: means 1, 2, 3, then scales 0.5, 0, 4.
    NetGraph* net = net_create(3, 0, 1, UNIT_LINEAR);
    write_text(dir + "n.trf", "1, 2 3\n0.5\t0,4\n");
    ASSERT_EQ(net_read_normalization(net, dir + "n.trf"), 1);
    ASSERT_NE(net->normalization, nullptr);
    const float x[3] = {2.0f, 7.0f, 5.0f};
    net_forward(net, x);
    EXPECT_EQ(net->activations[0], 2.0f);  // (2 - 1) / 0.5
    EXPECT_EQ(net->activations[1], 0.0f);  // scale 0: a constant 0
    EXPECT_EQ(net->activations[2], 0.5f);  // (5 - 3) / 4
    // The reciprocal of the scale as written, not of its float: for 1.1 and
    // 2.3 the two differ in the last place.
    write_text(dir + "r.trf", "0 0 0\n1.1 2.3 4\n");
    ASSERT_EQ(net_read_normalization(net, dir + "r.trf"), 1);
    const float ones[3] = {1.0f, 1.0f, 1.0f};
    // With all means 0 and every input 1, each activation is exactly the stored reciprocal of its
    // scale.
    net_forward(net, ones);
    EXPECT_EQ(net->activations[0], static_cast<float>(1.0 / 1.1));
    EXPECT_EQ(net->activations[1], static_cast<float>(1.0 / 2.3));
    EXPECT_EQ(net->activations[2], 0.25f);
    // A scale of 1e-40 is a float, but its reciprocal is not.
    const struct {
        std::string text;
        const char* message;
    } bad[] = {
        {"1 2\n1 1 1\n", "two lines of 3 numbers"},
        {"1 2 3\n", "two lines of 3 numbers"},
        {"1 2 3\n1 x 1\n", "two lines of 3 numbers"},
        {"0 0 0\n1 1e-40 1\n", "scale 2 is too small for its reciprocal to be finite"},
        {"0 0 " + std::string(1025, '5') + "\n1 1 1\n", "line 1: a field longer than 1024"},
    };
    for (const auto& c : bad) {
        write_text(dir + "bad.trf", c.text);
        testing::internal::CaptureStdout();
        // A refused table returns 0 and names the file.
        EXPECT_EQ(net_read_normalization(net, dir + "bad.trf"), 0) << c.text;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(dir + "bad.trf"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // Index 4 holds the reciprocal of r.trf's second scale. That it still does shows that the
    // refused reads left the earlier table in place.
    EXPECT_EQ(net->normalization[4], static_cast<float>(1.0 / 2.3)) << "the table before stays";
    // An empty path and a missing file both return 1, the same as a good read.
    EXPECT_EQ(net_read_normalization(net, ""), 1);
    EXPECT_EQ(net_read_normalization(net, dir + "none.trf"), 1);
    free_net(net);
}

TEST(ClassFrequencies, WriteAndRead)
{
    std::string dir = temp_folder();
    const int counts[3] = {4, 0, 7};
    write_text(dir + "a.fre", class_frequencies_text(3, counts));
    // The written file holds the class count, each count, then their total: 4 + 0 + 7 = 11.
    EXPECT_EQ(read_text(dir + "a.fre"), "3\n4\n0\n7\n11\n");
    std::vector<int> back;
    // The result codes are 0 for a good read, 2 when the file's class count differs from the one
    // asked for (4 against 3), 1 for a missing file, and 3 for a short file, a negative count or
    // an over-long token.
    EXPECT_EQ(read_class_frequencies(dir + "a.fre", 3, &back), 0);
    EXPECT_EQ(back, (std::vector<int>{4, 0, 7}));
    EXPECT_EQ(read_class_frequencies(dir + "a.fre", 4, &back), 2);
    EXPECT_EQ(read_class_frequencies(dir + "none.fre", 3, &back), 1);
    write_text(dir + "b.fre", "3\n4\n");
    EXPECT_EQ(read_class_frequencies(dir + "b.fre", 3, &back), 3);
    write_text(dir + "c.fre", "3\n4\n-1\n2\n");
    EXPECT_EQ(read_class_frequencies(dir + "c.fre", 3, &back), 3);
    write_text(dir + "d.fre", "3\n4\n" + std::string(5000, '7'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_class_frequencies(dir + "d.fre", 3, &back), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in file " + dir + "d.fre, line 3: a token longer than 1024 characters!\n");
}

// A NUL byte ends the C conversion early; the field is refused as a whole.
TEST(TextFields, NulBytesAreRefused)
{
    using namespace std::string_literals;
    double value = 0.0;
    int whole = 0;
    // The arguments are std::string literals, so the embedded NUL is part of the field and the
    // whole field must parse.
    EXPECT_FALSE(parse_real("\0xyz"s, &value));
    EXPECT_FALSE(parse_real("1.5\0"s, &value));
    EXPECT_FALSE(parse_whole("2\0junk"s, &whole));
}

// Flag 0 in the explicit form: the weights no unit takes as an input get the
// draws that follow the units' own, not whatever the memory held. The unit
// lines use weights 0 to 3 of 30; the units draw 3 + 2 + 2 values (last unit
// first), so weights 4 to 28 take draws 8 to 32 of the seeded generator.
TEST(WeightsFile, FlagZeroExplicitGivesEveryWeightAValue)
{
    std::string dir = temp_folder();
    write_text(dir + "x.wts", "2\n2\n3\n30\n0\n0\n2\n"
                              "2 2 0 0 1 1 2 3 3 4 \n1 1 2 2 29 3 \n1 1 3 2 29 4 \n");
    // A fixed seed of 31 makes the read's draws repeatable. The clock is reset to nullptr right
    // after the read.
    set_seed_clock([]() -> unsigned { return 31u; });
    NetGraph net;
    ASSERT_EQ(net_read(&net, dir + "x.wts"), 0);
    set_seed_clock(nullptr);
    // Reseeding with the same 31 replays the same sequence the read drew from.
    seed_random15(31u);
    std::vector<float> draws;
    for (int d = 0; d < 32; ++d)
        draws.push_back(static_cast<float>(random15() * 0.1 * (1.0 / 32767) - 0.05));
    // Unit 0 draws last, so its bias is the seventh draw, index 6.
    EXPECT_EQ(net.units[0]->bias, draws[6]);
    for (int w = 4; w < 29; ++w)
        EXPECT_EQ(net.weights[w], draws[w + 3]) << w;
    EXPECT_EQ(net.weights[29], 1.0f);
    net_destroy(&net);
}

// A file that claims more inputs than the caller can feed is read for its
// shape alone: 33 bytes claiming 500,000,000 inputs allocate nothing.
TEST(WeightsFile, InputsBeyondTheCallersBoundGiveTheShapeOnly)
{
    std::string dir = temp_folder();
    // 500,000,000 inputs, one output, hidden size 2: that is 500,000,000*2 + 2*1 + 1 =
    // 1,000,000,003 weights. The third argument of net_read, 6, is the input bound.
    write_text(dir + "big.wts", "500000000\n1\n3\n1000000003\n3\n2\n0\n1\n");
    NetGraph net;
    EXPECT_EQ(net_read(&net, dir + "big.wts", 6), NET_READ_SHAPE_ONLY);
    EXPECT_EQ(net.inputCount, 500000000);
    EXPECT_EQ(net.outputCount, 1);
    EXPECT_EQ(net.outputKind, UNIT_EXPONENTIAL);
    ASSERT_EQ(net.layerCount, 3);
    EXPECT_EQ(net.layerSizes[1], 2);
    EXPECT_EQ(net.activations, nullptr);
    EXPECT_EQ(net.weights, nullptr);
    EXPECT_EQ(net.units, nullptr);
    // net_destroy accepts a shape-only network whose arrays are all null.
    net_destroy(&net);
    // Six inputs is exactly the bound, so this file is read in full, and the read returns its
    // layer count, 2. It has 6*1 + 1 = 7 weights.
    write_text(dir + "six.wts", "6\n1\n1\n7\n2\n0\n0\n");
    EXPECT_EQ(net_read(&net, dir + "six.wts", 6), 2);
    net_destroy(&net);
}

// The largest output count that labels 1 to 500 can use is accepted.
TEST(WeightsFile, FiveHundredOutputsAreAccepted)
{
    std::string dir = temp_folder();
    // One input, 500 outputs and units, and 500 + 1 = 501 weights.
    write_text(dir + "max.wts", "1\n500\n500\n501\n2\n0\n0\n");
    NetGraph net;
    EXPECT_EQ(net_read(&net, dir + "max.wts"), 2);
    net_destroy(&net);
}

}  // namespace
