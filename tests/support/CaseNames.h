#pragma once
// Names a parameterised case after its legend, so that ctest lists
// "Lines/MeasurementParsing.ReadsTheThreeValuesInOrder/well_formed" instead of
// a dump of the case's bytes, which changes from build to build and cannot be
// picked with `ctest -R`. Any case type with a `legend` text will do.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kel::test {

struct ByLegend {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        for (const char* p = info.param.legend; p && *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c))
                name += char(c);
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        // GoogleTest wants names unique within the suite: the index keeps
        // two cases with one legend apart.
        return (name.empty() ? std::string("case") : name) + '_' + std::to_string(info.index);
    }
};

}  // namespace kel::test
