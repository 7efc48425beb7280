// c -= a b in the manner of the tuned matrix products: a block of b's rows
// and columns is packed in panels of a few columns, a few rows of a are
// packed beside it, and a tile of c is summed in registers over the block.
#include "support/block_product.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/row_kernels.h"

namespace {

// The depth of one packed block and the columns of b packed at once: a
// block of b (256 x 256 reals, 512 KiB) stays in the second-level cache
// while the rows of a pass over it, and the four packed rows of a (16 KiB)
// in the first.
const int DEPTH_BLOCK = 256;
const int COLUMN_BLOCK = 256;

// A tile is four rows of c by the panel's width: 4 columns two reals
// abreast (any x86-64), 8 four abreast where the processor has AVX2, or 16
// eight abreast where it has AVX-512.
struct Tiling {
    int width;   // columns of a panel and of a tile
    int copies;  // times each packed entry of a is repeated (a load is then a pair)
};

// Entry (i, j) of m and the reals between successive entries along a row
// (along) or down a column (down) from it.
const double* at(const BlockView& m, int i, int j)
{
    return m.data + static_cast<size_t>(i) * m.row_step + static_cast<size_t>(j) * m.col_step;
}

// Entry x of view m times its factors, in their order (skipped when both
// are 1, as they mostly are).
inline double factored(const BlockView& m, bool plain, double x)
{
    return plain ? x : x * m.first * m.second;
}

// Columns j0..j0+count of b, rows p0..p0+depth, in panels of the tiling's
// width: for each row, the panel's entries (zero beyond count). The
// entries are read along whichever of b's rows or columns lies closer in
// memory.
void pack_columns(const BlockView& b, int p0, int depth, int j0, int count, int width,
                  double* panels)
{
    bool plain = b.first == 1.0 && b.second == 1.0;
    for (int q = 0; q < count; q += width) {
        double* panel = panels + static_cast<size_t>(q) * depth;
        int used = std::min(width, count - q);
        if (b.col_step < b.row_step) {
            for (int p = 0; p < depth; p++) {
                const double* x = at(b, p0 + p, j0 + q);
                for (int t = 0; t < width; t++)
                    panel[width * p + t] = t < used ? factored(b, plain, x[t * b.col_step]) : 0.0;
            }
            continue;
        }
        for (int t = 0; t < width; t++) {
            const double* x = t < used ? at(b, p0, j0 + q + t) : nullptr;
            for (int p = 0; p < depth; p++)
                panel[width * p + t] = x ? factored(b, plain, x[p * b.row_step]) : 0.0;
        }
    }
}

// Rows i0..i0+count (count <= 4) of a, columns p0..p0+depth: for each
// column, the four rows' entries, each repeated copies times (zero beyond
// count); read along a's rows or its columns as for pack_columns.
void pack_rows(const BlockView& a, int i0, int count, int p0, int depth, int copies,
               double* packed)
{
    bool plain = a.first == 1.0 && a.second == 1.0;
    const double* x[4];
    for (int t = 0; t < 4; t++)
        x[t] = t < count ? at(a, i0 + t, p0) : nullptr;
    auto entry = [&](int t, int p) {
        return x[t] ? factored(a, plain, x[t][p * a.col_step]) : 0.0;
    };
    if (a.row_step < a.col_step) {
        for (int p = 0; p < depth; p++)
            for (int t = 0; t < 4; t++)
                for (int r = 0; r < copies; r++)
                    packed[(4 * p + t) * copies + r] = entry(t, p);
        return;
    }
    for (int t = 0; t < 4; t++)
        for (int p = 0; p < depth; p++)
            for (int r = 0; r < copies; r++)
                packed[(4 * p + t) * copies + r] = entry(t, p);
}

#if defined(__x86_64__)
#define WIDE_KERNEL __attribute__((target("avx2")))
#else
#define WIDE_KERNEL
#endif

// The 4 x 8 block of sums over p < depth of rows[p][i] * panel[p][k], four
// reals abreast; subtracted from c[i][0..7] when out is null, else stored
// in out. Each sum is formed in the order of p, as the pairs do, and no
// product is fused with its addition, so the sums are the same to the bit
// whether the processor takes four reals at once or two.
inline __attribute__((always_inline)) void eight_wide_tile(const double* rows, const double* panel,
                                                           int depth, double* const (&c)[4],
                                                           double (*out)[8])
{
    typedef double Quad __attribute__((vector_size(32)));
    Quad sums[4][2] = {};
    for (int p = 0; p < depth; p++, rows += 4, panel += 8) {
        Quad b0, b1;
        std::memcpy(&b0, panel, sizeof b0);
        std::memcpy(&b1, panel + 4, sizeof b1);
        for (int i = 0; i < 4; i++) {
            Quad a = {rows[i], rows[i], rows[i], rows[i]};
            sums[i][0] += a * b0;
            sums[i][1] += a * b1;
        }
    }
    for (int i = 0; i < 4; i++)
        for (int h = 0; h < 2; h++) {
            Quad x;
            if (out) {
                std::memcpy(out[i] + 4 * h, &sums[i][h], sizeof x);
                continue;
            }
            std::memcpy(&x, c[i] + 4 * h, sizeof x);
            x -= sums[i][h];
            std::memcpy(c[i] + 4 * h, &x, sizeof x);
        }
}

WIDE_KERNEL void four_by_eight_products(const double* rows, const double* panel, int depth,
                                        double* const (&c)[4], double (*out)[8])
{
    eight_wide_tile(rows, panel, depth, c, out);
}

// The same for 4 x 16, eight reals abreast, where the processor has
// AVX-512. (One template for both widths measured a quarter slower.)
__attribute__((target("avx512f"))) void four_by_sixteen_products(const double* rows,
                                                                 const double* panel, int depth,
                                                                 double* const (&c)[4],
                                                                 double (*out)[16])
{
    typedef double Octet __attribute__((vector_size(64)));
    Octet sums[4][2] = {};
    for (int p = 0; p < depth; p++, rows += 4, panel += 16) {
        Octet b0, b1;
        std::memcpy(&b0, panel, sizeof b0);
        std::memcpy(&b1, panel + 8, sizeof b1);
        for (int i = 0; i < 4; i++) {
            double x = rows[i];
            Octet a = {x, x, x, x, x, x, x, x};
            sums[i][0] += a * b0;
            sums[i][1] += a * b1;
        }
    }
    for (int i = 0; i < 4; i++)
        for (int h = 0; h < 2; h++) {
            Octet x;
            if (out) {
                std::memcpy(out[i] + 8 * h, &sums[i][h], sizeof x);
                continue;
            }
            std::memcpy(&x, c[i] + 8 * h, sizeof x);
            x -= sums[i][h];
            std::memcpy(c[i] + 8 * h, &x, sizeof x);
        }
}

void four_by_eight_pairs(const double* rows, const double* panel, int depth,
                         double* const (&c)[4], double (*out)[8])
{
    eight_wide_tile(rows, panel, depth, c, out);
}

// The tile of c (height x width within the tiling's 4 x width) less the
// products of the packed rows and the packed panel.
void subtract_tile(const Tiling& tiling, const double* rows, const double* panel, int depth,
                   double* c, size_t c_step, int height, int width)
{
    // Rows beyond the tile point at its first row and are never written.
    double* const at[4] = {c, c + (height > 1 ? c_step : 0), c + (height > 2 ? 2 * c_step : 0),
                           c + (height > 3 ? 3 * c_step : 0)};
    bool whole = height == 4 && width == tiling.width;
    double out[4][16];
    if (tiling.width == 16)
        four_by_sixteen_products(rows, panel, depth, at, whole ? nullptr : out);
    else if (tiling.width == 8)
        four_by_eight_products(rows, panel, depth, at,
                               whole ? nullptr : reinterpret_cast<double(*)[8]>(&out[0][0]));
    else
        four_by_four_products(rows, panel, depth, at,
                              whole ? nullptr : reinterpret_cast<double(*)[4]>(&out[0][0]));
    if (whole)
        return;
    int step = tiling.width;
    for (int i = 0; i < height; i++)
        for (int k = 0; k < width; k++)
            at[i][k] -= (&out[0][0])[i * step + k];
}

}  // namespace

