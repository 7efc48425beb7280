// c -= a b in the manner of the tuned matrix products: a block of b's rows
// and columns is packed four columns to a panel, four rows of a are packed
// beside it, and a 4 x 4 tile of c is summed in registers over the block.
#include "support/block_product.h"

#include <algorithm>
#include <vector>

#include "support/row_kernels.h"

namespace {

// The depth of one packed block and the columns of b packed at once: a
// block of b (256 x 256 reals, 512 KiB) stays in the second-level cache
// while the rows of a pass over it, and the four packed rows of a (16 KiB)
// in the first.
const int DEPTH_BLOCK = 256;
const int COLUMN_BLOCK = 256;

double entry(const BlockView& m, int i, int j)
{
    return m.data[static_cast<size_t>(i) * m.row_step + static_cast<size_t>(j) * m.col_step] *
           m.first * m.second;
}

// Columns j0..j0+count of b, rows p0..p0+depth, four columns to a panel:
// panel q holds, for each row, its four entries (zero beyond count).
void pack_columns(const BlockView& b, int p0, int depth, int j0, int count, double* panels)
{
    for (int q = 0; q < count; q += 4) {
        double* panel = panels + static_cast<size_t>(q) * depth;
        int width = std::min(4, count - q);
        for (int p = 0; p < depth; p++)
            for (int t = 0; t < 4; t++)
                panel[4 * p + t] = t < width ? entry(b, p0 + p, j0 + q + t) : 0.0;
    }
}

// Rows i0..i0+count (count <= 4) of a, columns p0..p0+depth: for each
// column, the four rows' entries, each twice (zero beyond count).
void pack_rows(const BlockView& a, int i0, int count, int p0, int depth, double* packed)
{
    for (int p = 0; p < depth; p++)
        for (int t = 0; t < 4; t++)
            packed[8 * p + 2 * t] = packed[8 * p + 2 * t + 1] =
                t < count ? entry(a, i0 + t, p0 + p) : 0.0;
}

// The tile of c at rows i0.., columns j0.. (height x width, each at most 4)
// less the products of the packed rows and the packed panel.
void subtract_tile(const double* rows, const double* panel, int depth, double* c, size_t c_step,
                   int height, int width)
{
    // Rows beyond the tile point at its first row and are never written.
    double* const at[4] = {c, c + (height > 1 ? c_step : 0), c + (height > 2 ? 2 * c_step : 0),
                           c + (height > 3 ? 3 * c_step : 0)};
    if (height == 4 && width == 4) {
        four_by_four_products(rows, panel, depth, at, nullptr);
        return;
    }
    double out[4][4];
    four_by_four_products(rows, panel, depth, at, out);
    for (int i = 0; i < height; i++)
        for (int k = 0; k < width; k++)
            at[i][k] -= out[i][k];
}

}  // namespace

void subtract_product(const BlockView& a, const BlockView& b, int rows, int cols, int depth,
                      double* c, size_t c_step)
{
    if (rows <= 0 || cols <= 0 || depth <= 0)
        return;
    int block_cols = std::min(cols, COLUMN_BLOCK);
    int block_depth = std::min(depth, DEPTH_BLOCK);
    std::vector<double> panels(static_cast<size_t>(block_cols + 3) / 4 * 4 * block_depth);
    std::vector<double> packed(static_cast<size_t>(8) * block_depth);
    for (int p0 = 0; p0 < depth; p0 += DEPTH_BLOCK) {
        int kc = std::min(DEPTH_BLOCK, depth - p0);
        for (int j0 = 0; j0 < cols; j0 += COLUMN_BLOCK) {
            int nc = std::min(COLUMN_BLOCK, cols - j0);
            pack_columns(b, p0, kc, j0, nc, panels.data());
            for (int i0 = 0; i0 < rows; i0 += 4) {
                int height = std::min(4, rows - i0);
                pack_rows(a, i0, height, p0, kc, packed.data());
                for (int q = 0; q < nc; q += 4)
                    subtract_tile(packed.data(), &panels[static_cast<size_t>(q) * kc], kc,
                                  c + static_cast<size_t>(i0) * c_step + j0 + q, c_step, height,
                                  std::min(4, nc - q));
            }
        }
    }
}
