/*
 * Finds the query's occurrences in an index text whose lines hold a folder path, "//" and
 * slash-ended file names, and turns those inside a folder's last name or a file name into hits
 * with offsets into the whole text.
 */
#pragma once

#include "core/index/IndexSearch.h"

#include <algorithm>
#include <string>
#include <vector>

// The hit rules read as plainly as they are stated, one occurrence after another.
inline std::vector<IndexHit> PlainHits(const std::string &text, const std::string &query)
{
    std::vector<IndexHit> hits;
    size_t from = 0;
    for (size_t h; (h = text.find(query, from)) != std::string::npos;) {
        // With no newline before h, npos + 1 wraps to 0.
        const size_t lineStart = h == 0 ? 0 : text.rfind('\n', h - 1) + 1;
        const size_t lineEnd = std::min(text.find('\n', h), text.size());
        const size_t mark = text.substr(lineStart, lineEnd - lineStart).find("//");
        const size_t e = text.substr(0, lineEnd).find('/', h);
        if (e == std::string::npos) {
            from = lineEnd + 1;
            continue;
        }
        // Resuming past the slash gives at most one hit per name.
        from = e + 1;
        if (mark == std::string::npos)
            continue;
        const size_t pathEnd = lineStart + mark;
        IndexHit hit;
        hit.lineStart = qsizetype(lineStart);
        hit.pathEnd = qsizetype(pathEnd);
        hit.nameEnd = qsizetype(e);
        // In "/a/bc//d/" pathEnd is 5: "c" ends at 5, a folder; "d" at 8, a file; "a" at 2,
        // skipped.
        if (e == pathEnd) {
            hit.kind = IndexHit::Kind::Folder;
            const size_t slash = text.substr(lineStart, pathEnd - lineStart).rfind('/');
            hit.nameStart = qsizetype(slash == std::string::npos ? lineStart : lineStart + slash + 1);
        } else if (e > pathEnd + 1) {
            hit.kind = IndexHit::Kind::File;
            hit.nameStart = qsizetype(text.rfind('/', e - 1) + 1);
        } else {
            continue;
        }
        hits.push_back(hit);
    }
    return hits;
}
