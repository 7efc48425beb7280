// The kernel-model frame, through the curvaxis plug-in that hosts it here:
// settings from options, the centred kernel, the normalisation against the
// kernel, the exact model file, projection, and refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "plugins/common/kernel_frame/kernel_frame.h"
#include "plugins/common/kernel_frame/model_file.h"
#include "tests/plugins/kernel_test_helpers.h"

// The plug-in's script functions, declared with C linkage so they can be handed to the helpers:
// compute_curvaxis trains and writes the model file named in its arguments, execute_curvaxis reads
// that file and returns the projected rows as a DataMatrix the caller frees with matrix_free.
extern "C" void* compute_curvaxis(void** values, int* types, int count, int* resultType);
extern "C" void* execute_curvaxis(void** values, int* types, int count, int* resultType);

namespace {

// Refusals made with this set begin "compute_warpfold:", its model root is WARPFOLD and its
// coefficient rows are V_0, V_1 and so on; its last text makes epsilon the extra option read, so
// maxiter keeps its default of 100.
const KernelTexts epsilon_texts = {"WARPFOLD", "compute_warpfold", "compute_warpfold",
                                   "execute_warpfold", "V", "epsilon"};
// Refusals made with this set begin "UNMIXER:", and its last text makes maxiter the extra option
// read instead of epsilon, which then stays 0.
const KernelTexts maxiter_texts = {"UNMIXER", "UNMIXER", "compute_unmixer",
                                   "Execute UNMIXER", "VW", "maxiter"};

// A training set over the rows of db with the given kernel.
TrainingSet training_set(TestDatabase& db, int code, const double* p, int cache = 0)
{
    // The last column of db is the class: x takes rows × (cols - 1) features and y one column,
    // while kernel starts null and is made below.
    TrainingSet set{db.matrix.rows, db.matrix.cols - 1, make_matrix(db.matrix.rows,
                    db.matrix.cols - 1), make_matrix(db.matrix.rows, 1), nullptr};
    split_features_labels(&db.matrix, set.x.get(), set.y.get());
    // The kernel takes x on both sides, giving the n × n training kernel; cache is passed through
    // untouched, and the caller owns set.kernel and must call destroy_kernel_matrix on it.
    set.kernel = init_kernel_matrix(set.x.get(), set.x.get(), cache);
    set_kernel_type(set.kernel, code);
    // All five parameters are set, including those the chosen kernel code does not use.
    for (int k = 0; k < 5; ++k)
        set_kernel_parameter(set.kernel, k, p[k]);
    return set;
}

}  // namespace

