#!/bin/sh
# objcopy as CPack calls it to move a program's debug symbols into the
# -dbgsym package and strip the program, done as Debian's dh_strip does: the
# symbols kept with compressed debug sections, and the compiler's .comment and
# the .note section stripped with the unneeded symbols.
case "$1" in
    --only-keep-debug) set -- --compress-debug-sections "$@" ;;
    --strip-unneeded) set -- --remove-section=.comment --remove-section=.note "$@" ;;
esac
exec objcopy "$@"
