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

// The lines of an index text that a reader takes, read as plainly as the format
// states them: no NUL, a "//", the folder path the mount point or below it, and no
// name (a folder's below the mount point, or a file's) empty or beginning with ".".
inline std::string PlainVolumeLines(const std::string &text, const std::string &mountPoint)
{
    const std::string root = mountPoint == "/" ? std::string() : mountPoint;
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string::npos ? text.size() : lf + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        const std::string body = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
        const size_t mark = body.find("//");
        if (body.find('\0') != std::string::npos || mark == std::string::npos)
            continue;
        const std::string path = body.substr(0, mark);
        if (path != root && path.rfind(root + "/", 0) != 0)
            continue;
        std::vector<std::string> names; // below the mount point, then the files
        for (size_t from = root.size() + 1; from <= path.size(); from = path.find('/', from) + 1) {
            names.push_back(path.substr(from, path.find('/', from) - from));
            if (path.find('/', from) == std::string::npos)
                break;
        }
        const std::string files = body.substr(mark + 2);
        // Each file name ends with "/"; what follows the last "/" ends none.
        for (size_t from = 0, slash; (slash = files.find('/', from)) != std::string::npos; from = slash + 1)
            names.push_back(files.substr(from, slash - from));
        if (std::all_of(names.begin(), names.end(), [](const std::string &n) { return !n.empty() && n[0] != '.'; }))
            kept += line;
    }
    return kept;
}
