// Least squares: exact and overdetermined systems against the normal
// equations, the factorise-once pair, bad sizes and singular factors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "reference.h"
#include "support/least_squares.h"

namespace {

// Compares two vectors entry by entry within an absolute tolerance and streams the failing index
// into the message. The size check comes first so the loop never reads past the shorter vector.
void expect_near(const std::vector<double>& actual, const std::vector<double>& expected,
                 double tolerance)
{
    // ASSERT_EQ inside a void helper returns from the helper only, so the calling test goes on
    // running its later checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

// The rows of a are strictly diagonally dominant (2 > 1, 3 > 1 + 1, 4 > 1), so a is nonsingular
// and the least-squares answer is the exact solution. Here b = a·truth = (2 − 2 + 0, 1 − 6 + 0.5,
// 0 − 2 + 2) = (0, −4.5, 0).
TEST(LeastSquares, SquareSystemIsSolvedExactly)
{
    Matrix a = make_matrix(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    std::vector<double> truth = {1, -2, 0.5};
    Matrix b = make_column(times(a.get(), truth));
    Matrix x = make_column({0, 0, 0});
    leastsquare(a.get(), b.get(), x.get());
    expect_near(values_of(x.get()), truth, 1e-12);
}

TEST(LeastSquares, OverdeterminedMatchesNormalEquations)
{
    // Each width uses 9 rows, so the system is always overdetermined. The seeds vary with the
    // width, so every pass draws a fresh a and b.
    for (int cols : {1, 2, 4}) {
        Matrix a = random_matrix(9, cols, 3 + cols);
        Matrix b = random_matrix(9, 1, 100 + cols);
        // These snapshots are taken before solving. They let the test show that leastsquare leaves
        // a and b unchanged, and they feed the reference solution the untouched b.
        std::vector<double> a_before = values_of(a.get()), b_before = values_of(b.get());
        Matrix x = make_column(std::vector<double>(cols, 0.0));
        leastsquare(a.get(), b.get(), x.get());
        expect_near(values_of(x.get()), normal_equations(a.get(), b_before), 1e-10);
        EXPECT_EQ(values_of(a.get()), a_before);
        EXPECT_EQ(values_of(b.get()), b_before);
    }
}

TEST(LeastSquares, OneFactorisationServesManyRightHandSides)
{
    Matrix a = random_matrix(6, 3, 11);
    Matrix original = make_matrix(6, 3, values_of(a.get()));
    Matrix diag = make_column({0, 0, 0});
    init_leastsquare(a.get(), diag.get());
    EXPECT_NE(values_of(a.get()), values_of(original.get()));
    // The factored a and diag are reused unchanged for three right-hand sides. Each call must
    // return 1, match the reference solution for the original matrix, and leave b as it was.
    for (unsigned seed : {1u, 2u, 3u}) {
        Matrix b = random_matrix(6, 1, seed);
        std::vector<double> b_before = values_of(b.get());
        Matrix x = make_column({0, 0, 0});
        EXPECT_EQ(multi_leastsquare(a.get(), diag.get(), b.get(), x.get()), 1);
        expect_near(values_of(x.get()), normal_equations(original.get(), b_before), 1e-10);
        EXPECT_EQ(values_of(b.get()), b_before);
    }
}

// Every call below has exactly one wrong operand: a wide 2x3 matrix, a diagonal or x of the wrong
// length, a b with two columns, a b whose rows do not match a, or a null pointer. Each routine
// must print its own message and return before writing anything.
TEST(LeastSquares, BadSizesLeaveEverythingUntouched)
{
    Matrix wide = random_matrix(2, 3, 1);
    Matrix a = random_matrix(3, 2, 2);
    Matrix diag2 = make_column({0, 0}), diag3 = make_column({0, 0, 0});
    Matrix b3 = make_column({1, 2, 3}), b2 = make_column({1, 2});
    Matrix b_two_cols = make_matrix(3, 2, {1, 2, 3, 4, 5, 6});
    Matrix x2 = make_column({7, 7}), x3 = make_column({7, 7, 7});
    std::vector<double> a_before = values_of(a.get());
    // The expected texts include the trailing newline, so the comparison is exact.
    const std::string init = "init_leastsquare: error with sizes or empty matrix/vector\n";
    const std::string multi = "multi_leastsquare: error with sizes or empty matrix/vector\n";
    const std::string one = "leastsquare: error with sizes or empty matrix/vector\n";

    // Each lambda is paired with the one message its call must print.
    expect_messages({
        {[&] { init_leastsquare(wide.get(), diag3.get()); }, init},
        {[&] { init_leastsquare(a.get(), diag3.get()); }, init},
        {[&] { init_leastsquare(nullptr, diag2.get()); }, init},
        {[&] { multi_leastsquare(a.get(), diag3.get(), b3.get(), x2.get()); }, multi},
        {[&] { multi_leastsquare(a.get(), diag2.get(), b_two_cols.get(), x2.get()); }, multi},
        {[&] { multi_leastsquare(a.get(), diag2.get(), b2.get(), x2.get()); }, multi},
        {[&] { multi_leastsquare(a.get(), diag2.get(), b3.get(), x3.get()); }, multi},
        {[&] { leastsquare(wide.get(), b2.get(), x3.get()); }, one},
        {[&] { leastsquare(a.get(), b_two_cols.get(), x2.get()); }, one},
        {[&] { leastsquare(a.get(), b3.get(), x3.get()); }, one},
        {[&] { leastsquare(a.get(), b3.get(), nullptr); }, one},
    });
    // After all the refused calls, none of a, diag2, x2 or x3 may have changed. This includes the
    // calls whose only fault was elsewhere.
    EXPECT_EQ(values_of(a.get()), a_before);
    EXPECT_EQ(values_of(diag2.get()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values_of(x2.get()), (std::vector<double>{7, 7}));
    EXPECT_EQ(values_of(x3.get()), (std::vector<double>{7, 7, 7}));
}

TEST(LeastSquares, ZeroOnTheDiagonalOfRIsReportedUnsolved)
{
    // The second column is zero, so R's second diagonal entry is exactly 0.
    Matrix a = make_matrix(3, 2, {1, 0, 2, 0, 3, 0});
    // Both routes must print a singular-matrix message and keep x at its sentinel 7s.
    // multi_leastsquare must also return 0 rather than 1.
    Matrix b = make_column({1, 2, 3});
    Matrix x = make_column({7, 7});
    testing::internal::CaptureStderr();
    leastsquare(a.get(), b.get(), x.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "leastsquare: singular matrix, no solution\n");
    EXPECT_EQ(values_of(x.get()), (std::vector<double>{7, 7}));

    Matrix diag = make_column({0, 0});
    init_leastsquare(a.get(), diag.get());
    testing::internal::CaptureStderr();
    EXPECT_EQ(multi_leastsquare(a.get(), diag.get(), b.get(), x.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "multi_leastsquare: singular matrix, no solution\n");
    EXPECT_EQ(values_of(x.get()), (std::vector<double>{7, 7}));
}

// Non-finite input is refused by every routine, the solution untouched.
TEST(LeastSquares, NotFiniteInputIsRefused)
{
    // One NaN in a and one infinity in b are each fed to both routes, giving four refused calls in
    // all. Their messages pile up in a single capture, so only the presence of the shared text is
    // checked. Then x must still hold 7s.
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    Matrix good = make_matrix(3, 2, {1, 0, 2, 1, 0, 1});
    Matrix bad = make_matrix(3, 2, {1, NaN, 2, 1, 0, 1});
    Matrix b = make_column({1, 2, 3});
    Matrix b_inf = make_column({1, std::numeric_limits<double>::infinity(), 3});
    Matrix diag = make_column({0, 0});
    Matrix x = make_column({7, 7});
    testing::internal::CaptureStderr();
    leastsquare(bad.get(), b.get(), x.get());
    leastsquare(good.get(), b_inf.get(), x.get());
    init_leastsquare(bad.get(), diag.get());
    EXPECT_EQ(multi_leastsquare(bad.get(), diag.get(), b.get(), x.get()), 0);
    init_leastsquare(good.get(), diag.get());
    EXPECT_EQ(multi_leastsquare(good.get(), diag.get(), b_inf.get(), x.get()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("leastsquare: the matrix or right-hand side holds a value that is not a "
                       "finite number"), std::string::npos);
    EXPECT_EQ(values_of(x.get()), (std::vector<double>{7, 7}));
}

// A well-conditioned 8 x 3 system, its columns scaled by s_j and b by t
// (x_j = c_j t / s_j for c = (1, 2, 3)): every finite scale, of the whole
// system or one column at a time, gives the right x through both routes.
TEST(LeastSquares, AnyFiniteScaleGivesTheRightSolution)
{
    // The 1e-310 row makes every entry subnormal. For the row {1e-200, 1, 1e200, 1} the solution
    // is x = (1e200, 2, 3e-200). For {1e150, 1e-150, 1, 1e-100} it is (1e-250, 2e50, 3e-100).
    const double scales[][4] = {  // s_0, s_1, s_2, t
        {1, 1, 1, 1},           {1e-200, 1e-200, 1e-200, 1}, {1e200, 1e200, 1e200, 1},
        {1e-300, 1e-300, 1e-300, 1e-300}, {1e300, 1e300, 1e300, 1e300},
        {1e-310, 1e-310, 1e-310, 1e-310}, {1e-200, 1, 1e200, 1}, {1e150, 1e-150, 1, 1e-100}};
    Matrix base = random_matrix(8, 3, 17);
    // b is built from the exact product with (1, 2, 3), so the unscaled system has zero residual
    // and that vector is its solution.
    std::vector<double> b_base = times(base.get(), {1, 2, 3});
    for (const auto& s : scales) {
        Matrix a = make_matrix(8, 3, values_of(base.get()));
        Matrix b = make_column(b_base);
        for (int i = 0; i < 8; i++) {
            // The data is row-major, so entry (i, j) of the 8x3 matrix sits at i*3 + j. Column j
            // is scaled by s[j], and every entry of b is scaled by t.
            b->data[i] *= s[3];
            for (int j = 0; j < 3; j++)
                a->data[i * 3 + j] *= s[j];
        }
        Matrix x = make_column({0, 0, 0});
        leastsquare(a.get(), b.get(), x.get());
        Matrix diag = make_column({0, 0, 0});
        Matrix y = make_column({0, 0, 0});
        init_leastsquare(a.get(), diag.get());
        EXPECT_EQ(multi_leastsquare(a.get(), diag.get(), b.get(), y.get()), 1);
        // Subnormal entries keep fewer digits.
        double tolerance = s[0] < 1e-307 ? 1e-9 : 1e-12;
        for (int j = 0; j < 3; j++) {
            // Dividing t by s_j before multiplying keeps the ratio near 1 in the uniform rows. For
            // example, 1e300 / 1e300 = 1, where t times j + 1 over s_j in another order could
            // overflow.
            double truth = (j + 1) * (s[3] / s[j]);
            // The error is checked as a ratio to the true value, because the solutions range from
            // about 1e-250 to 1e200 and no single absolute tolerance fits them all.
            EXPECT_NEAR(x->data[j] / truth, 1.0, tolerance) << s[j] << " column " << j;
            EXPECT_NEAR(y->data[j] / truth, 1.0, tolerance) << s[j] << " column " << j;
        }
    }
}

}  // namespace
