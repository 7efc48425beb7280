// Passes over many rows for networks whose layers are full (every neuron
// of a layer connects to the first W neurons of the next layer, in order,
// as NEURNETMakeInit writes them): the weights are packed into one dense
// row-major block per layer and each pass is a product of matrices, over
// blocks of rows (batch gradient, test, evaluation) or one row at a time
// (online back-propagation). Each gives what the pass along the connection
// lists gives, the same sums in the same order; the connections stay the
// network's record, read at the start of a pass and written at its end.
#ifndef NEURNET_DENSE_PASSES_H
#define NEURNET_DENSE_PASSES_H

#include "plugins/neurnet/error_functions.h"

// True when every layer below the output layer is full as above.
bool dense_usable(const Network* network);

// As batch_gradient and backprop_epoch (error_functions.h).
double dense_batch_gradient(Network* network, const double* const* rows, int count,
                            ErrorFunction error);
double dense_backprop_epoch(Network* network, const double* const* rows, int count,
                            double learningRate, double momentum, ErrorFunction error);

// The K outputs of each row into outputs[r][0..K-1].
void dense_outputs(Network* network, const double* const* rows, int count,
                   double* const* outputs);

#endif
