// Linear discriminant plug-in: the transformation against an independent
// generalised eigen-solution, exact model files, projection, and refusals
// that leave files untouched.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <memory>

#include "support/matrix.h"
#include "support/random.h"
#include "tests/plugins/discriminant_test_helpers.h"

// Both entry points take parallel arrays of argument values and types with their count, and report
// the kind of their result through resultType; the tests call them only through the shared
// helpers.
extern "C" void* compute_flatdisc(void** values, int* types, int count, int* resultType);
extern "C" void* execute_flatdisc(void** values, int* types, int count, int* resultType);

namespace {

// Labels of a database (last column), and its features, as plain arrays.
struct Labelled {
    // n is the number of rows and d the number of features, one fewer than the columns because the
    // label takes the last one.
    int n, d;
    std::vector<double> x;    // n x d
    // The cast truncates toward zero, so a stored 2.9 becomes class 2; reference_scatters treats
    // labels as 1-based class numbers.
    std::vector<int> label;   // n, truncated
};

Labelled labelled(const TestDatabase& db)
{
    Labelled out{db.matrix.rows, db.matrix.cols - 1, {}, {}};
    for (int r = 0; r < out.n; ++r) {
        for (int i = 0; i < out.d; ++i)
            out.x.push_back(db.values[r * db.matrix.cols + i]);
        // db.values is laid out row by row with matrix.cols entries per row, and the label sits at
        // column d.
        out.label.push_back(static_cast<int>(db.values[r * db.matrix.cols + out.d]));
    }
    return out;
}

// B and W as the linear discriminant defines them, written out plainly.
void reference_scatters(const Labelled& s, double epsilon, std::vector<double>* b,
                        std::vector<double>* w)
{
    // The class count is the largest label, so labels run from 1 up; a label between 1 and the
    // largest that has no rows still gets a slot with count 0.
    int n = s.n, d = s.d, classes = 0;
    for (int c : s.label)
        classes = std::max(classes, c);
    std::vector<double> mean(d, 0.0), means(classes * d, 0.0), count(classes, 0.0);
    for (int r = 0; r < n; ++r) {
        count[s.label[r] - 1] += 1;
        for (int i = 0; i < d; ++i) {
            // Dividing each term by n builds the overall mean in the same pass as the class sums.
            mean[i] += s.x[r * d + i] / n;
            means[(s.label[r] - 1) * d + i] += s.x[r * d + i];
        }
    }
    for (int c = 0; c < classes; ++c)
        for (int i = 0; i < d; ++i)
            means[c * d + i] /= count[c] > 0 ? count[c] : 1;
    b->assign(d * d, 0.0);
    w->assign(d * d, 0.0);
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) {
            // Each class adds the outer product of its mean's offset from the overall mean,
            // weighted by its share count/n of the rows.
            for (int c = 0; c < classes; ++c)
                (*b)[i * d + j] += (means[c * d + i] - mean[i]) * (means[c * d + j] - mean[j]) *
                                   count[c] / n;
            for (int r = 0; r < n; ++r) {
                int c = s.label[r] - 1;
                // Each class contributes its sample covariance (divisor count - 1) scaled by 1/n;
                // a class of one row has zero deviation from its own mean, and the divisor 1 keeps
                // that term at zero instead of 0/0.
                double divisor = count[c] > 1 ? count[c] - 1 : 1;
                (*w)[i * d + j] += (s.x[r * d + i] - means[c * d + i]) *
                                   (s.x[r * d + j] - means[c * d + j]) / divisor / n;
            }
            // Only the diagonal is lifted, as the plug-in's epsilon option does, so the reference
            // W matches the trained one.
            if (i == j)
                (*w)[i * d + j] += epsilon;
        }
}

