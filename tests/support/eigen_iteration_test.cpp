// The capped eigen iterations on matrices that defeat plain shifted QR, at
// extreme scales, with repeated eigenvalues and with badly balanced rows;
// eigenvectors of symmetric and general matrices by their residuals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "reference.h"
#include "support/block_product.h"
#include "support/eigen.h"
#include "support/random.h"
#include "support/tridiagonal.h"

namespace {

// Symmetric n x n with about a third of its entries nonzero, or with a zero
// diagonal, entries from {-1, 0.01, 1, 2.5}-like values.
Matrix sparse_symmetric(int n, std::mt19937& engine, bool zero_diagonal)
{
    std::uniform_int_distribution<int> pick(0, 5);
    const double choices[] = {0, 0, 1, -1, 0.01, 2.5};
    Matrix a = make_matrix(n, n, std::vector<double>(n * n, 0.0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            double v = (zero_diagonal && i == j) ? 0.0 : choices[pick(engine)];
            a->data[i * n + j] = a->data[j * n + i] = v;
        }
    return a;
}

// Both eigenvalue routines against Jacobi: the symmetric one in order, the
// general one as a set with imaginary parts at rounding level (the values of
// a symmetric matrix are well determined for any method that is backward
// stable).
void expect_jacobi(const DataMatrix* a, const std::string& label)
{
    int n = a->rows;
    double tolerance = 1e-12 * std::max(1.0, largest_entry(a));
    std::vector<double> expected = jacobi_eigenvalues(a);
    Matrix symm = make_column(std::vector<double>(n, 7));
    ASSERT_EQ(matrix_eigenvalues_symm(a, symm.get()), 1) << label;
    Matrix re = make_column(std::vector<double>(n, 7)), im = make_column(std::vector<double>(n, 7));
    ASSERT_EQ(matrix_eigenvalues(a, re.get(), im.get()), 1) << label;
    std::vector<double> general = values_of(re.get());
    std::sort(general.rbegin(), general.rend());
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(symm->data[i], expected[i], tolerance) << label << " value " << i;
        EXPECT_NEAR(general[i], expected[i], tolerance) << label;
        EXPECT_NEAR(im->data[i], 0.0, tolerance) << label;
    }
}

TEST(EigenIteration, MatricesThatStallPlainShiftsMatchJacobi)
{
    std::vector<std::pair<std::string, Matrix>> cases;
    cases.emplace_back("stall", make_matrix(3, 3, {0, 0.01, 0, 0.01, 0, 1, 0, 1, 0}));
    cases.emplace_back("tiny corner",
                       make_matrix(3, 3, {0, 0, -2.24e-49, 0, 0, -1, -2.24e-49, -1, 0}));
    cases.emplace_back("one-hot kernel", make_matrix(3, 3, {2. / 3, -1. / 3, -1. / 3, -1. / 3, 2. / 3,
                                                           -1. / 3, -1. / 3, -1. / 3, 2. / 3}));
    std::mt19937 engine(4);
    for (int round = 0; round < 400; round++) {
        int n = 2 + round % 5;
        cases.emplace_back("sparse " + std::to_string(round),
                           sparse_symmetric(n, engine, round % 2 == 1));
    }
    for (auto& [label, a] : cases)
        expect_jacobi(a.get(), label);
}

// A V = V diag(evals) to 1e-10 |A| (plus the precision of the values when
// they are known only to a coarser spacing), unit columns with first entry
// >= 0, and (symmetric a) V'V = I.
void expect_vectors(const DataMatrix* a, const DataMatrix* evals, const DataMatrix* v,
                    bool orthogonal, const std::string& label, double spacing = 0.0)
{
    int n = a->rows, k = v->cols;
    double scale = largest_entry(a);
    for (int c = 0; c < k; c++) {
        std::vector<double> column = column_of(v, c);
        std::vector<double> av = times(a, column);
        for (int r = 0; r < n; r++)
            EXPECT_LE(std::fabs(av[r] - evals->data[c] * column[r]), 1e-10 * scale + spacing)
                << label << " column " << c;
        EXPECT_GE(column[0], 0.0) << label;
        for (int d = 0; d <= c; d++) {
            double dot = 0;
            for (int r = 0; r < n; r++)
                dot += column[r] * v->data[r * k + d];
            if (orthogonal || d == c) {
                EXPECT_NEAR(dot, d == c ? 1.0 : 0.0, 1e-10) << label << " " << c << "," << d;
            }
        }
    }
}

// m times 2^-exponent entry by entry: exact, also for subnormal entries.
Matrix times_power_of_two(const DataMatrix* m, int exponent)
{
    Matrix scaled = make_matrix(m->rows, m->cols, values_of(m));
    for (int t = 0; t < m->rows * m->cols; t++)
        scaled->data[t] = std::ldexp(scaled->data[t], -exponent);
    return scaled;
}

// At 1e-315 the entries are subnormal, and so are the eigenvalues, known
// only to the spacing of those numbers; the vectors are checked on exact
// copies of a and the values brought to unit scale, where the check's own
// products do not underflow. The 4 x 4 in units of the smallest subnormal
// has eigenvalues 2000.76, 2000.43, 1999.52 and -2000.70, given as 2001,
// 2000, 2000 and -2001, yet needs the orthogonal vectors of distinct ones.
TEST(EigenIteration, SymmetricVectorsAtEveryScale)
{
    Matrix random = symmetrised(random_matrix(7, 7, 71).get());
    Matrix clustered = make_matrix(4, 4, {15, 918, 1338, -1170, 918, 1576, -619, 541, 1338,
                                          -619, 1098, 788, -1170, 541, 788, 1311});
    const struct { const DataMatrix* base; double scale; } cases[] = {
        {random.get(), 1e-315}, {random.get(), 1e-150}, {random.get(), 1e-10}, {random.get(), 1.0},
        {random.get(), 1e150},  {clustered.get(), DBL_TRUE_MIN}, {clustered.get(), 8 * DBL_TRUE_MIN},
        {clustered.get(), 1.0}};
    for (const auto& c : cases) {
        int n = c.base->rows;
        Matrix a = make_matrix(n, n, values_of(c.base));
        for (int t = 0; t < n * n; t++)
            a->data[t] *= c.scale;
        Matrix values = make_column(std::vector<double>(n, 0));
        ASSERT_EQ(matrix_eigenvalues_symm(a.get(), values.get()), 1);
        Matrix v = make_matrix(n, n, std::vector<double>(n * n, 0));
        ASSERT_EQ(matrix_eigenvectors(a.get(), values.get(), v.get()), 1) << c.scale;
        int exponent;
        std::frexp(largest_entry(a.get()), &exponent);
        expect_vectors(times_power_of_two(a.get(), exponent).get(),
                       times_power_of_two(values.get(), exponent).get(), v.get(), true,
                       "n " + std::to_string(n) + ", scale " + std::to_string(c.scale),
                       std::ldexp(DBL_TRUE_MIN, -exponent));
    }
}

// What the eigenvector call returns for a, its start vectors drawn from the
// same point of the sequence each time.
std::vector<double> vectors_of(const DataMatrix* a, const DataMatrix* evals,
                               const KeptReduction* kept)
{
    Matrix v = make_matrix(a->rows, evals->rows, std::vector<double>(a->rows * evals->rows, 0));
    seed_random15(5);
    EXPECT_EQ(matrix_eigenvectors(a, evals, v.get(), kept), 1);
    return values_of(v.get());
}

TEST(EigenIteration, RepeatedEigenvaluesGiveOrthogonalVectors)
{
    struct Case {
        std::string label;
        Matrix a;
    };
    std::vector<Case> cases;
    // J + I: eigenvalues 5 and 1 three times.
    cases.push_back({"J + I", make_matrix(4, 4, {2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2})});
    cases.push_back({"identity", make_matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})});
    // The centred linear kernel of one-hot rows: 0 once, 1 twice.
    cases.push_back({"one-hot", make_matrix(3, 3, {2. / 3, -1. / 3, -1. / 3, -1. / 3, 2. / 3,
                                                   -1. / 3, -1. / 3, -1. / 3, 2. / 3})});
    // J + I with one entry off by a rounding of a product: still symmetric
    // to both routines, so the vectors of 1 stay orthogonal.
    cases.push_back({"J + I, a01 + 4e-15",
                     make_matrix(4, 4, {2, 1 + 4e-15, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2})});
    for (Case& c : cases) {
        int n = c.a->rows;
        Matrix values = make_column(std::vector<double>(n, 0));
        KeptReduction kept;
        ASSERT_EQ(matrix_eigenvalues_symm(c.a.get(), values.get(), &kept), 1);
        // With the kept form and without it the same judgement, the same vectors.
        std::vector<double> found = vectors_of(c.a.get(), values.get(), &kept);
        EXPECT_EQ(found, vectors_of(c.a.get(), values.get(), nullptr)) << c.label;
        expect_vectors(c.a.get(), values.get(), make_matrix(n, n, found).get(), true, c.label);
    }
}

