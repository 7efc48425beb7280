// Symmetric eigenproblems by Householder reduction to tridiagonal form and
// the implicit QL iteration with Wilkinson shifts on that form.
#ifndef SUPPORT_TRIDIAGONAL_H
#define SUPPORT_TRIDIAGONAL_H

#include <cstddef>
#include <memory>
#include <vector>

#include "scriptrun/plugin_api.h"
#include "support/block_product.h"

// Releases a block from allocate_work_block.
struct WorkBlockRelease {
    void operator()(double* block) const;
};
using WorkBlock = std::unique_ptr<double[], WorkBlockRelease>;

// count reals of uninitialised storage from allocate_block; throws
// std::bad_alloc when memory is short.
WorkBlock allocate_work_block(size_t count);

// A symmetric matrix a = 2^exponent Q T Q', with T tridiagonal and Q the
// product of the reflections kept in work.
struct TridiagonalForm {
    int n = 0;                  // order
    int exponent = 0;           // the copy holds a * 2^-exponent, largest |entry| in [0.5, 1)
    double norm = 0.0;          // largest |entry| of the scaled copy (0 for a zero matrix)
    double largest_entry = 0.0; // largest |a_ij| of a itself, either triangle
    double asymmetry = 0.0;     // largest |a_ij - a_ji| of a itself
    WorkBlock work;             // n(n+1)/2: the lower triangle packed row by row (row i
                                // from i(i+1)/2); row i, entries 0..i-1: reflection
                                // vector of step i
    std::vector<double> beta;   // n; step i's reflection is I - beta[i] u u' (0: none)
    std::vector<double> diag;   // n; T's diagonal
    std::vector<double> off;    // n; off[i] couples i and i+1, off[n-1] = 0
};

// Reduces the symmetric part (a + a') / 2 of the square matrix a; throws
// std::bad_alloc when the work copy cannot be had. Steps are gathered in
// panels and the leading block updated once per panel by matrix products;
// the kernel (as in subtract_product) changes the speed, not the bits.
void reduce_to_tridiagonal(const DataMatrix* a, TridiagonalForm* t,
                           ProductKernel kernel = ProductKernel::best);

// Eigenvalues of T into values (unsorted, in T's scale) by implicit QL with
// Wilkinson shifts, at most 30 iterations per eigenvalue. When rows is not
// null it holds k x n reals, row j a vector in T's basis, and each rotation
// is applied to it, so rows holding Q' end as the eigenvectors of a, one per
// row. False when an eigenvalue does not converge within its 30 iterations.
bool tridiagonal_ql(const TridiagonalForm& t, std::vector<double>* values, double* rows, int k);

// The rows of Q' (n x n), made by blocks of reflections: the starting
// point of tridiagonal_ql that yields the eigenvectors of a.
void reflections_transposed(const TridiagonalForm& t, double* rows);

// y := Q' y and y := Q y for one vector of n entries, one reflection at a time.
void to_tridiagonal_basis(const TridiagonalForm& t, double* y);
void from_tridiagonal_basis(const TridiagonalForm& t, double* y);

// The same for each of k vectors of n entries, the rows of a k x n block:
// the reflections are gathered in blocks of 64 and applied as matrix
// products, equal to the one-at-a-time route to rounding.
void rows_to_tridiagonal_basis(const TridiagonalForm& t, double* rows, int k);
void rows_from_tridiagonal_basis(const TridiagonalForm& t, double* rows, int k);

#endif
