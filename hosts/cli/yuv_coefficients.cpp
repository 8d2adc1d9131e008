#include "hosts/cli/yuv_coefficients.h"

namespace zk::cli::yuv {
namespace {

// [matrix][range]: the values of the formulas in the header, rounded once.
constexpr Coefficients kTable[3][2] = {
    {
        // BT.601: Kr 0.299, Kb 0.114
        {298, 516, -100, -208, 409, 66, 129, 25, -38, -74, 112, 112, -94, -18, 16},
        {256, 454, -88, -183, 359, 77, 150, 29, -43, -85, 128, 128, -107, -21, 0},
    },
    {
        // BT.709: Kr 0.2126, Kb 0.0722
        {298, 541, -55, -136, 459, 47, 157, 16, -26, -86, 112, 112, -102, -10, 16},
        {256, 475, -48, -120, 403, 54, 183, 19, -29, -99, 128, 128, -116, -12, 0},
    },
    {
        // BT.2020 non-constant luminance: Kr 0.2627, Kb 0.0593
        {298, 548, -48, -167, 430, 58, 149, 13, -31, -81, 112, 112, -103, -9, 16},
        {256, 482, -42, -146, 377, 67, 174, 15, -36, -92, 128, 128, -118, -10, 0},
    },
};

}  // namespace

const Coefficients& coefficientsOf(Matrix matrix, Range range) {
    return kTable[static_cast<int>(matrix)][static_cast<int>(range)];
}

}  // namespace zk::cli::yuv