// Solutions of B v = lambda W v through W^-1/2 B W^-1/2, eigenvalues
// descending, unit vectors (columns of the d x d *vectors), first entry >= 0.
void generalised_eigen(const std::vector<double>& b, const std::vector<double>& w, int d,
                       std::vector<double>* values, std::vector<double>* vectors)
{
    // half will hold W^-1/2 and a the symmetric matrix W^-1/2 B W^-1/2, whose ordinary eigenvalues
    // are those of B v = lambda W v.
    std::vector<double> omega, u, half(d * d, 0.0), a(d * d, 0.0), y;
    // Column k of u (entries u[i*d+k]) pairs with omega[k]; the square roots below need every
    // omega positive, which the epsilon lift supplies when a feature is constant.
    jacobi_eigen(w, d, &omega, &u);
    // half = U diag(1/sqrt(omega)) U^T is symmetric, so half * W * half is the identity.
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j)
            for (int k = 0; k < d; ++k)
                half[i * d + j] += u[i * d + k] * u[j * d + k] / std::sqrt(omega[k]);
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j)
            for (int k = 0; k < d; ++k)
                for (int l = 0; l < d; ++l)
                    a[i * d + j] += half[i * d + k] * b[k * d + l] * half[l * d + j];
    // values and the columns of y keep whatever order jacobi_eigen returns, and callers index both
    // by the same k.
    jacobi_eigen(a, d, values, &y);
    vectors->assign(d * d, 0.0);
    // If a y = lambda y, then v = W^-1/2 y satisfies B v = lambda W v, so each column of y is
    // mapped back through half.
    for (int k = 0; k < d; ++k) {
        double norm = 0.0;
        for (int i = 0; i < d; ++i) {
            for (int j = 0; j < d; ++j)
                (*vectors)[i * d + k] += half[i * d + j] * y[j * d + k];
            norm += (*vectors)[i * d + k] * (*vectors)[i * d + k];
        }
        // Entry (0, k) sits at index k; flipping the column so that it is non-negative removes the
        // sign freedom, which lets the tests compare entries one by one with the stored
        // transformation.
        double sign = (*vectors)[k] < 0 ? -1.0 : 1.0;
        // Dividing by the norm gives unit length; with d = 1 this makes the only entry exactly 1.
        for (int i = 0; i < d; ++i)
            (*vectors)[i * d + k] *= sign / std::sqrt(norm);
    }
}

// classes x per_class rows of d correlated features around separated means.
std::unique_ptr<TestDatabase> class_data(int classes, int per_class, int d, unsigned seed)
{
    TestRandom random(seed);
    // mix is a d x d matrix that couples the features, centre holds one d-vector per class, and
    // data collects the rows in order.
    std::vector<double> mix(d * d), centre(classes * d), data;
    // Subtracting 0.5 centres the generator's draws on zero.
    for (double& m : mix)
        m = random.next() - 0.5;
    // Scaling the centres by 4 against unit noise keeps the classes well apart.
    for (double& c : centre)
        c = 4.0 * random.normal();
    for (int c = 0; c < classes; ++c)
        for (int r = 0; r < per_class; ++r) {
            std::vector<double> z(d);
            for (double& v : z)
                v = random.normal();
            for (int i = 0; i < d; ++i) {
                // Each feature is centre plus z plus mix times z, so the features are correlated
                // through (I + mix) z.
                double value = centre[c * d + i] + z[i];
                for (int j = 0; j < d; ++j)
                    value += mix[i * d + j] * z[j];
                data.push_back(value);
            }
            // Labels start at 1 and are stored as the last column.
            data.push_back(c + 1);
        }
    return std::make_unique<TestDatabase>(classes * per_class, d + 1, data);
}

// Trains into file with an optional option text; the tests compare the returned text with "" for a
// run that succeeds.
std::string compute(TestDatabase& db, const std::string& file, const char* options = nullptr)
{
    return train_quietly(compute_flatdisc, db, file, options);
}

