#!/bin/sh
# objcopy as CPack calls it to strip a program once its debug symbols are in
# the -dbgsym package, stripping as Debian's dh_strip does: the compiler's
# .comment and the .note section go with the unneeded symbols.
if [ "$1" = --strip-unneeded ]; then
    set -- --remove-section=.comment --remove-section=.note "$@"
fi
exec objcopy "$@"
