// Kernel discriminant analysis: KB and KW against their definitions on a
// hand-sized case, the directions against a Jacobi solution of the
// generalised eigenproblem, the selection, and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/warpfold/kernel_discriminant.h"
#include "tests/plugins/kernel_test_helpers.h"

// Both entry points take parallel arrays of argument values and type codes with their count and
// return a pointer whose type goes out through resultType; the training tests pass
// compute_warpfold to the shared helpers, and the projection test passes execute_warpfold.
extern "C" void* compute_warpfold(void** values, int* types, int count, int* resultType);
extern "C" void* execute_warpfold(void** values, int* types, int count, int* resultType);

namespace {

// KB and KW as the class table defines them: classes 1..C (a class without
// rows has the mean row 0), labels truncated.
void reference_scatters(const std::vector<double>& kc, const std::vector<double>& labels,
                        double epsilon, std::vector<double>* kb, std::vector<double>* kw)
{
    // classes becomes the largest truncated label, so labels 1, 2.7 and 4 give 4 and class 3 gets
    // a column even though no row carries it.
    int n = static_cast<int>(labels.size()), classes = 0;
    for (double y : labels)
        classes = std::max(classes, static_cast<int>(y));
    // sums holds n + 1 rows of classes + 1 columns: row g < n sums kernel row g per class, row n
    // counts rows per class, class c lives in column c - 1 and the last column covers all rows.
    std::vector<double> sums((n + 1) * (classes + 1), 0.0);
    auto at = [&](int g, int c) -> double& { return sums[g * (classes + 1) + c]; };
    for (int g = 0; g < n; ++g)
        for (int t = 0; t < n; ++t) {
            // The cast truncates the label, so 2.7 lands in column 1 with class 2.
            at(g, static_cast<int>(labels[t]) - 1) += kc[g * n + t];
            at(g, classes) += kc[g * n + t];
        }
    for (int t = 0; t < n; ++t) {
        at(n, static_cast<int>(labels[t]) - 1) += 1;
        at(n, classes) += 1;
    }
    // An empty class gets a count of 1 so that its zero sum divides to a mean of 0 instead of NaN.
    for (int c = 0; c <= classes; ++c)
        if (at(n, c) == 0)
            at(n, c) = 1;
    // Only rows 0..n-1 are divided, leaving the counts in row n intact; afterwards at(g, c) is the
    // mean of kernel row g over class c and at(g, classes) its mean over every row.
    for (int g = 0; g < n; ++g)
        for (int c = 0; c <= classes; ++c)
            at(g, c) /= at(n, c);
    kb->assign(n * n, 0.0);
    kw->assign(n * n, 0.0);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            // Every class from 1 to the largest counts, empty ones included (their mean row is 0),
            // and no class is weighted by its size.
            for (int c = 0; c < classes; ++c)
                (*kb)[a * n + b] += (at(a, c) - at(a, classes)) * (at(b, c) - at(b, classes));
            // Each row t is compared with the mean of its own class, and the outer products are
            // averaged over all n rows before epsilon goes on the diagonal.
            for (int t = 0; t < n; ++t) {
                int c = static_cast<int>(labels[t]) - 1;
                (*kw)[a * n + b] += (kc[a * n + t] - at(a, c)) * (kc[b * n + t] - at(b, c)) / n;
            }
            if (a == b)
                (*kw)[a * n + b] += epsilon;
        }
}

// The label is the last column of each row.
std::vector<double> labels_of(const TestDatabase& db)
{
    std::vector<double> labels;
    for (int r = 0; r < db.matrix.rows; ++r)
        labels.push_back(db.values[r * db.matrix.cols + db.matrix.cols - 1]);
    return labels;
}