// "Www Mmm dd hh:mm:ss yyyy<" in the layout below: A stands for an upper-case
// letter, a for a lower-case one, D for a blank or 1-3, 9 for a digit; other
// characters stand for themselves.
bool has_time_layout(const std::string& stamp)
{
    // The layout has 25 characters; the last, '<', is the first character of the closing tag that
    // follows the stamp in the file.
    const std::string layout = "Aaa Aaa D9 99:99:99 9999<";
    // Checking the length first keeps stamp[i] in range inside the loop.
    if (stamp.size() != layout.size())
        return false;
    for (size_t i = 0; i < layout.size(); ++i) {
        // isupper, islower and isdigit need a value representable as unsigned char, hence the
        // cast.
        unsigned char c = static_cast<unsigned char>(stamp[i]);
        // D accepts only a blank or 1 to 3, so a day field of " 7" or "31" passes while "41"
        // fails.
        bool fits = layout[i] == 'A'   ? std::isupper(c)
                    : layout[i] == 'a' ? std::islower(c)
                    : layout[i] == 'D' ? c == ' ' || (c >= '1' && c <= '3')
                    : layout[i] == '9' ? std::isdigit(c)
                                       : c == layout[i];
        if (!fits)
            return false;
    }
    return true;
}

DataMatrix* execute(TestDatabase& db, const std::string& file, std::string* messages)
{
    int type;
    // Everything the plug-in prints to stderr during the call is handed back through messages.
    testing::internal::CaptureStderr();
    void* result = call_script(execute_flatdisc, {matrix_argument(db), string_argument(file)},
                               &type);
    *messages = testing::internal::GetCapturedStderr();
    // A non-null result must be reported as a matrix and a null one as empty.
    EXPECT_EQ(type, result ? VALUE_MATRIX : VALUE_EMPTY);
    // The caller owns the returned matrix; the tests release it with matrix_free.
    return static_cast<DataMatrix*>(result);
}

}  // namespace

// The transformation's columns solve B v = lambda W v for the positive
// eigenvalues, in decreasing order, one fewer than the classes.
TEST(FlatdiscTransform, SolvesTheGeneralisedEigenproblem)
{
    // epsilon repeats the value in options, so the reference W receives the same diagonal lift.
    struct Case {
        int classes, per_class, d;
        const char* options;
        double epsilon;
    } cases[] = {{2, 30, 3, nullptr, 0.0},
                 {3, 25, 4, nullptr, 0.0},
                 {4, 20, 4, nullptr, 0.0},
                 {3, 20, 5, "epsilon=0.01", 0.01},
                 {4, 15, 6, "epsilon=0.5", 0.5}};
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classes << " classes, d " << c.d);
        // The seed depends on the case: for example, 3 classes with d 4 give 17*3 + 4 = 55.
        auto db = class_data(c.classes, c.per_class, c.d, 17u * c.classes + c.d);
        // Every case writes to the same path, so each run replaces the previous file.
        std::string file = folder.path("lda.xml");
        EXPECT_EQ(compute(*db, file, c.options), "");
        std::string text = read_text(file);
        std::vector<double> b, w, values, vectors;
        reference_scatters(labelled(*db), c.epsilon, &b, &w);
        generalised_eigen(b, w, c.d, &values, &vectors);
        // B built from the class means has rank at most classes - 1, which fixes the column count.
        int l = c.classes - 1;
        EXPECT_EQ(stored_list(text, "feature_number"), std::vector<double>{double(c.d)});
        std::vector<double> stored = stored_list(text, "transformation");
        // The stored list is d x l in row order, so entry (j, k) is at j*l + k.
        ASSERT_EQ(stored.size(), size_t(c.d * l));
        for (int k = 0; k < l; ++k) {
            double residual = 0.0, scale = 0.0;
            for (int i = 0; i < c.d; ++i) {
                double bv = 0.0, wv = 0.0;
                for (int j = 0; j < c.d; ++j) {
                    bv += b[i * c.d + j] * stored[j * l + k];
                    wv += w[i * c.d + j] * stored[j * l + k];
                }
                // The residual of B v - lambda W v is summed over the rows and judged relative to
                // the size of B v.
                residual += std::pow(bv - values[k] * wv, 2);
                scale += bv * bv;
                // The reference matrix is d x d, so its column k is read with stride d rather than
                // l; the match relies on both sides being of unit length with a fixed sign.
                EXPECT_NEAR(stored[i * l + k], vectors[i * c.d + k], 1e-7) << "column " << k;
            }
            EXPECT_LT(std::sqrt(residual), 1e-7 * std::sqrt(scale)) << "column " << k;
        }
    }
}

