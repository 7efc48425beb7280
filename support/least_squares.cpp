// Least squares through the matrix library's Householder QR. A factor with
// an exact zero on R's diagonal is reported and left unsolved, since the
// library's triangular solve would end the process on it.
//
// The library forms sums of squares and products of three entries, which
// overflow or underflow once entries lie beyond about 1e+-154. Where a
// column (or the right-hand side) lies outside the safe range, the work is
// done on a copy whose columns are scaled by powers of two: scaling column j
// of A by 2^-e_j scales column j of its QR form (R's column and the
// reflection's vector alike) by the same power, exactly, and x_j by 2^e_j.
// Inside the range the library works on the entries as they stand.
#include "least_squares.h"

#include <cmath>
#include <vector>

#include "matrix.h"
#include "meschach_bridge.h"
#include "console/messages.h"

namespace {

// Powers of two whose squares, and products of three, stay among the
// normal reals with room for sums over many rows.
constexpr int safe_exponent = 300;

bool usable(const DataMatrix* m)
{
    return m && m->rows > 0 && m->cols > 0 && m->data;
}

bool is_column(const DataMatrix* v)
{
    return usable(v) && v->cols == 1;
}

double& at(const DataMatrix* m, int i, int j)
{
    return m->data[static_cast<size_t>(i) * m->cols + j];
}

// The binary exponent of the largest |entry| of column j (and of extra, the
// diagonal part a QR form keeps apart), or 0 for a zero column.
int column_exponent(const DataMatrix* m, int j, double extra = 0.0)
{
    double largest = std::fabs(extra);
    for (int i = 0; i < m->rows; i++)
        largest = std::fmax(largest, std::fabs(at(m, i, j)));
    int e = 0;
    if (largest > 0.0)
        std::frexp(largest, &e);
    return e;
}

// One exponent per column, and whether any lies outside the safe range.
bool column_exponents(const DataMatrix* m, const DataMatrix* diag, std::vector<int>& e)
{
    bool scale = false;
    e.assign(m->cols, 0);
    for (int j = 0; j < m->cols; j++) {
        e[j] = column_exponent(m, j, diag ? diag->data[j] : 0.0);
        scale = scale || e[j] > safe_exponent || e[j] < -safe_exponent;
    }
    return scale;
}

// Column j (and diag_j) multiplied by 2^(sign e_j), in place; exact.
void scale_columns(DataMatrix* m, DataMatrix* diag, const std::vector<int>& e, int sign)
{
    for (int j = 0; j < m->cols; j++) {
        for (int i = 0; i < m->rows; i++)
            at(m, i, j) = std::ldexp(at(m, i, j), sign * e[j]);
        if (diag)
            diag->data[j] = std::ldexp(diag->data[j], sign * e[j]);
    }
}

bool refused_as_not_finite(const DataMatrix* a, const DataMatrix* b, const char* routine)
{
    if (all_finite(a) && (!b || all_finite(b)))
        return false;
    print_message("%s: the matrix or right-hand side holds a value that is not a finite "
                  "number\n", routine);
    return true;
}

// Views of the factor and its diagonal, solved for b when R is regular.
int solve_with_views(MatView* qr, VecView* diag, const DataMatrix* b, DataMatrix* x,
                     const char* routine)
{
    if (triangular_diagonal_has_zero(qr)) {
        print_message("%s: singular matrix, no solution\n", routine);
        return 0;
    }
    if (!qr_solve_into(qr, diag, b, x)) {
        print_message("%s: not enough memory!\n", routine);
        return 0;
    }
    return 1;
}

int solve_records(const DataMatrix* qr, const DataMatrix* diag, const DataMatrix* b,
                  DataMatrix* x, const char* routine)
{
    MatView* view = matrix_as_mat(qr);
    VecView* diag_view = vector_as_vec(diag);
    int solved = 0;
    if (view && diag_view)
        solved = solve_with_views(view, diag_view, b, x, routine);
    else
        print_message("%s: not enough memory!\n", routine);
    free_mat_wrapper(view);
    free_vec_wrapper(diag_view);
    return solved;
}

// Solves against a QR form whose columns are scaled by 2^-e_j (scaled: the
// copy's columns, diag included) for b, which is scaled here too.
int solve_scaled(const DataMatrix* scaled, const DataMatrix* scaled_diag,
                 const std::vector<int>& e, const DataMatrix* b, DataMatrix* x,
                 const char* routine)
{
    DataMatrix* b_scaled = matrix_alloc(b->rows, 1);
    DataMatrix* y = matrix_alloc(x->rows, 1);
    int solved = 0;
    if (b_scaled && y) {
        int eb = column_exponent(b, 0);
        for (int i = 0; i < b->rows; i++)
            b_scaled->data[i] = std::ldexp(b->data[i], -eb);
        solved = solve_records(scaled, scaled_diag, b_scaled, y, routine);
        for (int j = 0; solved && j < x->rows; j++)
            x->data[j] = std::ldexp(y->data[j], eb - e[j]);
    } else {
        print_message("%s: not enough memory!\n", routine);
    }
    matrix_free(b_scaled);
    matrix_free(y);
    return solved;
}

// A copy of a (and diag) with its columns scaled by 2^-e_j.
bool scaled_copy(const DataMatrix* a, const DataMatrix* diag, const std::vector<int>& e,
                 DataMatrix** a_copy, DataMatrix** diag_copy)
{
    *a_copy = matrix_alloc(a->rows, a->cols);
    *diag_copy = matrix_alloc(a->cols, 1);
    if (!*a_copy || !*diag_copy)
        return false;
    matrix_copy(*a_copy, a);
    if (diag)
        matrix_copy(*diag_copy, diag);
    scale_columns(*a_copy, diag ? *diag_copy : nullptr, e, -1);
    return true;
}

}  // namespace