// Each case checks every setting, including the defaults that options leave in place:
// "kernel=poly" alone gives degree 3 and delta 1, "kernel=exp" alone gives sigma 2, and an unknown
// kernel name such as gauss or linear leaves code 0 with every parameter zero.
TEST(KernelSettings, OptionsGiveKernelParametersAndSizes)
{
    // Expected settings are listed as cache_size, kernel code, five parameters, feanum, epsilon,
    // maxiter; the 7 is the default feanum passed to read_kernel_settings.
    struct Case {
        const char* options;
        const KernelTexts* texts;
        KernelSettings expected;
    } cases[] = {
        {nullptr, &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        {"", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        {"kernel=poly", &epsilon_texts, {0, 1, {3, 1, 0, 0, 0}, 7, 0, 100}},
        {"kernel=polynomial degree=2 delta=0.5", &epsilon_texts, {0, 1, {2, 0.5, 0, 0, 0}, 7, 0, 100}},
        {"kernel=exp", &epsilon_texts, {0, 2, {2, 0, 0, 0, 0}, 7, 0, 100}},
        {"kernel=exponential,sigma=0.25", &epsilon_texts, {0, 2, {0.25, 0, 0, 0, 0}, 7, 0, 100}},
        {"kernel=user kernelparam1=0.5 kernelparam5=-2", &epsilon_texts,
         {0, 3, {0.5, 0, 0, 0, -2}, 7, 0, 100}},
        // "kernel" is first found inside "kernelparam1": its value 0.5 is no kernel.
        {"kernelparam1=0.5 kernel=user", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        {"kernel=gauss sigma=3", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        {"kernel=linear degree=5", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        {"sigma=3 degree=2", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 100}},
        // Counts are the numbers their texts are.
        {"cachesize=0x10 feanum=-2", &epsilon_texts, {16, 0, {0, 0, 0, 0, 0}, -2, 0, 100}},
        {"feanum=1e3 cachesize=-1", &epsilon_texts, {-1, 0, {0, 0, 0, 0, 0}, 1000, 0, 100}},
        {"epsilon=0.125 maxiter=3", &epsilon_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0.125, 100}},
        {"epsilon=0.125 maxiter=3e0", &maxiter_texts, {0, 0, {0, 0, 0, 0, 0}, 7, 0, 3}},
        // A degree that is not whole is a kernel of its own.
        {"kernel=poly degree=0.5", &epsilon_texts, {0, 1, {0.5, 1, 0, 0, 0}, 7, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options ? c.options : "(none)");
        KernelSettings s;
        // ASSERT ends the loop at the first refusal, since s would then hold nothing worth
        // comparing.
        ASSERT_TRUE(read_kernel_settings(c.options, 7, *c.texts, &s));
        EXPECT_EQ(s.cache_size, c.expected.cache_size);
        EXPECT_EQ(s.kernel, c.expected.kernel);
        // Exact comparison holds because every expected parameter is exact in binary (0.5, 0.25,
        // -2 and so on).
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(s.param[k], c.expected.param[k]) << k;
        EXPECT_EQ(s.feanum, c.expected.feanum);
        EXPECT_EQ(s.epsilon, c.expected.epsilon);
        EXPECT_EQ(s.maxiter, c.expected.maxiter);
    }
}

// Counts that are not whole numbers within int, and kernels that cannot be
// used, are refused naming the option.
TEST(KernelSettings, RefusedOptionsNameTheOption)
{
    // Every count refusal ends with this text, so only the prefix and the option name differ
    // between cases.
    const std::string whole = " must be a whole number within the range of an int\n";
    struct Case {
        const char* options;
        const KernelTexts* texts;
        std::string message;
    } cases[] = {
        {"cachesize=12.9", &epsilon_texts, "compute_warpfold: cachesize" + whole},
        {"feanum=1e300", &epsilon_texts, "compute_warpfold: feanum" + whole},
        {"feanum=-2147483649", &epsilon_texts, "compute_warpfold: feanum" + whole},
        {"feanum=abc", &epsilon_texts, "compute_warpfold: feanum" + whole},
        {"cachesize=nan", &epsilon_texts, "compute_warpfold: cachesize" + whole},
        {"maxiter=3.7", &maxiter_texts, "UNMIXER: maxiter" + whole},
        {"kernel=exp sigma=0", &epsilon_texts,
         "compute_warpfold: sigma gives the exponential kernel no width\n"},
        {"kernel=exp sigma=-1e-200", &maxiter_texts,
         "UNMIXER: sigma gives the exponential kernel no width\n"},
        {"kernel=exp sigma=inf", &epsilon_texts,
         "compute_warpfold: the option sigma (\"inf\") is not a finite number\n"},
        {"kernel=poly degree=nan", &epsilon_texts,
         "compute_warpfold: the option degree (\"nan\") is not a finite number\n"},
        {"kernel=user kernelparam4=-inf", &epsilon_texts,
         "compute_warpfold: the option kernelparam4 (\"-inf\") is not a finite number\n"},
        {"kernel=poly delta= 3", &maxiter_texts,
         "UNMIXER: the option delta (\"\") is not a finite number\n"},
        {"kernel=exp sigma=2x", &maxiter_texts,
         "UNMIXER: the option sigma (\"2x\") is not a finite number\n"},
        {"epsilon=abc", &epsilon_texts,
         "compute_warpfold: the option epsilon (\"abc\") is not a finite number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        KernelSettings s;
        // Capturing stderr around the single call makes the comparison cover everything that call
        // printed: an extra line, a different prefix or a missing newline fails the case.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(read_kernel_settings(c.options, 7, *c.texts, &s));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// Kernels 0 to 3 are each tried with cache sizes of 0, 30, 1000 or 5, so cached and uncached
// kernel paths must both agree with the reference centring to a relative 1e-12.
TEST(KernelFrame, CentredKernelMatchesTheDefinitionForEveryKernel)
{
    struct Case {
        int code;
        double p[5];
        int cache;
    } cases[] = {{0, {0, 0, 0, 0, 0}, 0},   {1, {3, 1, 0, 0, 0}, 0},
                 {1, {2, 0.5, 0, 0, 0}, 30}, {2, {2, 0, 0, 0, 0}, 1000},
                 {2, {0.7, 0, 0, 0, 0}, 0},  {3, {0, 0, 0, 0, 0}, 5}};
    auto db = kernel_data(9, 3, 2, 0.5, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << c.code << " cache " << c.cache);
        TrainingSet set = training_set(*db, c.code, c.p, c.cache);
        OwnedMatrix kc = centred_training_kernel(set, epsilon_texts);
        ASSERT_TRUE(kc);
        std::vector<double> expected = reference_centred_kernel(features_of(*db), c.code, c.p);
        // Here 81 is 9 × 9, the entries of the centred kernel over the nine training rows.
        for (int t = 0; t < 81; ++t)
            EXPECT_NEAR(kc->data[t], expected[t], 1e-12 * (1 + std::fabs(expected[t])));
        // The kernel matrix is freed on every pass, while kc frees itself as an OwnedMatrix.
        destroy_kernel_matrix(set.kernel);
    }
}

// K = u u' with u = (1, 2, 3): (1, 1, 1) has u-weight 6 and becomes
// (1, 1, 1) / 6; (3, 0, -1) is orthogonal to u, r = 0, and stays.
TEST(KernelFrame, NormalisationAgainstTheKernelMakesUnitKernelNorm)
{
    // Features (1, 0), (2, 0), (3, 0) with class 1; under the linear kernel (code 0) K = x x' = u
    // u' with u = (1, 2, 3), because the second feature is zero.
    TestDatabase db(3, 3, {1, 0, 1, 2, 0, 1, 3, 0, 1});
    double p[5] = {0, 0, 0, 0, 0};
    // Cache 9 holds the whole 3 × 3 kernel, 4 only part of it, and 0 none, so the normalisation
    // must give the same result whichever way entries are fetched.
    for (int cache : {0, 4, 9}) {
        TrainingSet set = training_set(db, 0, p, cache);
        OwnedMatrix v = make_matrix(3, 2);
        // Row-major 3 × 2: column 0 is (1, 1, 1) and column 1 is (3, 0, -1). For column 0, v'Kv =
        // (u·v)^2 = 36, whose square root 6 divides it; for column 1, u·v = 3 - 3 = 0, so it is
        // left as it was.
        double start[] = {1, 3, 1, 0, 1, -1};
        std::copy(start, start + 6, v->data);
        normalise_against_kernel(set.kernel, v.get());
        double expected[] = {1.0 / 6, 3, 1.0 / 6, 0, 1.0 / 6, -1};
        for (int t = 0; t < 6; ++t)
            EXPECT_NEAR(v->data[t], expected[t], 1e-15) << "cache " << cache << " entry " << t;
        destroy_kernel_matrix(set.kernel);
    }
}

TEST(KernelFrame, ModelFileIsWrittenExactly)
{
    TestDatabase db(2, 3, {1.5, -2, 1, 0.1, 1e-20, 2});
    double p[5] = {2, 0.5, 0, 0, -1.25};
    TrainingSet set = training_set(db, 1, p);
    // Settings are cachesize 25, kernel 1, its five parameters, feanum 2 and epsilon 0.001. The
    // file still reports one remaining feature and newcolumn 1, the column count of the
    // coefficients, and cachesize 25 comes from these settings, not from the set's cache of 0.
    KernelSettings settings{25, 1, {2, 0.5, 0, 0, -1.25}, 2, 0.001, 100};
    KernelModel model;
    model.coefficients = make_matrix(2, 1);
    model.coefficients->data[0] = 0.123456789012345;
    model.coefficients->data[1] = -3;
    // These lines are copied verbatim as items after the remaining feature number.
    model.settings = {"epsilon for W matrix diagonal: 1.000000e-03",
                      "epsilon for eigenvalue testing: 1.000000e-08"};
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    write_kernel_model(epsilon_texts, file.c_str(), set, settings, model);
    destroy_kernel_matrix(set.kernel);
    // Parameters appear twice: as fixed six-decimal items in initial_settings and in shortest form
    // in the value attributes. Columns in original database is 2, the feature count of the
    // three-column db, and 1e-20 and 0.123456789012345 come back unrounded.
    std::string expected =
        "<WARPFOLD>\n\t<history>\n\t\t<item>creation time: TIME</item>\n"
        "\t\t<item>XML output file: '" + file + "'</item>\n"
        "\t\t<item>rows in original database: 2</item>\n"
        "\t\t<item>columns in original database: 2</item>\n\t</history>\n"
        "\t<initial_settings>\n\t\t<item>cachesize: 25</item>\n"
        "\t\t<item>kernel type: 1</item>\n\t\t<item>kernel parameter 1: 2.000000</item>\n"
        "\t\t<item>kernel parameter 2: 0.500000</item>\n"
        "\t\t<item>kernel parameter 3: 0.000000</item>\n"
        "\t\t<item>kernel parameter 4: 0.000000</item>\n"
        "\t\t<item>kernel parameter 5: -1.250000</item>\n"
        "\t\t<item>remaining feature number: 1</item>\n"
        "\t\t<item>epsilon for W matrix diagonal: 1.000000e-03</item>\n"
        "\t\t<item>epsilon for eigenvalue testing: 1.000000e-08</item>\n"
        "\t</initial_settings>\n\t<parameters>\n"
        "\t\t<row\n\t\t   value=\"2\"/>\n\t\t<column\n\t\t   value=\"2\"/>\n"
        "\t\t<newcolumn\n\t\t   value=\"1\"/>\n\t\t<kernel\n\t\t   value=\"1\"/>\n"
        "\t\t<kernel_param0\n\t\t   value=\"2\"/>\n\t\t<kernel_param1\n\t\t   value=\"0.5\"/>\n"
        "\t\t<kernel_param2\n\t\t   value=\"0\"/>\n\t\t<kernel_param3\n\t\t   value=\"0\"/>\n"
        "\t\t<kernel_param4\n\t\t   value=\"-1.25\"/>\n"
        "\t\t<X_0\n\t\t   value=\"1.5,-2\"/>\n\t\t<X_1\n\t\t   value=\"0.1,1e-20\"/>\n"
        "\t\t<V_0\n\t\t   value=\"0.123456789012345\"/>\n\t\t<V_1\n\t\t   value=\"-3\"/>\n"
        "\t</parameters>\n</WARPFOLD>";
    std::string text = read_text(file);
    // mask_times replaces the creation stamp with TIME, so everything else in the file is compared
    // byte for byte.
    EXPECT_EQ(mask_times(text), expected);
    // Taking 25 characters after the label and finding "<" at the last one shows the stamp is
    // exactly 24 characters long, with a blank as its fourth character.
    std::string stamp = text.substr(text.find("creation time: ") + 15, 25);
    EXPECT_EQ(stamp.substr(24), "<");
    EXPECT_EQ(stamp[3], ' ');
}

// Projecting rows maps them to Kc(z, X) A: the training rows and new rows,
// against the kernel written out plainly; the label is copied and every
// projection adds one history item.
TEST(KernelFrame, ProjectionIsTheCentredKernelTimesTheCoefficients)
{
    struct Case {
        const char* options;
        int code;
        double p[5];
    } cases[] = {{"kernel=exp sigma=1.5 feanum=3", 2, {1.5, 0, 0, 0, 0}},
                 {"kernel=poly degree=2 feanum=2", 1, {2, 1, 0, 0, 0}},
                 {"feanum=2 cachesize=100", 0, {0, 0, 0, 0, 0}}};
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    // Rows here carry three features and a label, as the stride of 4 used below shows; fresh gets
    // a label on its first row that the training rows do not have.
    auto train = kernel_data(10, 3, 2, 0.8, 5);
    auto fresh = kernel_data(4, 3, 3, 0.3, 6);
    fresh->values[3] = 2.5;  // a label the training rows do not have
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(train_quietly(compute_curvaxis, *train, file, c.options), "");
        std::string text = read_text(file);
        // The column count m is read back from newcolumn, and the coefficients A are the ten V
        // rows joined into a 10 × m row-major block.
        int m = static_cast<int>(stored_list(text, "newcolumn")[0]);
        std::vector<double> a;
        for (const auto& row : stored_rows(text, "V", 10))
            a.insert(a.end(), row.begin(), row.end());
        ASSERT_EQ(a.size(), size_t(10 * m));
        int executions = 0;
        for (TestDatabase* db : {train.get(), fresh.get()}) {
            std::string messages;
            DataMatrix* out = execute_quietly(execute_curvaxis, *db, file, &messages);
            ASSERT_NE(out, nullptr) << messages;
            ++executions;
            Rows z = features_of(*db);
            // Expected output is Kc(z, X), z.n × 10 against the ten training rows, times A (10 ×
            // m).
            std::vector<double> expected = product(
                reference_new_row_kernel(z, features_of(*train), c.code, c.p), a, z.n, 10, m);
            ASSERT_EQ(out->rows, z.n);
            // Each output row holds the m projected values followed by the label.
            ASSERT_EQ(out->cols, m + 1);
            for (int i = 0; i < z.n; ++i) {
                for (int j = 0; j < m; ++j)
                    // The stored training rows carry 10 significant digits.
                    EXPECT_NEAR(out->data[i * (m + 1) + j], expected[i * m + j],
                                1e-8 * (1 + std::fabs(expected[i * m + j])));
                // The label is copied exactly, so the unseen 2.5 of fresh's first row must
                // reappear.
                EXPECT_EQ(out->data[i * (m + 1) + m], db->values[i * 4 + 3]);
            }
            matrix_free(out);
            // Each execute appends one "executing at " history item; compute rewrites the file for
            // every case, so the count restarts with executions at 0.
            EXPECT_EQ(count_of(read_text(file), "executing at "), executions);
        }
    }
}

TEST(KernelFrame, ArgumentsAreCheckedInOrder)
{
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    // good has one feature plus the class; no_features has only the class column, which compute
    // must refuse.
    TestDatabase good(3, 2, {1, 1, 2, 1, 4, 2}), no_features(3, 1, {1, 2, 3});
    for (const RefusalCase& c :
         compute_argument_refusals("CURVAXIS", "empty the input matrix", good, no_features, file))
        expect_refusal(compute_curvaxis, c, file);
    for (const RefusalCase& c : execute_argument_refusals("CURVAXIS", good, file))
        expect_refusal(execute_curvaxis, c, file);
}

TEST(KernelFrame, InconsistentModelFilesAreRefused)
{
    std::vector<BrokenModel> cases = broken_models("CURVAXIS", "Execute CURVAXIS", "V");
    ScratchFolder folder;
    std::string missing = folder.path("missing.xml");
    std::string messages;
    EXPECT_EQ(execute_quietly(execute_curvaxis, two_feature_database(), missing, &messages),
              nullptr);
    // A missing file prints the parser's message, then the system's reason for the path, then the
    // plug-in's own refusal, in that order.
    EXPECT_EQ(messages, "Can't parse the xml document.\n" + missing +
                            ": No such file or directory\n"
                            "Execute CURVAXIS: the XML file name is not valid!\n");
    // A failed execute must not create the model file it could not read.
    EXPECT_FALSE(file_exists(missing));
    expect_broken_models_refused(execute_curvaxis, cases);
}

// Values that are not finite, in the rows or from the kernel, write nothing.
TEST(KernelFrame, ValuesThatAreNotFiniteAreRefused)
{
    // Rows and columns in messages count from 1: the NAN at index 3 of the 3 × 3 data sits in row
    // 2, column 1, and the -INFINITY at index 7 in row 3, column 2. With degree 40, 1e10 · 1e10
    // raised to the 40th power overflows to infinity.
    expect_training_refusals(compute_curvaxis, {
        {3, 3, {1, 2, 1, NAN, 3, 1, 4, 5, 2}, nullptr,
         "CURVAXIS: the feature in row 2, column 1 is not a finite number\n"},
        {3, 3, {1, 2, 1, 3, 3, 1, 4, -INFINITY, 2}, "kernel=exp",
         "CURVAXIS: the feature in row 3, column 2 is not a finite number\n"},
        {3, 3, {1e10, 2, 1, 3, 3, 1, 4, 5, 2}, "kernel=poly degree=40",
         "CURVAXIS: the kernel gives a value that is not a finite number\n"},
        {3, 3, {1, 2, 1, 3, 3, 1, 4, 5, 2}, "kernel=exp sigma=0",
         "CURVAXIS: sigma gives the exponential kernel no width\n"},
        {3, 3, {1, 2, 1, 3, 3, 1, 4, 5, 2}, "kernel=user kernelparam4=abc",
         "CURVAXIS: the option kernelparam4 (\"abc\") is not a finite number\n"},
        {3, 3, {1, 2, 1, 3, 3, 1, 4, 5, 2}, "feanum=1.5",
         "CURVAXIS: feanum must be a whole number within the range of an int\n"},
    });
}

// A database value that is not finite would come back in the result: its
// projection is refused and the model keeps its history as it was.
TEST(KernelFrame, ProjectingValuesThatAreNotFiniteIsRefused)
{
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    TestDatabase train(4, 3, {1, 2, 1, 3, -1, 1, 0, 1, 2, 2, 2, 2});
    // Training with no options gives the reference model; its text is kept so that each refused
    // projection can be shown to leave the file, history included, byte for byte the same.
    ASSERT_EQ(train_quietly(compute_curvaxis, train, file, nullptr), "");
    std::string model = read_text(file);
    struct Case {
        std::vector<double> data;  // two rows of two features and a label
        std::string message;
    } cases[] = {
        {{1, NAN, 1, 0, 1, 2}, "Execute CURVAXIS: the feature in row 1, column 2 is not a finite number\n"},
        {{1, 2, 1, -INFINITY, 1, 2}, "Execute CURVAXIS: the feature in row 2, column 1 is not a finite number\n"},
        {{1, 2, 1, 0, 1, NAN}, "Execute CURVAXIS: the class label in row 2 is not a finite number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestDatabase db(2, 3, c.data);
        std::string messages;
        EXPECT_EQ(execute_quietly(execute_curvaxis, db, file, &messages), nullptr);
        EXPECT_EQ(messages, c.message);
        EXPECT_EQ(read_text(file), model);
    }
}

// A model file the save could not replace or create is refused before the
// kernel is built or anything trains.
TEST(KernelFrame, UnwritableModelFileIsRefusedBeforeTraining)
{
    // Six rows, trained with the exponential kernel, so a refused output must stop compute before
    // the kernel is built.
    auto db = kernel_data(6, 2, 2, 0.5, 12);
    expect_outputs_refused(compute_curvaxis, *db, "kernel=exp", "CURVAXIS");
}