// A class of one row divides by 1; a label with no rows adds nothing to B.
TEST(FlatdiscTransform, LonelyAndEmptyClasses)
{
    // The labels are 1, 1, 1, 1, 3, 3, 4: class 2 has no rows and class 4 has one.
    TestDatabase db(7, 3, {0, 0, 1,  1, 0.5, 1,  0, 1, 1,  1, 1.5, 1,
                           5, 4, 3,  6, 3, 3,  9, 9, 4});
    ScratchFolder folder;
    EXPECT_EQ(compute(db, folder.path("m.xml")), "");
    std::vector<double> b, w, values, vectors;
    // The reference counts four classes here, and class 2 contributes nothing because its count is
    // 0.
    reference_scatters(labelled(db), 0.0, &b, &w);
    generalised_eigen(b, w, 2, &values, &vectors);
    std::vector<double> stored = stored_list(read_text(folder.path("m.xml")), "transformation");
    ASSERT_EQ(stored.size(), 4u);  // two classes with rows besides class 1: rank 2
    // Both stored columns are compared with the first two reference columns.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(stored[i * 2 + k], vectors[i * 2 + k], 1e-7);
}

// B has rank classes - 1: well-separated classes give exactly that many
// directions, never one more from an eigenvalue that is rounding alone.
TEST(FlatdiscTransform, NoMoreThanClassesLessOneDirections)
{
    ScratchFolder folder;
    // Twenty seeds give a spurious direction produced by rounding many chances to show up if the
    // threshold let it through.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, 1.0);
        const int per_class = 100, d = 5;
        std::vector<double> means;
        for (int t = 0; t < 3 * d; ++t)
            means.push_back(1e3 * noise(random));
        std::vector<double> values;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < per_class; ++r) {
                for (int j = 0; j < d; ++j)
                    values.push_back(means[c * d + j] + 1e-3 * noise(random));
                values.push_back(c + 1);
            }
        TestDatabase db(3 * per_class, d + 1, values);
        EXPECT_EQ(compute(db, folder.path("sep.xml")), "");
        // Three classes give exactly two columns of d entries each.
        EXPECT_EQ(stored_list(read_text(folder.path("sep.xml")), "transformation").size(),
                  size_t(d * 2)) << "seed " << seed;
    }
}