// S diag(values) S^-1 for a random S: a general matrix with known real
// eigenvalues.
Matrix similar_to_diagonal(const std::vector<double>& values, unsigned seed)
{
    int n = static_cast<int>(values.size());
    Matrix s = random_matrix(n, n, seed);
    for (int i = 0; i < n; i++)
        s->data[i * n + i] += 3.0;
    Matrix inverse = make_matrix(n, n, values_of(s.get()));
    EXPECT_NE(matrix_invert(inverse.get()), 0.0);
    Matrix a(matrix_alloc(n, n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double sum = 0;
            for (int k = 0; k < n; k++)
                sum += s->data[i * n + k] * values[k] * inverse->data[k * n + j];
            a->data[i * n + j] = sum;
        }
    return a;
}

TEST(EigenIteration, GeneralMatricesValuesAndVectors)
{
    struct Case {
        std::vector<double> values;
        std::vector<double> row_scales;  // a := D^-1 a D, which keeps the eigenvalues
    } cases[] = {
        {{4, 2, 1, -3}, {1, 1, 1, 1}},
        {{4, 2, 1, -3}, {1e8, 1, 1e-8, 1e4}},
        {{10, 0.5, 0.25, 0.125, -7}, {1, 1e-6, 1e6, 1, 1e3}},
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(c.values.size());
        Matrix a = similar_to_diagonal(c.values, 80 + n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                a->data[i * n + j] *= c.row_scales[j] / c.row_scales[i];
        Matrix re = make_column(std::vector<double>(n, 0)), im = make_column(std::vector<double>(n, 0));
        ASSERT_EQ(matrix_eigenvalues(a.get(), re.get(), im.get()), 1);
        std::vector<double> found = values_of(re.get()), expected = c.values;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(found[i], expected[i], 1e-9 * std::fabs(expected[i])) << n;
            EXPECT_EQ(im->data[i], 0.0);
        }
        if (c.row_scales[1] != 1)
            continue;  // vectors of a badly balanced matrix are not well determined
        Matrix v = make_matrix(n, n, std::vector<double>(n * n, 0));
        ASSERT_EQ(matrix_eigenvectors(a.get(), re.get(), v.get()), 1);
        expect_vectors(a.get(), re.get(), v.get(), false, "general " + std::to_string(n));
    }
}

// The rotation has no real eigenvector: the real part 0 of its eigenvalues
// gives iterates that turn forever, and the call is refused, not reported as
// done with whatever the last pass held.
TEST(EigenIteration, NoEigenvectorIsAFailure)
{
    Matrix rotation = make_matrix(2, 2, {0, -1, 1, 0});
    Matrix evals = make_column({0});
    Matrix vecs = make_matrix(2, 1, {7, 7});
    testing::internal::CaptureStderr();
    EXPECT_EQ(matrix_eigenvectors(rotation.get(), evals.get(), vecs.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "matrix_eigenvectors: the inverse iteration found no eigenvector\n");
    EXPECT_EQ(values_of(vecs.get()), (std::vector<double>{7, 7}));
}

// A simple eigenvalue asked for twice has one vector, not two: the second is
// refused at every scale, also where the values are subnormal and known only
// to their spacing.
TEST(EigenIteration, SimpleEigenvalueTwiceIsRefusedAtEveryScale)
{
    for (double scale : {1.0, 1e-200, 1e-310, 1e-320}) {
        Matrix a = make_matrix(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
        for (int t = 0; t < 9; t++)
            a->data[t] *= scale;
        Matrix values = make_column({0, 0, 0});
        ASSERT_EQ(matrix_eigenvalues_symm(a.get(), values.get()), 1);
        Matrix twice = make_column({values->data[0], values->data[0]});
        Matrix vecs = make_matrix(3, 2, std::vector<double>(6, 7));
        testing::internal::CaptureStderr();
        EXPECT_EQ(matrix_eigenvectors(a.get(), twice.get(), vecs.get()), 0) << scale;
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace

// A kept reduction gives the vectors a fresh one gives, bit for bit, and is
// ignored for any matrix other than the one it was made from, even in the
// same storage.
TEST(EigenIteration, KeptReductionServesOnlyItsOwnMatrix)
{
    const int n = 9;
    Matrix a = symmetrised(random_matrix(n, n, 91).get());
    Matrix values = make_column(std::vector<double>(n, 0));
    KeptReduction kept;
    ASSERT_EQ(matrix_eigenvalues_symm(a.get(), values.get(), &kept), 1);
    ASSERT_NE(kept.form, nullptr);
    Matrix top = make_column({values->data[0], values->data[1], values->data[n - 1]});
    EXPECT_EQ(vectors_of(a.get(), top.get(), &kept), vectors_of(a.get(), top.get(), nullptr));

    Matrix copy = make_matrix(n, n, values_of(a.get()));
    EXPECT_EQ(vectors_of(copy.get(), top.get(), &kept), vectors_of(copy.get(), top.get(), nullptr))
        << "another storage";
    a->data[3 * n + 5] += 0.25;
    a->data[5 * n + 3] += 0.25;
    Matrix changed = make_column(std::vector<double>(n, 0));
    ASSERT_EQ(matrix_eigenvalues_symm(a.get(), changed.get()), 1);
    Matrix first = make_column({changed->data[0]});
    std::vector<double> found = vectors_of(a.get(), first.get(), &kept);
    EXPECT_EQ(found, vectors_of(a.get(), first.get(), nullptr)) << "changed entries";
    expect_vectors(a.get(), first.get(), make_matrix(n, 1, found).get(), true, "changed entries");
}

// A matrix that is not symmetric keeps its general eigenvectors when an
// eigenvalue call has kept the form of its symmetric part.
TEST(EigenIteration, KeptReductionOfAGeneralMatrixIsNotUsed)
{
    Matrix a = make_matrix(2, 2, {2, 1, 0, 3});  // eigenvectors (1, 0) and (1, 1) / sqrt 2
    Matrix symmetric_values = make_column({0, 0});
    KeptReduction kept;
    ASSERT_EQ(matrix_eigenvalues_symm(a.get(), symmetric_values.get(), &kept), 1);
    Matrix values = make_column({3, 2});
    std::vector<double> found = vectors_of(a.get(), values.get(), &kept);
    const double h = 1 / std::sqrt(2.0);
    std::vector<double> expected = {h, 1, h, 0};
    for (int t = 0; t < 4; t++)
        EXPECT_NEAR(found[t], expected[t], 1e-9) << t;
}

// The eigenvector call takes the form it is handed rather than reducing a
// again, yet checks what it finds against a: given the form of another
// matrix b under a's fingerprint (as entries changed without changing the
// fingerprint would give), it refuses b's eigenvectors, for b's eigenvalues
// as for a's, and leaves vecs as it was.
TEST(EigenIteration, VectorsOfAForeignKeptFormAreRefused)
{
    const int n = 6;
    Matrix a = symmetrised(random_matrix(n, n, 61).get());
    Matrix b = symmetrised(random_matrix(n, n, 62).get());
    Matrix values_a = make_column(std::vector<double>(n, 0));
    Matrix values_b = make_column(std::vector<double>(n, 0));
    KeptReduction kept_a, kept_b;
    ASSERT_EQ(matrix_eigenvalues_symm(a.get(), values_a.get(), &kept_a), 1);
    ASSERT_EQ(matrix_eigenvalues_symm(b.get(), values_b.get(), &kept_b), 1);
    kept_a.form = std::move(kept_b.form);
    for (const DataMatrix* values : {values_a.get(), values_b.get()}) {
        Matrix vecs = make_matrix(n, n, std::vector<double>(n * n, 7));
        testing::internal::CaptureStderr();
        EXPECT_EQ(matrix_eigenvectors(a.get(), values, vecs.get(), &kept_a), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "matrix_eigenvectors: the inverse iteration found no eigenvector\n");
        EXPECT_EQ(values_of(vecs.get()), std::vector<double>(n * n, 7));
    }
}

// The largest |x_i - y_i| relative to the largest |y_i|.
double relative_gap(const std::vector<double>& x, const std::vector<double>& y)
{
    double gap = 0.0, scale = 0.0;
    for (size_t i = 0; i < x.size(); i++) {
        gap = std::max(gap, std::fabs(x[i] - y[i]));
        scale = std::max(scale, std::fabs(y[i]));
    }
    return scale > 0.0 ? gap / scale : gap;
}

// The reflections gathered in blocks and applied as matrix products (to
// rows of vectors, and to the identity for Q') give what they give one at
// a time, to rounding: at orders inside the first block of 64, at its end,
// just past it and over several blocks, for one vector, for more rows than
// a block has reflections, and for more than one group of 256 rows.
TEST(EigenIteration, BlockedReflectionsMatchOneAtATime)
{
    for (int n : {1, 2, 17, 64, 65, 66, 130, 301}) {
        Matrix a = symmetrised(random_matrix(n, n, 7 + n).get());
        TridiagonalForm t;
        reduce_to_tridiagonal(a.get(), &t);
        const double rounding = 8 * n * DBL_EPSILON;
        for (int k : {1, 70, 300}) {
            std::vector<double> to = values_of(random_matrix(k, n, 100 + k).get());
            std::vector<double> from = to, to_one = to, from_one = to;
            rows_to_tridiagonal_basis(t, to.data(), k);
            rows_from_tridiagonal_basis(t, from.data(), k);
            for (int i = 0; i < k; i++) {
                to_tridiagonal_basis(t, &to_one[static_cast<size_t>(i) * n]);
                from_tridiagonal_basis(t, &from_one[static_cast<size_t>(i) * n]);
            }
            EXPECT_LE(relative_gap(to, to_one), rounding) << n << " " << k;
            EXPECT_LE(relative_gap(from, from_one), rounding) << n << " " << k;
        }
        // Row r of Q' is (Q e_r)'.
        std::vector<double> q(static_cast<size_t>(n) * n), q_one(q.size(), 0.0);
        reflections_transposed(t, q.data());
        for (int r = 0; r < n; r++) {
            double* row = &q_one[static_cast<size_t>(r) * n];
            row[r] = 1.0;
            from_tridiagonal_basis(t, row);
        }
        EXPECT_LE(relative_gap(q, q_one), rounding) << n;
    }
}

// The reduction one reflection at a time, each applied to the whole
// (scaled) matrix as a rank-2 update: the route the panels replace. Same
// reflections as reduce_to_tridiagonal (H x = g e_m, v[m] = 1), on a copy
// of symmetric a times 2^-exponent, full storage; the result has the
// layout of TridiagonalForm, so the eigen steps read both alike. reversed:
// each product A v summed from its last column, a route that differs from
// the plain one by rounding alone.
TridiagonalForm plain_reduction(const DataMatrix* a, int exponent, bool reversed)
{
    int n = a->rows;
    std::vector<double> m(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            m[i * n + j] = std::ldexp(a->data[i * n + j], -exponent);
    TridiagonalForm t;
    t.n = n;
    t.exponent = exponent;
    t.work = allocate_work_block(static_cast<size_t>(n) * (n + 1) / 2);
    t.beta.assign(n, 0.0);
    t.diag.assign(n, 0.0);
    t.off.assign(n, 0.0);
    std::vector<double> p(n), v(n);
    for (int i = n - 1; i >= 1; i--) {
        int last = i - 1;
        double alpha = m[i * n + last], below = 0.0;
        for (int k = 0; k < last; k++)
            below = std::hypot(below, m[i * n + k]);
        double* stored = &t.work[static_cast<size_t>(i) * (i + 1) / 2];
        t.diag[i] = m[i * n + i];
        t.off[i - 1] = alpha;
        if (below == 0.0) {
            std::copy_n(&m[i * n], i, stored);
            continue;
        }
        double g = alpha >= 0.0 ? -std::hypot(alpha, below) : std::hypot(alpha, below);
        double tau = (g - alpha) / g;
        for (int k = 0; k < last; k++)
            v[k] = m[i * n + k] / (alpha - g);
        v[last] = 1.0;
        std::copy_n(v.begin(), i, stored);
        t.beta[i] = tau;
        t.off[i - 1] = g;
        double vp = 0.0;
        for (int r = 0; r < i; r++) {
            p[r] = 0.0;
            for (int k = 0; k < i; k++) {
                int c = reversed ? i - 1 - k : k;
                p[r] += tau * m[r * n + c] * v[c];
            }
            vp += v[r] * p[r];
        }
        for (int r = 0; r < i; r++)
            p[r] -= 0.5 * tau * vp * v[r];
        for (int r = 0; r < i; r++)
            for (int c = 0; c < i; c++)
                m[r * n + c] -= v[r] * p[c] + p[r] * v[c];
    }
    t.diag[0] = m[0];
    return t;
}

// The largest |A v - L v| over the eigenpairs that QL gives on form t (Q'
// rotated), with A = 2^-exponent a (exact here, as in the form, so no check
// product sinks among the subnormal numbers) and relative to its largest
// |entry|, and the largest |V V' - I|.
std::pair<double, double> form_residuals(const DataMatrix* a, const TridiagonalForm& t)
{
    int n = t.n;
    Matrix scaled = times_power_of_two(a, t.exponent);
    std::vector<double> rows(static_cast<size_t>(n) * n), values;
    reflections_transposed(t, rows.data());
    EXPECT_TRUE(tridiagonal_ql(t, &values, rows.data(), n));
    double residual = 0.0, orthogonality = 0.0;
    for (int j = 0; j < n; j++) {
        std::vector<double> x(&rows[static_cast<size_t>(j) * n],
                              &rows[static_cast<size_t>(j + 1) * n]);
        std::vector<double> ax = times(scaled.get(), x);
        for (int r = 0; r < n; r++)
            residual = std::max(residual, std::fabs(ax[r] - values[j] * x[r]));
        for (int k = 0; k <= j; k++) {
            double dot = 0.0;
            for (int r = 0; r < n; r++)
                dot += rows[static_cast<size_t>(k) * n + r] * x[r];
            orthogonality = std::max(orthogonality, std::fabs(dot - (j == k ? 1.0 : 0.0)));
        }
    }
    return {residual / std::max(largest_entry(scaled.get()), DBL_MIN), orthogonality};
}

// The largest of relative_gap over T's diagonal and off-diagonal, the
// reflections' factors and their vectors.
double form_gap(const TridiagonalForm& t, const TridiagonalForm& u)
{
    double gap = std::max({relative_gap(t.diag, u.diag), relative_gap(t.off, u.off),
                           relative_gap(t.beta, u.beta)});
    for (int i = 1; i < t.n; i++) {
        const double* v = &t.work[static_cast<size_t>(i) * (i + 1) / 2];
        const double* w = &u.work[static_cast<size_t>(i) * (i + 1) / 2];
        gap = std::max(gap, relative_gap(std::vector<double>(v, v + i), std::vector<double>(w, w + i)));
    }
    return gap;
}

// The reduction by panels of steps, updated by matrix products, against
// the plain one, for orders around the panel of 32 steps and the tiles of
// 4 x 8 entries, for steps without reflection, and at the extreme scales
// the scaled copy serves. T's entries and the reflections of the late steps
// are sensitive to the order of sums (more so as n grows), so the two
// routes may differ by a few times what the plain route differs from itself
// with its sums reversed; eigenvalues agree to rounding, and the eigenpairs
// are as good. The widest kernel and the pairs give the same bits.
TEST(EigenIteration, PanelReductionMatchesThePlainOne)
{
    struct Case {
        int n;
        double scale;
        int kind;  // 0 random, 1 sparse (steps without reflection), 2 diagonal
    };
    const Case cases[] = {{1, 1, 0},      {2, 1, 0},       {3, 1, 0},       {9, 1, 0},
                          {33, 1, 0},     {34, 1, 0},      {66, 1, 0},      {97, 1, 1},
                          {130, 1, 0},    {301, 1, 0},     {40, 1, 2},      {70, 1e-315, 0},
                          {70, 1e300, 1}, {257, 3e-7, 0}};
    for (const Case& c : cases) {
        std::mt19937 engine(c.n);
        Matrix a = c.kind == 1 ? sparse_symmetric(c.n, engine, false)
                               : symmetrised(random_matrix(c.n, c.n, 40 + c.n).get());
        for (int i = 0; i < c.n; i++)
            for (int j = 0; j < c.n; j++)
                a->data[i * c.n + j] = c.kind == 2 && i != j ? 0.0 : a->data[i * c.n + j] * c.scale;
        char label[64];
        std::snprintf(label, sizeof label, "n %d at %g", c.n, c.scale);
        TridiagonalForm t, pairs;
        reduce_to_tridiagonal(a.get(), &t);
        reduce_to_tridiagonal(a.get(), &pairs, ProductKernel::pairs);
        size_t stored = static_cast<size_t>(c.n) * (c.n + 1) / 2;
        EXPECT_TRUE(std::equal(&t.work[0], &t.work[0] + stored, &pairs.work[0])) << label;
        EXPECT_EQ(t.diag, pairs.diag) << label;
        EXPECT_EQ(t.off, pairs.off) << label;
        TridiagonalForm plain = plain_reduction(a.get(), t.exponent, false);
        TridiagonalForm reversed = plain_reduction(a.get(), t.exponent, true);
        double rounding = 16 * c.n * DBL_EPSILON;
        EXPECT_LE(form_gap(t, plain), std::max(8 * form_gap(reversed, plain), rounding)) << label;
        std::vector<double> values, plain_values;
        ASSERT_TRUE(tridiagonal_ql(t, &values, nullptr, 0)) << label;
        ASSERT_TRUE(tridiagonal_ql(plain, &plain_values, nullptr, 0)) << label;
        std::sort(values.begin(), values.end());
        std::sort(plain_values.begin(), plain_values.end());
        EXPECT_LE(relative_gap(values, plain_values), rounding) << label;
        std::pair<double, double> blocked = form_residuals(a.get(), t);
        std::pair<double, double> one_at_a_time = form_residuals(a.get(), plain);
        EXPECT_LE(blocked.first, std::max(2 * one_at_a_time.first, rounding)) << label;
        EXPECT_LE(blocked.second, std::max(2 * one_at_a_time.second, rounding)) << label;
    }
}

// c -= a b against the plain triple loop, for shapes that leave partial
// tiles, cross the packed blocks of depth and columns, and read a and b
// through strides and two scale factors; the widest kernel the machine has
// and the pairs give the same bits.
TEST(EigenIteration, BlockProductsMatchThePlainSum)
{
    struct Shape {
        int rows, cols, depth;
        bool transposed_b;  // b read from the transpose of its storage
        double first, second;
    };
    const Shape shapes[] = {{1, 1, 1, false, 1, 1},   {3, 5, 7, true, 1, 1},
                            {9, 6, 300, false, 1, 1}, {130, 259, 513, true, 0.5, 0.25},
                            {4, 4, 256, false, 1, 1}, {6, 700, 3, true, 2, 8}};
    for (const Shape& s : shapes) {
        std::vector<double> a = values_of(random_matrix(s.rows, s.depth, 1).get());
        std::vector<double> b = values_of(random_matrix(s.depth, s.cols, 2).get());
        std::vector<double> c = values_of(random_matrix(s.rows, s.cols, 3).get());
        std::vector<double> plain = c, pairs = c;
        BlockView bv = s.transposed_b ? BlockView{b.data(), 1, static_cast<size_t>(s.depth)}
                                      : BlockView{b.data(), static_cast<size_t>(s.cols), 1};
        bv.first = s.first;
        bv.second = s.second;
        subtract_product({a.data(), static_cast<size_t>(s.depth), 1}, bv, s.rows, s.cols, s.depth,
                         c.data(), s.cols);
        subtract_product({a.data(), static_cast<size_t>(s.depth), 1}, bv, s.rows, s.cols, s.depth,
                         pairs.data(), s.cols, ProductKernel::pairs);
        EXPECT_EQ(c, pairs) << s.rows << "x" << s.cols;
        for (int i = 0; i < s.rows; i++)
            for (int j = 0; j < s.cols; j++) {
                double sum = 0.0;
                for (int p = 0; p < s.depth; p++) {
                    size_t at = s.transposed_b ? static_cast<size_t>(j) * s.depth + p
                                               : static_cast<size_t>(p) * s.cols + j;
                    sum += a[static_cast<size_t>(i) * s.depth + p] * (b[at] * s.first * s.second);
                }
                plain[static_cast<size_t>(i) * s.cols + j] -= sum;
            }
        EXPECT_LE(relative_gap(c, plain), 4 * s.depth * DBL_EPSILON) << s.rows << "x" << s.cols;
    }
}