// Solutions of KB v = lambda KW v through KW^-1/2 KB KW^-1/2, eigenvalues
// descending, columns v (n x n) of unit length, first entry >= 0.
void generalised_eigen(const std::vector<double>& kb, const std::vector<double>& kw, int n,
                       std::vector<double>* values, std::vector<double>* vectors)
{
    // half is U diag(omega^-1/2) U', the symmetric inverse square root of KW, so every eigenvalue
    // of KW must be positive; y then diagonalises half KB half, and v = half y solves KB v =
    // lambda KW v.
    std::vector<double> omega, u, half(n * n, 0.0), y;
    jacobi_eigen(kw, n, &omega, &u);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                half[i * n + j] += u[i * n + k] * u[j * n + k] / std::sqrt(omega[k]);
    jacobi_eigen(product(product(half, kb, n, n, n), half, n, n, n), n, values, &y);
    *vectors = product(half, y, n, n, n);
    for (int k = 0; k < n; ++k) {
        double norm = 0.0;
        for (int i = 0; i < n; ++i)
            norm += (*vectors)[i * n + k] * (*vectors)[i * n + k];
        // (*vectors)[k] is row 0 of column k; fixing its sign makes the comparison independent of
        // the sign the eigen solver picked.
        double sign = (*vectors)[k] < 0 ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i)
            (*vectors)[i * n + k] *= sign / std::sqrt(norm);
    }
}

}  // namespace