// One feature: the eigenvector is exactly 1, so the whole file is known.
TEST(FlatdiscModelFile, ExactFileAndExecutionHistory)
{
    ScratchFolder folder;
    std::string file = folder.path("one.xml");
    // The rows are (1 | 1), (2 | 1), (4 | 2), (5 | 2) and (7 | 2): one feature, labels 1 and 2.
    TestDatabase db(5, 2, {1, 1, 2, 1, 4, 2, 5, 2, 7, 2});
    // The option is written as 1.000000e-02 in the file, next to the eigenvalue threshold of
    // 1.000000e-08.
    EXPECT_EQ(compute(db, file, "epsilon=0.01"), "");
    std::string expected =
        "<FLATDISC>\n\t<history>\n\t\t<item>creation time: TIME</item>\n"
        "\t\t<item>XML output file: '" + file + "'</item>\n"
        "\t\t<item>rows in original database: 5</item>\n"
        "\t\t<item>columns in original database: 1</item>\n\t</history>\n"
        "\t<initial_settings>\n\t\t<item>epsilon for W matrix diagonal: 1.000000e-02</item>\n"
        "\t\t<item>epsilon for eigenvalue testing: 1.000000e-08</item>\n"
        "\t</initial_settings>\n\t<parameters>\n\t\t<feature_number\n\t\t   value=\"1\"/>\n"
        "\t\t<transformation\n\t\t   value=\"1\"/>\n\t</parameters>\n</FLATDISC>";
    // mask_times replaces the creation and execution times with TIME, so the rest of the file can
    // be compared exactly.
    EXPECT_EQ(mask_times(read_text(file)), expected);
    std::string text = read_text(file);
    // 15 is the length of "creation time: "; taking 25 characters includes the '<' of the closing
    // tag, which has_time_layout expects.
    std::string stamp = text.substr(text.find("creation time: ") + 15, 25);
    EXPECT_TRUE(has_time_layout(stamp)) << stamp;

    std::string messages;
    // Each execution adds one "executing at" item to the history, so the second run must find two.
    for (int run = 1; run <= 2; ++run) {
        DataMatrix* result = execute(db, file, &messages);
        EXPECT_EQ(messages, "");
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->rows, 5);
        ASSERT_EQ(result->cols, 2);
        for (int r = 0; r < 5; ++r) {
            // With a transformation of 1, the projected feature equals the input and the label is
            // copied, so the output equals the input exactly.
            EXPECT_EQ(result->data[r * 2], db.values[r * 2]);
            EXPECT_EQ(result->data[r * 2 + 1], db.values[r * 2 + 1]);
        }
        matrix_free(result);
        std::string item = "\t\t<item>executing at TIME</item>\n";
        std::string grown = expected;
        for (int k = 0; k < run; ++k)
            grown.insert(grown.find("\t</history>"), item);
        EXPECT_EQ(mask_times(read_text(file)), grown);
    }
}

// Texts of any length go into the history whole.
TEST(FlatdiscModelFile, LongFileNameKeptWhole)
{
    ScratchFolder folder;
    // A 180-character base name checks that the name is not cut short in the history.
    std::string file = folder.path(std::string(180, 'n') + ".xml");
    auto db = class_data(2, 10, 2, 5);
    EXPECT_EQ(compute(*db, file), "");
    EXPECT_NE(read_text(file).find("<item>XML output file: '" + file + "'</item>"),
              std::string::npos);
    // Without the option, epsilon is 0 and is written as 0.000000e+00.
    EXPECT_NE(read_text(file).find("<item>epsilon for W matrix diagonal: 0.000000e+00</item>"),
              std::string::npos);
}

// Projection: each row times the stored transformation, label last.
TEST(FlatdiscExecute, ProjectsWithTheStoredTransformation)
{
    ScratchFolder folder;
    std::string file = folder.path("lda.xml");
    // Three classes and four features give a 4 x 2 transformation, hence eight stored entries.
    auto db = class_data(3, 12, 4, 9);
    EXPECT_EQ(compute(*db, file), "");
    std::vector<double> t = stored_list(read_text(file), "transformation");
    ASSERT_EQ(t.size(), 8u);
    std::string messages;
    DataMatrix* result = execute(*db, file, &messages);
    ASSERT_NE(result, nullptr);
    // The output has two projected columns plus the label.
    ASSERT_EQ(result->cols, 3);
    for (int r = 0; r < db->matrix.rows; ++r) {
        for (int k = 0; k < 2; ++k) {
            double expected = 0.0;
            for (int i = 0; i < 4; ++i)
                expected += db->values[r * 5 + i] * t[i * 2 + k];
            // The tolerance grows with the size of the expected value and is 1e-9 absolute near
            // zero.
            EXPECT_NEAR(result->data[r * 3 + k], expected, 1e-9 * (1 + std::fabs(expected)));
        }
        // The label passes through unchanged.
        EXPECT_EQ(result->data[r * 3 + 2], db->values[r * 5 + 4]);
    }
    matrix_free(result);
}

