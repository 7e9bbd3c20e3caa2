// The inflate budget: all zlib streams of one PRC stream share one bound on what they give.
#include "bitstream/PRCBase_Inflate.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

using namespace morva;
using namespace morva::internal;

namespace {

std::string DeflatedZeros(std::size_t count)
{
    const std::string zeros(count, '\0');
    std::string out(compressBound(static_cast<uLong>(count)), '\0');
    uLongf size = static_cast<uLongf>(out.size());
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              static_cast<uLong>(count), 9);
    out.resize(size);
    return out;
}

TEST(PRCBaseInflate, SectionsShareOneBudgetForTheStream)
{
    const std::size_t count = 400000;
    const std::string section = DeflatedZeros(count);
    const auto* data = reinterpret_cast<const unsigned char*>(section.data());

    // Enough for one section of this stream, not for the same section twice.
    std::size_t budget = PRCBase_Inflate::BudgetFor(section.size());
    ASSERT_GE(budget, count);
    ASSERT_LT(budget, 2 * count);
    EXPECT_EQ(PRCBase_Inflate::Run(data, section.size(), "first section", budget).size(), count);
    try {
        PRCBase_Inflate::Run(data, section.size(), "second section", budget);
        FAIL() << "no error";
    } catch (const BaseError_InvalidData& e) {
        EXPECT_NE(std::string(e.what()).find("PRC second section: expected at most " + std::to_string(budget)),
                  std::string::npos)
            << e.what();
    }

    // The budget grows with the stream up to a fixed bound.
    EXPECT_EQ(PRCBase_Inflate::BudgetFor(0), PRCBase_Inflate::MaxRatio);
    EXPECT_EQ(PRCBase_Inflate::BudgetFor(std::size_t(1) << 40), PRCBase_Inflate::MaxOutput);
}

} // namespace
