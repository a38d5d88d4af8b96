#pragma once

#include <memory>
#include <string_view>

// A text that stays as it is for as long as anything holds its keeper, so that
// what is found in it can be kept as positions instead of copies.
struct SharedText
{
    std::shared_ptr<const void> keeper;
    std::string_view text;

    bool holds(std::string_view piece) const
    {
        return !text.empty() && piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
    }
};