bool wide_kernel_runs(ProductKernel kernel)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    return kernel == ProductKernel::best && avx2;
}

namespace {

Tiling tiling_for(ProductKernel kernel)
{
#if defined(__x86_64__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
#else
    const bool avx512 = false;
#endif
    if (kernel == ProductKernel::best && avx512)
        return {16, 1};
    if (wide_kernel_runs(kernel))
        return {8, 1};
    return {4, 2};
}

}  // namespace

void subtract_product(const BlockView& a, const BlockView& b, int rows, int cols, int depth,
                      double* c, size_t c_step, ProductKernel kernel)
{
    if (rows <= 0 || cols <= 0 || depth <= 0)
        return;
    Tiling tiling = tiling_for(kernel);
    int w = tiling.width;
    int block_cols = std::min(cols, COLUMN_BLOCK);
    int block_depth = std::min(depth, DEPTH_BLOCK);
    std::vector<double> panels(static_cast<size_t>(block_cols + w - 1) / w * w * block_depth);
    std::vector<double> packed(static_cast<size_t>(4) * tiling.copies * block_depth);
    for (int p0 = 0; p0 < depth; p0 += DEPTH_BLOCK) {
        int kc = std::min(DEPTH_BLOCK, depth - p0);
        for (int j0 = 0; j0 < cols; j0 += COLUMN_BLOCK) {
            int nc = std::min(COLUMN_BLOCK, cols - j0);
            pack_columns(b, p0, kc, j0, nc, w, panels.data());
            for (int i0 = 0; i0 < rows; i0 += 4) {
                int height = std::min(4, rows - i0);
                pack_rows(a, i0, height, p0, kc, tiling.copies, packed.data());
                for (int q = 0; q < nc; q += w)
                    subtract_tile(tiling, packed.data(), &panels[static_cast<size_t>(q) * kc], kc,
                                  c + static_cast<size_t>(i0) * c_step + j0 + q, c_step, height,
                                  std::min(w, nc - q));
            }
        }
    }
}

void subtract_eight_wide_tile(const double* rows, const double* panel, int depth,
                              double* const (&c)[4], double (*out)[8], ProductKernel kernel)
{
    if (wide_kernel_runs(kernel))
        four_by_eight_products(rows, panel, depth, c, out);
    else
        four_by_eight_pairs(rows, panel, depth, c, out);
}