void init_leastsquare(DataMatrix* a, DataMatrix* diag)
{
    if (!(usable(a) && is_column(diag) && a->rows >= a->cols && diag->rows == a->cols)) {
        print_message("init_leastsquare: error with sizes or empty matrix/vector\n");
        return;
    }
    if (refused_as_not_finite(a, nullptr, "init_leastsquare"))
        return;
    std::vector<int> e;
    bool scale = column_exponents(a, nullptr, e);
    MatView* view = matrix_as_mat(a);
    VecView* diag_view = vector_as_vec(diag);
    if (view && diag_view) {
        if (scale)
            scale_columns(a, nullptr, e, -1);
        qr_factor(view, diag_view);
        if (scale)
            scale_columns(a, diag, e, +1);
    } else {
        print_message("init_leastsquare: error with sizes or empty matrix/vector\n");
    }
    free_mat_wrapper(view);
    free_vec_wrapper(diag_view);
}

int multi_leastsquare(const DataMatrix* qr, const DataMatrix* diag, const DataMatrix* b,
                      DataMatrix* x)
{
    if (!(usable(qr) && is_column(diag) && is_column(b) && is_column(x) &&
          qr->rows >= qr->cols && diag->rows == qr->cols && b->rows == qr->rows &&
          x->rows == qr->cols)) {
        print_message("multi_leastsquare: error with sizes or empty matrix/vector\n");
        return 0;
    }
    if (refused_as_not_finite(qr, b, "multi_leastsquare") || !all_finite(diag))
        return 0;
    std::vector<int> e;
    int eb = column_exponent(b, 0);
    bool scale = column_exponents(qr, diag, e) || eb > safe_exponent || eb < -safe_exponent;
    if (!scale)
        return solve_records(qr, diag, b, x, "multi_leastsquare");
    DataMatrix* qr_copy = nullptr;
    DataMatrix* diag_copy = nullptr;
    int solved = 0;
    if (scaled_copy(qr, diag, e, &qr_copy, &diag_copy))
        solved = solve_scaled(qr_copy, diag_copy, e, b, x, "multi_leastsquare");
    else
        print_message("multi_leastsquare: not enough memory!\n");
    matrix_free(qr_copy);
    matrix_free(diag_copy);
    return solved;
}

void leastsquare(const DataMatrix* a, const DataMatrix* b, DataMatrix* x)
{
    if (!(usable(a) && is_column(b) && is_column(x) && a->rows >= a->cols &&
          b->rows == a->rows && x->rows == a->cols)) {
        print_message("leastsquare: error with sizes or empty matrix/vector\n");
        return;
    }
    if (refused_as_not_finite(a, b, "leastsquare"))
        return;
    // The copy is factorised with its columns scaled, so that the solve
    // sees a factor of unit scale whatever a's.
    std::vector<int> e;
    column_exponents(a, nullptr, e);
    DataMatrix* copy = nullptr;
    DataMatrix* diag = nullptr;
    if (scaled_copy(a, nullptr, e, &copy, &diag)) {
        MatView* view = matrix_as_mat(copy);
        VecView* diag_view = vector_as_vec(diag);
        if (view && diag_view) {
            qr_factor(view, diag_view);
            solve_scaled(copy, diag, e, b, x, "leastsquare");
        } else {
            print_message("leastsquare: not enough memory!\n");
        }
        free_mat_wrapper(view);
        free_vec_wrapper(diag_view);
    } else {
        print_message("leastsquare: not enough memory!\n");
    }
    matrix_free(copy);
    matrix_free(diag);
}
