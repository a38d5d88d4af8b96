#!/usr/bin/env bash
# The layout the sources keep: system calls only under src/platform/, core free of
# the platform's files, and no two units of core that include each other.
# Usage: check_layout.sh [SOURCE_ROOT]   (the project's root; default: two folders up)
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root/src" || exit 2
failed=0

# 1. POSIX and Linux headers outside src/platform/. The C++ library's own headers
#    (<cstdio>, <csignal>, ...) are portable and allowed.
posix='(unistd|fcntl|dirent|langinfo|pwd|grp|signal|poll|dlfcn|link|termios|pthread|semaphore|spawn|sched|glob|fnmatch|mntent|syslog|ftw|wordexp|iconv|utime|utmp|elf|libgen|aio|mqueue|nl_types|netdb|strings|ucontext|execinfo|sys/[^>]*|linux/[^>]*|asm/[^>]*|netinet/[^>]*|arpa/[^>]*|net/[^>]*)\.h'
hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<$posix>" --include='*.cpp' --include='*.h' . \
  | grep -v '^\./platform/' || true)
if [ -n "$hits" ]; then
  echo "POSIX or Linux headers outside src/platform/ (put the call behind a core/system interface):"
  echo "$hits"
  failed=1
fi

# 2. Core includes nothing of the platform: its interfaces are core's own headers.
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]platform/' --include='*.cpp' --include='*.h' core || true)
if [ -n "$hits" ]; then
  echo "core includes platform files:"
  echo "$hits"
  failed=1
fi

# 3. No two units of core include each other (a unit: X.h with its X.cpp).
edges=$(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' --include='*.cpp' --include='*.h' core \
  | sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/ /; s/"$//' \
  | while read -r file target; do
      dir=$(dirname "$file")
      case "$target" in
        core/*) resolved="$target" ;;
        *) resolved="$dir/$target" ;; # beside the including file
      esac
      [ -f "$resolved" ] || continue
      echo "${file%.*} ${resolved%.*}"
    done | sort -u)
cycles=$(awk '$1 != $2 { edge[$1 " " $2] = 1 }
  END { for (e in edge) { split(e, p, " "); if (p[1] < p[2] && ((p[2] " " p[1]) in edge)) print p[1] " " p[2] } }' <<<"$edges" | sort)
while read -r a b; do
  [ -n "$a" ] || continue
  echo "core units include each other: $a <-> $b"
  failed=1
done <<<"$cycles"

[ $failed -eq 0 ] && echo "layout: ok"
exit $failed
