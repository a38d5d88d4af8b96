#pragma once

#include <QString>
#include <memory>
#include <string>

// Byte keys whose order is the user's collation of names (numbers by value,
// case ignored): rows are sorted by comparing plain bytes, which is many times
// faster than asking the collator for every pair. One maker per thread.
class CollationKeyMaker
{
public:
    CollationKeyMaker();
    ~CollationKeyMaker();
    CollationKeyMaker(const CollationKeyMaker &) = delete;
    CollationKeyMaker &operator=(const CollationKeyMaker &) = delete;

    // Appends the key of text, ending in a zero byte that no key holds inside.
    void append(const QString &text, std::string &out);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
