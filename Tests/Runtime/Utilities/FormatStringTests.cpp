/*
 * Checks that arguments are formatted in, and that overlong text is cut to one character less than
 * the buffer size.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Utilities/FormatString.h"

TEST(FormatString, FormatsAndCutsAtBufferSize)
{
    EXPECT_EQ(FormatString("%d-%s", 7, "x"), "7-x");
    std::string longText(20000, 'a');
    std::string cut = FormatString("%s", longText.c_str());
    EXPECT_EQ(cut.size(), size_t(kFormatStringBufferSize - 1));
}
