#pragma once

#include <vector>

// Shares room among wanted widths: the widest give way first, each lowered to
// one common cap chosen so the sum fits; widths below the cap stay as they are.
// Negative widths count as 0.
std::vector<int> shareWidths(const std::vector<int> &wanted, int room);
