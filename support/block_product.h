// Products of matrix blocks, c -= a b, packed in panels that stay in the
// cache, for the eigen routines' matrix-matrix steps (blocked reflections,
// residual checks).
#ifndef SUPPORT_BLOCK_PRODUCT_H
#define SUPPORT_BLOCK_PRODUCT_H

#include <cstddef>

// A matrix read in place: entry (i, j) is data[i * row_step + j * col_step]
// times first and then times second (both 1 unless a caller scales by a
// power of two in two exact halves).
struct BlockView {
    const double* data;    // entry (0, 0)
    size_t row_step;       // reals from one row to the next
    size_t col_step;       // reals from one column to the next
    double first = 1.0;    // factors applied to each entry as read
    double second = 1.0;
};

// The inner loop: the widest the processor offers (eight reals abreast
// with AVX-512, four with AVX2), or two reals abreast.
enum class ProductKernel { best, pairs };

// Whether kernel runs four reals abreast on this processor (best, with AVX2).
bool wide_kernel_runs(ProductKernel kernel);

// c (rows x cols, row i at c + i * c_step) -= a (rows x depth) b (depth x
// cols). Each entry of c receives its sum over depth in order, one block of
// depth at a time, whichever kernel runs, so results do not depend on the
// machine. Throws std::bad_alloc when the packing space cannot be had.
void subtract_product(const BlockView& a, const BlockView& b, int rows, int cols, int depth,
                      double* c, size_t c_step, ProductKernel kernel = ProductKernel::best);

// The tile of sums over p < depth of rows[4p + i] * panel[8p + k] (i < 4,
// k < 8), each formed in the order of p: subtracted from c[i][0..7] when
// out is null, else stored in out[i][k]. Four reals abreast where the
// processor has AVX2, two otherwise, with the same bits.
void subtract_eight_wide_tile(const double* rows, const double* panel, int depth,
                              double* const (&c)[4], double (*out)[8],
                              ProductKernel kernel = ProductKernel::best);

#endif