// Every refusal of compute_flatdisc prints its message and leaves an existing
// file as it was.
TEST(FlatdiscRefusals, ComputeLeavesTheFileUntouched)
{
    ScratchFolder folder;
    std::string file = folder.path("kept.xml");
    // A valid database for the shared argument cases; each case below breaks one rule at a time.
    TestDatabase good(4, 3, {0, 0, 1, 1, 0, 1, 0, 1, 2, 1, 1, 2});
    // A single column leaves the label alone with no features, which is expected to give "empty
    // input matrix".
    TestDatabase no_features(2, 1, {1, 2});
    std::vector<RefusalCase> cases =
        compute_argument_refusals("FLATDISC", "empty input matrix", good, no_features, file);
    // Row and column numbers in the expected messages are 1-based: for example, label_zero has
    // label 0 in its second row, hence label(2).
    TestDatabase label_zero(2, 2, {1, 1, 2, 0});
    TestDatabase label_half(2, 2, {1, 1, 2, 0.5});
    TestDatabase label_nan(2, 2, {1, NAN, 2, 1});
    TestDatabase label_negative(3, 2, {1, 1, 2, 2, 3, -1});
    TestDatabase feature_nan(2, 2, {NAN, 1, 2, 2});
    TestDatabase feature_inf(3, 3, {1, 1, 1, 2, 2, 2, 3, INFINITY, 1});
    // The second feature is 5 in every row, so its within-class spread is zero and W has a zero
    // row and column.
    TestDatabase constant(4, 3, {0, 5, 1, 1, 5, 1, 3, 5, 2, 4, 5, 2});
    TestDatabase constant_single(4, 2, {5, 1, 5, 1, 5, 2, 5, 2});
    // Every row has label 1, so B is zero and no eigenvalue passes the threshold; the expected
    // output is both printed lines, in this order.
    TestDatabase one_class(3, 2, {1, 1, 2, 1, 3, 1});
    auto label = [](int row) {
        return "compute_flatdisc: the class label in row " + std::to_string(row) +
               " is not a whole number of 1 or more\n";
    };
    TestArgument name = string_argument(file);
    cases.push_back({"label 0", {matrix_argument(label_zero), name}, label(2)});
    cases.push_back({"label 0.5", {matrix_argument(label_half), name}, label(2)});
    cases.push_back({"label NaN", {matrix_argument(label_nan), name}, label(1)});
    cases.push_back({"label -1", {matrix_argument(label_negative), name}, label(3)});
    cases.push_back({"feature NaN", {matrix_argument(feature_nan), name},
                     "compute_flatdisc: the feature in row 1, column 1 is not a finite number\n"});
    cases.push_back({"feature infinite", {matrix_argument(feature_inf), name},
                     "compute_flatdisc: the feature in row 3, column 2 is not a finite number\n"});
    cases.push_back({"singular W", {matrix_argument(constant), name},
                     "compute_flatdisc: W is singular; use the epsilon option\n"});
    cases.push_back({"singular 1 x 1 W", {matrix_argument(constant_single), name},
                     "compute_flatdisc: W is singular; use the epsilon option\n"});
    // An explicit epsilon of 0 is expected to behave like no option at all.
    cases.push_back({"singular W, epsilon 0", {matrix_argument(constant), name,
                     string_argument("epsilon=0")},
                     "compute_flatdisc: W is singular; use the epsilon option\n"});
    // A number followed by other characters is refused as a whole, and this message carries the
    // plug-in name rather than the function name.
    cases.push_back({"epsilon not a number", {matrix_argument(constant), name,
                     string_argument("epsilon=1e-3x")},
                     "FLATDISC: the option epsilon (\"1e-3x\") is not a finite number\n"});
    cases.push_back({"no eigenvalue kept", {matrix_argument(one_class), name},
                     "compute_flatdisc: no eigenvalue lies above the threshold (one class, or an epsilon "
                     "that swamps W)\ncompute_flatdisc: not enough memory!\n"});
    // expect_refusal checks each case's message against what is printed and checks the existing
    // file afterwards.
    for (const RefusalCase& c : cases)
        expect_refusal(compute_flatdisc, c, file);
}