// Labels 1, 2.7 and 4: class 2.7 counts as 2, class 3 has no rows.
TEST(WarpfoldScatters, MatchTheClassTableDefinitions)
{
    // Six rows of two features and a label, with labels 1, 2.7, 4 repeated twice.
    TestDatabase db(6, 3, {0.5, 1, 1, -1, 2, 2.7, 2, 0, 4, 1.5, -0.5, 1, 0, 0.25, 2.7, -2, 1, 4});
    // As in the training cases below, code 2 goes with kernel=exp, code 1 with kernel=poly and
    // code 0 with no kernel option.
    struct Case {
        int code;
        double p[5];
        double epsilon;
    } cases[] = {{0, {0, 0, 0, 0, 0}, 0}, {2, {1.5, 0, 0, 0, 0}, 0.25}, {1, {2, 1, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int n = 6;
        std::vector<double> kc = reference_centred_kernel(features_of(db), c.code, c.p);
        std::vector<double> kb, kw;
        reference_scatters(kc, labels_of(db), c.epsilon, &kb, &kw);
        OwnedMatrix y = make_matrix(n, 1), k = make_matrix(n, n);
        for (int t = 0; t < n; ++t)
            y->data[t] = labels_of(db)[t];
        std::copy(kc.begin(), kc.end(), k->data);
        // Class 3 has no rows, so largest (4) and the present labels differ in count.
        ClassIndex classes = index_classes(y.get());
        ASSERT_EQ(classes.largest, 4);
        ASSERT_EQ(classes.present, (std::vector<int>{1, 2, 4}));
        // Four columns, one per class up to the largest label, so the empty class 3 keeps its
        // place.
        OwnedMatrix sums = make_matrix(n, 4), d = make_matrix(n, 4);
        class_kernel_means(k.get(), classes, sums.get());
        between_factor(sums.get(), classes, d.get());
        within_residuals(k.get(), sums.get(), classes);
        // dt is d transposed and et is the residual matrix transposed and divided by n, so between
        // = D D' and within = R R' / n.
        std::vector<double> dd(d->data, d->data + n * 4), dt(4 * n), et(n * n);
        for (int a = 0; a < n; ++a)
            for (int c2 = 0; c2 < 4; ++c2)
                dt[c2 * n + a] = dd[a * 4 + c2];
        for (int a = 0; a < n; ++a)
            for (int t = 0; t < n; ++t)
                et[t * n + a] = k->data[a * n + t] / n;
        std::vector<double> between = product(dd, dt, n, 4, n);
        std::vector<double> within =
            product(std::vector<double>(k->data, k->data + n * n), et, n, n, n);
        for (int t = 0; t < n * n; ++t) {
            EXPECT_NEAR(between[t], kb[t], 1e-12) << t;
            // t % (n + 1) == 0 picks the diagonal of a row-major n x n matrix; the residual
            // product carries no epsilon, so the test adds it there before comparing with the
            // reference KW.
            EXPECT_NEAR(within[t] + (t % (n + 1) == 0 ? c.epsilon : 0.0), kw[t], 1e-12) << t;
        }
    }
}

// The stored rows are the generalised eigenvectors of the largest
// eigenvalues, each scaled to unit norm in the kernel's feature space.
TEST(WarpfoldTraining, DirectionsSolveTheGeneralisedEigenproblem)
{
    // expected_m is the number of directions kept: 3 classes give 2, feanum=1 caps that at 1, 4
    // classes would give 3 but d = 2 keeps 2, and 2 classes give 1.
    struct Case {
        int n, d, classes;
        const char* options;
        int code;
        double p[5];
        double epsilon;
        int expected_m;
    } cases[] = {
        {12, 3, 3, "kernel=exp sigma=2 epsilon=0.01", 2, {2, 0, 0, 0, 0}, 0.01, 2},
        {12, 3, 3, "kernel=exp sigma=2 epsilon=0.01 feanum=1", 2, {2, 0, 0, 0, 0}, 0.01, 1},
        {15, 2, 4, "epsilon=0.1", 0, {0, 0, 0, 0, 0}, 0.1, 2},  // bounded by d
        {10, 4, 2, "kernel=poly degree=2 epsilon=0.5", 1, {2, 1, 0, 0, 0}, 0.5, 1},
    };
    ScratchFolder folder;
    std::string file = folder.path("kda.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The seed depends on n, so each case draws different data.
        auto db = kernel_data(c.n, c.d, c.classes, 0.7, 300 + c.n);
        EXPECT_EQ(train_quietly(compute_warpfold, *db, file, c.options), "");
        Rows rows = features_of(*db);
        std::vector<double> kb, kw, values, vectors;
        reference_scatters(reference_centred_kernel(rows, c.code, c.p), labels_of(*db),
                           c.epsilon, &kb, &kw);
        generalised_eigen(kb, kw, c.n, &values, &vectors);
        std::string text = read_text(file);
        // newcolumn stores the count of kept directions as a one-element list.
        ASSERT_EQ(stored_list(text, "newcolumn"), std::vector<double>{double(c.expected_m)});
        auto stored = stored_rows(text, "V", c.n);
        for (int j = 0; j < c.expected_m; ++j) {
            EXPECT_GT(values[j], 1e-8);
            // Dividing v by sqrt(v' K v) gives the direction unit norm in feature space; because
            // the reference has a non-negative first entry, the stored rows must follow the same
            // sign.
            double r = 0.0;  // v' K v with the uncentred kernel
            for (int g = 0; g < c.n; ++g)
                for (int k = 0; k < c.n; ++k)
                    r += reference_kernel(&rows.x[g * c.d], &rows.x[k * c.d], c.d, c.code, c.p) *
                         vectors[g * c.n + j] * vectors[k * c.n + j];
            // The tolerance is relative to the size of the direction's first entry, plus 1e-9 for
            // entries near zero.
            for (int g = 0; g < c.n; ++g)
                EXPECT_NEAR(stored[g][j], vectors[g * c.n + j] / std::sqrt(r),
                            1e-6 * std::fabs(vectors[j] / std::sqrt(r)) + 1e-9)
                    << "direction " << j << " row " << g;
        }
    }
}

// KB has rank classes - 1; a small epsilon leaves KW nearly singular, yet no
// direction beyond that rank is kept.
TEST(WarpfoldTraining, NoMoreThanClassesLessOneDirections)
{
    ScratchFolder folder;
    std::string file = folder.path("kda.xml");
    // Twelve seeds of 45 rows, 8 features and 3 classes, with epsilon 1e-9.
    for (int seed = 0; seed < 12; ++seed) {
        auto db = kernel_data(45, 8, 3, 0.3, 500 + seed);
        EXPECT_EQ(train_quietly(compute_warpfold, *db, file, "kernel=exp sigma=1 epsilon=1e-9"), "");
        // The vectors compare lexicographically, so the one-element list {m} is at most {2}
        // exactly when m <= 2.
        EXPECT_LE(stored_list(read_text(file), "newcolumn"), std::vector<double>{2.0})
            << "seed " << seed;
    }
}

TEST(WarpfoldTraining, RefusalsWriteNoModel)
{
    // Each case gives rows, columns, the values row by row (label last), the options (nullptr for
    // none) and the expected standard error; labels are 1, 2, 1, 2 unless the case changes them,
    // and rows and columns count from 1 in the messages.
    expect_training_refusals(compute_warpfold, {
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, nullptr,
         "compute_warpfold: KW is singular; use the epsilon option\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, "kernel=exp",
         "compute_warpfold: KW is singular; use the epsilon option\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, "epsilon=0.1 feanum=0",
         "compute_warpfold: selected directions are not exist!\n"},
        {4, 3, {1, 2, 1, 1, 2, 2, 1, 2, 1, 1, 2, 2}, "epsilon=0.1",  // equal rows: KB = 0
         "compute_warpfold: selected directions are not exist!\n"},
        {4, 3, {1, 2, 1, 3, 1, 0, 0, 5, 1, 2, 2, 2}, "epsilon=0.1",
         "compute_warpfold: the class label in row 2 is not a whole number of 1 or more\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, NAN, 2, 2, 2}, "epsilon=0.1",
         "compute_warpfold: the class label in row 3 is not a whole number of 1 or more\n"},
        {4, 3, {1, 2, 1, 3, INFINITY, 2, 0, 5, 1, 2, 2, 2}, "epsilon=0.1",
         "compute_warpfold: the feature in row 2, column 2 is not a finite number\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, "epsilon=0.1 kernel=exp sigma=0",
         "compute_warpfold: sigma gives the exponential kernel no width\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, "epsilon=inf",
         "compute_warpfold: the option epsilon (\"inf\") is not a finite number\n"},
        {4, 3, {1, 2, 1, 3, 1, 2, 0, 5, 1, 2, 2, 2}, "epsilon=0.1 kernel=poly delta=nan",
         "compute_warpfold: the option delta (\"nan\") is not a finite number\n"},
    });
}

TEST(WarpfoldProjection, MessagesNameTheExecuteFunction)
{
    // The broken models are built under the WARPFOLD tag with a V matrix.
    std::vector<BrokenModel> cases = broken_models("WARPFOLD", "execute_warpfold", "V");
    expect_broken_models_refused(execute_warpfold, cases);
    ScratchFolder folder;
    std::string file = folder.path("model.xml");
    TestDatabase good(3, 2, {1, 1, 2, 1, 4, 2}), no_features(3, 1, {1, 2, 3});
    for (const RefusalCase& c : compute_argument_refusals("compute_warpfold",
                                                          "empty the input matrix", good,
                                                          no_features, file))
        expect_refusal(compute_warpfold, c, file);
    // c is taken by value so the message rewrite changes only the copy: the shared texts begin
    // with "Execute WARPFOLD", which is replaced by the function name.
    for (RefusalCase c : execute_argument_refusals("WARPFOLD", good, file)) {
        c.message.replace(0, std::string("Execute WARPFOLD").size(), "execute_warpfold");
        expect_refusal(execute_warpfold, c, file);
    }
}

// Six rows of two features in two classes; the unwritable output must be refused before any
// training runs.
TEST(WarpfoldTraining, UnwritableModelFileIsRefusedBeforeTraining)
{
    auto db = kernel_data(6, 2, 2, 0.5, 12);
    expect_outputs_refused(compute_warpfold, *db, "epsilon=0.1", "compute_warpfold");
}
