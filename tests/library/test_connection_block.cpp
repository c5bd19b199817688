/*
 * Feeds small connection texts to ConnectionBlock::fromHost and checks what value() gives back for
 * one key. Each table row becomes a separate test, and together they fix the line format: CR, LF
 * or CR LF ends a line, the first = splits it, and names match in either case.
 */
#include "library/ConnectionBlock.h"

#include <gtest/gtest.h>

using escala::ConnectionBlock;

namespace {

struct BlockCase {
    const char* label;
    const char* text; // nullptr = null pointer from the host
    const char* key;
    // An empty string stands for a missing key as well as an empty value; the table does not tell
    // them apart.
    const char* expected;
};

class ConnectionBlockCases : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ConnectionBlockCases, ValueOfKey)
{
    const BlockCase& c = GetParam();
    const ConnectionBlock block = ConnectionBlock::fromHost(c.text);
    // QString compares null and empty as equal, so either satisfies a row expecting "".
    EXPECT_EQ(block.value(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.label;
}

// Tests are named by position, case0 onwards, because GoogleTest names cannot hold the blanks and
// = of the labels; the label shows in the failure message instead. A row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    HostBlock, ConnectionBlockCases,
    ::testing::Values(
        BlockCase{"plain", "SERVER NAME=plant\r\nUSER NAME=ana\r\n", "SERVER NAME", "plant"},
        BlockCase{"lower-case key matches", "server name=plant", "SERVER NAME", "plant"},
        BlockCase{"mixed-case key matches", "Server Name=plant", "SERVER NAME", "plant"},
        BlockCase{"blank before = is part of the name", "SERVER NAME =plant", "SERVER NAME", ""},
        BlockCase{"blanks after = are kept", "SERVER NAME=  plant ", "SERVER NAME", "  plant "},
        BlockCase{"value keeps everything after the first =", "PASSWORD=a=b==c", "PASSWORD", "a=b==c"},
        BlockCase{"first occurrence wins", "USER NAME=first\nUSER NAME=second", "USER NAME", "first"},
        BlockCase{"LF only", "A=1\nUSER NAME=lf\nB=2", "USER NAME", "lf"},
        BlockCase{"CR only", "A=1\rUSER NAME=cr\rB=2", "USER NAME", "cr"},
        BlockCase{"CR LF does not leave CR in the value", "USER NAME=crlf\r\nB=2", "USER NAME", "crlf"},
        BlockCase{"line without = is ignored", "USER NAME\nUSER NAME=x", "USER NAME", "x"},
        BlockCase{"missing key is empty", "A=1", "DEFAULT COMPANY", ""},
        BlockCase{"null pointer is an empty block", nullptr, "SERVER NAME", ""},
        BlockCase{"empty value", "DEFAULT COMPANY=", "DEFAULT COMPANY", ""},
        BlockCase{"other names are ignored", "SERVER=x\nSERVER NAME2=y", "SERVER NAME", ""}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
