// Writes a measurement log for measuring the review (see ReviewLogWriter.h).
//
//   make_review_log FILE DAYS
#include "bench/viewer/review/ReviewLogWriter.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const long days = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (days <= 0) {
        std::fputs("usage: make_review_log FILE DAYS\n", stderr);
        return 2;
    }
    if (!reviewbench::writeReviewLog(argv[1], days)) {
        std::fprintf(stderr, "make_review_log: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