// A model file the save could not replace or create is refused before
// anything trains.
TEST(FlatdiscRefusals, UnwritableModelFileIsRefusedBeforeTraining)
{
    TestDatabase good(4, 3, {0, 0, 1, 1, 0, 1, 0, 1, 2, 1, 1, 2});
    // The data and the option are valid, so only the output path can cause the refusal.
    expect_outputs_refused(compute_flatdisc, good, "epsilon=0.01", "FLATDISC");
}

// The singular case trains once epsilon lifts W's diagonal.
TEST(FlatdiscRefusals, EpsilonMakesASingularWUsable)
{
    ScratchFolder folder;
    // Feature 2 is constant at 5 and the class means of feature 1 are 0.5 and 3.5, so B is nonzero
    // only at (0, 0) and W is diagonal with a lifted second entry; the one direction is therefore
    // (1, 0).
    TestDatabase constant(4, 3, {0, 5, 1, 1, 5, 1, 3, 5, 2, 4, 5, 2});
    EXPECT_EQ(compute(constant, folder.path("m.xml"), "epsilon=0.5"), "");
    std::vector<double> t = stored_list(read_text(folder.path("m.xml")), "transformation");
    // Two classes give one direction with two entries.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0], 1.0, 1e-9);
    EXPECT_NEAR(t[1], 0.0, 1e-9);
}

// Every refusal of execute_flatdisc prints its message, returns nothing and
// leaves the model file as it was.
TEST(FlatdiscRefusals, ExecuteLeavesTheModelUntouched)
{
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    // Two rows with two features each and labels 1 and 2, matching feature_number 2 in the
    // well-formed model texts.
    TestDatabase db(2, 3, {1, 2, 1, 3, 4, 2});
    std::vector<RefusalCase> cases = execute_argument_refusals("FLATDISC", db, file);
    // The cases cover a missing file, a wrong root element, a list whose length is not a multiple
    // of feature_number (three entries for 2), a zero or absent feature_number, and a
    // feature_number of 3 against two features.
    struct ModelCase {
        const char* name;
        std::string text;      // file content; empty for a missing file
        std::string message;
    } models[] = {
        {"missing file", "", "Can't parse the xml document.\n" + file +
                             ": No such file or directory\nExecute FLATDISC: the XML file "
                             "name is not valid or wrong file!\n"},
        {"not a flatdisc model", handmade_model("GROUPFOLD", stored_parameters("2", "1,0,0,1")),
         "Execute FLATDISC: the XML doesn't contain proper FLATDISC element\n"},
        {"list not a multiple", handmade_model("FLATDISC", stored_parameters("2", "1,2,3")),
         "Execute FLATDISC: problems with sizes in FLATDISC parameters\n"},
        {"feature_number 0", handmade_model("FLATDISC", stored_parameters("0", "1,2")),
         "Execute FLATDISC: problems with sizes in FLATDISC parameters\n"},
        {"no feature_number", handmade_model("FLATDISC", ""),
         "Execute FLATDISC: problems with sizes in FLATDISC parameters\n"},
        {"wrong column count", handmade_model("FLATDISC", stored_parameters("3", "1,2,3")),
         "Execute FLATDISC: incompatible sizes - matrix and FLATDISC\n"},
    };
    // Every model case runs with the same database and file name; only the written text differs.
    for (const ModelCase& m : models)
        cases.push_back({m.name, {matrix_argument(db), string_argument(file)}, m.message, m.text});
    // The library's lines say why; the file is no wrong file.
    cases.push_back({"model locked by another process", {matrix_argument(db), string_argument(file)},
                     "Can't parse the xml document.\n" + file +
                         ": another process holds a lock on it\n",
                     handmade_model("FLATDISC", stored_parameters("2", "1,0,0,1")), true});
    // Row 1, (1, 2), meets 1e308 + 2e308.
    for (RefusalCase& c : finite_value_refusals("FLATDISC", db, 1, file))
        cases.push_back(c);
    for (const RefusalCase& c : cases)
        expect_refusal(execute_flatdisc, c, file);
}
