/*
 * Checks KeyTextOf: space and carriage return get short names, single letters come out upper case,
 * and anything else, including multi-byte, longer or empty input, is returned as typed.
 */
#include "PlayerKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyTextOf, NamesTheKeysTheStoryKnowsAndPassesTheRestAsTyped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" ", "Sp"},  {"\r", "Cr"}, {"a", "A"}, {"z", "Z"}, {"y", "Y"},   {"Y", "Y"},
        {"7", "7"},   {"?", "?"},   {"`", "`"}, {"{", "{"}, {"\n", "\n"}, {"\xc3\xa9", "\xc3\xa9"},
        {"ab", "ab"}, {"", ""},
    };
    for (const auto& [typed, text] : cases)
        EXPECT_EQ(KeyTextOf(typed), text) << "typed \"" << typed << "\"";
}

} // namespace
